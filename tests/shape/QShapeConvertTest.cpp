/*
 * Converts small quick-shape sets between degrees, Japanese plane rectangular zones and UTM, and
 * compares the results with what PROJ's cs2cs gives for the same points. DegreeSet builds the set
 * and Positions flattens its points into one list, so that a list taken before a conversion
 * matches one taken after it index by index. The conversions change the set in place and return 1,
 * or 0 when they refuse the Type it has.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "coord/ToolRunner.h"
#include "shape/QShapeTestSupport.h"

using namespace qshape_test;

namespace {

// Type 2 is degrees; a conversion turns it into 1 (plane rectangular) or 4 (UTM).
std::unique_ptr<KvtQShape> DegreeSet() {
  auto set = std::make_unique<KvtQShape>();
  set->Std = 1;
  set->Type = 2;
  set->AddElm(QsSpot(11, 1, 139.7, 35.7));
  set->AddElm(QsLine(1, 2, {{139.71, 35.69}, {139.75, 35.72}}));
  auto t = QsPinned<QShapeT>(91, 3);
  t->Pos = _FPOINT(139.68, 35.66);
  set->AddElm(std::move(t));
  return set;
}

// The casts are unchecked, so entries 1 to 3 must be marker, vector shape and text, in the order
// DegreeSet adds them: 1 + 2 + 1 = 4 points.
std::vector<_FPOINT> Positions(KvtQShape& set) {
  std::vector<_FPOINT> out;
  out.push_back(static_cast<QShapeS*>(set.GetElm(1))->Pos);
  for (const _FPOINT& p : static_cast<QShapeV*>(set.GetElm(2))->Points) out.push_back(p);
  out.push_back(static_cast<QShapeT*>(set.GetElm(3))->Pos);
  return out;
}

}  // namespace

TEST(QShapeConvert, DegreesToTheZoneOfTheFirstPointAsProjSees) {
  auto set = DegreeSet();
  const std::vector<_FPOINT> deg = Positions(*set);
  // Zone 0 lets the set choose by its first point: 139.7 E, 35.7 N gives zone 9.
  ASSERT_EQ(set->DegToRect(0), 1);
  EXPECT_EQ(set->Type, 1);
  EXPECT_EQ(set->Kei, 9);
  EXPECT_TRUE(set->IsModified());
  const std::vector<_FPOINT> plane = Positions(*set);
  ASSERT_TRUE(ToolAvailable("cs2cs"));
  std::vector<std::pair<double, double>> lonLat;
  for (const _FPOINT& p : deg) lonLat.emplace_back(p.x, p.y);
  bool ok = false;
  // JGD2000 / Japan Plane Rectangular CS IX: northing (X), then easting (Y).
  const auto proj = Cs2csFromLonLat("EPSG:4612", "EPSG:2451", lonLat, ok);
  ASSERT_TRUE(ok);
  for (size_t k = 0; k < plane.size(); ++k) {
    // The set keeps easting in x and northing in y, the reverse of the cs2cs order here.
    EXPECT_NEAR(plane[k].x, proj[k].second, 0.001);
    EXPECT_NEAR(plane[k].y, proj[k].first, 0.001);
  }
}

TEST(QShapeConvert, RectToDegAndBackWithinAMillimetre) {
  auto set = DegreeSet();
  ASSERT_EQ(set->DegToRect(9), 1);
  const std::vector<_FPOINT> plane = Positions(*set);
  ASSERT_EQ(set->RectToDeg(), 1);
  EXPECT_EQ(set->Type, 2);
  EXPECT_EQ(set->Kei, 9);
  ASSERT_EQ(set->DegToRect(9), 1);
  const std::vector<_FPOINT> again = Positions(*set);
  for (size_t k = 0; k < plane.size(); ++k) {
    EXPECT_NEAR(again[k].x, plane[k].x, 0.001);
    EXPECT_NEAR(again[k].y, plane[k].y, 0.001);
  }
  ASSERT_EQ(set->ChangeRectZone(10), 1);
  EXPECT_EQ(set->Kei, 10);
  ASSERT_EQ(set->ChangeRectZone(9), 1);
  EXPECT_NEAR(Positions(*set)[0].x, plane[0].x, 0.001);
}

TEST(QShapeConvert, UtmAndTheTypesEachRefuses) {
  auto set = DegreeSet();
  ASSERT_EQ(set->DegToUtm(54), 1);
  EXPECT_EQ(set->Type, 4);
  EXPECT_EQ(set->Zone, 54);
  const _FPOINT utm = Positions(*set)[0];
  bool ok = false;
  // EPSG:4612 takes latitude first, hence "35.7 139.7", while EPSG:3100 answers with easting
  // first.
  const std::string out = RunTool({"cs2cs", "-f", "%.4f", "EPSG:4612", "EPSG:3100"}, "35.7 139.7\n", ok);  // JGD2000 / UTM 54N
  ASSERT_TRUE(ok);
  double e = 0, n = 0;
  std::istringstream(out) >> e >> n;
  EXPECT_NEAR(utm.x, e, 0.001);
  EXPECT_NEAR(utm.y, n, 0.001);
  // The written form is compared before and after, so a refused conversion may not change even a
  // part of the set.
  const std::string before = QsWrittenBody(*set);
  EXPECT_EQ(set->RectToDeg(), 0);
  EXPECT_EQ(set->DegToRect(0), 0);
  EXPECT_EQ(set->ChangeRectZone(9), 0);
  EXPECT_EQ(QsWrittenBody(*set), before);
  ASSERT_EQ(set->UtmToDeg(), 1);
  EXPECT_NEAR(Positions(*set)[0].x, 139.7, 1e-9);
  EXPECT_NEAR(Positions(*set)[0].y, 35.7, 1e-9);
}

// The Tokyo datum (any Std but 1) projects on Bessel, as PROJ's Tokyo frames
// do; a pattern's position is converted with the rest, a dead element not.
TEST(QShapeConvert, TokyoDatumPatternsAndDeadElements) {
  auto set = std::make_unique<KvtQShape>();
  set->Std = 0;
  set->Type = 2;
  set->AddElm(QsSpot(11, 1, 139.7, 35.7));
  auto pat = QsPinned<QShapePat>(81, 2);
  pat->Pos = _FPOINT(139.72, 35.68);
  set->AddElm(std::move(pat));
  set->AddElm(QsSpot(11, 3, 139.74, 35.71));
  set->GetEntry(3)->Type = 0;  // deleted
  ASSERT_EQ(set->DegToRect(9), 1);
  bool ok = false;
  // Tokyo / Japan Plane Rectangular CS IX: northing (X), then easting (Y).
  const auto proj = Cs2csFromLonLat("EPSG:4301", "EPSG:30169", {{139.7, 35.7}, {139.72, 35.68}}, ok);
  ASSERT_TRUE(ok);
  const _FPOINT spot = static_cast<QShapeS*>(set->GetEntry(1))->Pos;
  const _FPOINT at = static_cast<QShapePat*>(set->GetEntry(2))->Pos;
  EXPECT_NEAR(spot.x, proj[0].second, 0.001);
  EXPECT_NEAR(spot.y, proj[0].first, 0.001);
  EXPECT_NEAR(at.x, proj[1].second, 0.001);
  EXPECT_NEAR(at.y, proj[1].first, 0.001);
  // The dead element keeps its degrees although the set's Type is now plane; the way back must
  // skip it too.
  const _FPOINT dead = static_cast<QShapeS*>(set->GetEntry(3))->Pos;
  EXPECT_EQ(dead.x, 139.74);
  EXPECT_EQ(dead.y, 35.71);
  ASSERT_EQ(set->RectToDeg(), 1);
  EXPECT_NEAR(static_cast<QShapePat*>(set->GetEntry(2))->Pos.x, 139.72, 1e-8);
  EXPECT_EQ(static_cast<QShapeS*>(set->GetEntry(3))->Pos.x, 139.74);
}
