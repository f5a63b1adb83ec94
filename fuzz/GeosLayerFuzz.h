// Shared pieces of the differential harnesses of the whole-layer polygon
// operations: the fuzzer's bytes become polygon layers (rectangles on a
// grid, so that borders are shared, coincide and holes touch their shells;
// stars with spikes; combs; micro-parts; rings stored as several arcs with
// arcs of no length and of one step), in plane frames at offsets to 1e7 m
// or in degree layers whose frame is the whole world with the features
// anywhere from -180 to 180 and near the poles, and GEOS's answer on the
// same coordinates judges the result: every piece valid, each label's
// pieces covering GEOS's geometry for it to 1e-9 of the input's area, as
// many pieces as GEOS's polygons (unless a polygon comes within the
// epsilon of the other layer or the cutter other than where they touch,
// where GEOS and the layer may join or part pieces at a neck of a few
// units in the last place). Only polygons GEOS finds valid, also in
// the layer's terms (no vertex within its epsilon of another side), and
// that overlap no other polygon of their layer nor come within its epsilon
// of one other than where they touch, go into a layer. A disagreement
// is written to standard error and ends the run (abort), so that libFuzzer
// keeps the input.
#pragma once

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "geom/Orientation.h"
#include "layer/KvtLayer.h"
#include "layer/ops/Planarise.h"
#include "layer/topology/Rings.h"
#include "util/HxWideText.h"

namespace geosfuzz {

// The bytes read in order; past the end every read gives 0.
struct Bytes {
  const uint8_t* data;
  size_t size, at = 0;
  int Next() { return at < size ? data[at++] : 0; }
  bool Done() const { return at >= size; }
  double Unit() { return (Next() * 256 + Next()) / 65535.0; }  // [0, 1]
};

// Where the grid of a layer lies: x = ox + gx * step, y likewise.
struct Placement {
  bool degrees = false;
  double ox = 0, oy = 0, step = 1;
  _FPOINT At(double gx, double gy) const {
    _FPOINT p(ox + gx * step, oy + gy * step, 0);
    if (degrees) {
      // Grid points past the antimeridian or a pole are put on it; so are
      // those that the rounding of the doubles left within the layer's
      // epsilon of it, which would otherwise stand a few units in the last
      // place off the points put there (teeth of no height, a side of no
      // length: one point to the layer, two to GEOS).
      const double eps = step * 1e-6;
      auto onBound = [eps](double v, double bound) {
        v = std::clamp(v, -bound, bound);
        return std::fabs(v - bound) <= eps ? bound : std::fabs(v + bound) <= eps ? -bound : v;
      };
      p.x = onBound(p.x, 180.0), p.y = onBound(p.y, 90.0);
    }
    return p;
  }
};

constexpr int kGrid = 32;

inline Placement ReadPlacement(Bytes& in) {
  Placement p;
  const int kind = in.Next() % 4;
  // Steps from a metre (a micro-part of a hundredth of one is 1 cm, a
  // hundred times the tolerance of the cuts of a plane layer) to 100 km.
  static const double kSteps[] = {1, 2.5, 10, 100, 1000, 1e4, 3e4, 1e5};
  if (kind == 3) {
    // Degrees: a grid of at most 32 steps of 11 m to 5 degrees anywhere on
    // the globe, near the poles and the antimeridian included.
    p.degrees = true;
    static const double kDegSteps[] = {1e-4, 1e-3, 0.01, 0.1, 0.5, 1, 2, 5};
    p.step = kDegSteps[in.Next() % 8];
    const double span = p.step * kGrid;
    p.ox = -180 + in.Unit() * std::max(0.0, 360 - span);
    p.oy = -90 + in.Unit() * std::max(0.0, 180 - span);
  } else {
    p.step = kSteps[in.Next() % 8];
    const double far = kind == 0 ? 0 : kind == 1 ? 1e4 : 1e7;
    p.ox = std::round(in.Unit() * far * 2 - far);
    p.oy = std::round(in.Unit() * far * 2 - far);
  }
  return p;
}

// A ring in grid units (closed: last == first).
using GridRing = std::vector<_FPOINT>;

inline GridRing Rect(double x, double y, double w, double h) {
  return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
}

// One polygon of grid rings: the shell first, then the holes.
inline std::vector<GridRing> ReadPolygon(Bytes& in) {
  std::vector<GridRing> rings;
  const int kind = in.Next() % 5;
  const double x = in.Next() % kGrid, y = in.Next() % kGrid;
  if (kind == 0 || kind == 4) {
    // A rectangle of the grid; a micro-part is one of a hundredth of a step.
    const double scale = kind == 4 ? 1e-2 : 1;
    const double w = 1 + in.Next() % 12, h = 1 + in.Next() % 12;
    rings.push_back(Rect(x, y, w * scale, h * scale));
  } else if (kind == 1) {
    // A star about (x, y): spikes where the radii jump.
    const int n = 3 + in.Next() % 14;
    GridRing r;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n, rad = 0.25 + (in.Next() % 32) / 4.0;
      r.emplace_back(x + rad * std::cos(a), y + rad * std::sin(a));
    }
    r.push_back(r.front());
    rings.push_back(std::move(r));
  } else if (kind == 2) {
    // A comb: teeth of one step up from a base.
    const int teeth = 1 + in.Next() % 8;
    const double tall = 1 + in.Next() % 8;
    GridRing r{{x, y}, {x + 2 * teeth - 1, y}};
    for (int t = teeth - 1; t >= 0; --t) {
      r.emplace_back(x + 2 * t + 1, y + 1 + tall);
      r.emplace_back(x + 2 * t, y + 1 + tall);
      if (t > 0) r.emplace_back(x + 2 * t, y + 1), r.emplace_back(x + 2 * t - 1, y + 1);
    }
    r.push_back(r.front());
    rings.push_back(std::move(r));
  } else {
    // Any ring of grid points (GEOS judges whether it is a polygon).
    const int n = 3 + in.Next() % 9;
    GridRing r;
    for (int i = 0; i < n; ++i) r.emplace_back(in.Next() % kGrid, in.Next() % kGrid);
    r.push_back(r.front());
    rings.push_back(std::move(r));
  }
  // Holes: rectangles at grid points, so that they touch their shell or
  // each other where they meet.
  const int holes = in.Next() % 4;
  for (int k = 0; k < holes; ++k) {
    const double hx = in.Next() % kGrid, hy = in.Next() % kGrid;
    const int shape = in.Next();
    if (shape % 2) rings.push_back(Rect(hx, hy, 1 + shape / 2 % 4, 1 + shape / 8 % 4));
    else rings.push_back({{hx, hy}, {hx + 1 + shape / 2 % 4, hy}, {hx, hy + 1 + shape / 8 % 4}, {hx, hy}});
  }
  return rings;
}

// A GEOS context and the geometries made in it.
struct Geos {
  GEOSContextHandle_t h = GEOS_init_r();
  Geos() = default;
  Geos(const Geos&) = delete;
  Geos& operator=(const Geos&) = delete;
  ~Geos() { GEOS_finish_r(h); }
  GEOSGeometry* Ring(const std::vector<_FPOINT>& pts) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size()), 2);
    for (size_t i = 0; i < pts.size(); ++i) {
      GEOSCoordSeq_setX_r(h, s, static_cast<unsigned>(i), pts[i].x);
      GEOSCoordSeq_setY_r(h, s, static_cast<unsigned>(i), pts[i].y);
    }
    return GEOSGeom_createLinearRing_r(h, s);
  }
  // Null below four points a ring.
  GEOSGeometry* Polygon(const std::vector<std::vector<_FPOINT>>& rings) {
    for (const auto& r : rings)
      if (r.size() < 4) return nullptr;
    std::vector<GEOSGeometry*> holes;
    for (size_t i = 1; i < rings.size(); ++i) holes.push_back(Ring(rings[i]));
    return GEOSGeom_createPolygon_r(h, Ring(rings[0]), holes.data(), static_cast<unsigned>(holes.size()));
  }
  double Area(const GEOSGeometry* g) {
    double a = 0;
    if (g) GEOSArea_r(h, g, &a);
    return a;
  }
  void Free(GEOSGeometry* g) {
    if (g) GEOSGeom_destroy_r(h, g);
  }
  GEOSGeometry* Union(std::vector<GEOSGeometry*> parts) {  // takes the parts
    GEOSGeometry* c =
        GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, parts.data(), static_cast<unsigned>(parts.size()));
    GEOSGeometry* u = GEOSUnaryUnion_r(h, c);
    Free(c);
    return u;
  }
  // The polygons of more than `least` area.
  int Polygons(const GEOSGeometry* g, double least) {
    int n = 0;
    for (int i = 0; g && i < GEOSGetNumGeometries_r(h, g); ++i) {
      const GEOSGeometry* p = GEOSGetGeometryN_r(h, g, i);
      if (GEOSGeomTypeId_r(h, p) == GEOS_POLYGON && Area(p) > least) ++n;
      if (GEOSGeomTypeId_r(h, p) == GEOS_MULTIPOLYGON || GEOSGeomTypeId_r(h, p) == GEOS_GEOMETRYCOLLECTION)
        n += Polygons(p, least);
    }
    return n;
  }
};

// A polygon of a layer as written: its rings in coordinates, its label,
// and its geometry in GEOS.
struct SourcePolygon {
  std::vector<std::vector<_FPOINT>> rings;
  std::string label;
  GEOSGeometry* geom = nullptr;
};

// A layer made from the bytes and what went into it.
struct Scene {
  Placement at;
  std::unique_ptr<KvtLayer> layer;
  std::vector<SourcePolygon> polygons;
  double area = 0;  // of all polygons
};

inline _COORDINFO FrameOf(const Placement& at) {
  _COORDINFO c;
  std::memset(&c, 0, sizeof c);
  c.CoordType = at.degrees ? 2 : 1;
  c.JGD = 1;
  const double x1 = at.degrees ? -180 : at.ox - at.step, y1 = at.degrees ? -90 : at.oy - at.step;
  const double x2 = at.degrees ? 180 : at.ox + at.step * (kGrid + 16), y2 = at.degrees ? 90 : at.oy + at.step * (kGrid + 16);
  CoordInfoPoint* q = at.degrees ? c.DegQP : c.RectQP;
  q[0] = _FPOINT(x1, y1, 0);
  q[1] = _FPOINT(x1, y2, 0);
  q[2] = _FPOINT(x2, y2, 0);
  q[3] = _FPOINT(x2, y1, 0);
  // The layer's tolerance: well below a thousandth of a step, above the
  // spacing of the doubles at the coordinates.
  const double magnitude = std::max({std::fabs(x1), std::fabs(x2), std::fabs(y1), std::fabs(y2), 1.0});
  c.Epsilon = std::max(at.step * 1e-6, magnitude * 1e-13);
  c.EpsilonFixed = 1;
  return c;
}

// With KVT_GEOS_FUZZ_DUMP set, the geometry as WKT on standard error (to
// read a kept input).
inline void Dump(Geos& g, const char* what, const GEOSGeometry* geom) {
  if (!std::getenv("KVT_GEOS_FUZZ_DUMP") || !geom) return;
  GEOSWKTWriter* w = GEOSWKTWriter_create_r(g.h);
  GEOSWKTWriter_setRoundingPrecision_r(g.h, w, 17);
  char* text = GEOSWKTWriter_write_r(g.h, w, geom);
  std::fprintf(stderr, "%s %s\n", what, text ? text : "?");
  GEOSFree_r(g.h, text);
  GEOSWKTWriter_destroy_r(g.h, w);
}

// Adds the ring to the layer as one or more arcs (the byte's bits cut it
// at vertices and put arcs of no length at cuts); the signed arc list.
inline std::vector<int> AddRingArcs(KvtLayer& L, const std::vector<_FPOINT>& ring, Bytes& in) {
  const int cuts = in.Next(), empties = in.Next();
  std::vector<int> list;
  std::vector<_FPOINT> run{ring[0]};
  const int n = static_cast<int>(ring.size());
  for (int i = 1; i < n; ++i) {
    run.push_back(ring[static_cast<size_t>(i)]);
    const bool cut = i == n - 1 || ((cuts >> (i % 8)) & 1);
    if (!cut) continue;
    if (const int a = L.AddArc(run.data(), static_cast<int>(run.size()), 0)) list.push_back(a);
    if ((empties >> (i % 8)) & 1) {
      const _FPOINT dot[2] = {run.back(), run.back()};
      if (const int a = L.AddArc(dot, 2, 0)) list.push_back(a);
    }
    run.assign(1, ring[static_cast<size_t>(i)]);
  }
  return list;
}

// True when no vertex of the rings lies within `eps` of a side of them
// that does not end at it, other than on it (repeated vertices counted
// once): a polygon that
// GEOS finds valid only by less than the layer's epsilon (a vertex a few
// units in the last place beside another side, a neck narrower than the
// epsilon) touches itself in the layer's terms, where points within the
// epsilon are one.
inline bool ClearOfItself(const std::vector<std::vector<_FPOINT>>& rings, double eps) {
  std::vector<std::vector<_FPOINT>> clean;
  for (const auto& r : rings) {
    std::vector<_FPOINT> c;
    for (const _FPOINT& p : r)
      if (c.empty() || p.x != c.back().x || p.y != c.back().y) c.push_back(p);
    if (c.size() > 1 && c.front().x == c.back().x && c.front().y == c.back().y) c.pop_back();
    clean.push_back(std::move(c));
  }
  auto distSq = [](const _FPOINT& p, const _FPOINT& a, const _FPOINT& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
    const double t = len > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len, 0.0, 1.0) : 0;
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
  };
  for (size_t r = 0; r < clean.size(); ++r)
    for (size_t i = 0; i < clean[r].size(); ++i)
      for (size_t s = 0; s < clean.size(); ++s) {
        const size_t n = clean[s].size();
        for (size_t k = 0; n > 1 && k < n; ++k) {
          const size_t k1 = (k + 1) % n;
          if (r == s && (i == k || i == k1)) continue;
          // A vertex on a side (a hole's corner on its shell) is a touch
          // GEOS reads as one too; on it by the exact orientation (the
          // rounded distance of a vertex a unit in the last place off, a
          // neck that wide, may be 0).
          if (distSq(clean[r][i], clean[s][k], clean[s][k1]) <= eps * eps &&
              OrientationSign(clean[s][k], clean[s][k1], clean[r][i]) != 0)
            return false;
        }
      }
  return true;
}

// True when no vertex of either polygon lies within `eps` of a side of the
// other other than on it: two polygons a few units in the last place apart
// along a side (a corner beside the other's side) are apart for GEOS and
// touch in the layer's terms, where points within the epsilon are one (a
// union of two pieces to GEOS is one to the layer).
inline bool ClearOfEachOther(const std::vector<std::vector<_FPOINT>>& a, const std::vector<std::vector<_FPOINT>>& b,
                             double eps) {
  auto distSq = [](const _FPOINT& p, const _FPOINT& u, const _FPOINT& v) {
    const double dx = v.x - u.x, dy = v.y - u.y, len = dx * dx + dy * dy;
    const double t = len > 0 ? std::clamp(((p.x - u.x) * dx + (p.y - u.y) * dy) / len, 0.0, 1.0) : 0;
    const double ex = u.x + t * dx - p.x, ey = u.y + t * dy - p.y;
    return ex * ex + ey * ey;
  };
  auto clearOf = [&](const std::vector<std::vector<_FPOINT>>& points, const std::vector<std::vector<_FPOINT>>& sides) {
    for (const auto& r : points)
      for (const _FPOINT& p : r)
        for (const auto& s : sides)
          for (size_t k = 0; k + 1 < s.size(); ++k) {
            // Off the side's line by the exact orientation (the rounded
            // distance of a point a unit in the last place off may be 0).
            if (distSq(p, s[k], s[k + 1]) <= eps * eps && OrientationSign(s[k], s[k + 1], p) != 0) return false;
          }
    return true;
  };
  return clearOf(a, b) && clearOf(b, a);
}

// Reads one layer: its placement, then up to `most` polygons. Polygons GEOS
// finds invalid, or that overlap an earlier one, are left out; the labels
// are "<prefix><index>".
inline Scene ReadScene(Geos& g, Bytes& in, const Placement& at, int most, const std::string& prefix) {
  Scene s;
  s.at = at;
  s.layer = std::make_unique<KvtLayer>();
  KvtLayer& L = *s.layer;
  L.SetCoordInfo(FrameOf(at));
  KvtDb* table = L.GetDb(KIND_POL);
  table->AddFieldNamed(0, u"name", 0, 40);
  const int field = table->FindField(u"name");
  const int count = 1 + in.Next() % most;
  for (int k = 0; k < count && !in.Done(); ++k) {
    SourcePolygon sp;
    for (const GridRing& r : ReadPolygon(in)) {
      std::vector<_FPOINT> ring;
      for (const _FPOINT& q : r) ring.push_back(at.At(q.x, q.y));
      sp.rings.push_back(std::move(ring));
    }
    sp.geom = g.Polygon(sp.rings);
    bool keep = sp.geom && GEOSisValid_r(g.h, sp.geom) == 1 && g.Area(sp.geom) > 0 &&
                ClearOfItself(sp.rings, FrameOf(at).Epsilon);
    for (const SourcePolygon& other : s.polygons)
      if (keep && (GEOSRelatePattern_r(g.h, sp.geom, other.geom, "T********") == 1 ||
                   !ClearOfEachOther(sp.rings, other.rings, FrameOf(at).Epsilon)))
        keep = false;
    if (!keep) {
      g.Free(sp.geom);
      continue;
    }
    sp.label = prefix + std::to_string(s.polygons.size());
    Dump(g, sp.label.c_str(), sp.geom);
    int outer = 0;
    for (size_t r = 0; r < sp.rings.size(); ++r) {
      const std::vector<int> arcs = AddRingArcs(L, sp.rings[r], in);
      const int pol = L.AddPol(arcs.data(), static_cast<int>(arcs.size()), 0, r == 0 ? 0 : outer);
      if (r == 0) {
        outer = pol;
        table->SetText(field, pol, HxU16FromUtf8(sp.label).c_str());
      } else if (pol) {
        L.GetPol(pol, 1)->Flag |= ELEM_EXCLUDED;
      }
    }
    s.area += g.Area(sp.geom);
    s.polygons.push_back(std::move(sp));
  }
  L.BuildNodeHash(0, nullptr);
  L.UpdateAllBounds();
  L.UpdateArcSides(0);
  return s;
}

// True when no polygon of the scene comes within the layer's epsilon of
// the rings other than where they touch (ClearOfEachOther). Where one
// does, GEOS may join two pieces through a neck a few units in the last
// place wide that the layer, whose points within the epsilon are one,
// pinches at the point, or part what the layer joins: the pieces are then
// judged by their area, not counted.
inline bool SceneClearOf(const Scene& s, const std::vector<std::vector<_FPOINT>>& rings) {
  const double eps = FrameOf(s.at).Epsilon;
  for (const SourcePolygon& p : s.polygons)
    if (!ClearOfEachOther(p.rings, rings, eps)) return false;
  return true;
}

inline bool ScenesClear(const Scene& a, const Scene& b) {
  for (const SourcePolygon& q : b.polygons)
    if (!SceneClearOf(a, q.rings)) return false;
  return true;
}

// GEOS's union of every polygon of the scene (the scene keeps its own).
inline GEOSGeometry* UnionOfScene(Geos& g, const Scene& s) {
  std::vector<GEOSGeometry*> parts;
  for (const SourcePolygon& p : s.polygons) parts.push_back(GEOSGeom_clone_r(g.h, p.geom));
  return g.Union(parts);
}

inline void FreeScene(Geos& g, Scene& s) {
  for (SourcePolygon& p : s.polygons) g.Free(p.geom), p.geom = nullptr;
}

// A ring for cutting, in the scene's coordinates: a star or a rectangle of
// the grid (the rectangle's box as `box`).
inline std::vector<_FPOINT> ReadCutter(Bytes& in, const Placement& at, _FRECT* box) {
  const double x = in.Next() % kGrid, y = in.Next() % kGrid;
  const int kind = in.Next();
  GridRing r;
  if (kind % 2 || box) {
    const double w = 1 + in.Next() % 24, h = 1 + in.Next() % 24;
    r = Rect(x, y, w, h);
  } else {
    const int n = 3 + in.Next() % 29;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n, rad = 1 + (in.Next() % 64) / 4.0;
      r.emplace_back(x + rad * std::cos(a), y + rad * std::sin(a));
    }
    r.push_back(r.front());
  }
  std::vector<_FPOINT> ring;
  for (const _FPOINT& q : r) ring.push_back(at.At(q.x, q.y));
  if (box) *box = _FRECT(ring[0].x, ring[0].y, ring[2].x, ring[2].y);
  return ring;
}

[[noreturn]] inline void Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::abort();
}

inline std::string TextOf(const KvtLayer& L, int field, int row) {
  KvtDb* t = L.GetDb(KIND_POL);
  return t && field >= 0 ? HxUtf8FromU16(t->GetTextString(field, row)) : std::string();
}

// The area of the symmetric difference of two polygonal geometries by GEOS's
// snap-rounding overlay, on a grid a million-millionth of their magnitude:
// its floating overlay can take two outlines equal but for a few units in
// the last place for different polygons (GEOS 3.11 gave three equal pieces'
// difference from GEOS's own intersection as twice one of them), so a
// difference it finds above the tolerance is asked again this way.
inline double SnappedSymDifferenceArea(Geos& g, const GEOSGeometry* a, const GEOSGeometry* b) {
  double magnitude = 1;
  for (const GEOSGeometry* x : {a, b}) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (GEOSGeom_getXMin_r(g.h, x, &x0) && GEOSGeom_getYMin_r(g.h, x, &y0) && GEOSGeom_getXMax_r(g.h, x, &x1) &&
        GEOSGeom_getYMax_r(g.h, x, &y1))
      magnitude = std::max({magnitude, std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1)});
  }
  GEOSGeometry* d = GEOSSymDifferencePrec_r(g.h, a, b, magnitude * 1e-12);
  if (!d) return std::numeric_limits<double>::infinity();
  const double area = g.Area(d);
  g.Free(d);
  return area;
}

// A live polygon of the result that is no hole, with its holes, in GEOS.
inline GEOSGeometry* PieceOf(Geos& g, const KvtLayer& L, int pol) {
  std::vector<std::vector<_FPOINT>> rings(1);
  if (!GetPolPointList(L, pol, rings[0], 0)) return nullptr;
  std::list<std::vector<_FPOINT>> holes;
  GetHoleRingList(L, pol, holes, 0);
  for (auto& h : holes) rings.push_back(std::move(h));
  return g.Polygon(rings);
}

inline bool CoveredPiece(const KvtLayer& L, int i) {
  const _POL* p = L.GetPol(i);
  return p && p->Status == 1 && !(p->Flag & ELEM_EXCLUDED);
}

// The name of a piece that is no piece of GEOS's answer by the operation's
// own definition (a face of the overlay that lies in no polygon of either
// layer): it is checked for validity only.
inline const std::string kNotJudged = "\x01not judged";

// Judges the result: `keyOf(piece)` names each live covered polygon ("": a
// piece without a name, which may have no area; kNotJudged: a piece only
// checked for validity), `want` holds GEOS's geometry per name (empty
// ones left out by the caller). Every piece is valid, each name's pieces
// cover its geometry to `tolerance` in area, as many pieces as GEOS's
// polygons when `countParts` is set, and no name comes without GEOS's.
template <class KeyOf>
void Judge(Geos& g, const KvtLayer* result, KeyOf keyOf, std::map<std::string, GEOSGeometry*>& want,
           double tolerance, bool countParts, const char* operation) {
  std::map<std::string, std::vector<GEOSGeometry*>> got;
  if (result)
    for (int i = 1; i <= result->GetTableCount(KIND_POL); ++i) {
      if (!CoveredPiece(*result, i)) continue;
      const std::string key = keyOf(i);
      GEOSGeometry* piece = PieceOf(g, *result, i);
      Dump(g, ("piece " + key).c_str(), piece);
      if (!piece) {
        if (std::getenv("KVT_GEOS_FUZZ_DUMP")) {
          const _POL* p = result->GetPol(i);
          for (int k = 0; k < p->nPBA && p->PBA; ++k) {
            const _ARC* a = result->GetArc(ArcNumber(p->PBA[k]), 1);
            std::fprintf(stderr, "arc %d status %d:", p->PBA[k], a ? a->Status : -1);
            for (int v = 0; a && a->AP && v < a->nAP; ++v) std::fprintf(stderr, " %.17g %.17g,", a->AP[v].x, a->AP[v].y);
            std::fputc('\n', stderr);
          }
        }
        Fail("%s: piece #%d (%s) has no ring", operation, i, key.c_str());
      }
      if (GEOSisValid_r(g.h, piece) != 1) {
        char* why = GEOSisValidReason_r(g.h, piece);
        Fail("%s: piece #%d (%s) is invalid: %s", operation, i, key.c_str(), why ? why : "?");
      }
      if (key == kNotJudged) {
        g.Free(piece);
        continue;
      }
      if (key.empty()) {
        if (g.Area(piece) > tolerance) Fail("%s: piece #%d of area %g has no name", operation, i, g.Area(piece));
        g.Free(piece);
        continue;
      }
      got[key].push_back(piece);
    }
  for (auto& [key, geom] : want) {
    auto it = got.find(key);
    const double area = g.Area(geom);
    if (it == got.end()) {
      if (area > tolerance) Fail("%s: %s missing (GEOS %.17g)", operation, key.c_str(), area);
      continue;
    }
    // Pieces and GEOS's polygons are counted above the tolerance: a sliver
    // of a unit in the last place (a vertex that rounding put beside an
    // edge) is no piece to miss.
    int pieces = 0;
    for (GEOSGeometry* p : it->second) pieces += g.Area(p) > tolerance;
    GEOSGeometry* mine = g.Union(std::move(it->second));
    got.erase(it);
    GEOSGeometry* d = GEOSSymDifference_r(g.h, mine, geom);
    double off = g.Area(d);
    g.Free(d);
    if (off > tolerance) off = SnappedSymDifferenceArea(g, mine, geom);
    const int parts = g.Polygons(geom, tolerance);
    g.Free(mine);
    if (off > tolerance) Fail("%s: %s differs by %.17g of %.17g", operation, key.c_str(), off, area);
    if (countParts && pieces != parts) Fail("%s: %s in %d pieces, GEOS %d", operation, key.c_str(), pieces, parts);
  }
  for (auto& [key, list] : got) {
    double area = 0;
    for (GEOSGeometry* p : list) area += g.Area(p), g.Free(p);
    if (area > tolerance) Fail("%s: %s (%.17g) not in GEOS's answer", operation, key.c_str(), area);
  }
}

// The tolerance of the area comparisons: 1e-9 of the input's area, and
// no less than the rounding the coordinates carry (a few units in the last
// place along the borders of a grid of `step`).
inline double AreaTolerance(const Scene& s, double inputArea) {
  const double magnitude = std::max({std::fabs(s.at.ox), std::fabs(s.at.oy), s.at.step * kGrid, 1.0});
  const double ulp = magnitude * 2.3e-16;
  return std::max(1e-9 * inputArea, 64 * ulp * s.at.step * kGrid);
}

inline void FreeAll(Geos& g, std::map<std::string, GEOSGeometry*>& m) {
  for (auto& [k, geom] : m) g.Free(geom);
  m.clear();
}

// Each source polygon cut by the cutter, by label (empty ones left out).
inline std::map<std::string, GEOSGeometry*> CutEach(Geos& g, const Scene& s, const GEOSGeometry* cutter) {
  std::map<std::string, GEOSGeometry*> want;
  for (const SourcePolygon& p : s.polygons) {
    GEOSGeometry* cut = GEOSIntersection_r(g.h, p.geom, cutter);
    if (cut && g.Area(cut) > 0) want[p.label] = cut;
    else g.Free(cut);
  }
  return want;
}

// The field of the name in a result layer's polygon table (-1 when none).
inline int NameField(const KvtLayer& L, int nth = 0) {
  KvtDb* t = L.GetDb(KIND_POL);
  if (!t) return -1;
  for (int f = 0; f < t->GetFieldCount(); ++f)
    if (HxUtf8FromU16(t->GetField(f)->Name).rfind("name", 0) == 0 && nth-- == 0) return f;
  return -1;
}

// The scene's layer made planar as an arc-node layer is: its arcs cut where
// they cross or touch, a doubled border kept once, the polygons traced
// again with their rows, so that neighbours share one arc per border. A
// face of no name (a hole, a yard between neighbours) is excluded.
inline void MakeTopological(Scene& s) {
  std::unique_ptr<KvtLayer> planar(AutoCross(s.layer.get(), 0, kCrossOnCopy | kCrossNodesOnArcs, nullptr, nullptr));
  if (!planar) return;
  s.layer = std::move(planar);
  KvtLayer& L = *s.layer;
  const int field = L.GetDb(KIND_POL) ? L.GetDb(KIND_POL)->FindField(u"name") : -1;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i)
    if (_POL* p = L.GetPol(i, 0); p && (field < 0 || L.GetDb(KIND_POL)->GetTextString(field, i).empty()))
      p->Flag |= ELEM_EXCLUDED;
}

// The harness of an operation that cuts one layer by a ring (a rectangle,
// its box passed too, when `rectangle`): each source polygon's pieces are
// GEOS's intersection of it with the cutter, named after it. With
// `topology`, a byte after the cutter's may make the layer an arc-node
// layer first (MakeTopological).
template <class Op>
int CutHarness(const uint8_t* data, size_t size, bool rectangle, const char* operation, Op op, bool topology = false) {
  Bytes in{data, size};
  Geos g;
  const Placement at = ReadPlacement(in);
  Scene s = ReadScene(g, in, at, 6, "p");
  _FRECT box(0, 0, 0, 0);
  const std::vector<_FPOINT> ring = ReadCutter(in, at, rectangle ? &box : nullptr);
  if (topology && in.Next() % 2) MakeTopological(s);
  GEOSGeometry* cutter = g.Polygon({ring});
  Dump(g, "cutter", cutter);
  if (!s.polygons.empty() && cutter && GEOSisValid_r(g.h, cutter) == 1) {
    std::map<std::string, GEOSGeometry*> want = CutEach(g, s, cutter);
    std::unique_ptr<KvtLayer> out = op(*s.layer, ring, box);
    const int f = out ? NameField(*out) : -1;
    Judge(g, out.get(), [&](int i) { return TextOf(*out, f, i); }, want, AreaTolerance(s, s.area),
          SceneClearOf(s, {ring}), operation);
    FreeAll(g, want);
  }
  g.Free(cutter);
  FreeScene(g, s);
  return 0;
}

}  // namespace geosfuzz
