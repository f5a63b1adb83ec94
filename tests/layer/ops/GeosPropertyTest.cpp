// Whole-layer operations against GEOS on generated layers: random polygons
// with holes, neighbours that each carry their own copy of the shared border
// (with collinear runs on it), rings touching at a vertex, and all of it
// shifted to plane coordinates of 0, 1e5, 1e6 and 1e7 metres. Each output
// piece must be valid, the pieces must not overlap, and the pieces of each
// pair of source polygons must cover what GEOS's answer covers within 1e-9
// of its area. KVT_GEOS_CASES sets the number of cases per operation (32,
// two of each family at each offset; thousands for a long run).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/ops/Dissolve.h"
#include "layer/ops/Overlay.h"
#include "layer/ops/PairIntersect.h"
#include "layer/ops/Union.h"
#include "layer/ops/WholeLayerOps.h"

#include "CountryLayerKit.h"
#include "OpsTestKit.h"

namespace geos_property_test {

// One generated case: the rings of the polygons of two layers (each
// polygon an outer ring and its holes) and the ring cutting the first.
struct Ring {
  std::vector<_FPOINT> shell;
  std::vector<std::vector<_FPOINT>> holes;
};
struct Case {
  std::vector<Ring> first, second;
  std::vector<_FPOINT> cutter;
  double offset = 0;
  std::string what;
};

// Points along a-b (b left out) at `n` equal steps: a collinear run.
void AddRun(std::vector<_FPOINT>& out, _FPOINT a, _FPOINT b, int n) {
  for (int i = 0; i < n; ++i) out.emplace_back(a.x + (b.x - a.x) * i / n, a.y + (b.y - a.y) * i / n);
}

std::vector<_FPOINT> Shifted(std::vector<_FPOINT> ring, double o) {
  for (auto& p : ring) p.x += o, p.y += o;
  return ring;
}

std::vector<_FPOINT> Reversed(std::vector<_FPOINT> ring) { return {ring.rbegin(), ring.rend()}; }

// A star polygon about c, with a hole about c in half the cases.
Ring StarWithHole(std::mt19937& rng, _FPOINT c, double size) {
  Ring r;
  r.shell = RandomStarRing(rng, c, size * 0.6, size, 7 + static_cast<int>(rng() % 9));
  if (rng() % 2) r.holes.push_back(Reversed(RandomStarRing(rng, c, size * 0.1, size * 0.35, 5 + rng() % 5)));
  return r;
}

// Two rectangles side by side over (0,0)-(2s,s) split by a zigzag border
// with collinear runs, each rectangle a ring of its own (the border twice).
std::vector<Ring> Neighbours(std::mt19937& rng, double s) {
  std::uniform_real_distribution<double> u(0.7 * s, 1.3 * s);
  std::vector<_FPOINT> border;  // from the bottom to the top
  const int steps = 2 + static_cast<int>(rng() % 4);
  _FPOINT at(u(rng), 0);
  for (int i = 0; i < steps; ++i) {
    const _FPOINT next(u(rng), s * (i + 1) / steps);
    AddRun(border, at, next, 1 + static_cast<int>(rng() % 3));
    at = next;
  }
  border.push_back(at);
  Ring left, right;
  left.shell = {_FPOINT(0, 0)};
  for (const auto& p : border) left.shell.push_back(p);
  left.shell.push_back(_FPOINT(0, s));
  left.shell.push_back(_FPOINT(0, 0));
  right.shell = {_FPOINT(2 * s, 0), _FPOINT(2 * s, s)};
  for (const auto& p : Reversed(border)) right.shell.push_back(p);
  right.shell.push_back(_FPOINT(2 * s, 0));
  return {left, right};
}

Case MakeCase(int seed) {
  std::mt19937 rng(static_cast<unsigned>(seed));
  static const double offsets[] = {0, 1e5, 1e6, 1e7};
  Case c;
  c.offset = offsets[seed % 4];
  const double s = 100;
  switch ((seed / 4) % 4) {
    case 0:
      c.what = "stars";
      c.first.push_back(StarWithHole(rng, _FPOINT(0, 0), s));
      c.second.push_back(StarWithHole(rng, _FPOINT(s * 0.6, s * 0.3), s));
      break;
    case 1: {
      c.what = "neighbours";
      c.first = Neighbours(rng, s);
      c.second.push_back(StarWithHole(rng, _FPOINT(s, s / 2), s * 0.8));
      break;
    }
    case 3: {
      // Pieces 1 micrometre apart: an overlap of about 100 square metres
      // whose sides lie 1e-6 m beside the other square's, or a needle
      // 500 m long and 1e-6 m wide.
      Ring a, b;
      a.shell = {_FPOINT(0, 0), _FPOINT(500, 0), _FPOINT(500, 100), _FPOINT(0, 100), _FPOINT(0, 0)};
      if (rng() % 2) {
        c.what = "sliver";
        b.shell = SquareRing(490, 90 + 1e-6, 100);
      } else {
        c.what = "needle";
        b.shell = {_FPOINT(0, 100 - 1e-6), _FPOINT(500, 100 - 1e-6), _FPOINT(500, 200), _FPOINT(0, 200),
                   _FPOINT(0, 100 - 1e-6)};
      }
      c.first = {a};
      c.second = {b};
      break;
    }
    default: {
      c.what = "touching";
      Ring a, b;
      a.shell = SquareRing(0, 0, s);
      b.shell = SquareRing(s, s, s);
      c.first = {a, b};
      c.second.push_back(StarWithHole(rng, _FPOINT(s, s), s * 0.9));
      break;
    }
  }
  c.cutter = RandomStarRing(rng, _FPOINT(s * 0.5, s * 0.4), s * 0.5, s * 1.1, 9);
  for (auto* layer : {&c.first, &c.second})
    for (Ring& r : *layer) {
      r.shell = Shifted(r.shell, c.offset);
      for (auto& h : r.holes) h = Shifted(h, c.offset);
    }
  c.cutter = Shifted(c.cutter, c.offset);
  c.what += " at " + std::to_string(c.offset) + " seed " + std::to_string(seed);
  return c;
}

// The rings as a layer: every ring a closed arc of its own, holes as
// excluded polygons under their outer ring; a plane frame over the rings
// with the tolerance the frame gives.
void BuildLayer(KvtLayer& L, const std::vector<Ring>& rings) {
  _FRECT box(1e300, 1e300, -1e300, -1e300);
  for (const Ring& r : rings)
    for (const auto& p : r.shell) {
      box.x1 = std::min(box.x1, p.x), box.y1 = std::min(box.y1, p.y);
      box.x2 = std::max(box.x2, p.x), box.y2 = std::max(box.y2, p.y);
    }
  _COORDINFO frame = OpsPlaneFrame(box.x1, box.y1, box.x2, box.y2);
  frame.EpsilonFixed = 0;
  L.SetCoordInfo(frame);
  LayerBuilder b(L);
  for (const Ring& r : rings) {
    const int outer = b.Pol({b.Arc(r.shell)});
    for (const auto& h : r.holes) {
      const int hole = b.Pol({b.Arc(h)}, outer);
      L.GetPol(hole, 1)->Flag |= ELEM_EXCLUDED;
    }
  }
}

GEOSGeometry* GeosOfRing(LayerGeosKit& g, const Ring& r) {
  std::vector<GEOSGeometry*> holes;
  for (const auto& h : r.holes) holes.push_back(GEOSGeom_createLinearRing_r(g.h, g.Seq(h)));
  return GEOSGeom_createPolygon_r(g.h, GEOSGeom_createLinearRing_r(g.h, g.Seq(r.shell)), holes.data(),
                                  static_cast<unsigned>(holes.size()));
}

GEOSGeometry* Unite(LayerGeosKit& g, std::vector<GEOSGeometry*> parts) {
  GEOSGeometry* c =
      GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, parts.data(), static_cast<unsigned>(parts.size()));
  GEOSGeometry* u = GEOSUnaryUnion_r(g.h, c);
  GEOSGeom_destroy_r(g.h, c);
  return u;
}

// The key of a result piece: the polygons of the two source layers at its inner point ("a1", "b2", "a1 b2").
std::string KeyAt(const KvtLayer& r, int pol, const KvtLayer* a, const KvtLayer* b) {
  _FPOINT inner;
  if (!r.GetPolInnerPoint(pol, inner, 0, 0)) return "no inner point";
  std::string key;
  if (a)
    if (const int s = a->FindPolAtPoint(inner, 0, 0); s > 0 && LiveCoveredPolygon(*a, s)) key = "a" + std::to_string(s);
  if (b)
    if (const int t = b->FindPolAtPoint(inner, 0, 0); t > 0 && LiveCoveredPolygon(*b, t))
      key += (key.empty() ? "b" : " b") + std::to_string(t);
  return key.empty() ? "none" : key;
}

// Adds want[key] = geometry when it has an area.
void Want(LayerGeosKit& g, std::map<std::string, GEOSGeometry*>& want, const std::string& key, GEOSGeometry* geom) {
  if (geom && GeosAreaOf(g, geom) > 0) want[key] = geom;
  else if (geom) GEOSGeom_destroy_r(g.h, geom);
}

int CaseCount() {
  const char* n = std::getenv("KVT_GEOS_CASES");
  return n ? std::max(1, std::atoi(n)) : 32;
}

// KVT_GEOS_SEED runs that one case alone (to look at a failure).
int FirstSeed() {
  const char* n = std::getenv("KVT_GEOS_SEED");
  return n ? std::max(0, std::atoi(n)) : 0;
}
int LastSeed() { return std::getenv("KVT_GEOS_SEED") ? FirstSeed() + 1 : CaseCount(); }

// Runs the operation on every case and judges its pieces against GEOS's answer.
using Operation = std::function<std::unique_ptr<KvtLayer>(KvtLayer& a, KvtLayer& b, const Case& c)>;
using Answer = std::function<std::map<std::string, GEOSGeometry*>(LayerGeosKit& g, const std::vector<GEOSGeometry*>& a,
                                                                  const std::vector<GEOSGeometry*>& b, const Case& c)>;

// How the pieces of a result are keyed: by the polygon of the first layer
// at their inner point, by those of both layers (pieces of neither left
// out, as faces that lie in no source polygon), or all as one.
enum class Keys { kFirst, kBoth, kAll };

// A long run goes on past a failing case and names the failing seeds at
// the end (up to ten of them).
void CheckAgainstGeos(const Operation& op, const Answer& answer, Keys keys) {
  LayerGeosKit g;
  std::vector<int> failing;
  for (int seed = FirstSeed(); seed < LastSeed() && failing.size() < 10; ++seed) {
    const Case c = MakeCase(seed);
    SCOPED_TRACE(c.what);
    const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    const int partsBefore = result.total_part_count();
    KvtLayer A, B;
    AttachStandInProject(A);
    AttachStandInProject(B);
    BuildLayer(A, c.first);
    BuildLayer(B, c.second);
    std::vector<GEOSGeometry*> ga, gb;
    for (const Ring& r : c.first) ga.push_back(GeosOfRing(g, r));
    for (const Ring& r : c.second) gb.push_back(GeosOfRing(g, r));
    std::map<std::string, GEOSGeometry*> want = answer(g, ga, gb, c);
    std::unique_ptr<KvtLayer> r = op(A, B, c);
    EXPECT_NE(r, nullptr);
    if (r) {
      PieceJudgement j = JudgePieces(g, *r, [&](int i) -> std::string {
        if (keys == Keys::kAll) return "all";
        const std::string key = KeyAt(*r, i, &A, keys == Keys::kBoth ? &B : nullptr);
        return keys == Keys::kBoth && key == "none" ? "" : key;
      });
      EXPECT_TRUE(j.invalid.empty()) << testing::PrintToString(j.invalid);
      const double ulp = std::nextafter(c.offset + 1000, 1e300) - (c.offset + 1000);
      EXPECT_EQ(DifferingKeys(g, j, want, 1e-9, ulp), std::vector<std::string>{});
      EXPECT_NEAR(j.pieceArea, j.unionArea, 1e-9 * j.unionArea) << "pieces overlap";
      FreeJudgement(g, j);
    }
    for (auto& [k, geom] : want) GEOSGeom_destroy_r(g.h, geom);
    for (GEOSGeometry* x : ga) GEOSGeom_destroy_r(g.h, x);
    for (GEOSGeometry* x : gb) GEOSGeom_destroy_r(g.h, x);
    if (result.total_part_count() != partsBefore) failing.push_back(seed);
  }
  EXPECT_EQ(failing, std::vector<int>{}) << "failing seeds";
}

}  // namespace geos_property_test

using geos_property_test::Case;
using geos_property_test::Keys;
using geos_property_test::CheckAgainstGeos;
using geos_property_test::Unite;
using geos_property_test::Want;

TEST(LayerOpsGeos, CutByPolygonKeepsEachPolygonsShareOfTheRing) {
  CheckAgainstGeos(
      [](KvtLayer& a, KvtLayer&, const Case& c) { return CutByPolygon(a, c.cutter, 0, 0); },
      [](LayerGeosKit& g, const std::vector<GEOSGeometry*>& a, const std::vector<GEOSGeometry*>&, const Case& c) {
        std::map<std::string, GEOSGeometry*> want;
        GEOSGeometry* cutter = g.Polygon(c.cutter);
        for (size_t i = 0; i < a.size(); ++i)
          Want(g, want, "a" + std::to_string(i + 1), GEOSIntersection_r(g.h, a[i], cutter));
        GEOSGeom_destroy_r(g.h, cutter);
        return want;
      },
      Keys::kFirst);
}

namespace geos_property_test {

// A rectangle over part of every case: it cuts the stars, the neighbours'
// border and the touching squares.
_FRECT CaseRect(const Case& c) {
  return _FRECT(c.offset + 20, c.offset + 10, c.offset + 130, c.offset + 80);
}

// GEOS's answer of an operation that keeps each polygon's part in the
// rectangle or the area ring: want["a<i>"] = polygon i cut by it.
std::map<std::string, GEOSGeometry*> EachPolygonCutBy(LayerGeosKit& g, const std::vector<GEOSGeometry*>& a,
                                                      GEOSGeometry* cutter) {
  std::map<std::string, GEOSGeometry*> want;
  for (size_t i = 0; i < a.size(); ++i)
    Want(g, want, "a" + std::to_string(i + 1), GEOSIntersection_r(g.h, a[i], cutter));
  GEOSGeom_destroy_r(g.h, cutter);
  return want;
}

GEOSGeometry* RectOf(LayerGeosKit& g, const _FRECT& r) {
  return GEOSGeom_createRectangle_r(g.h, r.x1, r.y1, r.x2, r.y2);
}

}  // namespace geos_property_test

TEST(LayerOpsGeos, ClipToRectangleKeepsEachPolygonsPartOfIt) {
  CheckAgainstGeos(
      [](KvtLayer& a, KvtLayer&, const Case& c) {
        return ClipLayerToRect(a, geos_property_test::CaseRect(c), 0, nullptr);
      },
      [](LayerGeosKit& g, const std::vector<GEOSGeometry*>& a, const std::vector<GEOSGeometry*>&, const Case& c) {
        return geos_property_test::EachPolygonCutBy(g, a, geos_property_test::RectOf(g, geos_property_test::CaseRect(c)));
      },
      Keys::kFirst);
}

TEST(LayerOpsGeos, ExtractionByRectangleKeepsEachPolygonsPartOfIt) {
  CheckAgainstGeos(
      [](KvtLayer& a, KvtLayer&, const Case& c) {
        a.SetMgrId(0);  // the extraction looks for the project's background image: no stand-in
        return std::unique_ptr<KvtLayer>(ExtractRect(a, geos_property_test::CaseRect(c), 1, 2, nullptr));
      },
      [](LayerGeosKit& g, const std::vector<GEOSGeometry*>& a, const std::vector<GEOSGeometry*>&, const Case& c) {
        return geos_property_test::EachPolygonCutBy(g, a, geos_property_test::RectOf(g, geos_property_test::CaseRect(c)));
      },
      Keys::kFirst);
}

TEST(LayerOpsGeos, ExtractionByAreaKeepsEachPolygonsPartOfIt) {
  CheckAgainstGeos(
      [](KvtLayer& a, KvtLayer&, const Case& c) {
        a.SetMgrId(0);  // its copies are made through the project's services: no stand-in
        return ExtractByArea(a, c.cutter, 4, 0, 2);
      },
      [](LayerGeosKit& g, const std::vector<GEOSGeometry*>& a, const std::vector<GEOSGeometry*>&, const Case& c) {
        return geos_property_test::EachPolygonCutBy(g, a, g.Polygon(c.cutter));
      },
      Keys::kFirst);
}

TEST(LayerOpsGeos, UnionCoversWhatGeosUnites) {
  CheckAgainstGeos(
      [](KvtLayer& a, KvtLayer&, const Case&) { return std::unique_ptr<KvtLayer>(UnionLayerPolygons(a, 0, nullptr)); },
      [](LayerGeosKit& g, const std::vector<GEOSGeometry*>& a, const std::vector<GEOSGeometry*>&, const Case&) {
        std::vector<GEOSGeometry*> copies;
        for (GEOSGeometry* x : a) copies.push_back(GEOSGeom_clone_r(g.h, x));
        std::map<std::string, GEOSGeometry*> want;
        Want(g, want, "all", Unite(g, copies));
        return want;
      },
      Keys::kAll);
}

TEST(LayerOpsGeos, DissolveWithoutKeysCoversWhatGeosUnites) {
  CheckAgainstGeos(
      [](KvtLayer& a, KvtLayer&, const Case&) {
        // Nothing merged (a single polygon) gives no layer: the layer stands as it is.
        std::unique_ptr<KvtLayer> d(DissolveLayerByFields(a, {}, {}, 0, nullptr));
        if (!d && OpsLiveCount(a, KIND_POL) - 1 <= static_cast<int>(a.GetPol(1) ? a.GetPol(1)->nPCH : 0))
          d.reset(a.Dup(KvtLayer::kDupWhole));
        return d;
      },
      [](LayerGeosKit& g, const std::vector<GEOSGeometry*>& a, const std::vector<GEOSGeometry*>&, const Case&) {
        std::vector<GEOSGeometry*> copies;
        for (GEOSGeometry* x : a) copies.push_back(GEOSGeom_clone_r(g.h, x));
        std::map<std::string, GEOSGeometry*> want;
        Want(g, want, "all", Unite(g, copies));
        return want;
      },
      Keys::kAll);
}

TEST(LayerOpsGeos, OverlayGivesEveryPairItsPieces) {
  CheckAgainstGeos(
      [](KvtLayer& a, KvtLayer& b, const Case&) {
        KvtLayer* pa = &a;
        KvtLayer* pb = &b;
        return std::unique_ptr<KvtLayer>(OverlayProjectLayers(&pa, 0, &pb, 0, 0, 0, nullptr, nullptr, nullptr));
      },
      [](LayerGeosKit& g, const std::vector<GEOSGeometry*>& a, const std::vector<GEOSGeometry*>& b, const Case&) {
        std::map<std::string, GEOSGeometry*> want;
        std::vector<GEOSGeometry*> ca, cb;
        for (GEOSGeometry* x : a) ca.push_back(GEOSGeom_clone_r(g.h, x));
        for (GEOSGeometry* x : b) cb.push_back(GEOSGeom_clone_r(g.h, x));
        GEOSGeometry* ua = Unite(g, ca);
        GEOSGeometry* ub = Unite(g, cb);
        for (size_t i = 0; i < a.size(); ++i) {
          for (size_t k = 0; k < b.size(); ++k)
            Want(g, want, "a" + std::to_string(i + 1) + " b" + std::to_string(k + 1), GEOSIntersection_r(g.h, a[i], b[k]));
          Want(g, want, "a" + std::to_string(i + 1), GEOSDifference_r(g.h, a[i], ub));
        }
        for (size_t k = 0; k < b.size(); ++k) Want(g, want, "b" + std::to_string(k + 1), GEOSDifference_r(g.h, b[k], ua));
        GEOSGeom_destroy_r(g.h, ua);
        GEOSGeom_destroy_r(g.h, ub);
        return want;
      },
      Keys::kBoth);
}

TEST(LayerOpsGeos, PairwiseIntersectionGivesEveryOverlappingPair) {
  CheckAgainstGeos(
      [](KvtLayer& a, KvtLayer& b, const Case&) {
        return std::unique_ptr<KvtLayer>(IntersectPolygons(&a, 0, &b, 0, 0, nullptr));
      },
      [](LayerGeosKit& g, const std::vector<GEOSGeometry*>& a, const std::vector<GEOSGeometry*>& b, const Case&) {
        std::map<std::string, GEOSGeometry*> want;
        for (size_t i = 0; i < a.size(); ++i)
          for (size_t k = 0; k < b.size(); ++k)
            Want(g, want, "a" + std::to_string(i + 1) + " b" + std::to_string(k + 1), GEOSIntersection_r(g.h, a[i], b[k]));
        return want;
      },
      Keys::kBoth);
}
