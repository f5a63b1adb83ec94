// What the wide-area documents ask of their project: the layer a catalogue
// level follows, and the slot set the route searches find by title.
#include <gtest/gtest.h>

#include <cstring>

#include "layer/KvtLayer.h"
#include "project/KvtMemberDocs.h"
#include "project/KvtMgr.h"
#include "wide/KvtWai.h"

namespace {

// Level 0 of the project's catalogue: one plane image titled "Roads" that
// follows the project layer of that title.
int SelectSlaveLevel(KvtMgr& project, const WaiLayerFlags* flags) {
  KvtWai* wai = project.GetWai();
  KvtWaiLayer* level = wai->GetLayer(0);
  if (level->GetImageCount() == 0) {
    _KvtWaiImage e;
    std::memset(&e, 0, sizeof e);
    e.Header.biSize = 40;
    e.Header.biWidth = e.Header.biHeight = 500;
    e.Frame.CoordType = 1;
    e.Frame.RectQP[1].y = e.Frame.RectQP[2].y = 1000;
    e.Frame.RectQP[2].x = e.Frame.RectQP[3].x = 1000;
    level->SetImagePath(&e, u"a.png");
    level->AppendEntry(e);
    level->SetTitle(u"Roads");
    level->m_SlaveLayer = 1;
  }
  _COORDINFO view{};
  view.CoordType = 1;
  return wai->SelectLevel(view, HxRotRect(500, 500, 1000, 1000), _FRECT(0, 0, 500, 500), 10000, {}, 0, flags);
}

}  // namespace

TEST(KvtMgrSlotSet, CatalogueLevelsFollowTheirProjectLayer) {
  KvtMgr project(nullptr, 1);
  EXPECT_EQ(SelectSlaveLevel(project, nullptr), 0);  // no layer of that title: the level stays
  auto* roads = new KvtLayer;
  roads->SetTitle(u"Roads");
  project.AddLayer(roads);
  roads->SetVisible(FALSE);
  EXPECT_EQ(SelectSlaveLevel(project, nullptr), -1);
  roads->SetVisible(TRUE);
  EXPECT_EQ(SelectSlaveLevel(project, nullptr), 0);
  // The display mode's flag for the layer decides over its visibility.
  const WaiLayerFlags hidden{{roads->GetId(), 0}};
  EXPECT_EQ(SelectSlaveLevel(project, &hidden), -1);
  // Outside the layer's scale range.
  ScaleDispControl range;
  range.Ctrl = 1;
  range.MinDenomi = 5000;
  roads->SetScaleDispControl(range);
  EXPECT_EQ(SelectSlaveLevel(project, nullptr), -1);
}
