// The cut by a ring, the extraction by an area and by a rectangle on small
// cases of real and generated layers in degrees, judged by GEOS: layers
// whose frame is the whole world with the features far from its centre,
// and polygons one of whose arcs has no length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/ops/Union.h"
#include "layer/ops/ValidInput.h"
#include "layer/ops/WholeLayerOps.h"
#include "util/HxWideText.h"

#include "CountryLayerKit.h"

namespace clip_extract_cases_test {

const _FRECT kWorld(-180, -90, 180, 90);

// The named polygons of the layer in GEOS, each cut by the cutter (null:
// whole); pieces that come out empty are left out.
std::map<std::string, GEOSGeometry*> WantedCut(LayerGeosKit& g, const KvtLayer& L, const GEOSGeometry* cutter) {
  PieceJudgement j = JudgePieces(g, L, [&](int i) { return HxUtf8FromU16(CountryField(L, u"name", i)); });
  std::map<std::string, GEOSGeometry*> want;
  for (auto& [key, geom] : j.byKey) {
    GEOSGeometry* cut = cutter ? GEOSIntersection_r(g.h, geom, cutter) : GEOSGeom_clone_r(g.h, geom);
    if (GeosAreaOf(g, cut) > 0) want[key] = cut;
    else GEOSGeom_destroy_r(g.h, cut);
  }
  FreeJudgement(g, j);
  return want;
}

// The pieces of the result are valid, cover GEOS's answer per name within
// `share` of each name's area, and do not overlap.
void ExpectGeosAnswer(LayerGeosKit& g, const KvtLayer* out, std::map<std::string, GEOSGeometry*>& want,
                      const std::string& what, double share = 1e-9) {
  ASSERT_NE(out, nullptr) << what;
  PieceJudgement j = JudgePieces(g, *out, [&](int i) { return HxUtf8FromU16(CountryField(*out, u"name", i)); });
  EXPECT_EQ(j.invalid, std::vector<std::string>{}) << what;
  EXPECT_EQ(DifferingKeys(g, j, want, share), std::vector<std::string>{}) << what;
  EXPECT_NEAR(j.pieceArea, j.unionArea, 1e-9 * std::max(j.unionArea, 1.0)) << what << ": pieces overlap";
  FreeJudgement(g, j);
}

void FreeAll(LayerGeosKit& g, std::map<std::string, GEOSGeometry*>& m) {
  for (auto& [k, geom] : m) GEOSGeom_destroy_r(g.h, geom);
  m.clear();
}

std::vector<_FPOINT> Shifted(std::vector<_FPOINT> ring, double dx) {
  for (_FPOINT& p : ring) p.x += dx;
  return ring;
}

// A closed ring of n sides of radius r (degrees) about c.
std::vector<_FPOINT> RoundRing(_FPOINT c, double r, int n) {
  std::vector<_FPOINT> ring;
  for (int i = 0; i < n; ++i) ring.emplace_back(c.x + r * std::cos(2 * M_PI * i / n), c.y + r * std::sin(2 * M_PI * i / n));
  ring.push_back(ring.front());
  return ring;
}

// The 15°×10° square of the world-frame case moved east by dx, as GeoJSON.
std::string SquareText(double dx) {
  char buf[400];
  std::snprintf(buf, sizeof buf,
                R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"p0"},)"
                R"("geometry":{"type":"Polygon","coordinates":[[[%.17g,30],[%.17g,30],[%.17g,40],[%.17g,40],)"
                R"([%.17g,30]]]}}]})",
                -95 + dx, -80 + dx, -80 + dx, -95 + dx, -95 + dx);
  return buf;
}

}  // namespace clip_extract_cases_test

using namespace clip_extract_cases_test;

// The square of the world-frame case and the 40-sided ring over it, both
// moved so that the ring is centred on every 30th meridian, in a layer whose
// frame is the whole world: the cut by the ring, the extraction by it as an
// area (polygon-exact) and the rectangle extraction by the ring's box each
// give GEOS's piece.
TEST(ClipExtractCases, RingOnEveryThirtiethMeridianOfAWorldFrame) {
  LayerGeosKit g;
  auto base = ReadCountryLayer("layer/geo/clip-world-frame-square.topojson");
  ASSERT_NE(base, nullptr);
  const std::vector<_FPOINT> usRing = ReadRingFile("layer/geo/us-ring.txt");
  ASSERT_GE(usRing.size(), 4u);
  double cx = 0;
  for (size_t i = 0; i + 1 < usRing.size(); ++i) cx += usRing[i].x / static_cast<double>(usRing.size() - 1);
  for (int centre = -150; centre <= 180; centre += 30) {
    const double dx = (centre == 180 ? 172.0 : centre) - cx;  // the square stays inside -180..180
    auto L = ReadGeoJsonText(SquareText(dx), u"square");
    ASSERT_NE(L, nullptr);
    L->SetRotRect(HxRotRect(kWorld));
    const std::vector<_FPOINT> ring = Shifted(usRing, dx);
    const std::string at = "ring at " + std::to_string(centre);
    GEOSGeometry* cutter = g.Polygon(ring);
    std::map<std::string, GEOSGeometry*> want = WantedCut(g, *L, cutter);
    ASSERT_EQ(want.size(), 1u) << at;
    ExpectGeosAnswer(g, CutByPolygon(*L, ring, 0, 0).get(), want, "cut, " + at);
    ExpectGeosAnswer(g, ExtractByArea(*L, ring, 4, 0, 2).get(), want, "area, " + at);
    FreeAll(g, want);
    GEOSGeom_destroy_r(g.h, cutter);

    double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
    for (const _FPOINT& p : ring) x1 = std::min(x1, p.x), y1 = std::min(y1, p.y), x2 = std::max(x2, p.x), y2 = std::max(y2, p.y);
    GEOSGeometry* box = g.Polygon({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}});
    want = WantedCut(g, *L, box);
    std::unique_ptr<KvtLayer> rect(ExtractRect(*L, _FRECT(x1, y1, x2, y2), 1, 2, nullptr));
    ExpectGeosAnswer(g, rect.get(), want, "rectangle, " + at);
    FreeAll(g, want);
    GEOSGeom_destroy_r(g.h, box);
  }
}

// Autauga county beside a small square far east that widens the layer's
// frame (its centre then lies 93° of longitude from the county, or 58° in
// the near case): a ring across the county cuts it as GEOS does.
TEST(ClipExtractCases, CountyFarFromTheFrameCentreIsCut) {
  LayerGeosKit g;
  for (const char* file : {"layer/geo/clip-autauga-square-far.geojson", "layer/geo/clip-autauga-square-near.geojson"}) {
    auto L = ReadCountryLayer(file);
    ASSERT_NE(L, nullptr) << file;
    const std::vector<_FPOINT> ring = RoundRing(_FPOINT(-86.65, 32.53), 0.2, 40);
    GEOSGeometry* cutter = g.Polygon(ring);
    std::map<std::string, GEOSGeometry*> want = WantedCut(g, *L, cutter);
    ASSERT_EQ(want.size(), 1u) << file;
    ExpectGeosAnswer(g, CutByPolygon(*L, ring, 0, 0).get(), want, std::string("cut, ") + file);
    ExpectGeosAnswer(g, ExtractByArea(*L, ring, 4, 0, 2).get(), want, std::string("area, ") + file);
    FreeAll(g, want);
    GEOSGeom_destroy_r(g.h, cutter);
  }
}

// A square stored as three arcs, one of them of no length (a ring as OGC
// reads it: the repeated vertex adds nothing), and the same square with the
// empty arc where each other arc was: every operation that cuts by an area
// keeps it, whole when the area holds it, cut when the area crosses it.
TEST(ClipExtractCases, PolygonWithAZeroLengthArcIsKept) {
  LayerGeosKit g;
  const std::vector<std::string> texts = {
      CountryReadText(CountryDataPath("layer/geo/extract-zero-length-arc.topojson")),
      R"({"type":"Topology","arcs":[[[-94,39],[-94,39]],[[-94,39],[-96,39],[-96,37],[-94,37],[-94,39]]],)"
      R"("objects":{"o":{"type":"GeometryCollection","geometries":[{"type":"Polygon","properties":{"name":"p"},)"
      R"("arcs":[[0,1]]}]}}})",
      R"({"type":"Topology","arcs":[[[-96,37],[-94,37]],[[-94,37],[-94,37]],[[-94,37],[-94,39]],[[-94,39],[-96,39]],)"
      R"([[-96,39],[-96,37]]],"objects":{"o":{"type":"GeometryCollection","geometries":[{"type":"Polygon",)"
      R"("properties":{"name":"p"},"arcs":[[0,1,2,3,4]]}]}}})",
      // Arcs of no length between arcs of one step, as a county border of
      // us-atlas runs (Lincoln, Missouri).
      R"({"type":"Topology","arcs":[[[-96,37],[-95.5,37]],[[-95.5,37],[-95.5,37]],[[-95.5,37],[-95,37]],)"
      R"([[-95,37],[-95,37]],[[-95,37],[-94,37],[-94,39],[-96,39],[-96,37]]],"objects":{"o":{"type":)"
      R"("GeometryCollection","geometries":[{"type":"Polygon","properties":{"name":"p"},"arcs":[[0,1,2,3,4]]}]}}})"};
  const std::vector<std::vector<_FPOINT>> areas = {
      {{-100, 35}, {-90, 35}, {-90, 41}, {-100, 41}, {-100, 35}},    // holds the square
      {{-95, 35}, {-90, 35}, {-90, 41}, {-95, 41}, {-95, 35}},       // crosses it
      {{-95, 38.5}, {-93, 38.5}, {-93, 41}, {-95, 41}, {-95, 38.5}}  // about the empty arc's vertex
  };
  for (size_t t = 0; t < texts.size(); ++t) {
    auto L = ReadGeoJsonText(texts[t], u"zero");
    ASSERT_NE(L, nullptr) << t;
    for (size_t a = 0; a < areas.size(); ++a) {
      const std::string what = "layer " + std::to_string(t) + ", area " + std::to_string(a);
      GEOSGeometry* cutter = g.Polygon(areas[a]);
      std::map<std::string, GEOSGeometry*> want = WantedCut(g, *L, cutter);
      ASSERT_EQ(want.size(), 1u) << what;
      ExpectGeosAnswer(g, ExtractByArea(*L, areas[a], 4, 0, 2).get(), want, "area, " + what);
      ExpectGeosAnswer(g, ExtractByArea(*L, areas[a], 4, 0, 0).get(), want, "area whole, " + what);
      ExpectGeosAnswer(g, CutByPolygon(*L, areas[a], 0, 0).get(), want, "cut, " + what);
      const _FRECT r(areas[a][0].x, areas[a][0].y, areas[a][2].x, areas[a][2].y);
      std::unique_ptr<KvtLayer> rect(ExtractRect(*L, r, 1, 2, nullptr));
      ExpectGeosAnswer(g, rect.get(), want, "rectangle, " + what);
      FreeAll(g, want);
      GEOSGeom_destroy_r(g.h, cutter);
    }
  }
}

// A polygon whose hole is stored as arcs with arcs of no length between
// them (loops of one point, as the converters and the differential
// harnesses make them): the hole is read as its three corners, the polygon
// is valid, and every operation keeps the hole, as GEOS does. The ring
// tracing took a loop of one point for a way back and read the hole as an
// arc out and back ("Too few points"), and the repair that followed
// dropped the hole: the whole shell came out of the extractions and the
// union.
TEST(ClipExtractCases, HoleWithArcsOfNoLengthIsKept) {
  struct Frame {
    double x, y, s;
  };
  for (const Frame& f : {Frame{32922, 34931, 1000}, Frame{-96, 37, 0.1}}) {
    SCOPED_TRACE(f.x);
    auto at = [&](double u, double v) { return _FPOINT(f.x + u * f.s, f.y + v * f.s); };
    KvtLayer L;
    LayerBuilder b(L);
    const int shell = b.Pol({b.Arc({at(0, 0), at(30, 0), at(30, 26), at(0, 26), at(0, 0)})});
    const int hole =
        b.Pol({b.Arc({at(15, 13), at(25, 13)}), b.Arc({at(25, 13), at(25, 13)}), b.Arc({at(25, 13), at(15, 23)}),
               b.Arc({at(15, 23), at(15, 23)}), b.Arc({at(15, 23), at(15, 13)})},
              shell);
    L.GetPol(hole)->Flag |= ELEM_EXCLUDED;
    KvtDb* db = L.GetDb(KIND_POL);
    db->SetText(AddEditField(db, 0, u"name"), shell, u"p");
    EXPECT_EQ(InvalidPolygons("test", L), std::vector<int>{});
    LayerGeosKit g;
    const std::vector<_FPOINT> area = {at(-5, -5), at(35, -5), at(35, 31), at(-5, 31), at(-5, -5)};
    std::map<std::string, GEOSGeometry*> want = WantedCut(g, L, nullptr);
    ASSERT_EQ(want.size(), 1u);
    EXPECT_NEAR(GeosAreaOf(g, want["p"]), 30 * 26 * f.s * f.s - 50 * f.s * f.s, 1e-9 * 780 * f.s * f.s);
    ExpectGeosAnswer(g, ExtractByArea(L, area, 4, 0, 2).get(), want, "area");
    ExpectGeosAnswer(g, CutByPolygon(L, area, 0, 0).get(), want, "cut");
    std::unique_ptr<KvtLayer> rect(ExtractRect(L, _FRECT(area[0].x, area[0].y, area[2].x, area[2].y), 1, 2, nullptr));
    ExpectGeosAnswer(g, rect.get(), want, "rectangle");
    // The union (unnamed) covers the polygon with its hole.
    std::unique_ptr<KvtLayer> u(UnionLayerPolygons(L, 0, nullptr));
    ASSERT_NE(u, nullptr);
    PieceJudgement j = JudgePieces(g, *u, [](int) { return std::string("p"); });
    EXPECT_EQ(j.invalid, std::vector<std::string>{});
    EXPECT_EQ(DifferingKeys(g, j, want, 1e-9), std::vector<std::string>{}) << "union";
    FreeJudgement(g, j);
    FreeAll(g, want);
  }
}

// A comb of eight teeth cut by a rectangle whose top runs along the comb's
// base between the teeth and whose corner is a tooth's corner: the rim
// piece turning at that corner lies inside the comb below it and on the
// comb's border beyond, and its middle fell on the corner itself. GEOS keeps
// the base's share of the rectangle; the cut kept nothing.
TEST(ClipExtractCases, CombCutAlongItsBaseKeepsTheBase) {
  struct Frame {
    double x, y, s;
  };
  for (const Frame& f : {Frame{-3977847, -4577099, 1000}, Frame{-179.5, 70.25, 0.001}}) {
    SCOPED_TRACE(f.x);
    auto at = [&](double u, double v) { return _FPOINT(f.x + u * f.s, f.y + v * f.s); };
    // Base 0..15 x 0..1, teeth of one step at even steps up to 5.
    std::vector<_FPOINT> comb = {at(0, 0), at(15, 0)};
    for (int t = 7; t >= 0; --t) {
      comb.push_back(at(2 * t + 1, 5));
      comb.push_back(at(2 * t, 5));
      if (t > 0) comb.push_back(at(2 * t, 1)), comb.push_back(at(2 * t - 1, 1));
    }
    comb.push_back(comb.front());
    // Stored as one arc a side, so that a node lies on the tooth's corner.
    KvtLayer L;
    LayerBuilder b(L);
    std::vector<int> arcs;
    for (size_t k = 0; k + 1 < comb.size(); ++k) arcs.push_back(b.Arc({comb[k], comb[k + 1]}));
    const int pol = L.AddPol(arcs.data(), static_cast<int>(arcs.size()), 0, 0);
    KvtDb* db = L.GetDb(KIND_POL);
    db->SetText(AddEditField(db, 0, u"name"), pol, u"comb");
    // x from -15 to 5 (a tooth's corner at (5, 1)), y from -4 to 1.
    const std::vector<_FPOINT> cutter = {at(-15, -4), at(5, -4), at(5, 1), at(-15, 1), at(-15, -4)};
    LayerGeosKit g;
    GEOSGeometry* ring = g.Polygon(cutter);
    std::map<std::string, GEOSGeometry*> want = WantedCut(g, L, ring);
    ASSERT_EQ(want.size(), 1u);
    EXPECT_NEAR(GeosAreaOf(g, want["comb"]), 5 * f.s * f.s, 1e-9 * f.s * f.s);
    ExpectGeosAnswer(g, CutByPolygon(L, cutter, 0, 0).get(), want, "cut");
    ExpectGeosAnswer(g, ExtractByArea(L, cutter, 4, 0, 2).get(), want, "area");
    GEOSGeom_destroy_r(g.h, ring);
    FreeAll(g, want);
  }
}

// A round polygon whose hole's side lies on the cutter's side, the hole's
// corner on the cutter's corner: the rim piece along that side runs inside
// the polygon above the hole's other corner and along the hole's own side
// below it. GEOS's piece leaves the hole out; the cut drew the side twice
// (a ring crossing itself at the hole's corner).
TEST(ClipExtractCases, HoleAlongTheCuttersSideIsLeftOut) {
  const _FPOINT c(-53.44052796215763124, 55);
  std::vector<_FPOINT> shell;
  for (int i = 0; i < 16; ++i)
    shell.emplace_back(c.x + 32.5 * std::cos(2 * M_PI * i / 16), c.y + 32.5 * std::sin(2 * M_PI * i / 16));
  shell.push_back(shell.front());
  const std::vector<_FPOINT> hole = {c, {c.x, c.y + 20}, {c.x + 5, c.y + 20}, {c.x + 5, c.y}, c};
  KvtLayer L;
  LayerBuilder b(L);
  const int pol = b.Pol({b.Arc(shell)});
  L.GetPol(b.Pol({b.Arc(hole)}, pol))->Flag |= ELEM_EXCLUDED;
  KvtDb* db = L.GetDb(KIND_POL);
  db->SetText(AddEditField(db, 0, u"name"), pol, u"round");
  const std::vector<_FPOINT> cutter = {c, {c.x + 50, c.y}, {c.x + 50, c.y + 35}, {c.x, c.y + 35}, c};
  LayerGeosKit g;
  GEOSGeometry* ring = g.Polygon(cutter);
  std::map<std::string, GEOSGeometry*> want = WantedCut(g, L, ring);
  ASSERT_EQ(want.size(), 1u);
  ExpectGeosAnswer(g, CutByPolygon(L, cutter, 0, 0).get(), want, "cut");
  ExpectGeosAnswer(g, ExtractByArea(L, cutter, 4, 0, 2).get(), want, "area");
  GEOSGeom_destroy_r(g.h, ring);
  FreeAll(g, want);
}

// Squares of a thousandth of a degree at the poles (and one at the
// equator to compare), each cut by a triangle over its corner, in a layer
// whose frame is the whole world: the pieces are GEOS's.
TEST(ClipExtractCases, SquaresAtThePolesAreCut) {
  LayerGeosKit g;
  for (const _FPOINT& at : {_FPOINT(-114.6087, -90), _FPOINT(30, 89.999), _FPOINT(0, 0)}) {
    char text[600];
    const double x = at.x, y = at.y, s = 0.001;
    std::snprintf(text, sizeof text,
                  R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"p"},)"
                  R"("geometry":{"type":"Polygon","coordinates":[[[%.17g,%.17g],[%.17g,%.17g],[%.17g,%.17g],)"
                  R"([%.17g,%.17g],[%.17g,%.17g]]]}}]})",
                  x, y, x + s, y, x + s, y + s, x, y + s, x, y);
    auto L = ReadGeoJsonText(text, u"pole");
    ASSERT_NE(L, nullptr);
    L->SetRotRect(HxRotRect(kWorld));
    const std::vector<_FPOINT> triangle{{x + s, y}, {x - 0.5 * s, y + 0.866 * s}, {x - 0.5 * s, y}, {x + s, y}};
    const std::string what = "square at " + std::to_string(x) + " " + std::to_string(y);
    GEOSGeometry* cutter = g.Polygon(triangle);
    std::map<std::string, GEOSGeometry*> want = WantedCut(g, *L, cutter);
    ASSERT_EQ(want.size(), 1u) << what;
    ExpectGeosAnswer(g, CutByPolygon(*L, triangle, 0, 0).get(), want, "cut, " + what);
    ExpectGeosAnswer(g, ExtractByArea(*L, triangle, 4, 0, 2).get(), want, "area, " + what);
    FreeAll(g, want);
    GEOSGeom_destroy_r(g.h, cutter);
  }
}

// Polygons whose borders run along the rectangle's edges (a square with
// three sides on them, a comb whose tooth runs down one): the rectangle
// extraction gives GEOS's pieces, valid.
TEST(ClipExtractCases, BordersAlongTheRectangleEdgesAreExtracted) {
  LayerGeosKit g;
  struct Case {
    const char* polygon;
    _FRECT rect;
  } cases[] = {
      {"[[0,0],[1,0],[1,1],[0,1],[0,0]]", _FRECT(0, 0, 22, 1)},
      {"[[16,28],[31,28],[31,31],[30,31],[30,29],[29,29],[29,31],[28,31],[28,29],[27,29],[27,31],[26,31],[26,29],"
       "[25,29],[25,31],[24,31],[24,29],[23,29],[23,31],[22,31],[22,29],[21,29],[21,31],[20,31],[20,29],[19,29],"
       "[19,31],[18,31],[18,29],[17,29],[17,31],[16,31],[16,28]]",
       _FRECT(8, 14, 22, 36)},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(R"({"type":"FeatureCollection","features":[{"type":"Feature",)") +
                             R"("properties":{"name":"p"},"geometry":{"type":"Polygon","coordinates":[)" + c.polygon +
                             "]}}]}";
    auto L = ReadGeoJsonText(text, u"edges");
    ASSERT_NE(L, nullptr) << c.polygon;
    const _FRECT& r = c.rect;
    GEOSGeometry* cutter = g.Polygon({{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}, {r.x1, r.y1}});
    std::map<std::string, GEOSGeometry*> want = WantedCut(g, *L, cutter);
    ASSERT_EQ(want.size(), 1u) << c.polygon;
    std::unique_ptr<KvtLayer> out(ExtractRect(*L, r, 1, 2, nullptr));
    ExpectGeosAnswer(g, out.get(), want, std::string("rectangle, ") + c.polygon);
    FreeAll(g, want);
    GEOSGeom_destroy_r(g.h, cutter);
  }
}
