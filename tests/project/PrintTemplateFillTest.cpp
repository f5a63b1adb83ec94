// Filling a print template for one print: texts expanded with the source
// project's values, keys set from the key table, view-area pictures aimed,
// the degree ticks of the map frame, the north marks, the page margins, and
// templates and key tables that are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "print/KvtPicture.h"
#include "project/KvtMgr.h"
#include "project/PrintTemplateFill.h"
#include "project/PrintTemplateTestLayers.h"
#include "tests/coord/PlaneZoneFrame.h"
#include "tests/util/HxTestDir.h"
#include "util/HxArray.h"
#include "util/HxConf.h"

namespace {

struct TemplateFill : ::testing::Test {
  void SetUp() override {
    HxConfSetTarget(u"@None");
    templ.AddLayer(NewPaperSheetLayer(u"sheet"));
    templ.SetBaseLayer(0, 1);
    source.SetTitle(u"Town map");
    auto* base = new KvtLayer;
    base->SetTitle(u"base");
    SetPlaneZoneFrame(*base, 9);
    base->SetScaleDenomi(1000);
    base->SetBounds(_FRECT(-20000, -60000, 20000, 0));
    source.AddLayer(base);
    source.SetBaseLayer(0, 1);
  }
  // A "@DegTick" layer of 30-second steps with its label fields.
  KvtLayer* AddTickLayer() {
    KvtLayer* ticks = NewPaperSheetLayer(u"@DegTick");
    for (const char16_t* name : {u"Label", u"Align", u"Angle"})
      ticks->GetDb(KIND_PNT)->AddFieldNamed(name[1] == u'a' ? kFtString : kFtInteger, name, 0, 32);
    ticks->SetKeyInt(u"DegTick", 30);
    templ.AddLayer(ticks);
    return ticks;
  }
  // The print area 100 m high whose lower and upper edges run at 36° N from
  // the longitude `west` to `east` (seconds of arc past 139°59').
  void AreaAt36(double westSeconds, double eastSeconds) {
    CoordInfo g;
    SetPlaneZoneFrame(g, 9);
    _FPOINT west, east;
    g.LonLatToRect(_FPOINT(139 + 59 / 60.0 + westSeconds / 3600.0, 36.0), west);
    g.LonLatToRect(_FPOINT(139 + 59 / 60.0 + eastSeconds / 3600.0, 36.0), east);
    area = HxRotRect((west.x + east.x) / 2, west.y, east.x - west.x, 100);
  }
  // The texts of the labels on the horizontal edges (angle 0), in order.
  static std::vector<std::u16string> LevelLabels(KvtLayer& ticks) {
    KvtDb* labels = ticks.GetDb(KIND_PNT);
    std::vector<std::u16string> level;
    for (int i = 1; i <= ticks.GetElementCount(KIND_PNT, 0); ++i)
      if (labels->GetInt(2, i) == 0) level.push_back(labels->GetTextString(0, i));
    return level;
  }
  KvtMgr templ{1};
  KvtMgr source{1};
  HxRotRect area{0, -40000, 2000, 2000};
  HxRotRect frame{105, 150, 100, 100};
};

TEST_F(TemplateFill, TextsKeysAndViewAreas) {
  KvtLayer* sheet = templ.GetLayerAt(0);
  KvtDb* points = sheet->GetDb(KIND_PNT);
  points->AddFieldNamed(kFtString, u"Text", 0, 64);
  LayerBuilder(*sheet).Pnt(10, 10);
  points->SetText(0, 1, u"%TITLE% 1:%CURRENT_SCALEDENOMI% %Office%");
  KvtDb keys;
  keys.AddFieldNamed(kFtString, u"@KeyList@Office", 0, 16);
  keys.AddRecords(1, 0);
  keys.SetText(0, 0, u"North");
  auto* view = new KvtPicture;
  view->SetVectorViewport(0, 0);
  view->SetTitle(u"main@VIEWAREA@0.5");
  templ.AddPicture(view);
  auto* wide = new KvtPicture;
  wide->SetVectorViewport(0, 0);
  wide->SetTitle(u"@VIEWAREAEX@Main@1.5@");
  templ.AddPicture(wide);
  ASSERT_EQ(FillPrintTemplate(&templ, source, 25000, area, &keys, u"A4", frame), 1);
  // The key is set after the texts: it shows in the next fill only.
  EXPECT_EQ(points->GetTextString(0, 1), u"Town map 1:25,000 %Office%");
  EXPECT_EQ(source.GetKeyString(u"Office"), u"North");
  EXPECT_EQ(view->GetViewportMode(), 1);
  EXPECT_EQ(view->GetViewportRef(), u"Town map");
  EXPECT_DOUBLE_EQ(view->GetViewportValue(), 25000);  // factors below 1 count as 1
  EXPECT_EQ(wide->GetViewportMode(), 3);
  EXPECT_EQ(wide->GetViewportRef(), u"Main");
  EXPECT_DOUBLE_EQ(wide->GetViewportRect().width, 3000);
  EXPECT_EQ(FillPrintTemplate(nullptr, source, 25000, area, nullptr, u"", frame), 0);
}

TEST_F(TemplateFill, DegreeTicksAndNorthMarks) {
  KvtLayer* ticks = AddTickLayer();
  KvtLayer* marks = NewPaperSheetLayer(u"@MDeg");
  templ.AddLayer(marks);
  AreaAt36(50, 130);  // 139°59′50″ to 140°01′10″
  ASSERT_EQ(FillPrintTemplate(&templ, source, 1000, area, nullptr, u"", frame), 1);
  // Three ticks on each edge (140°00′00″, 00′30″, 01′00″): the first and the last labelled.
  EXPECT_EQ(LevelLabels(*ticks), (std::vector<std::u16string>{u"140\u00B000\u203200\u2033", u"140\u00B001\u203200\u2033",
                                                u"140\u00B000\u203200\u2033", u"140\u00B001\u203200\u2033"}));
  EXPECT_FALSE(marks->IsVisible());  // no declination, no true north

  source.SetKey(u"\u771F\u5317", u"1");
  source.SetKey(u"\u5730\u78C1\u6C17\u504F\u89D2", u"7.5");
  marks->SetVisible(1);
  FillPrintTemplate(&templ, source, 1000, area, nullptr, u"", frame);
  EXPECT_TRUE(marks->IsVisible());
  EXPECT_EQ(marks->GetElementCount(KIND_POL, 0), 1);  // the declination arrow
  EXPECT_EQ(marks->GetElementCount(KIND_ARC, 0), 3);  // arrow, north line, star
}

// Ticks closer than 3 mm on the sheet to a corner of the frame: 2.5 long and
// never labelled; of the others on an edge, the first and the last get the
// labels and are cut to 2.5, the middle one stays 7.5.
TEST_F(TemplateFill, TicksNearTheFrameCornersAreShortAndUnlabelled) {
  KvtLayer* ticks = AddTickLayer();
  // Edges from 139°59′59″ to 140°02′01″: ticks at 00′00″ and 02′00″ lie
  // about 0.8 mm from the corners of the 100 mm frame (scale 1:1000).
  AreaAt36(59, 181);
  ASSERT_EQ(FillPrintTemplate(&templ, source, 1000, area, nullptr, u"", frame), 1);
  EXPECT_EQ(LevelLabels(*ticks), (std::vector<std::u16string>{u"140\u00B000\u203230\u2033", u"140\u00B001\u203230\u2033",
                                                u"140\u00B000\u203230\u2033", u"140\u00B001\u203230\u2033"}));
  // The ticks of the two horizontal edges (vertical arcs): per edge two near
  // the corners and two labelled ones of 2.5, one of 7.5 between them.
  int shortTicks = 0, longTicks = 0;
  for (int id = 1; id <= ticks->GetElementCount(KIND_ARC, 0); ++id) {
    HxArray<_FPOINT> pts;
    ASSERT_TRUE(ticks->AppendArcPoints(id, pts)) << id;
    ASSERT_EQ(pts.GetSize(), 2) << id;
    if (pts[0].x != pts[1].x) continue;
    const double length = std::fabs(pts[1].y - pts[0].y);
    if (std::fabs(length - 2.5) < 1e-9) ++shortTicks;
    else if (std::fabs(length - 7.5) < 1e-9) ++longTicks;
    else ADD_FAILURE() << "a tick of " << length;
  }
  EXPECT_EQ(shortTicks, 8);
  EXPECT_EQ(longTicks, 2);
}

TEST_F(TemplateFill, MarginsAndRefusedFiles) {
  KvtLayer* sheet = templ.GetLayerAt(0);
  LayerBuilder(*sheet).Arc({_FPOINT(-5, 10), _FPOINT(100, 10)});
  double m[4] = {};
  // The content reaches left of the paper by what -5 is on the sheet.
  _FPOINT left;
  sheet->WorldToMm(_FPOINT(-5, 10), left);
  ASSERT_LT(left.x, 0);
  ASSERT_EQ(ReadPageMargins(templ, m), 1);
  EXPECT_NEAR(m[0], -left.x, 1e-9);
  EXPECT_DOUBLE_EQ(m[2], 0);
  templ.SetKeyDouble(u"RightMargin", 7);
  ReadPageMargins(templ, m);
  EXPECT_DOUBLE_EQ(m[2], 7);

  HxTestDir dir;
  EXPECT_EQ(LoadTemplateProject(u"../../etc/x", dir.WPath("source.kvt")), nullptr);
  EXPECT_EQ(LoadTemplateProject(u"http://example.com/t.kvt", dir.WPath("source.kvt")), nullptr);
  EXPECT_EQ(LoadTemplateKeyDb(u"../keys.ndv", 1, dir.WPath("a.kvt"), dir.WPath("b.kvt")), nullptr);
}

}  // namespace
