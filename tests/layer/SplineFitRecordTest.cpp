// One shape record: validity by type, its image, reversing and moving; the
// map's set, renumbering and copies.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "LayerBuilder.h"
#include "layer/SplineFitMap.h"

namespace {

std::unique_ptr<SplineFit> RecordFit(int arc, int type, int points, int32_t time = 100) {
  auto fit = std::make_unique<SplineFit>();
  fit->arc = arc;
  fit->type = type;
  fit->TM = time;
  for (int i = 0; i < points; ++i) fit->points.push_back(_FPOINT(i, 10.0 * i, 0.5 * i));
  return fit;
}

}  // namespace

TEST(SplineFitRecord, ValidityByTypeAndPointCount) {
  struct Case {
    int type, points;
    BOOL valid;
  } cases[] = {
      {10, 2, 1}, {10, 1, 0}, {0, 100, 0}, {1, 4, 1},  {1, 3, 0},  {2, 4, 1}, {3, 4, 1}, {11, 3, 1}, {12, 3, 0},
      {12, 4, 1}, {13, 3, 1}, {20, 4, 1},  {21, 5, 0}, {21, 6, 1}, {5, 9, 0}, {25, 9, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordFit(1, c.type, c.points)->IsValid(), c.valid) << c.type << "/" << c.points;
  EXPECT_TRUE(RecordFit(1, 2, 0)->IsFreeCurve());
  EXPECT_FALSE(RecordFit(1, 10, 0)->IsFreeCurve());
}

TEST(SplineFitRecord, ImageRoundTrip) {
  auto fit = RecordFit(7, 21, 5, 12345);
  fit->reversed = true;
  std::vector<BYTE> image(static_cast<size_t>(fit->GetImageSize()));
  ASSERT_EQ(image.size(), 152u);
  EXPECT_EQ(fit->ToImage(image.data()), 152);
  SplineFit back;
  ASSERT_TRUE(back.FromImage(image.data(), 152));
  EXPECT_EQ(back.arc, 7);
  EXPECT_EQ(back.type, 21);
  EXPECT_EQ(back.TM, 12345);
  EXPECT_TRUE(back.reversed);
  ASSERT_EQ(back.GetCount(), 5);
  EXPECT_EQ(back.points[4].y, 40);
  EXPECT_EQ(back.points[4].z, 2);
  // A wrong size or tag leaves the record as it was.
  EXPECT_FALSE(back.FromImage(image.data(), 151));
  EXPECT_FALSE(back.FromImage(image.data(), 31));
  EXPECT_FALSE(back.FromImage(nullptr, 152));
  image[0] ^= 1;
  EXPECT_FALSE(back.FromImage(image.data(), 152));
  EXPECT_EQ(back.arc, 7);
  const std::unique_ptr<SplineFit> clone = back.Clone();
  EXPECT_EQ(clone->points[2].x, 2);
  EXPECT_EQ(clone->TM, 12345);
}

TEST(SplineFitRecord, ReverseAndTranslateByType) {
  auto arc3 = RecordFit(1, 13, 3);
  ASSERT_TRUE(arc3->Reverse(500));
  EXPECT_EQ(arc3->points[0].x, 2);
  EXPECT_EQ(arc3->points[2].x, 0);
  EXPECT_TRUE(arc3->reversed);
  EXPECT_EQ(arc3->TM, 500);
  auto curve = RecordFit(1, 1, 4);
  ASSERT_TRUE(curve->Reverse(500));
  EXPECT_EQ(curve->points[0].x, 3);
  EXPECT_FALSE(curve->reversed);
  auto unknown = RecordFit(1, 25, 4, 77);
  EXPECT_FALSE(unknown->Reverse(500));
  EXPECT_EQ(unknown->TM, 77);
  EXPECT_EQ(unknown->points[0].x, 0);
  auto moved = RecordFit(1, 10, 2, 1);
  ASSERT_TRUE(moved->Translate(5, -5, 0));
  EXPECT_GT(moved->TM, 1000000000);  // time 0 stamps the clock
  EXPECT_EQ(moved->points[1].x, 6);
  EXPECT_EQ(moved->points[1].y, 5);
  EXPECT_EQ(moved->points[1].z, 0.5);
  _FPOINT p;
  EXPECT_FALSE(moved->GetPointCopy(2, p));
  EXPECT_EQ(moved->GetPoint(-1), nullptr);
  EXPECT_TRUE(moved->SetPoint(1, _FPOINT(9, 9)));
  EXPECT_TRUE(moved->GetPointCopy(1, p));
  EXPECT_EQ(p.x, 9);
}

TEST(SplineFitRecord, MapSetTimesAndRenumber) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 0; i < 4; ++i) b.Arc({_FPOINT(i, 0), _FPOINT(i, 1)});
  SplineFitMap& map = *layer.GetSplineFits();
  EXPECT_TRUE(map.Set(RecordFit(2, 10, 2, 100)));
  EXPECT_TRUE(map.Set(RecordFit(2, 11, 3, 100)));  // replaces the first
  EXPECT_EQ(map.Lookup(2)->type, 11);
  EXPECT_FALSE(map.Set(RecordFit(2, 10, 1, 100)));  // invalid: the old one stays
  EXPECT_EQ(map.Lookup(2)->type, 11);
  EXPECT_FALSE(map.Set(nullptr));
  EXPECT_TRUE(map.SetShape(3, {_FPOINT(0, 0), _FPOINT(1, 0)}, 10, 200));
  EXPECT_FALSE(map.SetShape(3, {_FPOINT(0, 0)}, 10, 200));
  EXPECT_EQ(map.Lookup(3), nullptr);
  map.SetShape(3, {_FPOINT(0, 0), _FPOINT(1, 0)}, 10, 200);
  EXPECT_EQ(map.LookupCurrent(3, 200), map.Lookup(3));
  EXPECT_EQ(map.LookupCurrent(3, 201), nullptr);
  std::vector<_FPOINT> pts;
  EXPECT_EQ(map.GetPoints(3, pts, 201), 0);
  EXPECT_EQ(pts.size(), 2u);
  EXPECT_EQ(map.GetPoints(3, pts, 150), 10);
  SplineFit out;
  EXPECT_TRUE(map.CopyOut(3, out, 200));
  EXPECT_EQ(out.arc, 3);
  EXPECT_TRUE(map.DropIfOlder(3, 200));
  EXPECT_FALSE(map.DropIfOlder(3, 201));
  EXPECT_EQ(map.Lookup(3), nullptr);
  EXPECT_TRUE(map.Translate(2, 1, 1, 300));
  EXPECT_FALSE(map.Translate(3, 1, 1, 300));
  EXPECT_TRUE(map.SetTime(2, 400));
  EXPECT_EQ(map.Lookup(2)->TM, 400);

  map.Set(RecordFit(4, 10, 2));
  map.Set(RecordFit(9, 10, 2));  // beyond the arc table
  const std::unique_ptr<SplineFitMap> dup = map.Dup();
  EXPECT_EQ(dup->GetCount(), 3);
  // Arc 2 becomes 1, arc 4 is dropped, the record of arc 9 goes.
  map.Renumber({0, 0, 1, 2, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(map.GetCount(), 1);
  ASSERT_NE(map.Lookup(1), nullptr);
  EXPECT_EQ(map.Lookup(1)->arc, 1);
  EXPECT_EQ(dup->GetCount(), 3);
  EXPECT_TRUE(map.Remove(1));
  EXPECT_FALSE(map.Remove(1));
}

// A record counts while its stamp is not older than its arc's: an equal stamp
// is current; once the arc is edited later the layer hands the record out no
// more and the next purge drops it.
TEST(SplineFitRecord, ARecordOlderThanItsArcIsStaleAndPurged) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int arc = b.Arc({{0, 0}, {5, 5}, {10, 0}});
  layer.GetArc(arc)->TM = 1000;
  SplineFitMap& map = *layer.GetSplineFits();
  ASSERT_TRUE(map.Set(RecordFit(arc, 10, 3, 1000)));
  EXPECT_NE(layer.GetSplineFit(arc, 0), nullptr);  // equal stamps: current
  map.PurgeStale();
  EXPECT_NE(map.Lookup(arc), nullptr);
  layer.GetArc(arc)->TM = 1001;  // the arc edited after its record
  EXPECT_EQ(layer.GetSplineFit(arc, 0), nullptr);
  EXPECT_NE(map.Lookup(arc), nullptr);  // still stored until a purge
  map.PurgeStale();
  EXPECT_EQ(map.Lookup(arc), nullptr);
  // Stamps compare as unsigned seconds: a record made after 2038-01-19
  // (bit 31 set) is newer than an arc stamped before, and not the other way.
  layer.GetArc(arc)->TM = 0x7FFFFFFF;
  ASSERT_TRUE(map.Set(RecordFit(arc, 10, 3, static_cast<int32_t>(0x80000001u))));
  EXPECT_NE(layer.GetSplineFit(arc, 0), nullptr);
  map.PurgeStale();
  EXPECT_NE(map.Lookup(arc), nullptr);
  layer.GetArc(arc)->TM = static_cast<int32_t>(0x80000002u);
  EXPECT_EQ(layer.GetSplineFit(arc, 0), nullptr);
  map.PurgeStale();
  EXPECT_EQ(map.Lookup(arc), nullptr);
}
