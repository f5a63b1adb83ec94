// The polygon validity check judged by GEOS: named cases of every fault
// against GEOSisValidDetail's reason, and thousands of random polygons
// (small rings on an integer grid, where touches, collinear runs and shared
// vertices are common, and random stars with holes) whose verdict must
// equal GEOSisValid's, at the offsets of plane coordinates.
//
// Rule for the comparison: the grid cases use coordinates whose
// orientations GEOS's double-double arithmetic decides exactly, so the two
// verdicts must agree on every case. Random real coordinates almost never
// come within rounding of a degenerate case; where one does (GEOS and the
// exact predicates may then differ), the case is not counted.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geom/PolygonValidity.h"

namespace polygon_validity_test {

using Ring = std::vector<_FPOINT>;

struct Geos {
  GEOSContextHandle_t h = GEOS_init_r();
  ~Geos() { GEOS_finish_r(h); }
  Geos() = default;
  Geos(const Geos&) = delete;
  Geos& operator=(const Geos&) = delete;

  GEOSGeometry* RingOf(const Ring& r) const {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size()), 2);
    for (size_t i = 0; i < r.size(); ++i) GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(i), r[i].x, r[i].y);
    return GEOSGeom_createLinearRing_r(h, s);  // null for an open ring or fewer than four points
  }
  GEOSGeometry* PolygonOf(const PolygonRings& p) const {
    GEOSGeometry* shell = RingOf(p.shell);
    std::vector<GEOSGeometry*> holes;
    bool ok = shell != nullptr;
    for (const Ring& r : p.holes) {
      GEOSGeometry* g = RingOf(r);
      ok = ok && g;
      holes.push_back(g);
    }
    if (!ok) {
      if (shell) GEOSGeom_destroy_r(h, shell);
      for (GEOSGeometry* g : holes)
        if (g) GEOSGeom_destroy_r(h, g);
      return nullptr;
    }
    return GEOSGeom_createPolygon_r(h, shell, holes.data(), static_cast<unsigned>(holes.size()));
  }
  // GEOS's reason ("Valid Geometry" when valid); "" when GEOS cannot even
  // build the rings (an open ring or fewer than four points).
  std::string Reason(const std::vector<PolygonRings>& parts) const {
    std::vector<GEOSGeometry*> polys;
    for (const PolygonRings& p : parts) {
      GEOSGeometry* g = PolygonOf(p);
      if (!g) {
        for (GEOSGeometry* q : polys) GEOSGeom_destroy_r(h, q);
        return "";
      }
      polys.push_back(g);
    }
    GEOSGeometry* all = polys.size() == 1 ? polys[0]
                                          : GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polys.data(),
                                                                        static_cast<unsigned>(polys.size()));
    char* reason = nullptr;
    GEOSGeometry* location = nullptr;
    const char valid = GEOSisValidDetail_r(h, all, 0, &reason, &location);
    std::string out = valid == 1 ? "Valid Geometry" : (reason ? reason : "invalid");
    GEOSFree_r(h, reason);
    if (location) GEOSGeom_destroy_r(h, location);
    GEOSGeom_destroy_r(h, all);
    return out;
  }
};

Ring Closed(std::vector<_FPOINT> pts) {
  pts.push_back(pts.front());
  return pts;
}

Ring Shifted(const Ring& r, double by) {
  Ring out = r;
  for (_FPOINT& p : out) p = _FPOINT(p.x + by, p.y + by);
  return out;
}

PolygonRings Shifted(const PolygonRings& p, double by) {
  PolygonRings out{Shifted(p.shell, by), {}};
  for (const Ring& h : p.holes) out.holes.push_back(Shifted(h, by));
  return out;
}

std::string Describe(const std::vector<PolygonRings>& parts) {
  std::string s;
  for (const PolygonRings& p : parts) {
    s += "[";
    auto ring = [&](const Ring& r) {
      s += "(";
      for (const _FPOINT& q : r) s += std::to_string(q.x) + " " + std::to_string(q.y) + ",";
      s += ")";
    };
    ring(p.shell);
    for (const Ring& h : p.holes) ring(h);
    s += "]";
  }
  return s;
}

const Ring kSquare = Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}});

}  // namespace polygon_validity_test

using polygon_validity_test::Closed;
using polygon_validity_test::Describe;
using polygon_validity_test::Geos;
using polygon_validity_test::kSquare;
using polygon_validity_test::Ring;
using polygon_validity_test::Shifted;

// One case for each fault, and valid shapes that come close to one: our
// fault's wording is GEOS's reason (duplicate rings, which GEOS calls a
// self-intersection, aside).
TEST(PolygonValidity, EachFaultIsNamedAsGeosNamesIt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<PolygonRings> parts;
    PolygonFault want;
  };
  const std::vector<Case> cases = {
      {"square", {{kSquare, {}}}, PolygonFault::kNone},
      {"hole inside", {{kSquare, {Closed({{2, 2}, {4, 2}, {4, 4}, {2, 4}})}}}, PolygonFault::kNone},
      {"hole touching the shell at one vertex", {{kSquare, {Closed({{0, 5}, {4, 4}, {4, 6}})}}}, PolygonFault::kNone},
      {"bow-tie", {{Closed({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), {}}}, PolygonFault::kSelfIntersection},
      {"spike", {{Closed({{0, 0}, {10, 0}, {15, 0}, {10, 0}, {10, 10}, {0, 10}}), {}}},
       PolygonFault::kSelfIntersection},
      {"ring touching itself", {{Closed({{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {5, 5}}), {}}},
       PolygonFault::kRingSelfIntersection},
      {"vertex on its own side", {{Closed({{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}), {}}},
       PolygonFault::kRingSelfIntersection},
      {"too few points", {{Closed({{0, 0}, {10, 0}, {10, 0}}), {}}}, PolygonFault::kTooFewPoints},
      {"coordinate not a number", {{Closed({{0, 0}, {10, nan}, {10, 10}, {0, 10}}), {}}},
       PolygonFault::kInvalidCoordinate},
      {"ring not closed", {{Ring{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {}}}, PolygonFault::kRingNotClosed},
      {"hole crossing the shell", {{kSquare, {Closed({{5, 5}, {15, 5}, {15, 7}, {5, 7}})}}},
       PolygonFault::kSelfIntersection},
      {"hole outside", {{kSquare, {Closed({{12, 2}, {14, 2}, {14, 4}})}}}, PolygonFault::kHoleOutsideShell},
      {"hole touching from outside", {{kSquare, {Closed({{10, 5}, {14, 2}, {14, 4}})}}},
       PolygonFault::kHoleOutsideShell},
      {"nested holes",
       {{kSquare, {Closed({{1, 1}, {9, 1}, {9, 9}, {1, 9}}), Closed({{3, 3}, {5, 3}, {5, 5}})}}},
       PolygonFault::kNestedHoles},
      {"hole touching the shell twice", {{kSquare, {Closed({{0, 5}, {5, 2}, {10, 5}, {5, 8}})}}},
       PolygonFault::kDisconnectedInterior},
      {"three holes in a cycle",
       {{kSquare, {Closed({{2, 2}, {5, 2}, {3, 4}}), Closed({{5, 2}, {8, 2}, {7, 4}}), Closed({{3, 4}, {7, 4}, {5, 7}})}}},
       PolygonFault::kDisconnectedInterior},
      {"hole equal to the shell", {{kSquare, {kSquare}}}, PolygonFault::kDuplicateRings},
      {"parts touching at a vertex", {{kSquare, {}}, {Closed({{10, 10}, {20, 10}, {20, 20}}), {}}},
       PolygonFault::kNone},
      {"overlapping parts", {{kSquare, {}}, {Closed({{5, 5}, {15, 5}, {15, 15}}), {}}},
       PolygonFault::kSelfIntersection},
      {"nested shells", {{kSquare, {}}, {Closed({{2, 2}, {4, 2}, {4, 4}}), {}}}, PolygonFault::kNestedShells},
      {"part inside another's hole",
       {{kSquare, {Closed({{1, 1}, {9, 1}, {9, 9}, {1, 9}})}}, {Closed({{2, 2}, {4, 2}, {4, 4}}), {}}},
       PolygonFault::kNone},
  };
  Geos geos;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PolygonFaultReport r = CheckPolygonSetValidity(c.parts);
    EXPECT_EQ(r.fault, c.want) << PolygonFaultText(r.fault);
    const std::string geosReason = geos.Reason(c.parts);
    if (geosReason.empty()) continue;  // GEOS cannot build an open ring: no reason to compare
    const std::string ours =
        c.want == PolygonFault::kDuplicateRings ? "Self-intersection" : PolygonFaultText(c.want);
    EXPECT_EQ(ours, geosReason);
  }
}

// Thousands of polygons of few vertices on a 7 x 7 grid, some with a hole,
// some as two parts, at offsets 0 to 1e7: the verdict equals GEOS's on
// every one.
TEST(PolygonValidity, VerdictEqualsGeosOnGridPolygons) {
  const int cases = std::getenv("KVT_GEOS_CASES") ? std::atoi(std::getenv("KVT_GEOS_CASES")) * 100 : 6000;
  std::mt19937 rng(104);
  std::uniform_int_distribution<int> coord(0, 6), vertices(3, 6), shape(0, 9);
  auto ring = [&](int n) {
    std::vector<_FPOINT> pts;
    for (int i = 0; i < n; ++i) pts.emplace_back(coord(rng), coord(rng));
    return Closed(pts);
  };
  Geos geos;
  int valid = 0, invalid = 0;
  const double offsets[] = {0, 1e5, 1e6, 1e7};
  for (int k = 0; k < cases; ++k) {
    std::vector<PolygonRings> parts{{ring(vertices(rng)), {}}};
    const int s = shape(rng);
    if (s >= 5) parts[0].holes.push_back(ring(vertices(rng)));
    if (s == 9) parts[0].holes.push_back(ring(3));
    if (s == 3 || s == 4) parts.push_back({ring(vertices(rng)), {}});
    const double offset = offsets[k % 4];
    for (PolygonRings& p : parts) p = Shifted(p, offset);
    const std::string geosReason = geos.Reason(parts);
    if (geosReason.empty()) continue;
    const bool geosValid = geosReason == "Valid Geometry";
    const PolygonFaultReport r = CheckPolygonSetValidity(parts);
    (geosValid ? valid : invalid)++;
    ASSERT_EQ(r.Valid(), geosValid) << "case " << k << " " << Describe(parts) << ": ours "
                                    << PolygonFaultText(r.fault) << ", GEOS " << geosReason;
  }
  EXPECT_GT(valid, cases / 20);
  EXPECT_GT(invalid, cases / 20);
}

// Random star-shaped polygons with a star hole and, by turns, a bow-tie,
// a spike, a hole crossing or leaving the shell, or an overlapping second
// part, in real coordinates at offsets 0 to 1e7.
TEST(PolygonValidity, VerdictEqualsGeosOnRandomStars) {
  const int cases = std::getenv("KVT_GEOS_CASES") ? std::atoi(std::getenv("KVT_GEOS_CASES")) * 20 : 2000;
  std::mt19937 rng(1040);
  std::uniform_real_distribution<double> unit(0, 1);
  auto star = [&](_FPOINT c, double lo, double hi, int n) {
    Ring r;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * (i + 0.8 * unit(rng)) / n, rad = lo + (hi - lo) * unit(rng);
      r.emplace_back(c.x + rad * std::cos(a), c.y + rad * std::sin(a));
    }
    return Closed(r);
  };
  Geos geos;
  int valid = 0, invalid = 0;
  const double offsets[] = {0, 1e5, 1e6, 1e7};
  for (int k = 0; k < cases; ++k) {
    const double offset = offsets[k % 4];
    std::vector<PolygonRings> parts{{star({0, 0}, 60, 100, 12 + k % 20), {}}};
    switch (k % 7) {
      case 0: break;  // valid
      case 1: parts[0].holes.push_back(star({10 * unit(rng), 10 * unit(rng)}, 10, 40, 8)); break;
      case 2: std::swap(parts[0].shell[2], parts[0].shell[5]); break;  // crossing sides
      case 3: {  // a spike out and back
        Ring& r = parts[0].shell;
        const _FPOINT tip(r[3].x * 1.5, r[3].y * 1.5);
        r.insert(r.begin() + 4, {tip, r[3]});
        break;
      }
      case 4: parts[0].holes.push_back(star({70, 0}, 10, 45, 8)); break;  // hole across the shell, or not
      case 5: parts[0].holes.push_back(star({300, 0}, 10, 20, 6)); break;  // hole outside
      case 6: parts.push_back({star({120 + 80 * unit(rng), 0}, 30, 60, 9), {}}); break;  // second part, may overlap
    }
    for (PolygonRings& p : parts) p = Shifted(p, offset);
    const std::string geosReason = geos.Reason(parts);
    if (geosReason.empty()) continue;
    const bool geosValid = geosReason == "Valid Geometry";
    const PolygonFaultReport r = CheckPolygonSetValidity(parts);
    (geosValid ? valid : invalid)++;
    ASSERT_EQ(r.Valid(), geosValid) << "case " << k << ": ours " << PolygonFaultText(r.fault) << ", GEOS "
                                    << geosReason;
  }
  EXPECT_GT(valid, cases / 10);
  EXPECT_GT(invalid, cases / 10);
}
