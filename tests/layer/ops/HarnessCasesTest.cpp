// Cases the differential harnesses of the whole-layer operations found
// (fuzz/geos_*_fuzz.cpp), each a table of layouts that share its shape, in
// layers framed as the harnesses frame theirs, judged by GEOS: a comb whose
// notches a rectangle closes (union), a star passing a comb's corner by a
// few hundredths of a millimetre (cut by a polygon), a square whose cut-off
// neighbour is a C about it (extraction by an area), micro-parts grouped
// with larger polygons (dissolve), a gap that pieces of two layers enclose
// (overlay), a cut along two copies of a border and a sliver on the
// antimeridian (cut by a polygon), a hole touching its shell and an area's
// side along a tooth's (extraction by an area), a comb near the pole along
// a rectangle's edges (rectangle extraction), a side passing a notch corner
// by a fraction of a unit in the last place (overlay), a side along a
// comb's tooth tops (cut by a polygon), the repaired pieces of a ring
// crossing itself over a shared border (rectangle extraction).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/ops/Dissolve.h"
#include "layer/ops/Overlay.h"
#include "layer/ops/Union.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/Topology.h"
#include "util/HxWideText.h"

#include "CountryLayerKit.h"
#include "fuzz/GeosLayerFuzz.h"

namespace harness_cases_test {

// Where a case lies: x = ox + u * step (degrees when `degrees`).
struct Frame {
  double ox, oy, step;
  bool degrees = false;
  _FPOINT At(double u, double v) const { return _FPOINT(ox + u * step, oy + v * step, 0); }
};

// A layer in the frame as the harnesses frame theirs: a plane box about
// the grid, or the whole world in degrees; the epsilon a millionth of a
// step (above the spacing of the doubles there).
std::unique_ptr<KvtLayer> FramedLayer(const Frame& f) {
  auto L = std::make_unique<KvtLayer>();
  geosfuzz::Placement at;
  at.degrees = f.degrees;
  at.ox = f.ox, at.oy = f.oy, at.step = f.step;
  L->SetCoordInfo(geosfuzz::FrameOf(at));
  return L;
}

// Grid rings in the frame's coordinates.
std::vector<_FPOINT> Placed(const Frame& f, const std::vector<_FPOINT>& grid) {
  std::vector<_FPOINT> ring;
  for (const _FPOINT& p : grid) ring.push_back(f.At(p.x, p.y));
  return ring;
}

std::vector<_FPOINT> Box(double x, double y, double w, double h) {
  return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
}

// A comb of `teeth` teeth one step wide and a step apart, standing `tall`
// steps on a base one step high, from (x, y).
std::vector<_FPOINT> Comb(double x, double y, int teeth, double tall) {
  std::vector<_FPOINT> r{{x, y}, {x + 2 * teeth - 1, y}};
  for (int t = teeth - 1; t >= 0; --t) {
    r.emplace_back(x + 2 * t + 1, y + 1 + tall);
    r.emplace_back(x + 2 * t, y + 1 + tall);
    if (t > 0) r.emplace_back(x + 2 * t, y + 1), r.emplace_back(x + 2 * t - 1, y + 1);
  }
  r.push_back(r.front());
  return r;
}

// The polygons (one ring each) as arcs of the layer, named "p<k>" in the
// field "name" and grouped by `groups` in the field "group" (when given).
void AddNamedPolygons(KvtLayer& L, const std::vector<std::vector<_FPOINT>>& rings,
                      const std::vector<std::string>& groups = {}) {
  LayerBuilder b(L);
  KvtDb* db = L.GetDb(KIND_POL);
  const int name = AddEditField(db, 0, u"name");
  const int group = groups.empty() ? -1 : AddEditField(db, 0, u"group");
  for (size_t k = 0; k < rings.size(); ++k) {
    const int pol = b.Pol({b.Arc(rings[k])});
    db->SetText(name, pol, HxU16FromUtf8("p" + std::to_string(k)).c_str());
    if (group >= 0) db->SetText(group, pol, HxU16FromUtf8(groups[k]).c_str());
  }
  L.UpdateAllBounds();
}

// The ring as one polygon "p0" of one arc a side (a node on every corner).
void AddPolygonOfSides(KvtLayer& L, const std::vector<_FPOINT>& ring) {
  LayerBuilder b(L);
  std::vector<int> arcs;
  for (size_t k = 0; k + 1 < ring.size(); ++k) arcs.push_back(b.Arc({ring[k], ring[k + 1]}));
  const int pol = L.AddPol(arcs.data(), static_cast<int>(arcs.size()), 0, 0);
  KvtDb* db = L.GetDb(KIND_POL);
  db->SetText(AddEditField(db, 0, u"name"), pol, u"p0");
  L.UpdateAllBounds();
}

std::string NameOf(const KvtLayer& L, const char16_t* field, int pol) { return HxUtf8FromU16(CountryField(L, field, pol)); }

// The GEOS polygon of a ring.
GEOSGeometry* RingPolygon(LayerGeosKit& g, const std::vector<_FPOINT>& ring) { return g.Polygon(ring); }

// GEOS's union of the rings.
GEOSGeometry* UnionOfRings(LayerGeosKit& g, const std::vector<std::vector<_FPOINT>>& rings) {
  std::vector<GEOSGeometry*> parts;
  for (const auto& r : rings) parts.push_back(RingPolygon(g, r));
  GEOSGeometry* c =
      GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, parts.data(), static_cast<unsigned>(parts.size()));
  GEOSGeometry* u = GEOSUnaryUnion_r(g.h, c);
  GEOSGeom_destroy_r(g.h, c);
  return u;
}

// The pieces of the result, by `keyOf`, against GEOS's geometry by key:
// every piece valid, each key's pieces covering GEOS's geometry to 1e-9 of
// its area, in as many polygons with as many holes.
template <class KeyOf>
void ExpectPieces(LayerGeosKit& g, const KvtLayer* out, KeyOf keyOf, const std::map<std::string, GEOSGeometry*>& want,
                  const std::string& what) {
  ASSERT_NE(out, nullptr) << what;
  PieceJudgement j = JudgePieces(g, *out, keyOf);
  EXPECT_EQ(j.invalid, std::vector<std::string>{}) << what;
  EXPECT_EQ(DifferingKeys(g, j, want, 1e-9), std::vector<std::string>{}) << what;
  for (const auto& [key, geom] : want) {
    // The pieces of a key as GEOS reads them: their union's parts and holes.
    auto it = j.byKey.find(key);
    if (it != j.byKey.end()) EXPECT_EQ(GeosPartsAndHoles(g, it->second), GeosPartsAndHoles(g, geom)) << what << ": " << key;
  }
  FreeJudgement(g, j);
}

void FreeAll(LayerGeosKit& g, std::map<std::string, GEOSGeometry*>& m) {
  for (auto& [k, geom] : m) GEOSGeom_destroy_r(g.h, geom);
  m.clear();
}

// The layer's one polygon "p0" cut by the ring: its share GEOS's (and not
// empty).
void ExpectCutOfTheOnePolygon(LayerGeosKit& g, KvtLayer& L, const std::vector<_FPOINT>& cutter,
                              const std::string& what) {
  GEOSGeometry* ring = RingPolygon(g, cutter);
  GEOSGeometry* p = GeosOfPolygon(g, L, 1);
  std::map<std::string, GEOSGeometry*> want{{"p0", GEOSIntersection_r(g.h, p, ring)}};
  GEOSGeom_destroy_r(g.h, p);
  GEOSGeom_destroy_r(g.h, ring);
  EXPECT_GT(GeosAreaOf(g, want["p0"]), 0) << what;
  std::unique_ptr<KvtLayer> out = CutByPolygon(L, cutter, 0, 0);
  ExpectPieces(g, out.get(), [&](int i) { return NameOf(*out, u"name", i); }, want, what);
  FreeAll(g, want);
}

const Frame kFrames[] = {{600987, 1307061, 100000}, {-3999825, -4586098, 1}, {-20.5, 64.25, 0.01, true}};

}  // namespace harness_cases_test

using namespace harness_cases_test;

// A comb of nine teeth under a rectangle lying on some of its tooth tops:
// the notches the rectangle closes are holes, and where the rectangle ends
// at a tooth's corner the last of them touches the outline there. GEOS gives
// the outline and its holes; the union gave one ring passing the corner
// twice.
TEST(HarnessCases, UnionOfACombUnderARectangleGivesHolesTouchingTheOutline) {
  struct Case {
    double from, to;  // the rectangle's ends along the tooth tops
  };
  LayerGeosKit g;
  for (const Frame& f : kFrames)
    for (const Case c : {Case{0, 16}, Case{1, 17}, Case{1, 8}, Case{0, 17}}) {
      const std::string what = "frame at " + std::to_string(f.ox) + ", rectangle " + std::to_string(c.from) + ".." +
                               std::to_string(c.to);
      auto L = FramedLayer(f);
      const std::vector<std::vector<_FPOINT>> rings = {Placed(f, Comb(0, 0, 9, 5)),
                                                       Placed(f, Box(c.from, 6, c.to - c.from, 3)),
                                                       Placed(f, Box(0, 9, 0.06, 0.1))};
      AddNamedPolygons(*L, rings);
      std::map<std::string, GEOSGeometry*> want{{"union", UnionOfRings(g, rings)}};
      std::unique_ptr<KvtLayer> u(UnionLayerPolygons(*L, 0, nullptr));
      ExpectPieces(g, u.get(), [](int) { return std::string("union"); }, want, what);
      FreeAll(g, want);
    }
}

// A comb cut by a star one of whose sides passes a tooth's corner by
// 1.6e-5, 4e-5 and 9e-5 steps (less than the tenth of a millimetre within
// which the arc split takes a crossing at a vertex, more than the layer's
// epsilon), the comb stored as one arc or as an arc a side (a node on the
// corner): the side crosses the tooth's side and the notch's bottom at two
// points that GEOS keeps apart. With the node on the corner the cut took
// the comb's crossings at the corner and the star's at the points, and its
// piece's ring touched itself.
TEST(HarnessCases, StarPassingACombsCornerIsCutAtBothCrossings) {
  LayerGeosKit g;
  for (const Frame& f : {kFrames[1], Frame{5e6, 2e6, 1}})
    for (const double by : {1.596e-5, 4e-5, 9e-5})
      for (const bool sides : {false, true}) {
        const std::string what = "frame at " + std::to_string(f.ox) + ", corner passed by " + std::to_string(by) +
                                 (sides ? ", an arc a side" : ", one arc");
        auto L = FramedLayer(f);
        // Teeth at x = 0..1, 2..3, ... from the right as the harness drew
        // them: the corner passed is (10, 1), where the tooth 10..11 stands
        // on the base beside the notch 9..10; stored as one arc, or as an
        // arc a side with a node on the corner.
        if (sides) AddPolygonOfSides(*L, Placed(f, Comb(0, 0, 6, 4)));
        else AddNamedPolygons(*L, {Placed(f, Comb(0, 0, 6, 4))});
        // The star the harness drew, its side from (9.3863, 0.8112) to
        // (13.25, 2) moved to pass (10, 1) by `by` above.
        const double slope = (2 - 0.8112) / (13.25 - 9.3863);
        auto onSide = [&](double x) { return _FPOINT(x, 1 + by + slope * (x - 10), 0); };
        const std::vector<_FPOINT> star =
            Placed(f, {onSide(13.25), {10.3906, 6.2798}, {-4.551, 11.8454}, {3.3369, -2.1145}, onSide(9.3863),
                       onSide(13.25)});
        GEOSGeometry* cutter = RingPolygon(g, star);
        ASSERT_EQ(GeosInvalidReason(g, cutter), "") << what;
        std::map<std::string, GEOSGeometry*> want;
        GEOSGeometry* comb = GeosOfPolygon(g, *L, 1);
        want["p0"] = GEOSIntersection_r(g.h, comb, cutter);
        GEOSGeom_destroy_r(g.h, comb);
        std::unique_ptr<KvtLayer> out = CutByPolygon(*L, star, 0, 0);
        ExpectPieces(g, out.get(), [&](int i) { return NameOf(*out, u"name", i); }, want, what);
        FreeAll(g, want);
        GEOSGeom_destroy_r(g.h, cutter);
      }
}

// A square crossing the right side of an area whose bottom lies on a
// comb's tooth tops: the face of the area outside the square is a C about
// it whose centroid lies on the square's left side. GEOS gives the square
// its share of the area and the C to nobody; the extraction took the
// centroid, on the ring, for the C's label point and named the C after the
// square.
TEST(HarnessCases, AreaOverASquareNamesTheSquaresShareOnly) {
  struct Case {
    double x1, x2, squareLeft, squareBottom, squareTop;  // the area's sides; the square's
  };
  LayerGeosKit g;
  for (const Frame& f : kFrames)
    // The C's centroid lies on the square's left side in each.
    for (const Case c : {Case{4, 16, 8, 10, 19}, Case{0, 12, 4, 11, 20}, Case{2, 14, 6, 12, 21}}) {
      const std::string what = "frame at " + std::to_string(f.ox) + ", area from " + std::to_string(c.x1);
      auto L = FramedLayer(f);
      AddNamedPolygons(*L, {Placed(f, Comb(0, 0, 6, 8)),
                            Placed(f, Box(c.squareLeft, c.squareBottom, 17 - c.squareLeft, c.squareTop - c.squareBottom))});
      const std::vector<_FPOINT> area = Placed(f, Box(c.x1, 9, c.x2 - c.x1, 12));
      GEOSGeometry* cutter = RingPolygon(g, area);
      std::map<std::string, GEOSGeometry*> want;
      for (int pol = 1; pol <= 2; ++pol) {
        GEOSGeometry* p = GeosOfPolygon(g, *L, pol);
        GEOSGeometry* cut = GEOSIntersection_r(g.h, p, cutter);
        if (GeosAreaOf(g, cut) > 0) want[NameOf(*L, u"name", pol)] = cut;
        else GEOSGeom_destroy_r(g.h, cut);
        GEOSGeom_destroy_r(g.h, p);
      }
      ASSERT_EQ(want.size(), 1u) << what;
      std::unique_ptr<KvtLayer> out = ExtractByArea(*L, area, 4, 0, 2);
      ExpectPieces(g, out.get(), [&](int i) { return NameOf(*out, u"name", i); }, want, what);
      FreeAll(g, want);
      GEOSGeom_destroy_r(g.h, cutter);
    }
}

// Micro-parts of 2 by 1, 1 by 1 and 12 by 2 hundredths of a step, each in
// a group with a larger polygon apart from it (and one alone), dissolved
// under the default merge tolerance of 2.5 cm: GEOS's union of each group
// keeps every micro-part whole. The dissolve merged the points of a part
// within the tolerance, and a part under 2.5 cm across closed up into a
// point and went.
TEST(HarnessCases, DissolveKeepsMicroPartsSmallerThanTheMergeTolerance) {
  struct Case {
    double w, h;  // the micro-part's sides in steps
  };
  LayerGeosKit g;
  for (const Frame& f : {Frame{-9891, -3859, 1}, Frame{1e6, 2e6, 1}, Frame{-20.5, 64.25, 1e-5, true}})
    for (const Case c : {Case{0.02, 0.01}, Case{0.01, 0.01}, Case{0.12, 0.02}}) {
      const std::string what = "frame at " + std::to_string(f.ox) + ", part " + std::to_string(c.w) + " by " +
                               std::to_string(c.h);
      auto L = FramedLayer(f);
      const std::vector<std::vector<_FPOINT>> rings = {Placed(f, Box(0, 0, 3, 2)), Placed(f, Box(5, 0, c.w, c.h)),
                                                       Placed(f, Box(0, 4, 1, 1)), Placed(f, Box(5, 4, c.w, c.h)),
                                                       Placed(f, Box(8, 8, c.h, c.w))};
      const std::vector<std::string> groups = {"a", "a", "b", "b", "c"};
      AddNamedPolygons(*L, rings, groups);
      std::map<std::string, GEOSGeometry*> want{{"a", UnionOfRings(g, {rings[0], rings[1]})},
                                                {"b", UnionOfRings(g, {rings[2], rings[3]})},
                                                {"c", UnionOfRings(g, {rings[4]})}};
      const int field = L->GetDb(KIND_POL)->FindField(u"group");
      std::unique_ptr<KvtLayer> out(DissolveLayerByFields(*L, {field}, {}, 0, nullptr));
      ExpectPieces(g, out.get(), [&](int i) { return NameOf(*out, u"group", i); }, want, what);
      FreeAll(g, want);
    }
}

// Pieces of two layers that enclose a face lying in no polygon of either
// (a bent polygon of the first layer and two of the second round a gap):
// the overlay builds a polygon on that face too, as it builds one on every
// face of the merged arcs, and the project overlay names no polygon of
// either layer there. Every other piece is GEOS's intersection of its two
// polygons, or the part of one polygon outside the other layer.
TEST(HarnessCases, OverlayFaceInNoPolygonNamesNeitherLayer) {
  LayerGeosKit g;
  for (const Frame& f : {Frame{-4615, 3970, 1}, Frame{3e6, -2e6, 100}, Frame{170.5, -40.25, 0.001, true}}) {
    const std::string what = "frame at " + std::to_string(f.ox);
    // The first layer's U opens upwards; the second layer's bar closes it
    // above, leaving the gap 2..4 x 2..5 inside neither.
    auto a = FramedLayer(f), b = FramedLayer(f);
    const std::vector<_FPOINT> u = Placed(f, {{0, 0}, {6, 0}, {6, 6}, {4, 6}, {4, 2}, {2, 2}, {2, 6}, {0, 6}, {0, 0}});
    const std::vector<_FPOINT> bar = Placed(f, Box(-1, 5, 8, 2)), side = Placed(f, Box(7, 0, 2, 4));
    AddNamedPolygons(*a, {u});
    AddNamedPolygons(*b, {bar, side});
    std::map<std::string, GEOSGeometry*> want;
    GEOSGeometry* gu = RingPolygon(g, u);
    GEOSGeometry* gbar = RingPolygon(g, bar);
    GEOSGeometry* gside = RingPolygon(g, side);
    want["p0 x p0"] = GEOSIntersection_r(g.h, gu, gbar);
    want["p0 x -"] = GEOSDifference_r(g.h, gu, gbar);
    want["- x p0"] = GEOSDifference_r(g.h, gbar, gu);
    want["- x p1"] = GEOSGeom_clone_r(g.h, gside);
    // The overlay is the first layer, changed.
    ASSERT_EQ(OverlayPolygons(a.get(), 0, b.get(), 0, 0, 0, nullptr, nullptr), a.get()) << what;
    const KvtLayer* out = a.get();
    // A piece named by the source polygons holding a point inside it.
    int gaps = 0;
    auto keyOf = [&](int i) {
      GEOSGeometry* piece = GeosOfPolygon(g, *out, i);
      GEOSGeometry* inside = piece ? GEOSPointOnSurface_r(g.h, piece) : nullptr;
      std::string key = "- x -";
      if (inside) {
        const std::string inA = GEOSCovers_r(g.h, gu, inside) == 1 ? "p0" : "-";
        const std::string inB =
            GEOSCovers_r(g.h, gbar, inside) == 1 ? "p0" : GEOSCovers_r(g.h, gside, inside) == 1 ? "p1" : "-";
        key = inA + " x " + inB;
      }
      if (inside) GEOSGeom_destroy_r(g.h, inside);
      if (piece) GEOSGeom_destroy_r(g.h, piece);
      if (key == "- x -") ++gaps;
      return key == "- x -" ? std::string() : key;
    };
    ExpectPieces(g, out, keyOf, want, what);
    EXPECT_EQ(gaps, 1) << what << ": the gap is a face of its own";
    FreeAll(g, want);
    for (GEOSGeometry* p : {gu, gbar, gside}) GEOSGeom_destroy_r(g.h, p);
  }
}

// A polygon whose side runs along the cutter's side and has a vertex on the
// cutter's corner, at each corner of the cutter's ring (its first and last
// ones included), in plane layers and at the pole of a degree layer (the
// comb the harness drew there, its teeth flattened on the pole line): GEOS
// keeps the polygon's share of the cutter. The arc split passed over a
// vertex on the ring's second and last-but-one corners as if they were the
// ends of an open line, and the polygon's piece went.
TEST(HarnessCases, PolygonWithAVertexOnTheCuttersCornerKeepsItsShare) {
  LayerGeosKit g;
  // The cutter 0..38 x 0..38 drawn from (0, 0) anticlockwise: corners
  // (38, 0), (38, 38), (0, 38).
  const std::vector<_FPOINT> box = Box(0, 0, 38, 38);
  struct Case {
    std::vector<_FPOINT> polygon;
    const char* what;
  };
  const Case cases[] = {
      {{{-24, 36}, {6, 36}, {6, 38}, {4, 38}, {2, 38}, {0, 38}, {-2, 38}, {-24, 38}, {-24, 36}}, "top left"},
      {{{30, 0}, {36, 0}, {38, 0}, {38, -4}, {44, -4}, {44, 4}, {30, 4}, {30, 0}}, "bottom right"},
      {{{36, 30}, {44, 30}, {44, 38}, {42, 38}, {40, 38}, {38, 38}, {36, 38}, {36, 30}}, "top right"},
  };
  const Frame frames[] = {{-10, -20, 1}, {4e6, -3e6, 10}};
  for (const Frame& f : frames)
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + ", frame at " + std::to_string(f.ox);
      auto L = FramedLayer(f);
      AddNamedPolygons(*L, {Placed(f, c.polygon)});
      const std::vector<_FPOINT> cutter = Placed(f, box);
      ExpectCutOfTheOnePolygon(g, *L, cutter, what);
    }
  // The harness's case: the comb's teeth flattened onto the pole line,
  // its top running along the cutter's top at 90°N.
  const Frame pole{118, 52, 2, true};
  auto L = FramedLayer(pole);
  std::vector<_FPOINT> comb{{118, 88}, {148, 88}, {148, 90}};
  for (double x = 146; x >= 118; x -= 2) comb.emplace_back(x, 90), comb.emplace_back(x, 90);
  comb.emplace_back(118, 88);
  AddNamedPolygons(*L, {comb, {{178, 44}, {180, 44}, {180, 64}, {178, 64}, {178, 44}}});
  const std::vector<_FPOINT> cutter = {{142, 52}, {180, 52}, {180, 90}, {142, 90}, {142, 52}};
  GEOSGeometry* ring = RingPolygon(g, cutter);
  std::map<std::string, GEOSGeometry*> want;
  for (int pol = 1; pol <= 2; ++pol) {
    GEOSGeometry* p = GeosOfPolygon(g, *L, pol);
    want[NameOf(*L, u"name", pol)] = GEOSIntersection_r(g.h, p, ring);
    GEOSGeom_destroy_r(g.h, p);
  }
  std::unique_ptr<KvtLayer> out = CutByPolygon(*L, cutter, 0, 0);
  ExpectPieces(g, out.get(), [&](int i) { return NameOf(*out, u"name", i); }, want, "at the pole");
  GEOSGeom_destroy_r(g.h, ring);
  FreeAll(g, want);
}

// Polygons of two layers whose rings share a run of one, two or three
// sides and part at a vertex of both (stars about one centre, as the
// harness drew them): each piece is GEOS's. The overlay kept both copies
// of the run, and the piece of the second star outside the first ran
// along the run and back (a ring touching itself).
TEST(HarnessCases, OverlayOfRingsSharingARunGivesGeosPieces) {
  LayerGeosKit g;
  const double c = 0;  // the stars' centre in steps
  auto star = [&](const std::vector<double>& radii) {
    std::vector<_FPOINT> r;
    for (size_t i = 0; i < radii.size(); ++i) {
      const double a = 2 * M_PI * static_cast<double>(i) / static_cast<double>(radii.size());
      r.emplace_back(c + radii[i] * std::cos(a), c + radii[i] * std::sin(a));
    }
    r.push_back(r.front());
    return r;
  };
  for (const Frame& f : {Frame{-9991, -9991, 1}, Frame{2e6, 3e6, 1000}, Frame{-60.5, -70.25, 0.01, true}})
    for (const int shared : {1, 2, 3}) {
      const std::string what = std::to_string(shared) + " sides shared, frame at " + std::to_string(f.ox);
      // Eight points a star; the first `shared` + 1 radii are equal, the
      // first star's others smaller (it lies inside the second).
      std::vector<double> inner(8, 0.25), outer(8, 2.5);
      for (int k = 0; k <= shared; ++k) inner[static_cast<size_t>(k)] = 2.5;
      inner[4] = 2.5;  // and a vertex of both across the centre
      const std::vector<_FPOINT> ra = Placed(f, star(inner)), rb = Placed(f, star(outer));
      auto a = FramedLayer(f), b = FramedLayer(f);
      AddNamedPolygons(*a, {ra});
      AddNamedPolygons(*b, {rb});
      GEOSGeometry* ga = RingPolygon(g, ra);
      GEOSGeometry* gb = RingPolygon(g, rb);
      ASSERT_EQ(GeosInvalidReason(g, ga), "") << what;
      std::map<std::string, GEOSGeometry*> want{{"p0 x p0", GEOSIntersection_r(g.h, ga, gb)},
                                                {"- x p0", GEOSDifference_r(g.h, gb, ga)}};
      ASSERT_EQ(OverlayPolygons(a.get(), 0, b.get(), 0, 0, 0, nullptr, nullptr), a.get()) << what;
      auto keyOf = [&](int i) {
        GEOSGeometry* piece = GeosOfPolygon(g, *a, i);
        GEOSGeometry* inside = piece ? GEOSPointOnSurface_r(g.h, piece) : nullptr;
        std::string key;
        if (inside && GEOSCovers_r(g.h, gb, inside) == 1) key = GEOSCovers_r(g.h, ga, inside) == 1 ? "p0 x p0" : "- x p0";
        if (inside) GEOSGeom_destroy_r(g.h, inside);
        if (piece) GEOSGeom_destroy_r(g.h, piece);
        return key;
      };
      ExpectPieces(g, a.get(), keyOf, want, what);
      FreeAll(g, want);
      GEOSGeom_destroy_r(g.h, ga);
      GEOSGeom_destroy_r(g.h, gb);
    }
}

// Two combs one above the other, the upper one's base a step above the
// lower one's teeth, and a rectangle over their left ends: the face of the
// rectangle between them lies in neither (a C about the lower comb's share
// whose centroid lies on that share's side). GEOS gives each comb its
// share; the rectangle extraction took the centroid for the C's label
// point and named the C after the lower comb.
TEST(HarnessCases, RectangleOverTwoCombsNamesNoFaceBetweenThem) {
  LayerGeosKit g;
  for (const Frame& f : kFrames) {
    const std::string what = "frame at " + std::to_string(f.ox);
    auto L = FramedLayer(f);
    AddNamedPolygons(*L, {Placed(f, Comb(2, 0, 5, 1)), Placed(f, Comb(0, 3, 5, 5)), Placed(f, Comb(0, 16, 5, 5))});
    const std::vector<_FPOINT> area = Placed(f, Box(0, 0, 5, 9));
    GEOSGeometry* cutter = RingPolygon(g, area);
    std::map<std::string, GEOSGeometry*> want;
    for (int pol = 1; pol <= 3; ++pol) {
      GEOSGeometry* p = GeosOfPolygon(g, *L, pol);
      GEOSGeometry* cut = GEOSIntersection_r(g.h, p, cutter);
      if (GeosAreaOf(g, cut) > 0) want[NameOf(*L, u"name", pol)] = cut;
      else GEOSGeom_destroy_r(g.h, cut);
      GEOSGeom_destroy_r(g.h, p);
    }
    ASSERT_EQ(want.size(), 2u) << what;
    std::unique_ptr<KvtLayer> out(ExtractRect(*L, _FRECT(area[0].x, area[0].y, area[2].x, area[2].y), 1, 2, nullptr));
    ExpectPieces(g, out.get(), [&](int i) { return NameOf(*out, u"name", i); }, want, what);
    FreeAll(g, want);
    GEOSGeom_destroy_r(g.h, cutter);
  }
}

namespace harness_cases_test {

// The polygons (a shell and its holes each, named "p<k>") as the harnesses
// store them: one arc a ring, each hole an excluded polygon nested in its
// shell.
void AddPolygonsWithHoles(KvtLayer& L, const std::vector<std::vector<std::vector<_FPOINT>>>& polygons) {
  LayerBuilder b(L);
  KvtDb* db = L.GetDb(KIND_POL);
  const int name = AddEditField(db, 0, u"name");
  for (size_t k = 0; k < polygons.size(); ++k) {
    int shell = 0;
    for (size_t r = 0; r < polygons[k].size(); ++r) {
      const int pol = b.Pol({b.Arc(polygons[k][r])}, shell);
      if (r == 0) {
        shell = pol;
        db->SetText(name, pol, HxU16FromUtf8("p" + std::to_string(k)).c_str());
      } else {
        L.GetPol(pol, 1)->Flag |= ELEM_EXCLUDED;
      }
    }
  }
  L.UpdateAllBounds();
}

// Each polygon's share of the cutter by GEOS, by name (empty ones left out).
std::map<std::string, GEOSGeometry*> GeosShares(LayerGeosKit& g, const KvtLayer& L, const std::vector<_FPOINT>& cutter) {
  GEOSGeometry* ring = RingPolygon(g, cutter);
  std::map<std::string, GEOSGeometry*> want;
  for (int pol = 1; pol <= L.GetTableCount(KIND_POL); ++pol) {
    if (!LiveCoveredPolygon(L, pol)) continue;
    GEOSGeometry* p = GeosOfPolygon(g, L, pol);
    GEOSGeometry* cut = GEOSIntersection_r(g.h, p, ring);
    if (GeosAreaOf(g, cut) > 0) want[NameOf(L, u"name", pol)] = cut;
    else GEOSGeom_destroy_r(g.h, cut);
    GEOSGeom_destroy_r(g.h, p);
  }
  GEOSGeom_destroy_r(g.h, ring);
  return want;
}

// As ExpectPieces, a difference within four units in the last place (`ulp`)
// along GEOS's boundary not counted: a sliver's crossings rounded apart.
void ExpectPiecesNamed(LayerGeosKit& g, const KvtLayer* out, const std::map<std::string, GEOSGeometry*>& want,
                       double ulp, const std::string& what) {
  ASSERT_NE(out, nullptr) << what;
  PieceJudgement j = JudgePieces(g, *out, [&](int i) { return NameOf(*out, u"name", i); });
  EXPECT_EQ(j.invalid, std::vector<std::string>{}) << what;
  EXPECT_EQ(DifferingKeys(g, j, want, 1e-9, ulp), std::vector<std::string>{}) << what;
  for (const auto& [key, geom] : want) {
    auto it = j.byKey.find(key);
    if (it != j.byKey.end()) EXPECT_EQ(GeosPartsAndHoles(g, it->second), GeosPartsAndHoles(g, geom)) << what << ": " << key;
  }
  // (The pieces' areas summed against their union's: rounding where two
  // pieces meet at a point is not an overlap.)
  EXPECT_NEAR(j.pieceArea, j.unionArea, 1e-12 * j.unionArea) << what << ": pieces overlap";
  FreeJudgement(g, j);
}

// The polygons (grid rings, named "p<k>") cut by the cutter (a grid ring)
// in the frame: one polygon's share by GEOS, and the cut's pieces of it.
void ExpectCutGivesTheShare(LayerGeosKit& g, const Frame& f, const std::vector<std::vector<_FPOINT>>& polygons,
                            const std::vector<_FPOINT>& cutterGrid) {
  const std::string what = "frame at " + std::to_string(f.ox) + ", " + std::to_string(f.oy);
  auto L = FramedLayer(f);
  std::vector<std::vector<_FPOINT>> rings;
  for (const auto& p : polygons) rings.push_back(Placed(f, p));
  AddNamedPolygons(*L, rings);
  const std::vector<_FPOINT> cutter = Placed(f, cutterGrid);
  std::map<std::string, GEOSGeometry*> want = GeosShares(g, *L, cutter);
  ASSERT_EQ(want.size(), 1u) << what;
  std::unique_ptr<KvtLayer> out = CutByPolygon(*L, cutter, 0, 0);
  ExpectPiecesNamed(g, out.get(), want, 0, what);
  FreeAll(g, want);
}

}  // namespace harness_cases_test

// A polygon whose vertical side runs along the cutter's side, beside a comb
// whose side runs along the same line over part of it (two copies of that
// stretch with different vertices), at negative x: the rim piece beyond the
// comb lies on the polygon's side. The inside test takes a point on a
// vertical side for inside when the ray moved off the side runs into the
// polygon (x negative moves it west), so the piece was judged on no ring
// and added beside the polygon's own side: its piece came out twice.
TEST(HarnessCases, CutAlongTwoCopiesOfABorderGivesEachPieceOnce) {
  LayerGeosKit g;
  for (const Frame& f : {Frame{-118.98680094605936, -24.048676279850469, 5, true}, kFrames[1],
                         Frame{-600987, 1307061, 1000}})
    ExpectCutGivesTheShare(g, f, {{{-4, -4}, {0, 19}, {0, 2}, {0, 0}, {-4, -4}}, Comb(0, 0, 5, 4)}, Box(-7, -10, 7, 22));
}

// A triangle of 2.7e-10 square degrees on the antimeridian cut by a smaller
// one on it, in a world frame: GEOS keeps the share. The tenth of a
// millimetre within which the cut takes a crossing at a vertex was
// measured across -180, where the projection's longitudes fold, as 3e-20
// degrees: a crossing 3e-15 degrees from a vertex was split there, the
// split refused (the layer's epsilon takes the two for one point), and
// the split asked for again until the cut gave up on the arc.
TEST(HarnessCases, SliverOnTheAntimeridianKeepsItsShare) {
  LayerGeosKit g;
  const Frame world{0, 0, 1e-4, true};
  const std::vector<_FPOINT> polygon = {{-179.999875, 27.880257254901963},
                                        {-180, 27.88062531569857},
                                        {-179.9999125, 27.880235604266868},
                                        {-179.999875, 27.880257254901963}};
  const std::vector<_FPOINT> cutter = {{-179.9999, 27.880257254901963},
                                       {-180, 27.880343857442341},
                                       {-180, 27.880170652361585},
                                       {-179.9999, 27.880257254901963}};
  auto L = FramedLayer(world);
  AddNamedPolygons(*L, {polygon});
  std::map<std::string, GEOSGeometry*> want = GeosShares(g, *L, cutter);
  ASSERT_EQ(want.size(), 1u);
  std::unique_ptr<KvtLayer> out = CutByPolygon(*L, cutter, 0, 0);
  ExpectPiecesNamed(g, out.get(), want, 180 * DBL_EPSILON, "at the antimeridian");
  FreeAll(g, want);
}

// A triangular hole whose apex (the middle vertex of its arc) lies on its
// shell's side, extracted by an area over both: GEOS gives the polygon's
// share less the hole's. The copy of the selection nests its polygons
// again by their geometry, and took the hole for no hole of the shell when
// the vertex it tests lay on the shell's ring: the hole's share came out
// as a piece named after the polygon. The harness's case at 90°N, and the
// same shape in plane and degree frames.
TEST(HarnessCases, HoleTouchingItsShellStaysAHoleOfTheExtraction) {
  LayerGeosKit g;
  {
    const std::vector<_FPOINT> shell = {{86.989204242008086, 68.386129549095898}, {76.005708536503604, 90},
                                        {49.489204242008086, 90},                 {22.972699947512552, 90},
                                        {11.989204242008086, 68.386129549095898}, {22.972699947512552, 41.869625254600365},
                                        {49.489204242008086, 65.886129549095898}, {76.005708536503604, 41.869625254600365},
                                        {86.989204242008086, 68.386129549095898}};
    const std::vector<_FPOINT> hole = {{54.489204242008086, 73.386129549095898},
                                       {74.489204242008086, 73.386129549095898},
                                       {54.489204242008086, 90},
                                       {54.489204242008086, 73.386129549095898}};
    // The star over it, its points past the pole put on it.
    std::vector<_FPOINT> area;
    for (int i = 0; i < 28; ++i) {
      const double a = 2 * M_PI * i / 28;
      area.emplace_back(14.489204242008086 + 72.5 * std::cos(a), std::min(90.0, 33.386129549095898 + 72.5 * std::sin(a)));
    }
    area.push_back(area.front());
    auto L = FramedLayer(Frame{14.5, 33.4, 2.5, true});
    AddPolygonsWithHoles(*L, {{shell, hole}});
    std::map<std::string, GEOSGeometry*> want = GeosShares(g, *L, area);
    ASSERT_EQ(want.size(), 1u);
    std::unique_ptr<KvtLayer> out = ExtractByArea(*L, area, 4, 0, 2);
    ExpectPiecesNamed(g, out.get(), want, 0, "at the pole");
    FreeAll(g, want);
  }
  for (const Frame& f : kFrames) {
    const std::string what = "frame at " + std::to_string(f.ox);
    auto L = FramedLayer(f);
    AddPolygonsWithHoles(*L, {{Placed(f, Box(0, 0, 12, 10)), Placed(f, {{2, 3}, {8, 3}, {2, 10}, {2, 3}})}});
    const std::vector<_FPOINT> area = Placed(f, Box(1, 1, 14, 14));
    std::map<std::string, GEOSGeometry*> want = GeosShares(g, *L, area);
    ASSERT_EQ(want.size(), 1u) << what;
    std::unique_ptr<KvtLayer> out = ExtractByArea(*L, area, 4, 0, 2);
    ExpectPiecesNamed(g, out.get(), want, 0, what);
    FreeAll(g, want);
  }
}

// A comb in plane metres (steps of 10 km, the layer's epsilon 1 cm) and a
// triangle one of whose sides runs along a tooth's side, off it by a few
// hundredths of a nanometre to a few nanometres: GEOS gives the comb its
// share. The overlay found no crossing where the side passes the tooth's
// corner, cut the tooth's side where the triangle's next side leaves it,
// moving the triangle's corner onto it, and so laid the side along the
// tooth's with no node at the corner: the comb's piece was lost.
TEST(HarnessCases, AreaSideAlongATeethSideWithinTheEpsilonKeepsTheShare) {
  LayerGeosKit g;
  const Frame f{97022, 20958, 10000};
  for (const double off : {3e-11, 1e-9, 2e-8}) {
    const std::string what = "side off the tooth by " + std::to_string(off);
    auto L = FramedLayer(f);
    AddNamedPolygons(*L, {Placed(f, Comb(0, 0, 5, 5))});
    const std::vector<_FPOINT> area = {{347022, 190958},
                                       {137022 + off, 312201.55652982148},
                                       {137022 - 2 * off, 69714.443470178623},
                                       {347022, 190958}};
    std::map<std::string, GEOSGeometry*> want = GeosShares(g, *L, area);
    ASSERT_EQ(want.size(), 1u) << what;
    std::unique_ptr<KvtLayer> out = ExtractByArea(*L, area, 4, 0, 2);
    ExpectPiecesNamed(g, out.get(), want, 0, what);
    FreeAll(g, want);
  }
}

// A comb far west of the origin cut by a rectangle whose bottom lies on its
// notches and whose right side runs along the comb's outer side, in plane
// frames at -1e7 m and in degrees: GEOS keeps every tooth's share. The
// comb's side was cut at the rectangle's corner a unit in the last place
// east of it (the crossing taken as a weighted mean of the side's ends), so
// the piece kept along the rectangle's side ran beside it and the
// outermost tooth's piece was not closed.
TEST(HarnessCases, CombCutAlongItsOuterSideKeepsEveryTooth) {
  LayerGeosKit g;
  // Eight teeth of one step standing on a base one step high, drawn from
  // the right as the harness drew them: the outer side at x = 15.
  std::vector<_FPOINT> comb{{0, 0}, {15, 0}};
  for (int t = 7; t >= 0; --t) {
    comb.emplace_back(2 * t + 1, 9), comb.emplace_back(2 * t, 9);
    if (t > 0) comb.emplace_back(2 * t, 1), comb.emplace_back(2 * t - 1, 1);
  }
  comb.emplace_back(0, 0);
  for (const Frame& f : {Frame{-9949028, 3098046, 1}, Frame{-9949028e1, 3098046, 10}, Frame{-179.5, 60.25, 0.01, true}})
    ExpectCutGivesTheShare(g, f, {comb}, Box(-7, 1, 22, 6));
}

// A square stored as an arc a side (a node on each corner) and a star whose
// corner lies on the square's top side a few units in the last place from
// its corner, in a plane frame of steps of 10 km: GEOS gives the square its
// share. The split of the star's ring at the square's sides passed over a
// meeting at an end of either side (its parameter rounded onto the end),
// so the ring was cut at no node there and the piece went.
TEST(HarnessCases, RingCornerBesideASquaresCornerKeepsTheShare) {
  LayerGeosKit g;
  const Frame f{-9922, -9922, 10000};
  for (const double x : {-9921.9999999999945, std::nextafter(-9922.0, 0.0), -9921.9999999999}) {
    const std::string what = "star's corner at x " + std::to_string(x);
    auto L = FramedLayer(f);
    AddPolygonOfSides(*L, Placed(f, Box(0, 0, 10, 10)));
    const std::vector<_FPOINT> cutter = {{290078, -9922},
                                         {78466.34764831845, 78466.347648318435},
                                         {x, 90078},
                                         {-80632.678118654745, 60788.678118654760},
                                         {-109922, -9921.9999999999873},
                                         {-80632.678118654774, -80632.678118654745},
                                         {-9922.0000000000455, -259922},
                                         {202210.03435596419, -222054.03435596428},
                                         {290078, -9922}};
    std::map<std::string, GEOSGeometry*> want = GeosShares(g, *L, cutter);
    ASSERT_EQ(want.size(), 1u) << what;
    std::unique_ptr<KvtLayer> out = CutByPolygon(*L, cutter, 0, 0);
    ExpectPiecesNamed(g, out.get(), want, 0, what);
    FreeAll(g, want);
  }
}

// Two triangles sharing a corner in plane metres (epsilon 1 cm): the
// polygon's side and the cutter's cross at about (13842.375, -14652.342),
// a point the split of the polygon's side and the split of the cutter's
// piece each computed, a unit in the last place apart and on either side
// of a cell of the node hash. Each end kept a node of its own, the piece's
// ring stayed open and the polygon's share went.
TEST(HarnessCases, CrossingComputedOnBothSidesIsOneNode) {
  const Frame f{-30000, -40000, 10000};
  const std::vector<_FPOINT> polygon = {{120483, -9375},
                                        {-22016.99999999999272404, 16605.76211353316102759},
                                        {-10767.00000000000363798, -15870.19052838328752841},
                                        {120483, -9375}};
  const std::vector<_FPOINT> cutter = {{22983, -9375},
                                       {-22016.99999999999272404, 16605.76211353316102759},
                                       {-22017.00000000001455192, -35355.76211353315011365},
                                       {22983, -9375}};
  LayerGeosKit g;
  for (const bool sides : {false, true}) {
    const std::string what = sides ? "an arc a side" : "one arc";
    auto L = FramedLayer(f);
    if (sides) AddPolygonOfSides(*L, polygon);
    else AddNamedPolygons(*L, {polygon});
    GEOSGeometry* ring = RingPolygon(g, cutter);
    GEOSGeometry* own = RingPolygon(g, polygon);
    std::map<std::string, GEOSGeometry*> want{{"p0", GEOSIntersection_r(g.h, own, ring)}};
    GEOSGeom_destroy_r(g.h, own);
    std::unique_ptr<KvtLayer> out = CutByPolygon(*L, cutter, 0, 0);
    ExpectPieces(g, out.get(), [&](int i) { return NameOf(*out, u"name", i); }, want, what);
    FreeAll(g, want);
    GEOSGeom_destroy_r(g.h, ring);
  }
}

// A polygon with two triangular holes touching at a vertex, each hole cut
// there into arcs (the harness put an arc of no length on the vertex as
// well), extracted by rectangles over both holes, one cutting the shell
// and one holding it: GEOS gives the shell and two holes. The holes came
// out as one ring passing the vertex twice. The harness's star in plane
// metres and the same shape in plane and degree frames.
TEST(HarnessCases, HolesTouchingAtAVertexStayTwoHolesOfTheExtraction) {
  LayerGeosKit g;
  struct Case {
    std::string what;
    Frame f;
    std::vector<_FPOINT> shell;
    _FPOINT p, v, q, r, s;  // holes p v q and v r s, touching at v
    std::vector<_FRECT> rects;
  };
  std::vector<Case> cases;
  {
    std::vector<_FPOINT> star;
    for (int i = 0; i < 9; ++i) {
      const double a = 2 * M_PI * i / 9;
      star.emplace_back(1800000 + 475000 * std::cos(a), 1800000 + 475000 * std::sin(a));
    }
    star.push_back(star.front());
    cases.push_back({"the harness's star", Frame{500000, 300000, 100000}, star, {1600000, 1800000},
                     {1800000, 1800000}, {1600000, 2100000}, {2000000, 1800000}, {1800000, 2100000},
                     {_FRECT(1500000, 1300000, 2400000, 2900000), _FRECT(1000000, 1000000, 2500000, 2500000)}});
  }
  for (const Frame& f : kFrames)
    cases.push_back({"frame at " + std::to_string(f.ox), f, Placed(f, Box(0, 0, 12, 10)), f.At(2, 3), f.At(4, 3),
                     f.At(2, 6), f.At(6, 3), f.At(4, 6),
                     {_FRECT(f.At(1, 1).x, f.At(1, 1).y, f.At(8, 14).x, f.At(8, 14).y),
                      _FRECT(f.At(-1, -1).x, f.At(-1, -1).y, f.At(14, 14).x, f.At(14, 14).y)}});
  for (const Case& c : cases)
    for (const bool dot : {false, true})
      for (const _FRECT& r : c.rects) {
        const std::string what = c.what + (dot ? ", an arc of no length at the vertex" : "") + ", rectangle from " +
                                 std::to_string(r.x1);
        auto L = FramedLayer(c.f);
        LayerBuilder b(*L);
        KvtDb* db = L->GetDb(KIND_POL);
        const int name = AddEditField(db, 0, u"name");
        const int shell = b.Pol({b.Arc(c.shell)});
        db->SetText(name, shell, u"p0");
        std::vector<std::vector<int>> holes = {{b.Arc({c.p, c.v}), b.Arc({c.v, c.q, c.p})},
                                               {b.Arc({c.v, c.r}), b.Arc({c.r, c.s, c.v})}};
        if (dot) holes[0].insert(holes[0].begin() + 1, b.Arc({c.v, c.v}));
        for (const std::vector<int>& arcs : holes) {
          const int hole = L->AddPol(arcs.data(), static_cast<int>(arcs.size()), 0, shell);
          ASSERT_GT(hole, 0) << what;
          L->GetPol(hole, 1)->Flag |= ELEM_EXCLUDED;
        }
        L->BuildNodeHash(0, nullptr);
        L->UpdateAllBounds();
        L->UpdateArcSides(0);
        std::map<std::string, GEOSGeometry*> want =
            GeosShares(g, *L, {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}, {r.x1, r.y1}});
        ASSERT_EQ(want.size(), 1u) << what;
        std::unique_ptr<KvtLayer> out(ExtractRect(*L, r, 1, 2, nullptr));
        ExpectPiecesNamed(g, out.get(), want, 0, what);
        FreeAll(g, want);
      }
}

// A triangular hole whose apex lies on its shell's top side, inside the
// side or on a vertex of it, and a cutter over the hole's left part: the
// share is two pieces meeting only at the apex (left of the hole and below
// it; above its slanted side), which GEOS keeps apart. The cut traced them
// as one outline through the apex twice, and the pairwise intersection,
// with no node at the apex (the hole's vertex inside the shell's side), as
// one outline passing a hair off it. Also the two harnesses' cases: in
// whole metres, the apex on a slanted side of the shell a third along it;
// in degrees, on the shell's top side, cut by a 40-gon with a notch.
TEST(HarnessCases, HoleTouchingItsShellWhereTheCutPassesGivesTwoPieces) {
  LayerGeosKit g;
  struct Case {
    std::string what;
    Frame f;
    std::vector<_FPOINT> shell, hole, cutter;
  };
  std::vector<Case> cases;
  for (const Frame& f : kFrames)
    for (const bool vertex : {false, true}) {
      std::vector<_FPOINT> shell = Placed(f, Box(0, 0, 12, 6));
      if (vertex) shell.insert(shell.begin() + 3, f.At(1, 6));  // top side from (12, 6) over (1, 6) to (0, 6)
      cases.push_back({"frame at " + std::to_string(f.ox) + (vertex ? ", the apex a vertex of the shell" : ""), f,
                       shell, Placed(f, {{1, 2}, {3, 2}, {1, 6}, {1, 2}}), Placed(f, Box(-1, -1, 3, 8))});
    }
  cases.push_back({"the pairwise harness's case", Frame{-30000, -40000, 10000},
                   {{-4729, -4041}, {-4729, -4241}, {-3529, -4841}, {-3529, -3341}, {-3329, -3041}, {-5829, -3341},
                    {-4729, -4041}},
                   {{-3929, -4641}, {-3729, -4641}, {-3729, -4341}, {-3929, -4341}, {-3929, -4641}},
                   {{-5529, -2841}, {-4029, -2641}, {-3729, -5141}, {-5529, -2841}}});
  cases.push_back({"the cut harness's case in degrees", Frame{21, 8, 0.01, true},
                   Box(21, 8, 12, 6),
                   {{22, 10}, {24, 10}, {22, 14}, {22, 10}},
                   {{41.5, 26},
                    {39.96501745248749415, 32.72519795632214823},
                    {35.66409192881037171, 38.11838797825446079},
                    {29.44907447632287401, 41.11138263881827015},
                    {22.55092552367712955, 41.11138263881827015},
                    {16.33590807118963184, 38.11838797825446079},
                    {12.03498254751250585, 32.72519795632215533},
                    {10.5, 26.00000000000000355},
                    {12.03498254751250407, 19.27480204367785177},
                    {16.33590807118962829, 13.88161202174553921},
                    {22.55092552367712244, 10.88861736118173340},
                    {27.66890700467234865, 18.68804065863632147},
                    {35.66409192881036461, 13.88161202174553566},
                    {39.96501745248750126, 19.27480204367785888},
                    {41.5, 26}}});
  for (const Case& c : cases) {
    auto L = FramedLayer(c.f);
    AddPolygonsWithHoles(*L, {{c.shell, c.hole}});
    std::map<std::string, GEOSGeometry*> want = GeosShares(g, *L, c.cutter);
    ASSERT_EQ(want.size(), 1u) << c.what;
    ASSERT_EQ(GEOSGetNumGeometries_r(g.h, want["p0"]), 2) << c.what << ": GEOS's share is two pieces";
    std::unique_ptr<KvtLayer> cut = CutByPolygon(*L, c.cutter, 0, 0);
    ExpectPiecesNamed(g, cut.get(), want, 0, c.what + ", cut by a polygon");
    auto B = FramedLayer(c.f);
    AddNamedPolygons(*B, {c.cutter});
    std::unique_ptr<KvtLayer> both(IntersectPolygons(L.get(), 0, B.get(), 0, 0, nullptr));
    ExpectPiecesNamed(g, both.get(), want, 0, c.what + ", pairwise intersection");
    FreeAll(g, want);
  }
}

// One polygon (grid ring) placed in the frame and extracted by the
// rectangle of the grid box: its share is GEOS's (ExpectPiecesNamed).
void ExpectRectExtractionShares(LayerGeosKit& g, const Frame& f, const std::vector<_FPOINT>& polygon,
                                const std::vector<_FPOINT>& box, const std::string& what) {
  auto L = FramedLayer(f);
  AddNamedPolygons(*L, {Placed(f, polygon)});
  const std::vector<_FPOINT> cutter = Placed(f, box);
  std::map<std::string, GEOSGeometry*> want = GeosShares(g, *L, cutter);
  ASSERT_EQ(want.size(), 1u) << what;
  const _FRECT rect(cutter[0].x, cutter[0].y, cutter[2].x, cutter[2].y);
  std::unique_ptr<KvtLayer> out(ExtractRect(*L, rect, 1, 2, nullptr));
  ExpectPiecesNamed(g, out.get(), want, 0, what);
  FreeAll(g, want);
}

// A comb of eight teeth extracted by rectangles whose bottom edge and
// lower left corner are the comb's base and corner: one whose right edge
// runs along the last tooth's left side, cutting the teeth at a quarter of
// their height (as the harness found it), one ending along an inner
// tooth's left side, and one over two teeth to their tops (a U whose
// centroid lies outside it). GEOS gives the comb its share. In plane
// frames, in degrees elsewhere and near the pole in steps of a
// ten-thousandth of a degree, where the first two lost the share: the
// piece's centroid, summed on the coordinates themselves, came out above
// the rectangle, the point sought instead lay on the piece's ring, and the
// piece was named after no polygon.
TEST(HarnessCases, CombAlongTheRectanglesEdgesKeepsItsShare) {
  struct Case {
    double w, h;  // the rectangle's size in steps from the comb's corner
  };
  LayerGeosKit g;
  std::vector<Frame> frames(std::begin(kFrames), std::end(kFrames));
  frames.push_back({134.89763576714734, 87.313396115053052, 0.0001, true});
  frames.push_back({-71.25, -12.5, 0.0001, true});
  for (const Frame& f : frames)
    for (const Case& c : {Case{14, 2}, Case{10, 2}, Case{3, 9}}) {
      const std::string what = "frame at " + std::to_string(f.ox) + ", " + std::to_string(f.oy) + ", rectangle " +
                               std::to_string(c.w) + " x " + std::to_string(c.h);
      ExpectRectExtractionShares(g, f, Comb(7, 5, 8, 4), Box(7, 5, c.w, c.h), what);
    }
}

// A triangle whose long side passes a comb's notch corner a fraction of a
// unit in the last place beside it (the corner on the grid's diagonal),
// in the frame the harness drew it and in others: the side cut at its
// crossings with the comb runs exactly through the corner, and GEOS's
// pieces of the comb outside the triangle meet there. The overlay left the
// side uncut at the corner: a ring touching itself.
TEST(HarnessCases, SideThroughACombsCornerAfterItsCutsMeetsItThere) {
  LayerGeosKit g;
  for (const Frame& f : {Frame{31.32400579842834532, -77.89795498588540568, 0.01, true}, Frame{-4615, 3970, 1},
                         Frame{3e6, -2e6, 100}, Frame{-179.5, 60.25, 0.001, true}}) {
    const std::string what = "frame at " + std::to_string(f.ox);
    auto a = FramedLayer(f), b = FramedLayer(f);
    const std::vector<_FPOINT> comb = Placed(f, Comb(0, 5, 8, 7));
    const std::vector<_FPOINT> triangle = Placed(f, {{31, 31}, {31, 0}, {0, 0}, {31, 31}});
    AddNamedPolygons(*a, {comb});
    AddNamedPolygons(*b, {triangle});
    GEOSGeometry* gc = RingPolygon(g, comb);
    GEOSGeometry* gt = RingPolygon(g, triangle);
    std::map<std::string, GEOSGeometry*> want;
    want["p0 x p0"] = GEOSIntersection_r(g.h, gc, gt);
    want["p0 x -"] = GEOSDifference_r(g.h, gc, gt);
    want["- x p0"] = GEOSDifference_r(g.h, gt, gc);
    ASSERT_EQ(OverlayPolygons(a.get(), 0, b.get(), 0, 0, 0, nullptr, nullptr), a.get()) << what;
    const KvtLayer* out = a.get();
    auto keyOf = [&](int i) {
      GEOSGeometry* piece = GeosOfPolygon(g, *out, i);
      GEOSGeometry* inside = piece ? GEOSPointOnSurface_r(g.h, piece) : nullptr;
      std::string key;
      if (inside) {
        key = std::string(GEOSCovers_r(g.h, gc, inside) == 1 ? "p0" : "-") + " x " +
              (GEOSCovers_r(g.h, gt, inside) == 1 ? "p0" : "-");
        GEOSGeom_destroy_r(g.h, inside);
      }
      if (piece) GEOSGeom_destroy_r(g.h, piece);
      return key;
    };
    ExpectPieces(g, out, keyOf, want, what);
    FreeAll(g, want);
    for (GEOSGeometry* p : {gc, gt}) GEOSGeom_destroy_r(g.h, p);
  }
}

// A comb of eight teeth a ten-thousandth of a degree wide whose base lies
// seven steps east of the antimeridian at 27.88°N (world frame), cut by a
// box from -180 over its base and the lower part of its teeth (as the
// harness found it), and the same shape in plane frames and elsewhere in
// degrees: GEOS gives the comb its share. At the antimeridian the share was
// lost: the piece's label point, the centroid of its ring summed on the
// coordinates themselves (products of about 5e3 against twice an area of
// 9e-8), came out off the piece.
TEST(HarnessCases, CombAtTheAntimeridianUnderABoxKeepsItsShare) {
  LayerGeosKit g;
  std::vector<Frame> frames(std::begin(kFrames), std::end(kFrames));
  frames.push_back({-180, 27.880257254901963, 0.0001, true});
  frames.push_back({179.9967, -27.880257254901963, 0.0001, true});
  for (const Frame& f : frames) ExpectCutGivesTheShare(g, f, {Comb(7, 7, 8, 8)}, Box(0, 3, 13, 6));
}

// A shell with a rectangular hole and a polygon filling the hole's upper
// right corner (two of its sides along the hole's, the third corner of its
// ring on the hole's corner or inside the hole's top side), extracted by an
// area whose corner is the polygon's lower left corner and whose sides run
// along its other two sides; also cut by that area. GEOS gives the polygon
// all of itself and the shell its share less the polygon. The extraction's
// copy nests its polygons again from their geometry and took a polygon
// whose tested vertex lay on the hole's ring for no polygon in the hole: it
// hung beside the hole under the shell, the hole was found first at the
// polygon's inner point, and the polygon's piece went as a piece of the
// hole. The harness's octagon at 22.49°S, and the shape in plane and degree
// frames.
TEST(HarnessCases, PolygonAlongItsHolesCornerKeepsItsShareOfTheArea) {
  LayerGeosKit g;
  struct Case {
    std::string what;
    Frame f;
    std::vector<_FPOINT> shell, hole, island, area;
  };
  std::vector<Case> cases;
  cases.push_back({"the harness's octagon",
                   Frame{156.0935, -22.4943, 0.0001, true},
                   {{156.09404771725030514, -22.49452345922025742},
                    {156.09382804733618855, -22.49399312913436688},
                    {156.09329771725032288, -22.49377345922025739},
                    {156.09276738716442878, -22.49399312913436688},
                    {156.09254771725031219, -22.49452345922025742},
                    {156.09276738716442878, -22.49505378930614796},
                    {156.09329771725032288, -22.49527345922025745},
                    {156.09382804733618855, -22.49505378930614796},
                    {156.09404771725030514, -22.49452345922025742}},
                   {{156.09329771725032288, -22.49452345922025742},
                    {156.09359771725030441, -22.49452345922025742},
                    {156.09359771725030441, -22.49412345922025835},
                    {156.09329771725032288, -22.49412345922025835},
                    {156.09329771725032288, -22.49452345922025742}},
                   {{156.09349771725030109, -22.49432345922025789},
                    {156.09359771725030441, -22.49432345922025789},
                    {156.09359771725030441, -22.49412345922025835},
                    {156.09349771725030109, -22.49412345922025835},
                    {156.09349771725030109, -22.49432345922025789}},
                   {{156.09349771725030109, -22.49432345922025789},
                    {156.09509771725032579, -22.49432345922025789},
                    {156.09509771725032579, -22.49272345922025806},
                    {156.09349771725030109, -22.49272345922025806},
                    {156.09349771725030109, -22.49432345922025789}}});
  // The polygon's lower left corner and size: its ring's third corner on
  // the hole's corner, or inside the hole's top side.
  const double islands[][4] = {{4, 4, 1, 2}, {3, 5, 1, 1}};
  for (const Frame& f : kFrames)
    for (const auto& [x, y, w, h] : islands)
      cases.push_back({"frame at " + std::to_string(f.ox) + ", polygon from " + std::to_string(x) + ", " +
                           std::to_string(y),
                       f, Placed(f, Box(0, 0, 12, 10)), Placed(f, Box(2, 2, 3, 4)), Placed(f, Box(x, y, w, h)),
                       Placed(f, Box(x, y, 10, 10))});
  for (const Case& c : cases) {
    auto L = FramedLayer(c.f);
    AddPolygonsWithHoles(*L, {{c.shell, c.hole}, {c.island}});
    std::map<std::string, GEOSGeometry*> want = GeosShares(g, *L, c.area);
    ASSERT_EQ(want.size(), 2u) << c.what;
    std::unique_ptr<KvtLayer> extracted = ExtractByArea(*L, c.area, 4, 0, 2);
    ExpectPiecesNamed(g, extracted.get(), want, 0, c.what + ", extraction by area");
    std::unique_ptr<KvtLayer> cut = CutByPolygon(*L, c.area, 0, 0);
    ExpectPiecesNamed(g, cut.get(), want, 0, c.what + ", cut by a polygon");
    FreeAll(g, want);
  }
}

// A three-pointed star whose inner corner lies a hair inside the side of a
// triangle cutting it: the star's side into that corner crosses the
// cutter's side a unit in the last place before its end, a crossing that
// rounded past the end and was dropped, so the arc was not split where it
// enters the triangle and the whole piece went. GEOS gives the piece.
TEST(HarnessCases, StarCornerAHairInsideTheCuttersSideKeepsItsPiece) {
  LayerGeosKit g;
  const std::vector<_FPOINT> cutterGrid = {
      {1000, 0}, {-499.99999999999977263, 866.02540378443870850}, {-500.00000000000045475, -866.02540378443836744},
      {1000, 0}};
  for (const Frame& f : {Frame{0, 0, 1}, Frame{-3999825, -4586098, 1}, Frame{-20.5, 64.25, 1e-5, true}})
    for (const double inset : {0.0, 1e-12, 1e-9}) {
      const std::string what = "frame at " + std::to_string(f.ox) + ", corner further in by " + std::to_string(inset);
      auto L = FramedLayer(f);
      const std::vector<_FPOINT> star = {{8000, 0},
                                         {250.00000000000005684, 433.01270189221929741},
                                         {-2499.99999999999909051, 4330.12701892219320143},
                                         {-500 + inset, 0.00000000000006123},
                                         {-125.00000000000011369, -216.50635094610959186},
                                         {3000.00000000000090949, -5196.15242270663202362},
                                         {8000, 0}};
      AddNamedPolygons(*L, {Placed(f, star)});
      const std::vector<_FPOINT> cutter = Placed(f, cutterGrid);
      ExpectCutOfTheOnePolygon(g, *L, cutter, what);
    }
}

// A polygon whose side runs along a comb's tooth tops over several teeth,
// cut by a ring over them, as the harness found them (each in its own
// degree frame) and the same shapes in plane frames to 1e7 m and elsewhere
// in degrees, the rings stored as one arc each, as an arc a side (a node on
// every corner) or cut where the harness cut them: a triangle whose base
// runs along the tops, its last corner repeated on the cutting rectangle's
// corner (beside a small triangle in a notch, its corner repeated too); a
// triangle whose corner stands several times over on the comb's corner,
// its base on the tops, under a triangle whose corner lies where the
// comb's outer side meets them; a comb whose base runs along the tops of
// another at the antimeridian under a box. GEOS gives each its share. The
// ends of the tops lie inside the side's segment, or the side's ends on
// vertices inside the comb's arc, with no vertex shared inside both arcs:
// the cut left the overlapping runs unnoded, so that the triangle's piece
// went, or a piece came out as a ring along the side and down into a notch
// and back, touching itself.
TEST(HarnessCases, SideAlongACombsToothTopsIsCutWhereTheyMeet) {
  // The vertices at which a ring is cut into arcs; every vertex.
  using Cuts = std::vector<size_t>;
  const Cuts every{SIZE_MAX};
  struct Case {
    std::string what;
    Frame found;  // where the harness found it
    std::vector<std::vector<_FPOINT>> polygons;
    std::vector<_FPOINT> cutter;
    size_t shares;
    std::vector<Cuts> foundCuts;  // how the harness cut the rings (none: no other way)
  };
  std::vector<_FPOINT> star;  // three points about (2, 2), 11 steps out
  for (int i = 0; i < 3; ++i) star.emplace_back(2 + 11 * std::cos(2 * M_PI * i / 3), 2 + 11 * std::sin(2 * M_PI * i / 3));
  star.push_back(star.front());
  auto repeated = [](std::vector<_FPOINT> ring, size_t at, int times) {
    ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(times), ring[at]);
    return ring;
  };
  const std::vector<Case> cases = {
      {"triangle on the tops under a rectangle",
       {49.21873807888914598, -40, 5, true},
       {repeated({{2, 2}, {2, 1}, {1, 1}, {2, 2}}, 0, 7), Comb(0, 0, 7, 1),
        repeated({{-6, 25}, {2, 14}, {7, 2}, {2, 2}, {-6, 25}}, 3, 5)},
       Box(2, 2, 8, 2),
       1,
       {}},
      {"triangle on the tops under a triangle",
       {-70.75379568169680056, -51.40642404821851130, 5, true},
       {repeated({{2, 2}, {2, 25}, {25, 2}, {7, 2}, {2, 2}}, 4, 6), Comb(0, 0, 7, 1)},
       star,
       2,
       {{2, 4}, every}},
      {"comb on the tops under a box", {-180, 27.88025725490196294, 1e-4, true},
       {Comb(7, 7, 8, 8), Comb(5, 16, 7, 6)},
       Box(7, 5, 3, 13),
       2,
       {}},
  };
  LayerGeosKit g;
  for (const Case& c : cases) {
    std::vector<Frame> frames(std::begin(kFrames), std::end(kFrames));
    frames.push_back(c.found);
    frames.push_back({9949028, -9873412, 1});
    std::vector<std::pair<std::string, std::vector<Cuts>>> layouts = {
        {"one arc a ring", std::vector<Cuts>(c.polygons.size())}, {"an arc a side", {c.polygons.size(), every}}};
    if (!c.foundCuts.empty()) layouts.push_back({"cut as found", c.foundCuts});
    for (const Frame& f : frames)
      for (const auto& [layout, cuts] : layouts) {
        const std::string what = c.what + ", frame at " + std::to_string(f.ox) + ", " + std::to_string(f.oy) + ", " + layout;
        auto L = FramedLayer(f);
        LayerBuilder b(*L);
        KvtDb* db = L->GetDb(KIND_POL);
        const int name = AddEditField(db, 0, u"name");
        for (size_t k = 0; k < c.polygons.size(); ++k) {
          const std::vector<_FPOINT> ring = Placed(f, c.polygons[k]);
          // The ring's runs between cuts, those of no length left out.
          std::vector<int> arcs;
          std::vector<_FPOINT> run{ring[0]};
          for (size_t i = 1; i < ring.size(); ++i) {
            run.push_back(ring[i]);
            const bool cut = i + 1 == ring.size() || cuts[k] == every ||
                             std::find(cuts[k].begin(), cuts[k].end(), i) != cuts[k].end();
            if (!cut) continue;
            if (std::any_of(run.begin(), run.end(), [&](const _FPOINT& q) { return !L->IsSamePoint(q, run[0]); }))
              arcs.push_back(b.Arc(run));
            run.assign(1, ring[i]);
          }
          const int pol = L->AddPol(arcs.data(), static_cast<int>(arcs.size()), 0, 0);
          db->SetText(name, pol, HxU16FromUtf8("p" + std::to_string(k)).c_str());
        }
        L->UpdateAllBounds();
        const std::vector<_FPOINT> cutter = Placed(f, c.cutter);
        std::map<std::string, GEOSGeometry*> want = GeosShares(g, *L, cutter);
        ASSERT_EQ(want.size(), c.shares) << what;
        std::unique_ptr<KvtLayer> out = CutByPolygon(*L, cutter, 0, 0);
        ExpectPiecesNamed(g, out.get(), want, 0, what);
        FreeAll(g, want);
      }
  }
}

// A polygon whose ring touches the rectangle's right side at a vertex, with
// the polygon along the side above and below it (as the harness found it
// on a layer made planar): its share in the rectangle is two pieces meeting
// at that vertex, as GEOS gives them, not one ring pinched there.
TEST(HarnessCases, PolygonTouchingTheRectanglesSideAtAVertexPartsThere) {
  LayerGeosKit g;
  std::vector<Frame> frames(std::begin(kFrames), std::end(kFrames));
  frames.push_back({-2078, -2078, 10000});
  for (const Frame& f : frames) {
    ExpectRectExtractionShares(g, f, {{15, 19}, {20, 7}, {5, 15}, {13, 23}, {16, 15}, {15, 19}}, Box(0, 0, 16, 16),
                               "frame at " + std::to_string(f.ox) + ", " + std::to_string(f.oy));
  }
}

// A square with a triangular hole two of whose vertices lie on two sides
// of the extracting rectangle (as the rectangle harness found it, a
// hexagon with the hole in its upper right): the hole parts what the
// rectangle holds of the square into two pieces, which GEOS gives; they
// came out as one piece whose hole touched its outline twice (its interior
// disconnected). The corner at the upper right and at the lower left, in
// plane and degree frames.
TEST(HarnessCases, HoleTouchingTwoSidesOfTheRectangleGivesTwoPieces) {
  LayerGeosKit g;
  struct Case {
    const char* what;
    std::vector<_FPOINT> hole, box;
  };
  const Case cases[] = {
      {"the upper right corner", {{4, 4}, {8, 4}, {4, 8}, {4, 4}}, Box(-1, -1, 9, 9)},
      {"the lower left corner", {{8, 8}, {4, 8}, {8, 4}, {8, 8}}, Box(4, 4, 14, 14)},
  };
  for (const Frame& f : kFrames)
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + ", frame at " + std::to_string(f.ox);
      auto L = FramedLayer(f);
      AddPolygonsWithHoles(*L, {{Placed(f, Box(0, 0, 12, 12)), Placed(f, c.hole)}});
      const std::vector<_FPOINT> cutter = Placed(f, c.box);
      std::map<std::string, GEOSGeometry*> want = GeosShares(g, *L, cutter);
      ASSERT_EQ(want.size(), 1u) << what;
      EXPECT_EQ(GEOSGetNumGeometries_r(g.h, want["p0"]), 2) << what << ": GEOS's share is two pieces";
      const _FRECT rect(cutter[0].x, cutter[0].y, cutter[2].x, cutter[2].y);
      std::unique_ptr<KvtLayer> out(ExtractRect(*L, rect, 1, 2, nullptr));
      ExpectPiecesNamed(g, out.get(), want, 0, what);
      FreeAll(g, want);
    }
}

// A hole that is the rectangle (its ring all along the edge), alone or
// touched at a corner by another hole: the rectangle lies in no polygon.
// It came out as one piece whose hole was its own outline.
TEST(HarnessCases, HoleThatIsTheRectangleLeavesNothing) {
  LayerGeosKit g;
  const std::vector<_FPOINT> touching{{2, 4}, {4, 4}, {2, 7}, {2, 4}};
  for (const Frame& f : kFrames)
    for (const bool touched : {false, true}) {
      const std::string what = std::string(touched ? "touched" : "alone") + ", frame at " + std::to_string(f.ox);
      auto L = FramedLayer(f);
      std::vector<std::vector<_FPOINT>> rings{Placed(f, Box(0, 0, 12, 12)), Placed(f, Box(4, 4, 6, 6))};
      if (touched) rings.push_back(Placed(f, touching));
      AddPolygonsWithHoles(*L, {rings});
      const std::vector<_FPOINT> cutter = Placed(f, Box(4, 4, 6, 6));
      std::map<std::string, GEOSGeometry*> want = GeosShares(g, *L, cutter);
      const _FRECT rect(cutter[0].x, cutter[0].y, cutter[2].x, cutter[2].y);
      std::unique_ptr<KvtLayer> out(ExtractRect(*L, rect, 1, 2, nullptr));
      ExpectPiecesNamed(g, out.get(), want, 0, what);
      FreeAll(g, want);
    }
}

// A polygon with a hole that is the extracting rectangle (the rectangle
// harness's case: a shell crossing itself, read repaired, round the hole):
// nothing of it is left, as GEOS gives. The rectangle inside the polygon
// came out as one piece holding the hole, its outline and the hole's the
// same ring. In plane and degree frames.
TEST(HarnessCases, HoleThatIsTheRectangleOfASelfCrossingShellLeavesNothing) {
  LayerGeosKit g;
  struct Case {
    const char* what;
    std::vector<_FPOINT> shell, hole;
    std::vector<Frame> frames;
  };
  const std::vector<Frame> harness(std::begin(kFrames), std::end(kFrames));
  const std::vector<Frame> far = {{-10, -20, 1}, {9.99e6, -9.99e6, 100}, {179.5, -60.25, 0.01, true}};
  const Case cases[] = {
      {"a shell crossing itself", {{4, 4}, {4, 0}, {0, 0}, {4, 14}, {5, 1}, {4, 4}}, Box(1, 1, 2, 2), harness},
      {"a valid square", Box(0, 0, 10, 10), Box(1, 1, 8, 8), far},
      {"a valid square in the harness's frames", Box(0, 0, 10, 10), Box(1, 1, 8, 8), harness},
      {"a valid square with the hole on one side", Box(0, 0, 10, 10), Box(0.5, 2, 4, 5), far},
  };
  for (const Case& c : cases)
    for (const Frame& f : c.frames) {
      const std::string what = std::string(c.what) + ", frame at " + std::to_string(f.ox);
      auto L = FramedLayer(f);
      AddPolygonsWithHoles(*L, {{Placed(f, c.shell), Placed(f, c.hole)}});
      const std::vector<_FPOINT> cutter = Placed(f, c.hole);
      std::map<std::string, GEOSGeometry*> want = GeosShares(g, *L, cutter);
      const _FRECT rect(std::min(cutter[0].x, cutter[2].x), std::min(cutter[0].y, cutter[2].y),
                        std::max(cutter[0].x, cutter[2].x), std::max(cutter[0].y, cutter[2].y));
      std::unique_ptr<KvtLayer> out(ExtractRect(*L, rect, 1, 2, nullptr));
      ExpectPiecesNamed(g, out.get(), want, 0, what);
      FreeAll(g, want);
    }
}

// Two neighbours sharing a border, "a" wholly inside the rectangle, and a
// ring crossing itself over that border ("c"), whose repaired pieces lie
// over both: every piece valid, each name's pieces within its polygon's
// share (the invalid one made valid, as GEOS does), all of them covering
// what the polygons cover in the rectangle.
TEST(HarnessCases, RepairedPiecesOverASharedBorderAreNoded) {
  LayerGeosKit g;
  for (const Frame& f : {Frame{-10, -20, 1}, Frame{9.99e6, -9.99e6, 100}, Frame{179.5, -60.25, 0.01, true}}) {
    const std::string what = "frame at " + std::to_string(f.ox);
    auto L = FramedLayer(f);
    {
      LayerBuilder b(*L);
      KvtDb* db = L->GetDb(KIND_POL);
      const int name = AddEditField(db, 0, u"name");
      const int s = b.Arc(Placed(f, {{5, 3}, {5, 5}}));
      const int ra = b.Arc(Placed(f, {{5, 5}, {3, 5}, {3, 3}, {5, 3}}));
      const int rb = b.Arc(Placed(f, {{5, 3}, {15, 3}, {15, 5}, {5, 5}}));
      const int rc = b.Arc(Placed(f, {{4, 4.5}, {7, 3.5}, {7, 4.5}, {4, 3.5}, {4, 4.5}}));
      db->SetText(name, b.Pol({s, ra}), u"a");
      db->SetText(name, b.Pol({rb, -s}), u"b");
      db->SetText(name, b.Pol({rc}), u"c");
      L->UpdateAllBounds();
      L->UpdateArcSides(0);
    }
    const std::vector<_FPOINT> cutter = Placed(f, Box(0, 0, 10, 10));
    std::vector<GEOSGeometry*> all;
    std::map<std::string, GEOSGeometry*> want;
    GEOSGeometry* ring = RingPolygon(g, cutter);
    for (int pol = 1; pol <= L->GetTableCount(KIND_POL); ++pol) {
      if (!LiveCoveredPolygon(*L, pol)) continue;
      GEOSGeometry* p = GeosOfPolygon(g, *L, pol);
      ASSERT_NE(p, nullptr) << what << ": polygon " << pol;
      GEOSGeometry* v = GEOSMakeValid_r(g.h, p);
      want[NameOf(*L, u"name", pol)] = GEOSIntersection_r(g.h, v, ring);
      all.push_back(GEOSGeom_clone_r(g.h, want[NameOf(*L, u"name", pol)]));
      GEOSGeom_destroy_r(g.h, p);
      GEOSGeom_destroy_r(g.h, v);
    }
    GEOSGeom_destroy_r(g.h, ring);
    ASSERT_EQ(want.size(), 3u) << what;
    GEOSGeometry* c =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, all.data(), static_cast<unsigned>(all.size()));
    GEOSGeometry* cover = GEOSUnaryUnion_r(g.h, c);
    GEOSGeom_destroy_r(g.h, c);
    const _FRECT rect(cutter[0].x, cutter[0].y, cutter[2].x, cutter[2].y);
    std::unique_ptr<KvtLayer> out(ExtractRect(*L, rect, 1, 2, nullptr));
    ASSERT_NE(out, nullptr) << what;
    PieceJudgement j = JudgePieces(g, *out, [&](int i) { return NameOf(*out, u"name", i); });
    EXPECT_EQ(j.invalid, std::vector<std::string>{}) << what;
    for (const auto& [key, geom] : j.byKey) {
      ASSERT_TRUE(want.count(key)) << what << ": " << key;
      GEOSGeometry* outside = GEOSDifference_r(g.h, geom, want[key]);
      EXPECT_LT(GeosAreaOf(g, outside), 1e-9 * GeosAreaOf(g, want[key])) << what << ": " << key;
      GEOSGeom_destroy_r(g.h, outside);
    }
    if (j.invalid.empty()) {
      GEOSGeometry* got = GeosUnionOfLayer(g, *out);
      EXPECT_LT(GeosSymDiffArea(g, got, cover), 1e-9 * GeosAreaOf(g, cover)) << what;
      GEOSGeom_destroy_r(g.h, got);
    }
    GEOSGeom_destroy_r(g.h, cover);
    FreeJudgement(g, j);
    FreeAll(g, want);
  }
}
