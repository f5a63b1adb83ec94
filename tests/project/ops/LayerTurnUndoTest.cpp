// A whole-layer turn inside a project leaves the project's undo as it found it.
#include <gtest/gtest.h>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/ops/WholeLayerOps.h"
#include "project/KvtMgr.h"

TEST(LayerTurnUndo, UndoStateIsRestored) {
  for (int before : {0, 1}) {
    KvtMgr project;
    auto* layer = new KvtLayer;
    project.AddLayer(layer);
    LayerBuilder(*layer).Arc({_FPOINT(0, 0, 0), _FPOINT(4, 2, 0)});
    layer->UpdateAllBounds();
    project.EnableUndo(before);
    ASSERT_EQ(project.IsUndoEnabled() != 0, before != 0);
    ASSERT_EQ(TurnByMode(*layer, 2, 0, nullptr), 1);
    EXPECT_EQ(project.IsUndoEnabled() != 0, before != 0) << before;
  }
}
