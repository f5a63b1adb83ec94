// Layer searches in a project: the base layer's role, the default display
// mode, the aperture mode and style tables found by the layer's titles.
#include <gtest/gtest.h>

#include "../layer/LayerBuilder.h"
#include "layer/search/HitList.h"
#include "layer/KvtLayer.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "project/KvtSysEnv.h"
#include "style/RenderParams.h"

namespace {

// Two layers with one node each at (4, 4), picked from (0, 0) with a tolerance of 5 both ways. The
// node is inside that square but about 5.66 away, outside the circle, so one pick tells the two
// aperture shapes apart.
struct SearchProject {
  KvtMgr project;
  KvtLayer* base = new KvtLayer;
  KvtLayer* other = new KvtLayer;
  SearchProject() {
    base->SetTitle(u"base");
    other->SetTitle(u"other");
    project.AddLayer(base);
    project.AddLayer(other);
    project.SetBaseLayer(base->GetId(), 0);
    for (KvtLayer* layer : {base, other}) {
      LayerBuilder(*layer).Node(4, 4);
      LayerDisp shown;
      shown.LDShape[0] = 1;
      // Shows nodes under both settings, 0 and 1, so a missed pick is not caused by the layer's
      // own display.
      layer->SetLayerDisp(KIND_NODE, 0, shown);
      layer->SetLayerDisp(KIND_NODE, 1, shown);
    }
  }
  int Pick(KvtLayer* layer) const {
    HitList hits;
    hits.Tolerance.Set(5, 5);
    return layer->SearchAtPoint(_FPOINT(0, 0), KIND_NODE, hits, 0, 0, nullptr);
  }
};

}  // namespace

TEST(ProjectLayerSearch, ApertureModeTurnsTheEllipseOn) {
  SearchProject s;
  s.project.GetSysEnv()->ApertureMode = 0;
  EXPECT_EQ(s.Pick(s.base), 1);
  // The ellipse test gives 16/25 + 16/25 = 1.28, which is above 1, so the node drops out.
  s.project.GetSysEnv()->ApertureMode = 1;
  EXPECT_EQ(s.Pick(s.base), 0);
}

TEST(ProjectLayerSearch, BaseLayerReadsTheForegroundSwitches) {
  SearchProject s;
  _DISPMODE* mode = s.project.GetDispMode()->GetModeRecord();
  mode->Foreground.TNode = 1;
  mode->Foreground.JNode = 1;
  mode->Background.TNode = mode->Background.JNode = mode->Background.NodeAttrib = 0;
  EXPECT_EQ(s.Pick(s.base), 1);
  EXPECT_EQ(s.Pick(s.other), 0);
  LayerSearchMode switches;
  // Turns the display mode into the switches a search takes: Role[0] from Foreground, Role[1] from
  // Background.
  DispModeSearchSwitches(*s.project.GetDispMode(), switches);
  EXPECT_EQ(switches.Role[0].TNode, 1);
  EXPECT_EQ(switches.Role[1].TNode, 0);
  // The caller's display mode stands in for the project's.
  switches.Role[1].TNode = 1;
  HitList hits;
  hits.Tolerance.Set(5, 5);
  // Only the local switches were changed. The project still has background nodes off, so this hit
  // is due to the argument.
  EXPECT_EQ(s.other->SearchAtPoint(_FPOINT(0, 0), KIND_NODE, hits, 0, 0, &switches), 1);
}

TEST(ProjectLayerSearch, StyleTablesByTheLayersTitles) {
  SearchProject s;
  auto* styles = new RenderParams;
  styles->SetTitle(u"Roads");
  s.project.AddRenderParams(styles);
  s.base->SetRenderName(KIND_ARC, u"Roads");
  EXPECT_EQ(s.base->GetRenderParams(KIND_ARC), styles);
  EXPECT_EQ(s.base->GetRenderParams(KIND_NODE), nullptr);
  // The style is looked up by title on request, so renaming it takes effect at the next call.
  s.base->SetRenderName(KIND_ARC, u"Missing");
  EXPECT_EQ(s.base->GetRenderParams(KIND_ARC), nullptr);
}
