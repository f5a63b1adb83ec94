// The sheet report record and the transformed frame bounds.
#include <gtest/gtest.h>

#include "db/KvtDb.h"
#include "image/SheetReport.h"

#include "SheetTestKit.h"

using namespace sheettest;

TEST(SheetReport, RecordFieldsAndMissingOnes) {
  ImagePtr img = PatternImage(100, 50, 8);
  img->SetTitle(u"sheet 7");
  img->SetData(PlaneFrame(_FRECT(0, 0, 1000, 500)));
  // The map positions sit 10 m east of where the present frame puts the corners.
  std::vector<Cp> cps = CornerPoints(100, 50, _FRECT(10, 0, 1010, 500));
  SetControlPoints(img.get(), cps);
  KvtDb table;
  for (const char16_t* name : {u"タイトル", u"正規化前座標1X", u"正規化前座標1Y", u"正規化後座標1Y", u"画像実長1", u"基準実長2",
                               u"図面角度1", u"画像長1"})
    table.AddFieldNamed(0, name, 0, 32);
  CoordInfo other;
  other.SetCoordType(1);
  other.SetBounds(_FRECT(0, 0, 30, 40));
  ASSERT_EQ(AddSheetReportRecord(img.get(), &table, &other), 1);
  ASSERT_EQ(table.GetRecordCount(), 1);
  auto text = [&](const char16_t* name) { return table.GetTextString(table.FindField(name), 1); };
  EXPECT_EQ(text(u"タイトル"), u"sheet 7");
  EXPECT_EQ(text(u"正規化前座標1X"), u"500.000");  // corner 1 is the upper left: northing 500
  EXPECT_EQ(text(u"正規化前座標1Y"), u"0.000");
  EXPECT_EQ(text(u"正規化後座標1Y"), u"10.000");
  EXPECT_EQ(text(u"画像実長1"), u"1000.000");
  EXPECT_EQ(text(u"基準実長2"), u"500.000");
  EXPECT_EQ(text(u"図面角度1"), u"0.000");
  EXPECT_EQ(text(u"画像長1"), u"30.000");
  // Three control points in use: nothing is appended.
  cps.pop_back();
  SetControlPoints(img.get(), cps);
  EXPECT_EQ(AddSheetReportRecord(img.get(), &table, nullptr), 0);
  EXPECT_EQ(table.GetRecordCount(), 1);
  EXPECT_EQ(AddSheetReportRecord(img.get(), nullptr, nullptr), 0);
}

// Directions are measured from the y axis towards x, map side minus side
// before: the top side turned from east (90) to north-east (45) gives -45;
// the right side (corner 2 to 3) keeps its southward direction.
TEST(SheetReport, SideAnglesAreMapMinusImageFromTheYAxis) {
  ImagePtr img = PatternImage(100, 50, 8);
  img->SetData(PlaneFrame(_FRECT(0, 0, 1000, 500)));
  std::vector<Cp> cps = CornerPoints(100, 50, _FRECT(0, 0, 1000, 500));
  cps[2].map = _FPOINT(1000, 1500);  // upper right moved north by the width
  cps[3].map = _FPOINT(1000, 1000);  // lower right with it
  SetControlPoints(img.get(), cps);
  KvtDb table;
  for (const char16_t* name : {u"図面角度1", u"図面角度2", u"基準実長1"}) table.AddFieldNamed(0, name, 0, 32);
  ASSERT_EQ(AddSheetReportRecord(img.get(), &table, nullptr), 1);
  EXPECT_EQ(table.GetTextString(0, 1), u"-45.000");
  EXPECT_EQ(table.GetTextString(1, 1), u"0.000");
  EXPECT_EQ(table.GetTextString(2, 1), u"1414.214");
}

TEST(SheetReport, DegreeFramesCarryNineDecimals) {
  ImagePtr img = PatternImage(100, 100, 8);
  const _FRECT deg(139.0, 35.0, 139.1, 35.1);
  img->SetData(DegreeFrame(deg));
  SetControlPoints(img.get(), CornerPoints(100, 100, deg));
  KvtDb table;
  table.AddFieldNamed(0, u"正規化後座標4Y", 0, 32);
  table.AddFieldNamed(0, u"画像実長1", 0, 32);
  ASSERT_EQ(AddSheetReportRecord(img.get(), &table, nullptr), 1);
  EXPECT_EQ(table.GetTextString(0, 1), u"139.000000000");
  const std::u16string length = table.GetTextString(1, 1);
  const double metres = std::stod(std::string(length.begin(), length.end()));
  EXPECT_NEAR(metres, 9100, 200);  // a tenth of a degree of longitude at 35 degrees north
}

TEST(SheetReport, TransformedFrameBounds) {
  ImagePtr img = PatternImage(100, 50, 8);
  img->SetData(PlaneFrame(_FRECT(0, 0, 100, 50)));
  std::vector<_BPOS> records;
  auto add = [&](double px, double py, double mx, double my) {
    _BPOS r{};
    r.Used = 1;
    r.W = 1;
    PackedPointSet(&r.P, _FPOINT(px, py));
    PackedPointSet(&r.R, _FPOINT(mx, my));
    records.push_back(r);
  };
  add(0, 49, 1000, 2000);
  _FRECT b;
  EXPECT_EQ(TransformedFrameBounds(img.get(), records, nullptr, 1, 0, b), 0);
  // Two points: a similarity, twice the size, even with the affine flag.
  add(10, 49, 1020, 2000);
  ASSERT_EQ(TransformedFrameBounds(img.get(), records, nullptr, 1, 0, b), 1);
  EXPECT_NEAR(b.x1, 1000, 1e-6);
  EXPECT_NEAR(b.x2, 1200, 1e-6);
  EXPECT_NEAR(b.y2 - b.y1, 100, 1e-6);
}
