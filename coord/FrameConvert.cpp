/*
 * Converts points, rectangles and rotated rectangles between degree, UTM and plane-rectangular
 * frames, and measures lengths and areas in a frame. KindOf sorts a frame into one of these kinds,
 * and the pair of kinds picks the route, which mostly passes through longitude and latitude.
 * ConvertPoints fills a separate array, while ConvertPointBetweenFrames changes its point in place
 * and serves the rotated rectangles. Lengths in degree frames are taken along geodesics or on
 * projected UTM points; those in plane frames are plain distances.
 */
#include "coord/FrameConvert.h"

#include "coord/CoordInfo.h"
#include "coord/Ellipsoids.h"
#include "coord/Geodesic.h"
#include "geom/PolygonArea.h"
#include "coord/ProjectionEntry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

enum Kind { kOther, kDegree, kUtm, kPlaneRect };

// A plane frame with kei 0 counts as UTM. Frames that are neither type 1 nor type 2 become kOther,
// which takes no part in conversion.
Kind KindOf(const CoordInfo& f) {
  if (f.GetType() == 2) return kDegree;
  if (f.GetType() == 1) return f.GetRectKei() == 0 ? kUtm : kPlaneRect;
  return kOther;
}

// One point by the table of frame pairs; false for a copy.
bool ConvertOne(const CoordInfo& s, Kind sk, const _FPOINT& p, const CoordInfo& t, Kind tk, _FPOINT& out) {
  _FPOINT geo;
  switch (sk) {
    case kDegree:
      if (tk == kDegree) break;
      if (tk == kUtm) {
        t.LonLatToUtm(p, out, nullptr);
        return true;
      } else {
        int zone = t.GetRectKei();
        LonLatToPlaneRect(p, zone, out, s.IsJgd());
        return true;
      }
    case kUtm:
      // Only the zone numbers are compared. Two frames of the same zone on different datums count
      // as equal, and the point is copied.
      if (tk == kUtm && s.GetUtmZone() == t.GetUtmZone()) break;
      s.UtmToLonLat(p, geo);
      if (tk == kDegree) out = geo;
      else if (tk == kUtm) t.LonLatToUtm(geo, out, nullptr);
      else t.LonLatToRect(geo, out);
      // Set last, because assigning geo replaces the whole point and the height would be lost with
      // it.
      out.z = p.z;
      return true;
    case kPlaneRect:
      if (tk == kPlaneRect && s.GetRectKei() == t.GetRectKei()) break;
      if (tk == kPlaneRect) {
        s.RectToRect(p, t.GetRectKei(), out);
        return true;
      }
      s.RectToLonLat(p, geo, nullptr);
      if (tk == kDegree) out = geo;
      else t.LonLatToUtm(geo, out, nullptr);
      out.z = p.z;
      return true;
    default: break;
  }
  out = p;
  return false;
}

}  // namespace

int ConvertPoints(const CoordInfo& source, const _FPOINT* points, const CoordInfo& target, _FPOINT* out, int count) {
  const Kind sk = KindOf(source), tk = KindOf(target);
  // Nothing is written to out in this case, so the caller's array keeps its contents.
  if (sk == kOther || tk == kOther) return 0;
  int result = 0;
  for (int i = 0; i < count; ++i) {
    if (ConvertOne(source, sk, points[i], target, tk, out[i])) result = 1;
  }
  return result;
}

int ConvertRectBetweenFrames(const CoordInfo& source, const _FRECT& r, const CoordInfo& target, _FRECT& out,
                             _FPOINT* corners) {
  // The corners run round the rectangle from (x1, y1) by way of (x1, y2), and the corners array is
  // filled in this same order.
  const _FPOINT in[4] = {_FPOINT(r.x1, r.y1), _FPOINT(r.x1, r.y2), _FPOINT(r.x2, r.y2), _FPOINT(r.x2, r.y1)};
  _FPOINT q[4];
  const int result = ConvertPoints(source, in, target, q, 4);
  out = PointsBox(q, 4);
  if (corners) std::copy(q, q + 4, corners);
  return result;
}

// Target comes before source here, the reverse of ConvertPoints. A result of 0 means that the
// frames already agree; 1 is also returned when a paper frame leaves the point as it was.
int ConvertPointBetweenFrames(_FPOINT& p, const CoordInfo& target, const CoordInfo& source, int /*flags*/) {
  const Kind sk = KindOf(source), tk = KindOf(target);
  _FPOINT geo = p;
  switch (tk) {
    case kDegree:
      if (sk == kDegree) return 0;
      // Input and output are the same object, so both inverse projections have to read the point
      // before they write it.
      if (sk == kUtm) source.UtmToLonLat(p, p);
      else if (sk == kPlaneRect) source.RectToLonLat(p, p, nullptr);
      return 1;
    case kUtm:
      if (sk == kUtm && source.GetUtmZone() == target.GetUtmZone()) return 0;
      if (sk == kUtm) source.UtmToLonLat(p, geo);
      else if (sk == kPlaneRect) source.RectToLonLat(p, geo, nullptr);
      else if (sk != kDegree) return 1;
      target.LonLatToUtm(geo, p, nullptr);
      return 1;
    case kPlaneRect:
      if (sk == kUtm) {
        source.UtmToLonLat(p, geo);
        target.LonLatToRect(geo, p);
      } else if (sk == kPlaneRect) {
        if (source.GetRectKei() == target.GetRectKei()) return 0;
        _FPOINT out;
        source.RectToRect(p, target.GetRectKei(), out);
        p = out;
      } else if (sk == kDegree) {
        target.LonLatToRect(geo, p);
      }
      return 1;
    default: return 1;
  }
}

int ConvertRotRectBetweenFrames(HxRotRect& rr, const CoordInfo& target, const CoordInfo& source, int flags) {
  // Kept before the rectangle is rebuilt from its converted corners, so that flag 0x100 can put
  // the angle back.
  const double angle = rr.angle;
  _FPOINT q[4];
  rr.GetCorners(q);
  for (auto& p : q) ConvertPointBetweenFrames(p, target, source, flags);
  HxRotRect::SetFromCorners(q, rr);
  if (flags & 0x100) rr.angle = angle;
  return 1;
}

int PolylineLengthN(const CoordInfo& frame, const _FPOINT* points, int count, double& total,
                    HxArray<double>* segments, int ellipsoid) {
  total = 0.0;
  if (!points || count < 2) return 0;
  if (segments) segments->SetSize(count - 1);
  if (frame.GetType() == 2) {
    // Ellipsoid 0 asks for the current setting. If that is 0 as well, the points are projected to
    // UTM and measured on the plane.
    if (ellipsoid == 0) ellipsoid = GetGeodesicEllipsoid();
    if (ellipsoid != 0) {
      for (int i = 0; i + 1 < count; ++i) {
        // Latitude goes first in this call, hence y before x.
        const double d = GeodesicDistance(points[i].y, points[i].x, points[i + 1].y, points[i + 1].x, ellipsoid);
        if (segments) (*segments)[i] = d;
        total += d;
      }
      return 1;
    }
    std::vector<_FPOINT> utm(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) frame.DegToUtm(points[i], utm[i], -1);
    total = PolylineLength2D(utm.data(), count);
    if (segments)
      for (int i = 0; i + 1 < count; ++i) (*segments)[i] = std::hypot(utm[i + 1].x - utm[i].x, utm[i + 1].y - utm[i].y);
    return 1;
  }
  for (int i = 0; i + 1 < count; ++i) {
    const double d = std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
    if (segments) (*segments)[i] = d;
    total += d;
  }
  return 1;
}

const Ellipsoid& FrameEllipsoid(const CoordInfo& frame) {
  if (!frame.IsJgd()) return kBessel1841;
  // The WGS 84 flag counts only together with datum 1; a JGD2011 frame gets GRS80 even if the flag
  // is set.
  return (frame.GetDatum() == 1 && frame.Info().Wgs84 == 1) ? kWgs84 : kGrs80;
}

int GeodesicPolylineLength(const Ellipsoid& e, const _FPOINT* points, int count, double& total,
                           HxArray<double>* segments) {
  total = 0.0;
  if (!points || count < 2) return 0;
  if (segments) segments->SetSize(count - 1);
  constexpr double kLongestStep = 90.0;
  for (int i = 0; i + 1 < count; ++i) {
    const _FPOINT& p = points[i];
    const _FPOINT& q = points[i + 1];
    double d = 0;
    // A single geodesic takes the short way round: from 170 to -170 it would cross the
    // antimeridian over 20 degrees, not the 340 drawn on the map.
    if (std::fabs(q.x - p.x) <= 180.0) {
      d = KarneyDistance(e, p.y, p.x, q.y, q.x);
    } else {
      // A difference of 340 degrees gives 4 steps of 85. The limit of 8 is applied before the
      // cast, so a huge difference cannot overflow the int.
      const int steps = static_cast<int>(std::min(std::ceil(std::fabs(q.x - p.x) / kLongestStep), 8.0));
      for (int k = 0; k < steps; ++k) {
        // Both fractions come from the integer k, so the end of one step is exactly the start of
        // the next and no gap builds up.
        const double t0 = static_cast<double>(k) / steps, t1 = static_cast<double>(k + 1) / steps;
        d += KarneyDistance(e, p.y + (q.y - p.y) * t0, p.x + (q.x - p.x) * t0, p.y + (q.y - p.y) * t1,
                            p.x + (q.x - p.x) * t1);
      }
    }
    if (segments) (*segments)[i] = d;
    total += d;
  }
  return 1;
}

int PolylineLength(const CoordInfo& frame, const HxArray<_FPOINT>& points, double& total, HxArray<double>* segments,
                   int ellipsoid) {
  return PolylineLengthN(frame, points.GetData(), points.GetSize(), total, segments, ellipsoid);
}

// Works on a copy, so the caller's points stay in degrees. Degree vertices are projected to UTM
// first, which makes area and length plane values. Either result pointer may be null.
int MeasureShape(const CoordInfo& frame, const HxArray<_FPOINT>& points, double* area, double* length, int flag3d) {
  HxArray<_FPOINT> work;
  work.Copy(points);
  if (frame.GetType() == 2) {
    for (int i = 0; i < work.GetSize(); ++i) frame.DegToUtm(points[i], work[i], -1);
  }
  if (area) *area = PolygonAreaArray(work.GetData(), work.GetSize());
  if (length) *length = flag3d ? PolylineLength3D(work) : PolylineLength2D(work);
  return 1;
}
