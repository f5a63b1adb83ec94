// Differential libFuzzer harness of the repair of invalid polygons against
// GEOS's MakeValid: the bytes become a shell and up to three holes, each
// vertex one byte on a 16 x 16 grid (touches, shared sides, spikes and
// repeated rings are common there). Mode 0 puts the grid at the origin in
// plane units, mode 1 at (1e6, 1e6), mode 2 in degrees near the antimeridian
// with a world frame. The repair's pieces must each be valid by GEOS and
// together cover what MakeValid's polygons cover (area within 1e-9 of the
// rings' box, symmetric difference too); a difference aborts.
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "geom/PolygonValidity.h"
#include "layer/KvtLayer.h"
#include "layer/ops/ValidInput.h"

namespace {

struct Grid {
  double x0, y0, step;
};

const Grid kGrids[3] = {{0, 0, 1}, {1e6, 1e6, 1}, {179.0, 60.0, 0.0625}};

_COORDINFO FrameOf(int mode) {
  _COORDINFO c;
  std::memset(&c, 0, sizeof c);
  c.JGD = 1;
  c.EpsilonFixed = 1;
  if (mode == 2) {
    c.CoordType = 2;
    c.RectQP[0] = _FPOINT(-180, -90, 0);
    c.RectQP[1] = _FPOINT(-180, 90, 0);
    c.RectQP[2] = _FPOINT(180, 90, 0);
    c.RectQP[3] = _FPOINT(180, -90, 0);
    c.Epsilon = 1e-9;
  } else {
    const Grid& g = kGrids[mode];
    c.CoordType = 1;
    c.RectQP[0] = _FPOINT(g.x0, g.y0, 0);
    c.RectQP[1] = _FPOINT(g.x0, g.y0 + 16, 0);
    c.RectQP[2] = _FPOINT(g.x0 + 16, g.y0 + 16, 0);
    c.RectQP[3] = _FPOINT(g.x0 + 16, g.y0, 0);
    c.Epsilon = 1e-9;
  }
  return c;
}

// A ring a run of bytes: the first its vertex count (3 to 10), then one
// byte a vertex (high nibble x, low nibble y); closed here.
bool NextRing(const kvtfuzz::Input& in, size_t& at, const Grid& g, std::vector<_FPOINT>& ring) {
  if (at >= in.size) return false;
  const size_t n = 3 + in.data[at++] % 8;
  ring.clear();
  for (size_t k = 0; k < n && at < in.size; ++k, ++at)
    ring.emplace_back(g.x0 + g.step * (in.data[at] >> 4), g.y0 + g.step * (in.data[at] & 15));
  if (ring.size() < 3) return false;
  ring.push_back(ring.front());
  return true;
}

GEOSGeometry* RingOf(GEOSContextHandle_t h, const std::vector<_FPOINT>& ring) {
  GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(ring.size()), 2);
  for (size_t i = 0; i < ring.size(); ++i) GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(i), ring[i].x, ring[i].y);
  return GEOSGeom_createLinearRing_r(h, s);
}

GEOSGeometry* PolygonOf(GEOSContextHandle_t h, const PolygonRings& p) {
  std::vector<GEOSGeometry*> holes;
  for (const auto& r : p.holes) holes.push_back(RingOf(h, r));
  return GEOSGeom_createPolygon_r(h, RingOf(h, p.shell), holes.data(), static_cast<unsigned>(holes.size()));
}

double AreaOf(GEOSContextHandle_t h, const GEOSGeometry* g) {
  double a = 0;
  if (g) GEOSArea_r(h, g, &a);
  return a;
}

// The polygons of a geometry (MakeValid adds lines and points where rings
// collapse); `collapsed` is set when one of them has next to no area
// (below 1e-12 of `scale`, the rings' box area): GEOS's own
// noding left a ring there that its overlay could not resolve (a hole run
// along the shell's diagonal and back), and its answer is no judge.
GEOSGeometry* Polygonal(GEOSContextHandle_t h, const GEOSGeometry* g, const GEOSGeometry* linework, double scale,
                        bool& collapsed) {
  std::vector<GEOSGeometry*> parts;
  std::vector<const GEOSGeometry*> lines;
  const int n = GEOSGetNumGeometries_r(h, g);
  for (int k = 0; k < n; ++k) {
    const GEOSGeometry* part = GEOSGetGeometryN_r(h, g, k);
    const int type = GEOSGeomTypeId_r(h, part);
    if (type == GEOS_POLYGON) parts.push_back(GEOSGeom_clone_r(h, part));
    if (type == GEOS_MULTIPOLYGON)
      for (int m = 0; m < GEOSGetNumGeometries_r(h, part); ++m)
        parts.push_back(GEOSGeom_clone_r(h, GEOSGetGeometryN_r(h, part, m)));
    if (type == GEOS_LINESTRING) lines.push_back(part);
    if (type == GEOS_MULTILINESTRING)
      for (int m = 0; m < GEOSGetNumGeometries_r(h, part); ++m) lines.push_back(GEOSGetGeometryN_r(h, part, m));
  }
  // Also where it computed one crossing twice, a rounding apart: two
  // vertices of its answer, or of the rings' linework as its union nodes
  // it, nearer than 1e-9 of the box's side. A crossing of one side with two
  // sides along the same line (a hole's side on the shell's) comes out as
  // two points, the linework then holds the run twice, and its area flips
  // a face the exact linework leaves alone.
  std::vector<std::pair<double, double>> at;
  auto addVertices = [&](const GEOSGeometry* line) {
    const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(h, line);
    unsigned count = 0;
    GEOSCoordSeq_getSize_r(h, seq, &count);
    for (unsigned k = 0; k < count; ++k) {
      double x = 0, y = 0;
      GEOSCoordSeq_getXY_r(h, seq, k, &x, &y);
      at.emplace_back(x, y);
    }
  };
  for (const GEOSGeometry* p : parts) {
    collapsed = collapsed || !(AreaOf(h, p) > 1e-12 * scale);
    addVertices(GEOSGetExteriorRing_r(h, p));
    for (int r = 0; r < GEOSGetNumInteriorRings_r(h, p); ++r) addVertices(GEOSGetInteriorRingN_r(h, p, r));
  }
  for (const GEOSGeometry* line : lines) addVertices(line);
  for (int k = 0; linework && k < GEOSGetNumGeometries_r(h, linework); ++k)
    addVertices(GEOSGetGeometryN_r(h, linework, k));
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  const double near = 1e-9 * std::sqrt(scale);
  for (size_t k = 0; k < at.size() && !collapsed; ++k)
    for (size_t m = k + 1; m < at.size() && at[m].first - at[k].first <= near; ++m)
      if (std::fabs(at[m].second - at[k].second) <= near) collapsed = true;
  return GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, parts.data(), static_cast<unsigned>(parts.size()));
}

// With KVT_GEOS_FUZZ_DUMP set, the geometry as WKT on standard error (to
// read a kept input).
void Dump(GEOSContextHandle_t h, const char* what, const GEOSGeometry* geom) {
  if (!std::getenv("KVT_GEOS_FUZZ_DUMP") || !geom) return;
  GEOSWKTWriter* w = GEOSWKTWriter_create_r(h);
  GEOSWKTWriter_setRoundingPrecision_r(h, w, 17);
  char* text = GEOSWKTWriter_write_r(h, w, geom);
  std::fprintf(stderr, "%s %s\n", what, text ? text : "?");
  GEOSFree_r(h, text);
  GEOSWKTWriter_destroy_r(h, w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 3);
  if (in.mode < 0) return 0;
  const Grid& grid = kGrids[in.mode];
  PolygonRings rings;
  size_t at = 0;
  if (!NextRing(in, at, grid, rings.shell)) return 0;
  std::vector<_FPOINT> hole;
  while (rings.holes.size() < 3 && NextRing(in, at, grid, hole)) rings.holes.push_back(hole);
  // Only what the repair is for: the check finds the polygon invalid.
  if (CheckPolygonValidity(rings).Valid()) return 0;
  static GEOSContextHandle_t h = GEOS_init_r();
  GEOSGeometry* input = PolygonOf(h, rings);
  if (!input) return 0;
  GEOSGeometry* made = GEOSMakeValid_r(h, input);
  Dump(h, "rings", input);
  Dump(h, "MakeValid", made);
  // The rings' linework as GEOS nodes it (MakeValid's first step).
  GEOSGeometry* linework = nullptr;
  if (GEOSGeometry* bound = GEOSBoundary_r(h, input)) {
    linework = GEOSUnaryUnion_r(h, bound);
    GEOSGeom_destroy_r(h, bound);
  }
  GEOSGeom_destroy_r(h, input);
  if (!made) {
    if (linework) GEOSGeom_destroy_r(h, linework);
    return 0;
  }
  // The scale of the rings' box: 16 grid steps a side.
  const double scale = 256 * grid.step * grid.step;
  bool collapsed = false;
  GEOSGeometry* want = Polygonal(h, made, linework, scale, collapsed);
  GEOSGeom_destroy_r(h, made);
  if (linework) GEOSGeom_destroy_r(h, linework);
  if (collapsed) {
    GEOSGeom_destroy_r(h, want);
    return 0;
  }
  KvtLayer frame;
  frame.SetCoordInfo(FrameOf(in.mode));
  std::vector<GEOSGeometry*> pieces;
  double sum = 0;
  for (const PolygonRings& p : ValidFacesOfRings(frame, rings)) {
    GEOSGeometry* g = PolygonOf(h, p);
    Dump(h, "piece", g);
    if (!g || GEOSisValid_r(h, g) != 1) std::abort();
    sum += AreaOf(h, g);
    pieces.push_back(g);
  }
  GEOSGeometry* all =
      GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, pieces.data(), static_cast<unsigned>(pieces.size()));
  GEOSGeometry* got = GEOSUnaryUnion_r(h, all);
  GEOSGeometry* diff = got ? GEOSSymDifference_r(h, got, want) : nullptr;
  const double wantArea = AreaOf(h, want);
  if (std::fabs(sum - wantArea) > 1e-9 * scale || !diff || AreaOf(h, diff) > 1e-9 * scale) std::abort();
  for (GEOSGeometry* g : {all, got, diff, want})
    if (g) GEOSGeom_destroy_r(h, g);
  return 0;
}
