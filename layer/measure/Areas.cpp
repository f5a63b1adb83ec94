// Lengths of arcs and perimeters, signed ring areas and polygon areas with
// their holes taken off: plain sums in layer units, ground measures (lengths
// of degree frames along the ellipsoid's geodesics, areas projected to UTM
// metres) and surface measures that follow z.
#include <cmath>

#include "coord/Ellipsoids.h"
#include "coord/FrameConvert.h"
#include "coord/Geodesic.h"
#include "coord/ProjectionEntry.h"
#include "coord/UtmZones.h"
#include "geom/PolygonArea.h"
#include "layer/KvtLayer.h"
#include "layer/measure/Areas.h"
#include "layer/measure/PolMeasures.h"
#include "layer/topology/Rings.h"
#include "layer/topology/RingHelpers.h"
#include "geom/PolyScanner.h"
#include "layer/topology/TraceRing.h"

namespace {

// Measures arcs, rings and polygons by one common pattern: look the record up by id, gather or
// walk its vertices, and reduce them to a number. The polygon functions hand their boundary
// references to the arc or ring functions, stripping a reference's sign with ArcNumber where only
// the length counts. Ring areas go through CollectRingPoints, are closed by appending a copy of
// the first point, and end in SignedArea, so its argument must already repeat its first vertex.
// The functions returning int report success apart from the value, while those returning double
// give 0.0 for a missing record.
double SignedArea(const HxArray<_FPOINT>& closed) {
  return PolygonAreaArray(closed.GetData(), static_cast<int>(closed.GetSize()));
}

// The ellipsoid the lengths of a degree layer are taken on: the one the
// settings name, else the layer's own datum's.
const Ellipsoid& LengthEllipsoid(const KvtLayer& layer) {
  const int code = GetGeodesicEllipsoid();
  return code != 0 ? EllipsoidOfCode(code) : FrameEllipsoid(layer);
}

}  // namespace

// Uses x and y alone, whatever the layer's frame, so a degree layer yields a sum in degrees. The
// vertices (0,0), (3,4), (3,10) give 5 + 6 = 11; one vertex gives 0.
double GetArcPlaneLength(const KvtLayer& layer, int id) {
  const _ARC* arc = layer.GetArc(id, 0);
  if (!arc || !arc->AP) return 0.0;
  double total = 0;
  for (int i = 0; i + 1 < arc->nAP; ++i) total += std::hypot(arc->AP[i + 1].x - arc->AP[i].x, arc->AP[i + 1].y - arc->AP[i].y);
  return total;
}

int GetArcLength(const KvtLayer& layer, int id, double& out, HxArray<double>* segments) {
  const _ARC* arc = layer.GetArc(id, 0);
  if (!arc || !arc->AP) return 0;
  // A single vertex sets the length to 0 but still reports 0, and `segments` is left as the caller
  // passed it.
  if (arc->nAP < 2) {
    out = 0;
    return 0;
  }
  double total = 0;
  // A degree layer measures along the geodesics wherever the arc lies (a
  // projection to the zone of the frame's centre stretches arcs far from it).
  if (layer.IsDeg())
    GeodesicPolylineLength(LengthEllipsoid(layer), arc->AP, arc->nAP, total, segments);
  else
    PolylineLengthN(layer, arc->AP, arc->nAP, total, segments, 0);
  out = total;
  return 1;
}

int GetArcLength3D(const KvtLayer& layer, int id, double& out, HxArray<double>* segments) {
  const _ARC* arc = layer.GetArc(id, 0);
  if (!arc || !arc->AP) return 0;
  // Emptied first because the loops below append, and entry i has to stand for the segment from
  // vertex i to i + 1.
  if (segments) segments->RemoveAll();
  double total = 0;
  if (layer.IsDeg()) {
    // Each segment's geodesic with its rise.
    HxArray<double> ground;
    GeodesicPolylineLength(LengthEllipsoid(layer), arc->AP, arc->nAP, total, &ground);
    // The geodesic call has put the ground length without heights into `total`, so the sum starts
    // again from the sloped segments.
    total = 0;
    for (int i = 0; i < ground.GetSize(); ++i) {
      // Ground length and rise are the two legs of a right triangle: 30 along the ground with a
      // rise of 40 gives 50. This needs z in the same unit as the geodesic lengths.
      const double d = std::hypot(ground[i], arc->AP[i + 1].z - arc->AP[i].z);
      total += d;
      if (segments) segments->Add(d);
    }
    out = total;
    return 1;
  }
  for (int i = 1; i < arc->nAP; ++i) {
    const double d = Distance3D(arc->AP[i - 1], arc->AP[i]);
    total += d;
    if (segments) segments->Add(d);
  }
  out = total;
  return 1;
}

double GetPolPlaneLength(const KvtLayer& layer, int id) {
  const _POL* pol = layer.GetPol(id, 0);
  if (!pol || !pol->PBA) return 0.0;
  double total = 0;
  // An arc that is not live simply adds 0.0 here, whereas GetPolPerimeter gives up on the whole
  // polygon.
  for (int i = 0; i < pol->nPBA; ++i) total += GetArcPlaneLength(layer, ArcNumber(pol->PBA[i]));
  return total;
}

int GetPolPerimeter(const KvtLayer& layer, int id, double& out) {
  const _POL* pol = layer.GetPol(id, 0);
  if (!pol) return 0;
  out = 0;
  for (int i = 0; i < pol->nPBA && pol->PBA; ++i) {
    double length = 0;
    // One arc that cannot be measured fails the polygon. `out` then holds the sum of the arcs
    // before it, so callers should read it only after a result of 1.
    if (!GetArcLength(layer, ArcNumber(pol->PBA[i]), length, nullptr)) return 0;
    out += length;
  }
  return 1;
}

int GetPolPerimeter3D(const KvtLayer& layer, int id, double& out) {
  const _POL* pol = layer.GetPol(id, 0);
  if (!pol) return 0;
  out = 0;
  for (int i = 0; i < pol->nPBA && pol->PBA; ++i) {
    double length = 0;
    if (!GetArcLength3D(layer, ArcNumber(pol->PBA[i]), length, nullptr)) return 0;
    out += length;
  }
  return 1;
}

double GetRingPlaneArea(const KvtLayer& layer, const int* arcs, int count, int /*mode*/) {
  if (!arcs || count < 1) return 0.0;
  HxArray<_FPOINT> points;
  CollectRingPoints(layer, arcs, count, points, nullptr);
  if (points.GetSize() == 0) return 0.0;
  points.Add(_FPOINT(points[0]));
  return SignedArea(points);
}

// Returns the signed area through `out`, which may be null when only the success code is wanted.
// In a degree layer the collected points are overwritten with projected x and y before the area is
// taken; z stays as it was.
int GetRingArea(const KvtLayer& layer, const int* arcs, int count, double* out, int /*mode*/) {
  if (!arcs || count < 1) {
    if (out) *out = 0;
    return 0;
  }
  HxArray<_FPOINT> points;
  int broken = 0;
  CollectRingPoints(layer, arcs, count, points, &broken);
  if (layer.IsDeg() && points.GetSize() > 0) {
    // The vertices' own longitude range (the ring points leave out each arc's last vertex).
    double xmin = points[0].x, xmax = xmin;
    for (int i = 0; i < count; ++i) {
      const _ARC* arc = layer.GetArc(ArcNumber(arcs[i]), 0);
      for (int k = 0; arc && arc->AP && k < arc->nAP; ++k) {
        xmin = std::min(xmin, arc->AP[k].x);
        xmax = std::max(xmax, arc->AP[k].x);
      }
    }
    // A ring lying on both sides of longitude 0 is moved east until its western edge is at 0, so
    // that one central meridian serves all its points. Turning a ring about the ellipsoid's axis
    // does not change its area. For longitudes -1 to 2 the shift is 1, and the meridian is chosen
    // for 0.5 + 1 = 1.5.
    const double shift = (xmin < 0 && 0 < xmax) ? -xmin : 0.0;
    const int central = UtmBandCentralLon((xmin + xmax) / 2 + shift);
    for (int64_t i = 0; i < points.GetSize(); ++i) {
      _FPOINT q;
      layer.DegToUtm(_FPOINT(points[i].x + shift, points[i].y, points[i].z), q, central);
      points[i].x = q.x;
      points[i].y = q.y;
    }
  }
  if (points.GetSize() == 0) {
    if (out) *out = 0;
    return 1;
  }
  // The closing copy is made after the projection, so it carries the same coordinates as the
  // converted first point.
  points.Add(_FPOINT(points[0]));
  if (out) *out = SignedArea(points);
  // For a ring reported as broken the area is still written, but the result 0 makes GetPolArea
  // refuse the polygon.
  return broken ? 0 : 1;
}

int GetRingSurfaceArea(const KvtLayer& layer, const int* arcs, int count, double* out, int mode) {
  if (!arcs || count < 1) {
    if (out) *out = 0;
    return 0;
  }
  HxArray<_FPOINT> points;
  CollectRingPoints(layer, arcs, count, points, nullptr);
  bool flat = true;
  for (int64_t i = 1; i < points.GetSize() && flat; ++i) flat = points[i].z == points[0].z;
  // With equal heights throughout there is no slope to follow, so the ground measure is used, and
  // its sign and result code are passed on unchanged.
  if (flat) return GetRingArea(layer, arcs, count, out, mode);
  const auto n = points.GetSize();
  double area = 0;
  // Three points, or four whose last repeats the first within the layer's epsilon, already form
  // one triangle and need no scan.
  if (n == 3 || (n == 4 && HxPointNear3D(points[3], points[0], layer.GetEpsilon()))) {
    area = TriangleArea3D(points[0], points[1], points[2]);
  } else {
    points.Add(_FPOINT(points[0]));
    std::vector<_FPOINT> traps;
    const int t = PolyScanner::Scan(points.GetData(), nullptr, static_cast<int>(points.GetSize()), traps);
    const bool deg = layer.IsDeg() != 0;
    for (int k = 0; k < t; ++k) {
      _FPOINT c[4];
      for (int j = 0; j < 4; ++j) {
        // The scan's output is laid out five points to a piece, of which the first four are the
        // corners: piece 2 is read from indices 10 to 13.
        c[j] = traps[static_cast<size_t>(k) * 5 + j];
        if (deg) {
          _FPOINT q;
          layer.DegToUtm(c[j], q, -1);
          // Only x and y are replaced; the corner's own z is kept so that the triangles still
          // follow the surface.
          c[j] = _FPOINT(q.x, q.y, c[j].z);
        }
      }
      // Four corners in space need not lie in one plane, so the piece is split along the diagonal
      // from c[0] to c[2] and measured as two triangles.
      area += TriangleArea3D(c[0], c[1], c[2]) + TriangleArea3D(c[0], c[2], c[3]);
    }
  }
  if (out) *out = area;
  return area > 0 ? 1 : 0;
}

double GetPolPlaneArea(const KvtLayer& layer, int id, int children, int mode) {
  const _POL* pol = layer.GetPol(id, 0);
  if (!pol) return 0.0;
  double area = GetRingPlaneArea(layer, pol->PBA, pol->nPBA, mode);
  // The children are measured with `children` 0, so only one level is taken off and the recursion
  // stops there.
  for (int c = 0; children && c < pol->nPCH && pol->PCH; ++c) area -= GetPolPlaneArea(layer, pol->PCH[c], 0, mode);
  return area;
}

int GetPolArea(const KvtLayer& layer, int id, double& out, int children, int mode) {
  const _POL* pol = layer.GetPol(id, 0);
  if (!pol) return 0;
  double area = 0;
  if (mode == 2) {
    _FRECT b;
    layer.GetBounds(b);
    const double h = b.y2 - b.y1;
    // Two y values at two thirds and one third of the layer's height: bounds from 30 to 60 give 50
    // and 40. They come from the whole layer, so the outer ring and its holes are measured on the
    // same terms.
    const double first = b.y1 + h * 2 / 3, second = b.y1 + h / 3;
    auto ringArea = [&](int polygon) {
      std::vector<_FPOINT> list;
      // A polygon whose points cannot be listed counts as area 0 in this mode and does not fail
      // the call.
      if (!GetPolPointList(layer, polygon, list, 0)) return 0.0;
      HxArray<_FPOINT> ring;
      for (const _FPOINT& p : list) ring.Add(p);
      return std::fabs(EllipsoidRingArea(ring, first, second));
    };
    area = ringArea(id);
    for (int c = 0; children && c < pol->nPCH && pol->PCH; ++c) area -= ringArea(pol->PCH[c]);
  } else {
    double signedArea = 0;
    if (!GetRingArea(layer, pol->PBA, pol->nPBA, &signedArea, -1)) return 0;
    area = std::fabs(signedArea);
    for (int c = 0; children && c < pol->nPCH && pol->PCH; ++c) {
      double hole = 0;
      // A polygon listed among its own children is passed over, as it would cancel its own area. A
      // hole that cannot be measured is left in. Sizes are compared without sign, so a ring of
      // -100 with a hole of 20 gives 80.
      if (pol->PCH[c] != id && GetPolArea(layer, pol->PCH[c], hole, 0, -1)) area -= std::fabs(hole);
    }
  }
  out = area;
  return 1;
}

int GetPolSurfaceArea(const KvtLayer& layer, int id, double& out, int children, int mode) {
  const _POL* pol = layer.GetPol(id, 0);
  if (!pol) return 0;
  double area = 0;
  if (GetRingSurfaceArea(layer, pol->PBA, pol->nPBA, &area, mode) != 1) return 0;
  for (int c = 0; children && c < pol->nPCH && pol->PCH; ++c) {
    const _POL* child = layer.GetPol(pol->PCH[c], 0);
    double hole = 0;
    // Only direct children are taken off, and one that is not live, is the polygon itself or
    // cannot be measured is skipped without failing the call.
    if (child && pol->PCH[c] != id && GetRingSurfaceArea(layer, child->PBA, child->nPBA, &hole, mode) == 1)
      area -= std::fabs(hole);
  }
  out = area;
  return 1;
}
