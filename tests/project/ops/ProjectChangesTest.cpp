// Change detection between two projects, layer by layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "project/KvtMgr.h"
#include "project/ops/ProjectChanges.h"
#include "util/HxProgress.h"

namespace {

struct LogProgress : HxProgress {
  std::vector<std::u16string> lines;
  void AppendLog(const std::u16string& line) override { lines.push_back(line); }
};

KvtLayer* AddArcLayer(KvtMgr& project, const char16_t* title, std::initializer_list<_FPOINT> arc) {
  auto* layer = new KvtLayer;
  project.AddLayer(layer);
  layer->SetTitle(title);
  LayerBuilder(*layer).Arc(arc);
  layer->UpdateAllBounds();
  return layer;
}

}  // namespace

TEST(DetectProjectChanges, LayersPairedByTitleInvisibleSkippedMissingCleared) {
  KvtMgr project, reference;
  KvtLayer* roads = AddArcLayer(project, u"Roads", {{0, 0}, {5, 0}, {5, 5}});
  KvtLayer* rivers = AddArcLayer(project, u"Rivers", {{0, 0}, {1, 1}});
  KvtLayer* lakes = AddArcLayer(project, u"Lakes", {{2, 2}, {3, 3}});
  // The reference runs the road the other way: a changed arc.
  AddArcLayer(reference, u"Roads", {{5, 5}, {5, 0}, {0, 0}});
  AddArcLayer(reference, u"Rivers", {{9, 9}, {8, 8}});
  project.SetBaseLayer(roads->GetId(), 0);
  rivers->SetVisible(FALSE);
  rivers->GetArc(1)->Flag |= ELEM_SELECTED;
  lakes->GetArc(1)->Flag |= ELEM_SELECTED;
  LogProgress progress;
  EXPECT_EQ(DetectProjectChanges(project, reference, 0, nullptr, &progress), 1);
  EXPECT_EQ(roads->GetArc(1)->Flag & ELEM_SELECTED, 1u);
  EXPECT_EQ(rivers->GetArc(1)->Flag & ELEM_SELECTED, 1u);  // skipped, left as it was
  EXPECT_EQ(lakes->GetArc(1)->Flag & ELEM_SELECTED, 0u);   // no counterpart: cleared
  EXPECT_EQ(progress.lines, (std::vector<std::u16string>{u"レイヤー(Roads) 変更箇所 1 検出",
                                                         u"レイヤー(Lakes) は参照側に存在しない"}));
  // The invisible layer is compared while it is the current one.
  project.SetBaseLayer(rivers->GetId(), 0);
  progress.lines.clear();
  EXPECT_EQ(DetectProjectChanges(project, reference, 0, nullptr, &progress), 2);
  EXPECT_EQ(progress.lines.size(), 3u);
}
