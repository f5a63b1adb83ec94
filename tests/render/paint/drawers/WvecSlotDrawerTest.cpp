// The wide-area vector slots drawn through the ordinary layer painting: a
// project whose slot set holds one slot over a small layer file saved to the
// temporary folder; the slot's layer is loaded from the file and drawn at the
// scales the slot and its entry allow.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "../PaintFixture.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/drawers/WvecSlotDrawer.h"
#include "coord/CoordInfo.h"
#include "util/HxConf.h"
#include "util/HxFileTemp.h"
#include "util/HxWideText.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

namespace {
constexpr int kArcLine = 0, kArcAttrib = 3;  // bytes of the arc group
constexpr COLORREF kMark = RGB(200, 0, 0);

// Records like the fixture's painter and marks, for every arc pass, the
// device pixel of the layer's world point (25, 75), so the picture shows the
// frame the slot layer was set up in.
class MarkingPainter : public RecordingPainter {
public:
  void DrawArcs(const BYTE* g, int other, int code) override {
    RecordingPainter::DrawArcs(g, other, code);
    int x = 0, y = 0;
    if (MapToView(_FPOINT{25, 75}, &x, &y)) SetPixel(dc, x, y, kMark);
  }
  HDC dc = nullptr;
};

class WvecSlotDrawing : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    path = HxMakeTempFile(u"wvec-draw-", u".nav");
    std::unique_ptr<KvtLayer> layer(NewPlaneLayer(u"roads"));
    layer->SetPathName(path);
    ASSERT_TRUE(layer->Save(path));
    if (!data.project.GetWaLine()) data.project.SetWaLine(new KvtWaLine);
    set = data.project.GetWaLine();
    set->SetCacheSize(16);
    slot = set->GetSlot(set->AddSlot(u"roads") - 1);  // AddSlot answers the new count
    ASSERT_NE(slot, nullptr);
    slot->SetVisible(TRUE);
    ASSERT_GE(slot->AddLayer(layer.get(), 0), 0);  // an entry only: the layer is read from its file
    AttachUnitView(painter, picture, data.project);
    painter.dc = picture.dc;
    RegisterWideAreaDrawers(painter.Drawers());
    mode.WaLine = 1;
    mode.Background[kGroupArc + kArcLine] = 1;
    mode.Background[kGroupArc + kArcAttrib] = 1;
    painter.SetDispMode(&mode);
    KvtPaint::BuildLayerList(&data.project, list, painter.GetLayerShow());
  }
  void TearDown() override { std::remove(HxUtf8FromU16(path).c_str()); }
  std::vector<PaintCall> Draw(int code) {
    painter.SetDispMode(&mode);
    painter.calls.clear();
    painter.Session().SetDrawCode(static_cast<uint16_t>(code));
    PaintSlots layerSlots(list.size() + 1), wvec(static_cast<size_t>(set->CountLayers()));
    painter.DrawOrderItem(list, &layerSlots, &wvec);
    PaintReleaseSlots(layerSlots);
    PaintReleaseSlots(wvec);
    return painter.Ops("Arcs");
  }
  RecordingServices services;
  PaintPicture picture;
  PaintProject data{1};
  MarkingPainter painter;
  PaintDispMode mode;
  std::vector<_PAINTLAYER> list;
  std::u16string path;
  KvtWaLine* set = nullptr;
  KvtWvecSlot* slot = nullptr;
};
}  // namespace

TEST_F(WvecSlotDrawing, TheSlotLayerIsReadFromItsFileAndDrawnInItsFrame) {
  const std::vector<PaintCall> labels = Draw(801);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].layer, u"roads");
  EXPECT_EQ(labels[0].other, 1);
  EXPECT_EQ(labels[0].code, 121);
  // The unit view of (0, 0)-(100, 100), a map unit a pixel.
  EXPECT_EQ(picture.Pixel(25, 75), kMark);
  EXPECT_NE(picture.Pixel(75, 25), kMark);
  const std::vector<PaintCall> elements = Draw(821);
  ASSERT_EQ(elements.size(), 2u);  // the arc elements and their lines
  EXPECT_EQ(elements[0].code, 111);
  EXPECT_EQ(elements[1].code, 101);
  EXPECT_TRUE(Draw(850).empty());  // other codes of the range draw nothing
}

TEST_F(WvecSlotDrawing, SlotAndEntryScaleRangesAndVisibilityDecide) {
  mode.Background[kGroupFrame + 2] = 1;  // scale control on
  ScaleDispControl narrow;
  narrow.Ctrl = 1;
  narrow.MinDenomi = 10000;
  narrow.MaxDenomi = 1000;
  // The view is at 1:25000.
  struct Case {
    const char* what;
    bool slotRange, entryRange, visible;
    size_t drawn;
  } cases[] = {
      {"no ranges", false, false, true, 1},
      {"slot range excludes", true, false, true, 0},
      {"entry range excludes", false, true, true, 0},
      {"hidden slot", false, false, false, 0},
  };
  for (const Case& c : cases) {
    slot->SetScaleCtrl(c.slotRange ? narrow : ScaleDispControl{});
    slot->GetLayerInfo(0)->Scale = c.entryRange ? narrow : ScaleDispControl{};
    slot->SetVisible(c.visible ? TRUE : FALSE);
    EXPECT_EQ(Draw(801).size(), c.drawn) << c.what;
  }
  // Shown by the slot table of the display even while hidden.
  painter.Session().LayerShowId()[static_cast<unsigned>(set->FindSlot(u"roads"))] = 1;
  EXPECT_EQ(Draw(801).size(), 1u);
}

TEST_F(WvecSlotDrawing, AMissingLayerFileDrawsNothing) {
  set->FlushCache();
  std::remove(HxUtf8FromU16(path).c_str());
  EXPECT_TRUE(Draw(801).empty());
}

TEST_F(WvecSlotDrawing, EntriesOutsideTheViewOrWithoutPolygonsAreNotRead) {
  // The entry's extent far from the view: its file is not read.
  _KvtLayerInfoSt* entry = slot->GetLayerInfo(0);
  const _COORDINFO near = entry->Coord;
  CoordInfo far;
  far.SetData(near);
  far.SetBounds(_FRECT(5000, 5000, 5100, 5100));
  entry->Coord = far.GetCoordInfo();
  set->FlushCache();
  EXPECT_TRUE(Draw(801).empty());
  EXPECT_EQ(set->GetCachedCount(), 0);
  entry->Coord = near;
  EXPECT_EQ(Draw(801).size(), 1u);
  // The polygon pass passes over an entry that records arcs but no polygons.
  entry->ArcCount = 3, entry->PolCount = 0;
  set->FlushCache();
  Draw(899);
  EXPECT_EQ(set->GetCachedCount(), 0);
  entry->PolCount = 1;
  Draw(899);
  EXPECT_EQ(set->GetCachedCount(), 1);
}
