// GEOS forms of layer geometry for the tests that take GEOS as the judge,
// and the random star-shaped rings they build their layers from.
#pragma once

#include <geos_c.h>

#include <cmath>
#include <map>
#include <utility>
#include <random>
#include <vector>

#include "util/HxRecords.h"

// A star-shaped ring about c: n vertices at radii in [lo, hi], closed.
inline std::vector<_FPOINT> RandomStarRing(std::mt19937& rng, _FPOINT c, double lo, double hi, int n) {
  std::uniform_real_distribution<double> rad(lo, hi);
  std::vector<_FPOINT> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n, r = rad(rng);
    ring.emplace_back(c.x + r * std::cos(a), c.y + r * std::sin(a));
  }
  ring.push_back(ring.front());
  return ring;
}

// A GEOS context and the geometries the tests make in it.
struct LayerGeosKit {
  GEOSContextHandle_t h = GEOS_init_r();
  LayerGeosKit() = default;
  LayerGeosKit(const LayerGeosKit&) = delete;
  LayerGeosKit& operator=(const LayerGeosKit&) = delete;
  ~LayerGeosKit() { GEOS_finish_r(h); }
  GEOSCoordSequence* Seq(const std::vector<_FPOINT>& pts) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size()), 2);
    for (size_t i = 0; i < pts.size(); ++i) {
      GEOSCoordSeq_setX_r(h, s, static_cast<unsigned>(i), pts[i].x);
      GEOSCoordSeq_setY_r(h, s, static_cast<unsigned>(i), pts[i].y);
    }
    return s;
  }
  GEOSGeometry* Polygon(const std::vector<_FPOINT>& shell, const std::vector<_FPOINT>* hole = nullptr) {
    GEOSGeometry* holes[1] = {hole ? GEOSGeom_createLinearRing_r(h, Seq(*hole)) : nullptr};
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, Seq(shell)), hole ? holes : nullptr,
                                    hole ? 1 : 0);
  }
  GEOSGeometry* Line(const std::vector<_FPOINT>& pts) { return GEOSGeom_createLineString_r(h, Seq(pts)); }
  GEOSGeometry* Point(const _FPOINT& p) { return GEOSGeom_createPointFromXY_r(h, p.x, p.y); }
};

// The end points of degree other than 2 of GEOS's noding of the lines.
inline std::vector<_FPOINT> GeosBranchPoints(LayerGeosKit& g, const std::vector<std::vector<_FPOINT>>& lines) {
  std::vector<GEOSGeometry*> geoms;
  for (const auto& l : lines) geoms.push_back(g.Line(l));
  GEOSGeometry* all =
      GEOSGeom_createCollection_r(g.h, GEOS_MULTILINESTRING, geoms.data(), static_cast<unsigned>(geoms.size()));
  GEOSGeometry* noded = GEOSNode_r(g.h, all);
  std::map<std::pair<double, double>, int> degree;
  for (int i = 0; i < GEOSGetNumGeometries_r(g.h, noded); ++i) {
    const GEOSCoordSequence* s = GEOSGeom_getCoordSeq_r(g.h, GEOSGetGeometryN_r(g.h, noded, i));
    unsigned n = 0;
    GEOSCoordSeq_getSize_r(g.h, s, &n);
    for (unsigned k : {0u, n - 1}) {
      double x = 0, y = 0;
      GEOSCoordSeq_getX_r(g.h, s, k, &x);
      GEOSCoordSeq_getY_r(g.h, s, k, &y);
      ++degree[{x, y}];
    }
  }
  GEOSGeom_destroy_r(g.h, noded);
  GEOSGeom_destroy_r(g.h, all);
  std::vector<_FPOINT> out;
  for (const auto& [p, d] : degree)
    if (d != 2) out.emplace_back(p.first, p.second);
  return out;
}
