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
    layerScales.push_back(View().LayerScaleDenomi());
    int x = 0, y = 0;
    if (MapToView(_FPOINT{25, 75}, &x, &y)) SetPixel(dc, x, y, kMark);
  }
  HDC dc = nullptr;
  std::vector<double> layerScales;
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
  // An entry whose recorded elements the code does not draw with the
  // background switches is passed over unread: 899 needs polygons and the
  // polygon fill, 801 arcs and their attribute texts, 821 arcs and their
  // lines shown by the entry's arc record.
  struct Case {
    const char* what;
    int code, pols;
    BYTE fill, attrib, line;
    bool read;
  } cases[] = {
      {"fills without polygons", 899, 0, 1, 1, 1, false},
      {"polygons with the fill off", 899, 1, 0, 1, 1, false},
      {"polygons filled", 899, 1, 1, 1, 1, true},
      {"arcs without attribute texts", 801, 0, 1, 0, 1, false},
      {"arcs with attribute texts", 801, 0, 1, 1, 1, true},
      {"arcs with their lines off", 821, 0, 1, 1, 0, false},
      {"arcs with their lines", 821, 0, 1, 1, 1, true},
  };
  for (const Case& c : cases) {
    entry->ArcCount = 3, entry->NodeCount = 0, entry->PntCount = 0, entry->PolCount = c.pols;
    entry->Disp[1].LDShape[0] = 1;
    mode.Background[kGroupPol] = c.fill;
    mode.Background[kGroupArc + kArcAttrib] = c.attrib;
    mode.Background[kGroupArc + kArcLine] = c.line;
    set->FlushCache();
    Draw(c.code);
    EXPECT_EQ(set->GetCachedCount(), c.read ? 1 : 0) << c.what;
  }
}

// The slots' mode on: code 821 draws each entry's layer through the whole
// draw order (arc labels at 111, lines at 101, labels of the label pass at
// 121, in the default order), and the other codes of the range draw nothing.
TEST_F(WvecSlotDrawing, WithTheModeOnCode821DrawsEachLayerThroughTheDrawOrder) {
  set->SetLayerOrder(1);
  EXPECT_TRUE(Draw(801).empty());
  EXPECT_TRUE(Draw(899).empty());
  const std::vector<PaintCall> arcs = Draw(821);
  ASSERT_EQ(arcs.size(), 3u);
  EXPECT_EQ(arcs[0].code, 111);
  EXPECT_EQ(arcs[1].code, 101);
  EXPECT_EQ(arcs[2].code, 121);
  for (const PaintCall& c : arcs) {
    EXPECT_EQ(c.layer, u"roads");
    EXPECT_EQ(c.other, 1);
  }
  EXPECT_EQ(picture.Pixel(25, 75), kMark);
  // Skipped codes of the draw order draw nothing.
  for (_KvtPaintDrawOrder& item : painter.Session().DrawOrder())
    if (item.ID == 101) item.Skip = 1;
  painter.calls.clear();
  painter.Session().SetDrawCode(821);
  PaintSlots layerSlots(list.size() + 1), wvec(static_cast<size_t>(set->CountLayers()));
  painter.DrawOrderItem(list, &layerSlots, &wvec);
  const std::vector<PaintCall> left = painter.Ops("Arcs");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].code, 111);
  EXPECT_EQ(left[1].code, 121);
}

// With the mode on an entry is read only when its recorded content gives
// the display something to draw; one that recorded nothing is read.
TEST_F(WvecSlotDrawing, WithTheModeOnEntriesWithoutContentForTheDisplayAreNotRead) {
  set->SetLayerOrder(1);
  _KvtLayerInfoSt* entry = slot->GetLayerInfo(0);
  entry->ArcCount = 4, entry->NodeCount = 0, entry->PntCount = 0, entry->PolCount = 0;
  struct Case {
    const char* what;
    BYTE arcLine, arcAttrib, polFill;
    int pols;
    int cached;
  } cases[] = {
      {"arc lines of a layer with arcs", 1, 0, 0, 0, 1},
      {"arc labels of a layer with arcs", 0, 1, 0, 0, 1},
      {"no arc switch", 0, 0, 0, 0, 0},
      {"polygon fill without polygons", 0, 0, 1, 0, 0},
      {"polygon fill with polygons", 0, 0, 1, 2, 1},
  };
  entry->Disp[1].LDShape[0] = 1;  // the arc record draws lines
  for (const Case& c : cases) {
    mode.Background[kGroupArc + kArcLine] = c.arcLine;
    mode.Background[kGroupArc + kArcAttrib] = c.arcAttrib;
    mode.Background[kGroupPol] = c.polFill;
    entry->PolCount = c.pols;
    set->FlushCache();
    Draw(821);
    EXPECT_EQ(set->GetCachedCount(), c.cached) << c.what;
  }
  entry->ArcCount = 0, entry->PolCount = 0;
  mode.Background[kGroupPol] = 0;
  set->FlushCache();
  Draw(821);
  EXPECT_EQ(set->GetCachedCount(), 1) << "nothing recorded";
}

// A slave slot's template found by its title: with the mode on the layer's
// own visibility decides, the display's layer table is not asked.
TEST_F(WvecSlotDrawing, WithTheModeOnTheTemplateIsTakenByItsVisibility) {
  KvtLayer* templ = data.layers.at(0);
  slot->SetTitle(templ->GetTitle());
  slot->SetLayerSlave(1);
  PaintLayerDispEntry hidden;  // the display mode hides the template layer
  hidden.Title = templ->GetTitle();
  hidden.Visible = 0;
  mode.Layers.push_back(hidden);
  EXPECT_TRUE(Draw(821).empty()) << "mode 0 asks the display's table";
  set->SetLayerOrder(1);
  EXPECT_EQ(Draw(821).size(), 3u);
  templ->SetVisible(FALSE);
  EXPECT_TRUE(Draw(821).empty());
}

// A slot layer's sizes follow its own frame's scale, or its template's when
// the template carries the scale key; the painter's layer scale is its own
// again after the slots.
TEST_F(WvecSlotDrawing, SlotLayersAreSizedAtTheirOwnScaleOrTheTemplates) {
  std::unique_ptr<KvtLayer> own(NewPlaneLayer(u"roads"));
  own->SetScaleDenomi(5000);
  own->SetPathName(path);
  ASSERT_TRUE(own->Save(path));
  set->FlushCache();
  KvtLayer* templ = data.layers.at(0);
  templ->SetScaleDenomi(2500);
  const double before = painter.View().LayerScaleDenomi();
  const struct {
    const char* name;
    int slave, key;
    double expected;
  } cases[] = {
      {"no template", 0, 0, 5000},
      {"a template without the key", 1, 0, 5000},
      {"a template with the key", 1, 1, 2500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    slot->SetTitle(c.slave ? templ->GetTitle() : std::u16string(u"roads"));
    slot->SetLayerSlave(c.slave);
    templ->SetKeyInt(u"広域ベクタ縮尺対象", c.key);
    painter.layerScales.clear();
    ASSERT_EQ(Draw(801).size(), 1u);
    ASSERT_EQ(painter.layerScales.size(), 1u);
    EXPECT_EQ(painter.layerScales[0], c.expected);
    EXPECT_EQ(painter.View().LayerScaleDenomi(), before);
  }
}
