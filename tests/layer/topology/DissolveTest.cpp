// Dissolving and merging polygons, with GEOS judging the unions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "geom/PointInPolygon.h"
#include "layer/measure/Areas.h"
#include "layer/topology/ArcIntersect.h"
#include "layer/topology/Dissolve.h"
#include "layer/topology/Rings.h"

#include "layer/LayerGeosKit.h"
#include "layer/topology/Topology.h"

namespace {

using Line = std::vector<_FPOINT>;

// Polygons built from the lines, noded first.
void BuildFrom(KvtLayer& L, const std::vector<Line>& lines) {
  LayerBuilder b(L);
  for (const Line& l : lines) b.Arc(l);
  // Noding comes first because the lines may cross or touch between their ends, and polygons are
  // traced from node to node. In Row the upright lines meet the long ones in mid-line. A failed
  // ASSERT here leaves just this helper, and the calling test goes on.
  ASSERT_EQ(IntersectArcs(L, 3, 0, nullptr, nullptr, nullptr, nullptr), 1);
  _POLBUILDSTAT st{};
  ASSERT_EQ(BuildPolygons(L, 0, 1, 1, &st, 1, nullptr), 1);
}

// Finds a polygon by a place inside it, since IDs change when polygons are rebuilt. The answer is
// 0 where no polygon is found.
int At(const KvtLayer& L, double x, double y) { return L.FindPolAtPoint(_FPOINT(x, y), 0, 0); }

int LivePols(const KvtLayer& L) {
  int n = 0;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i) n += L.GetPol(i) && L.GetPol(i)->Status == 1;
  return n;
}

std::u16string Text(KvtLayer& L, int field, int row) {
  // The buffer starts out as zeros, so the result is an empty string if nothing is written to it.
  char16_t buf[256] = {};
  L.GetDb(KIND_POL)->GetText(field, row, buf, 256, 0);
  return buf;
}

// Unit squares in a row from x = 0 to n.
std::vector<Line> Row(int n) {
  // Two long lines and n + 1 upright ones. Row(3) has six lines and gives three squares once they
  // are noded.
  std::vector<Line> lines = {{{0, 0}, {double(n), 0}}, {{0, 1}, {double(n), 1}}};
  for (int i = 0; i <= n; ++i) lines.push_back({{double(i), 0}, {double(i), 1}});
  return lines;
}

}  // namespace

TEST(Dissolve, EmptyKeyListDissolvesEachConnectedGroup) {
  KvtLayer L;
  std::vector<Line> lines = Row(3);
  lines.push_back(SquareRing(10, 0, 1));  // a group of its own
  BuildFrom(L, lines);
  ASSERT_EQ(LivePols(L), 4);
  // An empty key list means that no attribute holds neighbours apart. The three squares in the row
  // become one, while the square at x = 10 touches none of them and stays, which leaves two.
  EXPECT_EQ(DissolvePolygons(L, {}, {}, 0, nullptr, nullptr), 1);
  EXPECT_EQ(LivePols(L), 2);
  EXPECT_EQ(LayerEditFault(L), "");
  const int big = At(L, 1.5, 0.5);
  ASSERT_GT(big, 0);
  EXPECT_EQ(At(L, 0.5, 0.5), big);
  EXPECT_NEAR(GetPolPlaneArea(L, big, 0, 0), 3, 1e-9);
}

TEST(Dissolve, KeysDecideAndSumFieldsCombine) {
  KvtLayer L;
  BuildFrom(L, Row(3));
  KvtDb* db = L.GetDb(KIND_POL);
  const int key = AddEditField(db, 0, u"key");
  const int count = AddEditField(db, 1, u"count");
  const int name = AddEditField(db, 0, u"name");
  const int p1 = At(L, 0.5, 0.5), p2 = At(L, 1.5, 0.5), p3 = At(L, 2.5, 0.5);
  db->SetText(key, p1, u"A");
  db->SetText(key, p2, u"A");
  db->SetText(key, p3, u"B");
  db->SetInt(count, p1, 2);
  db->SetInt(count, p2, 5);
  db->SetText(name, p1, u"");
  db->SetText(name, p2, u"b");
  // Squares 1 and 2 share key A and become one, and square 3 with key B stays. The listed fields
  // are combined: 2 + 5 = 7 for the number, and for the text the empty value is left out, giving
  // "b" without a leading space.
  EXPECT_EQ(DissolvePolygons(L, {key}, {count, name}, 0, nullptr, nullptr), 1);
  db = L.GetDb(KIND_POL);  // the rebuild gives the layer a new polygon table
  EXPECT_EQ(LivePols(L), 2);
  const int ab = At(L, 0.5, 0.5);
  EXPECT_EQ(At(L, 1.5, 0.5), ab);
  EXPECT_NE(At(L, 2.5, 0.5), ab);
  EXPECT_EQ(db->GetInt(count, ab), 7);
  EXPECT_EQ(Text(L, name, ab), u"b");
  EXPECT_EQ(Text(L, key, ab), u"A");
  EXPECT_EQ(L.GetDb(KIND_ARC)->GetFieldCount(), 0);  // the work fields are gone
  // Nothing left to dissolve: 0, and the polygons and their table stay.
  const KvtDb* before = L.GetDb(KIND_POL);
  const int polygons = L.GetTableCount(KIND_POL);
  EXPECT_EQ(DissolvePolygons(L, {key}, {count, name}, 0, nullptr, nullptr), 0);
  EXPECT_EQ(L.GetDb(KIND_POL), before);
  EXPECT_EQ(L.GetTableCount(KIND_POL), polygons);
  EXPECT_EQ(At(L, 0.5, 0.5), ab);
  EXPECT_EQ(L.GetDb(KIND_POL)->GetInt(count, ab), 7);
  EXPECT_EQ(L.GetDb(KIND_ARC)->GetFieldCount(), 0);
}

TEST(Dissolve, MarkingModeSelectsAndRemovesNothing) {
  KvtLayer L;
  BuildFrom(L, Row(2));
  const int arcs = L.CountArcs();
  KvtLayer removed;
  // Mode 2 selects the polygons that would be dissolved and leaves the network alone. The arc
  // count stays the same and the layer for removed arcs stays empty.
  EXPECT_EQ(DissolvePolygons(L, {}, {}, 2, &removed, nullptr), 1);
  EXPECT_EQ(L.CountArcs(), arcs);
  EXPECT_EQ(L.CountFlaggedElements(KIND_POL, ELEM_SELECTED), 2);
  EXPECT_EQ(removed.CountArcs(), 0);
}

TEST(Dissolve, RemovedArcsGoToTheGivenLayer) {
  KvtLayer L, removed;
  BuildFrom(L, Row(2));
  EXPECT_EQ(DissolvePolygons(L, {}, {}, 0, &removed, nullptr), 1);
  // Two squares in a row share one upright edge, and that is the arc which disappears.
  EXPECT_EQ(removed.CountArcs(), 1);
}

TEST(MergePolygons, TwoNeighboursAndTexts) {
  KvtLayer L;
  BuildFrom(L, Row(2));
  KvtDb* db = L.GetDb(KIND_POL);
  const int name = AddEditField(db, 0, u"name");
  const int k = At(L, 0.5, 0.5), m = At(L, 1.5, 0.5);
  db->SetText(name, k, u"a");
  db->SetText(name, m, u"b");
  // A polygon can't be merged with itself; the call answers 0 and the next one still finds both
  // squares unchanged.
  EXPECT_EQ(MergeTwoPolygons(L, k, k, {name}, nullptr), 0);
  EXPECT_EQ(MergeTwoPolygons(L, k, m, {name}, nullptr), 1);
  EXPECT_EQ(LivePols(L), 1);
  // The first polygon keeps its ID and takes in the second, with the texts joined by a space.
  EXPECT_EQ(Text(L, name, k), u"a b");
  EXPECT_NEAR(GetPolPlaneArea(L, k, 0, 0), 2, 1e-9);
  EXPECT_EQ(LayerEditFault(L), "");

  KvtLayer E;
  BuildFrom(E, Row(2));
  KvtDb* edb = E.GetDb(KIND_POL);
  const int en = AddEditField(edb, 0, u"name");
  const int ek = At(E, 0.5, 0.5), em = At(E, 1.5, 0.5);
  edb->SetText(en, em, u"b");
  EXPECT_EQ(MergeTwoPolygons(E, ek, em, {en}, nullptr), 1);
  // Here the space stays although the first text is empty. DissolvePolygons leaves it out in the
  // same situation.
  EXPECT_EQ(Text(E, en, ek), u" b");
}

TEST(MergePolygons, IslandIntoItsParent) {
  KvtLayer L;
  BuildFrom(L, {SquareRing(0, 0, 10), SquareRing(3, 3, 2)});
  const int outer = At(L, 1, 1), island = At(L, 4, 4);
  ASSERT_NE(outer, island);
  KvtLayer removed;
  // The island's loop is the whole border between the two, so removing that one arc merges them.
  // The parent must then drop its child, and just the outer loop remains.
  EXPECT_EQ(MergeTwoPolygons(L, outer, island, {}, &removed), 1);
  EXPECT_EQ(LivePols(L), 1);
  EXPECT_EQ(L.GetPol(outer)->nPCH, 0);
  EXPECT_EQ(removed.CountArcs(), 1);
  EXPECT_EQ(L.CountArcs(), 1);
}

TEST(MergePolygons, NeighboursAroundAThirdGiveAHole) {
  KvtLayer L;
  // The two short lines cut the band around the middle square into a left and a right half.
  BuildFrom(L, {SquareRing(0, 0, 3), SquareRing(1, 1, 1), {{1.5, 0}, {1.5, 1}}, {{1.5, 2}, {1.5, 3}}});
  const int k = At(L, 0.5, 1.5), m = At(L, 2.5, 1.5), middle = At(L, 1.5, 1.5);
  ASSERT_EQ(LivePols(L), 3);
  // Removing both cuts closes the band around the middle square, which thereby turns from a
  // neighbour into a child of k. The area is 9 - 1 = 8 with the hole taken out.
  EXPECT_EQ(MergeTwoPolygons(L, k, m, {}, nullptr), 1);
  EXPECT_EQ(LivePols(L), 2);
  EXPECT_EQ(L.GetPol(middle)->PAR, k);
  EXPECT_NEAR(GetPolPlaneArea(L, k, 1, 0), 8, 1e-9);
  EXPECT_EQ(At(L, 1.5, 1.5), middle);
}

TEST(MergePolygons, ListInARowMergesToTheFirst) {
  KvtLayer L;
  BuildFrom(L, Row(3));
  std::vector<int> ids = {At(L, 0.5, 0.5), At(L, 1.5, 0.5), At(L, 2.5, 0.5)};
  const int first = ids[0];
  EXPECT_EQ(MergePolygonList(L, ids, {}, nullptr), 1);
  // The list is changed by the call: just the surviving polygon, the first one given, is left in
  // it.
  EXPECT_EQ(ids, std::vector<int>{first});
  EXPECT_EQ(LivePols(L), 1);
  EXPECT_NEAR(GetPolPlaneArea(L, first, 0, 0), 3, 1e-9);
}

TEST(MergePolygons, SetOutline) {
  KvtLayer L;
  BuildFrom(L, Row(3));
  std::vector<int> ring;
  EXPECT_EQ(GetPolSetOutline(L, {At(L, 0.5, 0.5), At(L, 1.5, 0.5)}, ring), 1);
  HxArray<_FPOINT> pts;
  std::vector<int> one;
  // An ID that is not in the table gives 0.
  EXPECT_EQ(GetPolSetOutline(L, {99}, one), 0);
  double len = 0;
  for (int r : ring) len += GetArcPlaneLength(L, ArcNumber(r));
  // Two unit squares side by side have an outline of 2 + 2 + 1 + 1 = 6. If the shared edge were in
  // the ring, the length would be at least 7.
  EXPECT_NEAR(len, 6, 1e-9);
}

namespace {

// GEOS's union of the rings: its area, parts and holes.
struct GeosUnion {
  double area = 0;
  int parts = 0, holes = 0;
};
GeosUnion UnionOf(const std::vector<Line>& rings) {
  LayerGeosKit g;
  std::vector<GEOSGeometry*> polys;
  for (const Line& r : rings) polys.push_back(g.Polygon(r));
  // The collection takes over the polygons, so destroying it frees them too. The union is separate
  // and is destroyed on its own, both while the handle in g is still alive.
  GEOSGeometry* all = GEOSGeom_createCollection_r(g.h, GEOS_MULTIPOLYGON, polys.data(), unsigned(polys.size()));
  GEOSGeometry* u = GEOSUnaryUnion_r(g.h, all);
  GeosUnion out;
  GEOSArea_r(g.h, u, &out.area);
  out.parts = GEOSGetNumGeometries_r(g.h, u);
  for (int i = 0; i < out.parts; ++i) out.holes += GEOSGetNumInteriorRings_r(g.h, GEOSGetGeometryN_r(g.h, u, i));
  GEOSGeom_destroy_r(g.h, u);
  GEOSGeom_destroy_r(g.h, all);
  return out;
}

// The area of the live polygons that are not excluded (their holes taken
// out), and the counts of both kinds.
double KeptArea(const KvtLayer& L, int& kept, int& excluded) {
  double area = 0;
  // Both counts are reset here, so the caller's earlier values do not matter.
  kept = excluded = 0;
  for (int id = 1; id <= L.GetTableCount(KIND_POL); ++id) {
    const _POL* p = L.GetPol(id);
    if (!p || p->Status != 1) continue;
    if (p->Flag & ELEM_EXCLUDED) {
      ++excluded;
      continue;
    }
    ++kept;
    area += GetPolPlaneArea(L, id, 1, 0);
  }
  return area;
}

}  // namespace

TEST(DissolveGeos, EmptyKeyListAgreesWithGeosUnion) {
  for (int seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> c(0, 30);
    std::vector<Line> rings;
    for (int i = 0; i < 4; ++i) {
      // One draw at a time, y first, so that every compiler makes the same rings.
      const double y = c(rng), x = c(rng);
      rings.push_back(RandomStarRing(rng, _FPOINT(x, y), 6, 15, 10 + i));
    }
    KvtLayer L;
    BuildFrom(L, rings);
    // The stars overlap at random, so their arcs form many small faces. Dissolving must leave the
    // same area as the union in GEOS. Faces that lie in no star have to end up excluded, one for
    // each hole of the union.
    ASSERT_EQ(DissolvePolygons(L, {}, {}, 0, nullptr, nullptr), 1);
    const GeosUnion expected = UnionOf(rings);
    int kept = 0, excluded = 0;
    const double got = KeptArea(L, kept, excluded);
    EXPECT_NEAR(got, expected.area, 1e-9 * expected.area);
    EXPECT_EQ(excluded, expected.holes);
  }
}

// Centres drawn x first, seed 4: the four stars enclose a face that lies in
// none of them, a hole of their union. Marked excluded (the layer's word for
// a hole), it stays a hole: its arcs are kept and it keeps its mark, and the
// union around it stays a live polygon.
TEST(DissolveGeos, ExcludedHoleStaysAHoleOfTheUnion) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> c(0, 30);
  std::vector<Line> rings;
  for (int i = 0; i < 4; ++i) {
    const double x = c(rng), y = c(rng);
    rings.push_back(RandomStarRing(rng, _FPOINT(x, y), 6, 15, 10 + i));
  }
  KvtLayer L;
  BuildFrom(L, rings);
  std::vector<_FPOINT> holeAt;
  for (int id = 1; id <= L.GetTableCount(KIND_POL); ++id) {
    _FPOINT q;
    // Passes over IDs without a polygon and polygons for which no inner point is found; the point
    // is needed to decide which stars cover the face.
    if (!L.GetPol(id) || !L.GetPolInnerPoint(id, q, 0, 0)) continue;
    bool inAny = false;
    // One inner point stands for the whole face, because the noded faces are not crossed by any
    // star's outline.
    for (const Line& r : rings) inAny = inAny || ClassifyPointInPolygon(q, r) > 0;
    if (inAny) continue;
    L.ChangeFlags(KIND_POL, id, 0, ELEM_EXCLUDED);
    holeAt.push_back(q);
  }
  // Exactly one face must be uncovered; the checks at the end use holeAt[0] and would have nothing
  // to read otherwise.
  ASSERT_EQ(holeAt.size(), 1u);
  ASSERT_EQ(DissolvePolygons(L, {}, {}, 0, nullptr, nullptr), 1);
  const GeosUnion expected = UnionOf(rings);
  ASSERT_EQ(expected.parts, 1);
  EXPECT_EQ(expected.holes, 1);
  int kept = 0, excluded = 0;
  const double got = KeptArea(L, kept, excluded);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(excluded, 1);
  EXPECT_NEAR(got, expected.area, 1e-9 * expected.area);
  EXPECT_EQ(At(L, holeAt[0].x, holeAt[0].y), 0);  // inside the hole, in no polygon
  // With 0x8000 the search also finds excluded polygons. The plain search just above gives 0 at
  // the same point, so the two together show that the hole exists and is still marked.
  const int hole = L.FindPolAtPoint(holeAt[0], 0, 0x8000);
  ASSERT_GT(hole, 0);
  EXPECT_TRUE(L.GetPol(hole)->Flag & ELEM_EXCLUDED);
}
