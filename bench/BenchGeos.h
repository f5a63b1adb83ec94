// The polygons of a layer in GEOS, for the benchmarks set beside it.
#pragma once

#include <geos_c.h>

#include <list>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/topology/Rings.h"

// The polygons of the layer (outer rings with their holes) as GEOS polygons.
inline std::vector<GEOSGeometry*> GeosPolygons(GEOSContextHandle_t h, const KvtLayer& L) {
  std::vector<GEOSGeometry*> out;
  auto ring = [&](const std::vector<_FPOINT>& pts) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size()), 2);
    for (size_t i = 0; i < pts.size(); ++i) {
      GEOSCoordSeq_setX_r(h, s, static_cast<unsigned>(i), pts[i].x);
      GEOSCoordSeq_setY_r(h, s, static_cast<unsigned>(i), pts[i].y);
    }
    return GEOSGeom_createLinearRing_r(h, s);
  };
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i) {
    const _POL* p = L.GetPol(i, 0);
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    std::vector<_FPOINT> outer;
    if (!GetPolPointList(L, i, outer, 0) || outer.size() < 4) continue;
    std::list<std::vector<_FPOINT>> holes;
    GetHoleRingList(L, i, holes, 0);
    std::vector<GEOSGeometry*> hs;
    for (const auto& hr : holes)
      if (hr.size() >= 4) hs.push_back(ring(hr));
    out.push_back(GEOSGeom_createPolygon_r(h, ring(outer), hs.data(), static_cast<unsigned>(hs.size())));
  }
  return out;
}
