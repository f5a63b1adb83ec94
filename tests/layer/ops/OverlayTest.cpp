// Overlay of two polygon layers, with GEOS judging the pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/measure/Areas.h"
#include "layer/ops/Overlay.h"
#include "util/HxWideText.h"

#include "layer/LayerGeosKit.h"

namespace overlay_test {

// One closed arc and its polygon per ring.
void AddRings(KvtLayer& L, const std::vector<std::vector<_FPOINT>>& rings) {
  // Rings become polygons in the order given, so on an empty layer the first ring is polygon 1 and
  // the second polygon 2. Tests that check id fields or the polygon number in a message rely on
  // this order.
  LayerBuilder b(L);
  for (const auto& r : rings) b.Pol({b.Arc(r)});
}

// Area of each live, not excluded polygon (its holes taken off).
std::vector<double> PieceAreas(const KvtLayer& L) {
  // Row ids start at 1. The areas are made positive and sorted, so a caller compares sizes alone,
  // whatever the direction of a ring or the order in which the overlay numbered its pieces.
  std::vector<double> out;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i)
    if (const _POL* p = L.GetPol(i); p && !(p->Flag & ELEM_EXCLUDED))
      out.push_back(std::fabs(GetPolPlaneArea(L, i, 1, 0)));
  std::sort(out.begin(), out.end());
  return out;
}

// In a result of OverlayProjectLayers, field 0 holds the polygon id in the first layer, field 1
// the id in the second, and field 2 flag bits: 1 for a piece in the first layer, 2 for one in the
// second.
int FieldInt(KvtLayer& L, int field, int row) { return L.GetDb(KIND_POL)->GetInt(field, row); }

}  // namespace overlay_test

using overlay_test::AddRings;
using overlay_test::FieldInt;
using overlay_test::PieceAreas;

TEST(OverlayPolygons, DisjointLayersKeepBothSetsOfPolygons) {
  KvtLayer A, B;
  A.SetTitle(u"a");
  B.SetTitle(u"b");
  AddRings(A, {SquareRing(0, 0, 1)});
  AddRings(B, {SquareRing(5, 0, 1), SquareRing(7, 0, 1)});
  int stats[10] = {};
  // The result is the first layer itself, changed in place and retitled from both names, so there
  // is no second layer to delete.
  KvtLayer* r = OverlayPolygons(&A, 0, &B, 0, 0, 0, nullptr, stats);
  ASSERT_EQ(r, &A);
  EXPECT_EQ(A.GetTitle(), u"a X b");
  EXPECT_EQ(PieceAreas(A), (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(stats[8], 0);
}

TEST(OverlayPolygons, CrossingSquaresGiveThreePieces) {
  // The squares have area 4 each and are shifted by 1 both ways, so they share a 1 x 1 corner: one
  // piece of 1, and 4 - 1 = 3 left of each.
  KvtLayer A, B;
  AddRings(A, {SquareRing(0, 0, 2)});
  AddRings(B, {SquareRing(1, 1, 2)});
  ASSERT_EQ(OverlayPolygons(&A, 0, &B, 0, 0, 0, nullptr, nullptr), &A);
  EXPECT_EQ(PieceAreas(A), (std::vector<double>{1, 3, 3}));
}

TEST(OverlayPolygons, MissingOrEmptyLayerIsRefused) {
  KvtLayer A, B;
  AddRings(A, {SquareRing(0, 0, 2)});
  // Both refusals, for a null layer and for a layer without polygons, come back as null before the
  // first layer is changed; the area of 4 read afterwards covers both calls.
  EXPECT_EQ(OverlayPolygons(&A, 0, nullptr, 0, 0, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(OverlayPolygons(&A, 0, &B, 0, 0, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(PieceAreas(A), (std::vector<double>{4}));
}

TEST(OverlayPolygons, SelectedOnlyWithNothingSelectedDropsThatLayersArcs) {
  KvtLayer A, B;
  AddRings(A, {SquareRing(0, 0, 2)});
  AddRings(B, {SquareRing(1, 1, 2)});
  // The 1 after &B limits that layer to its selected polygons. None is selected, so B adds no cuts
  // and A keeps its single piece of 4; unlike an empty layer, this is not refused.
  ASSERT_EQ(OverlayPolygons(&A, 0, &B, 1, 0, 0, nullptr, nullptr), &A);
  EXPECT_EQ(PieceAreas(A), (std::vector<double>{4}));
}

TEST(OverlayProjectLayers, FieldsNameThePolygonsOfBothLayersAndTheProjectStays) {
  KvtLayer A, B;
  AttachStandInProject(A);
  AttachStandInProject(B);
  AddRings(A, {SquareRing(0, 0, 4)});
  AddRings(B, {SquareRing(1, 1, 1), SquareRing(10, 10, 1)});  // a hole-like island of A, and one apart
  KvtLayer* pa = &A;
  KvtLayer* pb = &B;
  // Starts with text so that the empty message expected below shows the call clears it.
  std::u16string message = u"old";
  // The second pass can reuse the same inputs because the project's layers are not changed.
  // Options 0 and 6 must give the same pieces and differ only in bit 4 of the flags field.
  for (int options : {0, 6}) {
    SCOPED_TRACE(options);
    // The result is a new layer that the caller owns, in contrast to OverlayPolygons, which
    // returns its first input; hence the unique_ptr.
    std::unique_ptr<KvtLayer> r(OverlayProjectLayers(&pa, 0, &pb, 0, options, 0, nullptr, &message, nullptr));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(message, u"");
    EXPECT_EQ(pa, &A);
    EXPECT_EQ(pb, &B);
    // The project's layers are untouched.
    EXPECT_EQ(A.CountPolygons(), 1);
    EXPECT_EQ(B.CountPolygons(), 2);
    ASSERT_EQ(r->GetDb(KIND_POL)->GetFieldCount(), 3);
    int both = 0, onlyA = 0, onlyB = 0;
    for (int i = 1; i <= r->GetTableCount(KIND_POL); ++i) {
      const _POL* p = r->GetPol(i);
      if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
      const int flags = FieldInt(*r, 2, i);
      EXPECT_EQ(flags & 4, options == 6 ? 0 : 4);
      // The low two bits sort the pieces. B's polygon 1 lies inside A and gives the piece of both,
      // the rest of A is the piece with bit 1 alone, and B's polygon 2 stands apart with bit 2
      // alone.
      if ((flags & 3) == 3) {
        ++both;
        EXPECT_EQ(FieldInt(*r, 0, i), 1);
        EXPECT_EQ(FieldInt(*r, 1, i), 1);
      }
      if ((flags & 3) == 1) ++onlyA;
      if ((flags & 3) == 2) {
        ++onlyB;
        EXPECT_EQ(FieldInt(*r, 1, i), 2);
      }
    }
    EXPECT_EQ(both, 1);
    EXPECT_EQ(onlyA, 1);
    EXPECT_EQ(onlyB, 1);
  }
}

// Invalid polygons in both inputs are repaired, and the message says so
// for each layer, naming the polygon and its fault, as the log does.
TEST(OverlayProjectLayers, MessageTellsWhatWasRepairedInEachLayer) {
  KvtLayer A, B;
  AttachStandInProject(A);
  AttachStandInProject(B);
  A.SetTitle(u"a");
  B.SetTitle(u"b");
  // The bow-tie's two diagonals cross at (12, 2), inside its ring, and it is polygon 2 here. In B
  // the bad ring comes first, so the two reports must differ in polygon number as well as in layer
  // name.
  AddRings(A, {SquareRing(0, 0, 4), {{10, 0}, {14, 4}, {14, 0}, {10, 4}, {10, 0}}});  // the second a bow-tie
  AddRings(B, {{{0, 10}, {4, 14}, {4, 10}, {0, 14}, {0, 10}}, SquareRing(1, 1, 1)});  // the first a bow-tie
  KvtLayer* pa = &A;
  KvtLayer* pb = &B;
  std::u16string message = u"old";
  std::unique_ptr<KvtLayer> r(OverlayProjectLayers(&pa, 0, &pb, 0, 0, 0, nullptr, &message, nullptr));
  ASSERT_NE(r, nullptr);
  const std::string text = HxUtf8FromU16(message);
  // The first line break parts A's report from B's. Searching each side separately also checks the
  // order of the two reports, and the last check requires a line break after the final one.
  const size_t second = text.find("\r\n");
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_NE(text.substr(0, second).find("layer \"a\", polygon 2: Self-intersection"), std::string::npos) << text;
  EXPECT_NE(text.substr(second).find("layer \"b\", polygon 1: Self-intersection"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // Without anything to repair the message stays empty.
  KvtLayer C, D;
  AttachStandInProject(C);
  AttachStandInProject(D);
  AddRings(C, {SquareRing(0, 0, 4)});
  AddRings(D, {SquareRing(1, 1, 1)});
  KvtLayer* pc = &C;
  KvtLayer* pd = &D;
  // The message still holds the two reports of the first call, so finding it empty shows that old
  // text is removed even when nothing is repaired.
  std::unique_ptr<KvtLayer> q(OverlayProjectLayers(&pc, 0, &pd, 0, 0, 0, nullptr, &message, nullptr));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(message, u"");
}

TEST(OverlayProjectLayers, LayersOutsideOneProjectAreRefused) {
  KvtLayer A, B;
  AddRings(A, {SquareRing(0, 0, 4)});
  AddRings(B, {SquareRing(1, 1, 1)});
  KvtLayer* pa = &A;
  KvtLayer* pb = &B;
  // Neither layer was attached to a project, which is the only setup step left out compared with
  // the tests above. The call returns null and A keeps its polygon.
  EXPECT_EQ(OverlayProjectLayers(&pa, 0, &pb, 0, 0, 0, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(A.CountPolygons(), 1);
}

namespace overlay_test {

// GEOSGetGeometryN_r returns a part that still belongs to the collection, so it must not be
// destroyed here. A plain polygon counts as a collection of one.
std::vector<double> GeosPieceAreas(LayerGeosKit& g, GEOSGeometry* piece) {
  std::vector<double> out;
  for (int i = 0; i < GEOSGetNumGeometries_r(g.h, piece); ++i) {
    double a = 0;
    GEOSArea_r(g.h, GEOSGetGeometryN_r(g.h, piece, i), &a);
    // Drops empty parts and slivers, which would otherwise upset the comparison of piece counts.
    if (a > 1e-12) out.push_back(a);
  }
  return out;
}

// The collection takes ownership of the polygons, so destroying it frees them too. The union is a
// separate geometry that the caller must destroy.
GEOSGeometry* MultiOf(LayerGeosKit& g, const std::vector<std::vector<_FPOINT>>& rings) {
  std::vector<GEOSGeometry*> parts;
  for (const auto& r : rings) parts.push_back(g.Polygon(r));
  GEOSGeometry* m = GEOSGeom_createCollection_r(g.h, GEOS_MULTIPOLYGON, parts.data(), static_cast<unsigned>(parts.size()));
  GEOSGeometry* u = GEOSUnaryUnion_r(g.h, m);
  GEOSGeom_destroy_r(g.h, m);
  return u;
}

}  // namespace overlay_test

// Two layers of one and the same square overlay into one piece of both, as
// GEOS's intersection of the two (with nothing left of either alone): the
// two copies of the ring bounded two faces.
TEST(OverlayGeos, EqualRingsGiveOnePieceOfBoth) {
  // The second origin tests the matching of equal rings at large coordinates, where neighbouring
  // doubles are about 4.7e-10 apart.
  for (double origin : {-10000.0, 2.5e6}) {
    SCOPED_TRACE(origin);
    const std::vector<std::vector<_FPOINT>> ring = {SquareRing(origin, origin, 2.5)};
    KvtLayer A, B;
    AttachStandInProject(A);
    AttachStandInProject(B);
    AddRings(A, ring);
    AddRings(B, ring);
    KvtLayer* pa = &A;
    KvtLayer* pb = &B;
    std::unique_ptr<KvtLayer> r(OverlayProjectLayers(&pa, 0, &pb, 0, 0, 0, nullptr, nullptr, nullptr));
    ASSERT_NE(r, nullptr);
    LayerGeosKit g;
    GEOSGeometry* ga = overlay_test::MultiOf(g, ring);
    GEOSGeometry* gb = overlay_test::MultiOf(g, ring);
    GEOSGeometry* both = GEOSIntersection_r(g.h, ga, gb);
    const std::vector<double> want = overlay_test::GeosPieceAreas(g, both);
    std::vector<double> ours;
    for (int i = 1; i <= r->GetTableCount(KIND_POL); ++i) {
      const _POL* p = r->GetPol(i);
      // Faces with neither low bit belong to no input polygon and are left out of the comparison.
      if (!p || (p->Flag & ELEM_EXCLUDED) || !(FieldInt(*r, 2, i) & 3)) continue;
      EXPECT_EQ(FieldInt(*r, 2, i) & 3, 3) << "a piece of both layers";
      ours.push_back(std::fabs(GetPolPlaneArea(*r, i, 1, 0)));
    }
    ASSERT_EQ(ours.size(), want.size());
    // The expected area is 2.5 x 2.5 = 6.25, which makes the tolerance 6.25e-9.
    EXPECT_NEAR(ours[0], want[0], 1e-9 * want[0]);
    for (GEOSGeometry* geom : {ga, gb, both}) GEOSGeom_destroy_r(g.h, geom);
  }
}

TEST(OverlayGeos, RandomStarPolygonsCutAsGeosCuts) {
  for (int seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE(seed);
    // Seeding anew on each pass means the traced seed alone is enough to repeat a failing case.
    std::mt19937 rng(seed);
    std::vector<std::vector<_FPOINT>> ra = {RandomStarRing(rng, _FPOINT(0, 0), 5, 10, 11)};
    std::vector<std::vector<_FPOINT>> rb = {RandomStarRing(rng, _FPOINT(6, 2), 4, 9, 13)};
    KvtLayer A, B;
    AttachStandInProject(A);
    AttachStandInProject(B);
    AddRings(A, ra);
    AddRings(B, rb);
    KvtLayer* pa = &A;
    KvtLayer* pb = &B;
    std::unique_ptr<KvtLayer> r(OverlayProjectLayers(&pa, 0, &pb, 0, 0, 0, nullptr, nullptr, nullptr));
    ASSERT_NE(r, nullptr);
    LayerGeosKit g;
    GEOSGeometry* ga = overlay_test::MultiOf(g, ra);
    GEOSGeometry* gb = overlay_test::MultiOf(g, rb);
    std::vector<double> expected;
    // The intersection and the two differences together cover the union without overlap, so they
    // stand for the full set of pieces. A result with several parts adds one area for each part.
    for (GEOSGeometry* piece : {GEOSIntersection_r(g.h, ga, gb), GEOSDifference_r(g.h, ga, gb),
                                GEOSDifference_r(g.h, gb, ga)}) {
      for (double a : overlay_test::GeosPieceAreas(g, piece)) expected.push_back(a);
      GEOSGeom_destroy_r(g.h, piece);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<double> ours;
    for (int i = 1; i <= r->GetTableCount(KIND_POL); ++i) {
      const _POL* p = r->GetPol(i);
      if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
      const int flags = FieldInt(*r, 2, i);
      // Stars can enclose a gap that lies in neither of them; GEOS's three results hold no such
      // face, so it is skipped here.
      if (!(flags & 3)) continue;
      ours.push_back(std::fabs(GetPolPlaneArea(*r, i, 1, 0)));
      // The fields agree with GEOS at the piece's inner point.
      _FPOINT inner;
      ASSERT_TRUE(r->GetPolInnerPoint(i, inner, 0, 0));
      GEOSGeometry* pt = g.Point(inner);
      // GEOSContains_r returns 2 on an error, so comparing with 1 keeps an error from passing as
      // true. A point inside the piece is away from the cut lines, where the answer would be
      // unclear.
      EXPECT_EQ((flags & 1) != 0, GEOSContains_r(g.h, ga, pt) == 1);
      EXPECT_EQ((flags & 2) != 0, GEOSContains_r(g.h, gb, pt) == 1);
      GEOSGeom_destroy_r(g.h, pt);
    }
    std::sort(ours.begin(), ours.end());
    ASSERT_EQ(ours.size(), expected.size());
    // Both lists are sorted, so pieces are paired by size. The tolerance is taken from the largest
    // piece, which keeps it from becoming too strict for tiny ones.
    for (size_t k = 0; k < ours.size(); ++k) EXPECT_NEAR(ours[k], expected[k], 1e-9 * expected.back());
    GEOSGeom_destroy_r(g.h, ga);
    GEOSGeom_destroy_r(g.h, gb);
  }
}

// A polygon of the first layer that is only a line run out and back (as a
// country whose outer ring runs along the pole's parallel and back), with a
// square nested under it as its own polygon: the entry check repairs the
// line into the square's face, and the overlay's pieces in the square are
// credited to the first layer, as GEOS's MakeValid credits that area.
TEST(OverlayProjectLayers, PiecesUnderARepairedPolygonAreCreditedToIt) {
  KvtLayer A, B;
  A.SetTitle(u"a");
  B.SetTitle(u"b");
  AttachStandInProject(A);
  AttachStandInProject(B);
  {
    LayerBuilder b(A);
    // The arc runs from x = 0 to 10 along y = -1 and returns over the same points, so its ring
    // encloses no area. Its id is passed below as the parent of the square.
    const int line = b.Pol({b.Arc({{0, -1}, {5, -1}, {10, -1}, {5, -1}, {0, -1}})});
    b.Pol({b.Arc(SquareRing(1, 1, 8))}, line);
  }
  AddRings(B, {SquareRing(-5, -5, 20)});
  KvtLayer* pa = &A;
  KvtLayer* pb = &B;
  std::unique_ptr<KvtLayer> r(OverlayProjectLayers(&pa, 0, &pb, 0, 0, 0, nullptr, nullptr, nullptr));
  ASSERT_NE(r, nullptr);
  double both = 0, second = 0;
  for (int i = 1; i <= r->GetTableCount(KIND_POL); ++i) {
    const _POL* p = r->GetPol(i);
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    const int flags = FieldInt(*r, 2, i);
    const double area = std::fabs(GetPolPlaneArea(*r, i, 1, 0));
    // Only two kinds of piece are right here: inside the square with both bits, and outside it
    // with bit 2 alone. A piece with bit 1 alone or with neither bit is reported as a failure
    // along with its area.
    if ((flags & 3) == 3) both += area;
    else if ((flags & 3) == 2) second += area;
    else ADD_FAILURE() << "piece " << i << " of area " << area << " has flags " << flags;
  }
  // The square gives 8 x 8 = 64 to both layers, and the second layer's 20 x 20 = 400 keeps the
  // other 336. Areas are summed, so the test does not depend on how many pieces the faces are cut
  // into.
  EXPECT_NEAR(both, 64, 1e-9);
  EXPECT_NEAR(second, 400 - 64, 1e-9);
}

