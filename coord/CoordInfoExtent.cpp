// CoordInfo: extent, steps, sheet millimetres and lengths.
#include "coord/CoordInfo.h"

#include "coord/Geodesic.h"
#include "coord/ProjectionEntry.h"
#include "coord/TmParams.h"
#include "coord/UtmZones.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;
// A rotation angle (radians) this close to 0 or 2 pi counts as none.
constexpr double kNoRotation = 1e-10;

// Straight-line distance in whatever unit the points carry, so on degree corners it yields
// degrees, not metres.
double Dist(const _FPOINT& a, const _FPOINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// Corners run around the frame: 0 is the origin, 1 lies along y from it, 2 is opposite and 3 lies
// along x. Other methods rely on this order, taking 0 and 2 as a diagonal. With no mode set it
// returns 0 and leaves out untouched.
int CoordInfo::GetCorners(_FPOINT out[4]) const {
  const _COORDINFO& c = Info();
  switch (c.CoordType) {
    case 1:
      for (int i = 0; i < 4; ++i) out[i] = c.RectQP[i];
      return 1;
    case 2:
      for (int i = 0; i < 4; ++i) out[i] = c.DegQP[i];
      return 1;
    case 3: {
      const double ox = c.PaperOrigin.x, oy = c.PaperOrigin.y;
      // The paper size is in millimetres, so multiplying by the scale and dividing by 1000 gives
      // metres on the ground. A 420 mm wide sheet at 1:25000 covers 420 * 25000 / 1000 = 10500 m.
      const double w = c.PaperSize.x * c.PaperScaleDenomi / 1000.0, h = c.PaperSize.y * c.PaperScaleDenomi / 1000.0;
      out[0] = _FPOINT(ox, oy);
      out[1] = _FPOINT(ox, oy + h);
      out[2] = _FPOINT(ox + w, oy + h);
      out[3] = _FPOINT(ox + w, oy);
      return 1;
    }
    default: return 0;
  }
}

// For a turned frame this is the box around all four corners, which is larger than the frame
// itself.
int CoordInfo::GetBounds(_FRECT& out) const {
  _FPOINT q[4];
  if (!GetCorners(q)) return 0;
  out = PointsBox(q, 4);
  return 1;
}

// Two paths lead to the result. Turned or freely placed corners go through SetFromCorners, which
// recovers the angle; otherwise the centre and size follow directly from the diagonal 0 to 2. A
// paper frame takes the second path whatever CornersFree says.
int CoordInfo::GetRotRect(HxRotRect& out) const {
  const _COORDINFO& c = Info();
  _FPOINT q[4];
  if (!GetCorners(q)) return 0;
  const int rotated = c.CoordType == 1 ? c.RectRotated : (c.CoordType == 2 ? c.DegRotated : 0);
  if (c.CoordType != 3 && (rotated || c.CornersFree)) {
    HxRotRect::SetFromCorners(q, out);
    return 1;
  }
  // Width and height are signed differences, so they come out positive only when corner 2 lies
  // above and to the right of corner 0.
  out = HxRotRect((q[0].x + q[2].x) / 2.0, (q[0].y + q[2].y) / 2.0, q[2].x - q[0].x, q[2].y - q[0].y);
  return 1;
}

// Stores the corners as given and does not call Update, which SetRotRect does. CornersFree is set
// before the mode is looked at, so it changes even when the method returns 0.
int CoordInfo::SetCorners(const _FPOINT in[4]) {
  HxRotRect rr;
  HxRotRect::SetFromCorners(in, rr);
  // An angle just under a full turn is as good as none, so both ends of the range are tested. An
  // angle of 2 pi - 1e-12 counts as unrotated, while 0.001 sets CornersFree.
  const bool unrotated = std::fabs(rr.angle) <= kNoRotation || std::fabs(rr.angle - 2.0 * pi) <= kNoRotation;
  InfoForEdit().CornersFree = unrotated ? 0 : 1;
  _COORDINFO& c = InfoForEdit();
  switch (c.CoordType) {
    case 1:
      for (int i = 0; i < 4; ++i) c.RectQP[i] = in[i];
      return 1;
    case 2:
      for (int i = 0; i < 4; ++i) c.DegQP[i] = in[i];
      return 1;
    case 3:
      // A paper frame has no place for an angle: just corners 0 and 2 are read and turned into an
      // origin and a size in millimetres. This is the inverse of the sum in GetCorners and needs a
      // nonzero scale.
      c.PaperOrigin.x = in[0].x;
      c.PaperOrigin.y = in[0].y;
      c.PaperSize.x = (in[2].x - in[0].x) / c.PaperScaleDenomi * 1000.0;
      c.PaperSize.y = (in[2].y - in[0].y) / c.PaperScaleDenomi * 1000.0;
      return 1;
    default: return 0;
  }
}

// Splits into a turned and an upright case for plane and degree frames, while paper keeps the
// centre and size and drops the angle. Update runs after the new values are stored; without a mode
// the method returns 0 before reaching it.
int CoordInfo::SetRotRect(const HxRotRect& rr) {
  _COORDINFO& c = InfoForEdit();
  if (c.CoordType == 1 || c.CoordType == 2) {
    CoordInfoPoint* qp = c.CoordType == 1 ? c.RectQP : c.DegQP;
    int32_t& rotated = c.CoordType == 1 ? c.RectRotated : c.DegRotated;
    // This is an exact comparison, so even a tiny angle takes the corner path, unlike SetCorners
    // with its tolerance. The rotated flag is left alone here; CornersFree is enough to make
    // GetRotRect read the angle back from the corners.
    if (rr.angle != 0.0) {
      c.CornersFree = 1;
      HxRotRect turned = rr;
      // The angle is negated on a copy, because GetCorners is called here with the opposite
      // turning sense to the rr passed in. The caller's rectangle stays unchanged.
      turned.angle = -rr.angle;
      _FPOINT q[4];
      turned.GetCorners(q);
      StoreCorners(q, qp);
    } else {
      // Only the diagonal corners 0 and 2 are written here, and both flags are cleared before
      // Update sees the frame. A centre x of 1000 with width 500 puts corner 0 at 750 and corner 2
      // at 1250.
      qp[0] = _FPOINT(rr.cx - rr.width / 2.0, rr.cy - rr.height / 2.0);
      qp[2] = _FPOINT(qp[0].x + rr.width, qp[0].y + rr.height);
      rotated = 0;
      c.CornersFree = 0;
    }
  } else if (c.CoordType == 3) {
    c.PaperOrigin.x = rr.cx - rr.width / 2.0;
    c.PaperOrigin.y = rr.cy - rr.height / 2.0;
    // Ground metres go back to sheet millimetres: a width of 500 m at 1:2500 gives 500 / 2500 *
    // 1000 = 200 mm.
    c.PaperSize = _FPOINT2D(rr.width / c.PaperScaleDenomi * 1000.0, rr.height / c.PaperScaleDenomi * 1000.0);
    c.CornersFree = 0;
  } else {
    return 0;
  }
  Update();
  return 1;
}

// Without a mode the answer is 1.0, so callers can multiply or divide by it without a check of
// their own.
double CoordInfo::GetScaleDenomi() const {
  switch (Info().CoordType) {
    case 1: return Info().RectScaleDenomi;
    case 2: return Info().DegScaleDenomi;
    case 3: return Info().PaperScaleDenomi;
    default: return 1.0;
  }
}

// Writes just the scale that belongs to the current mode; the scales of the other modes keep their
// values. Update runs in each case, even when nothing was stored.
void CoordInfo::SetScaleDenomi(double scale) {
  switch (Info().CoordType) {
    case 1: InfoForEdit().RectScaleDenomi = scale; break;
    case 2: InfoForEdit().DegScaleDenomi = scale; break;
    case 3: InfoForEdit().PaperScaleDenomi = scale; break;
    default: break;
  }
  Update();
}

// Size of the frame in steps, with its origin at 0, 0. The width comes from edge 0 to 3 and the
// height from edge 0 to 1, measured as lengths so that a turned frame gives its true side lengths.
// An edge of 200 m at 10 steps per metre is 2000 steps.
int CoordInfo::GetStepExtent(_FRECT& out) const {
  const _COORDINFO& c = Info();
  switch (c.CoordType) {
    case 1:
      out = _FRECT(0, 0, Dist(c.RectQP[3], c.RectQP[0]) * c.RectResolution.x,
                   Dist(c.RectQP[1], c.RectQP[0]) * c.RectResolution.y);
      return 1;
    case 2:
      out = _FRECT(0, 0, Dist(c.DegQP[3], c.DegQP[0]) * c.DegPixelsPerDegree.x,
                   Dist(c.DegQP[1], c.DegQP[0]) * c.DegPixelsPerDegree.y);
      return 1;
    case 3:
      out = _FRECT(0, 0, c.PaperSize.x * c.PaperResolution.x, c.PaperSize.y * c.PaperResolution.y);
      return 1;
    default: return 0;
  }
}

// A caller that just wants to know whether the size is usable may pass null. When out is given it
// is filled before the range is tested, so the return value must be checked before the rectangle
// is used.
int CoordInfo::GetStepRect(_LRECT* out) const {
  _FRECT e;
  if (!GetStepExtent(e)) return 0;
  if (out) *out = _LRECT(HxRound(e.x1), HxRound(e.y1), HxRound(e.x2), HxRound(e.y2));
  // Both sides must be positive and fit a signed 32-bit integer. The test looks at the unrounded
  // sizes, and a NaN fails it because its comparisons are false.
  const bool ok = e.x2 > 0.0 && e.y2 > 0.0 && e.x2 <= 2147483647.0 && e.y2 <= 2147483647.0;
  return ok ? 1 : 0;
}

// Longitude goes into x and latitude into y. Degree frames copy their corners; plane frames are
// unprojected, by the UTM zone when RectKei is 0 and by the plane rectangular zone otherwise.
int CoordInfo::GetDegCorners(_FPOINT out[4]) const {
  const _COORDINFO& c = Info();
  switch (c.CoordType) {
    case 2:
      for (int i = 0; i < 4; ++i) out[i] = c.DegQP[i];
      return 1;
    case 1:
      if (c.RectKei == 0) {
        TmParams tm;
        tm.SetZoneFromLon(UtmCentralMeridian(static_cast<int>(c.UtmZone)));
        for (int i = 0; i < 4; ++i) {
          double lon = 0.0, lat = 0.0;
          TmInverse(tm, c.RectQP[i].x, c.RectQP[i].y, &lon, &lat, IsJgd());
          // TmInverse yields longitude and latitude alone, so the height is carried over from the
          // source corner by hand.
          out[i] = _FPOINT(lon, lat, c.RectQP[i].z);
        }
      } else {
        for (int i = 0; i < 4; ++i) PlaneRectToLonLat(static_cast<int>(c.RectKei), c.RectQP[i], out[i], IsJgd(), nullptr);
      }
      return 1;
    // Paper corners have no projection of their own here, so the frame is first recast as a plane
    // one and asked the same question.
    case 3: return PaperAsPlane().GetDegCorners(out);
    default: return 0;
  }
}

// The zone is both input and output. A value of at least 1 asks for that zone; for degree and UTM
// frames a smaller one is replaced by a zone chosen from the frame's middle, which the caller can
// then read back.
int CoordInfo::GetPlaneRectCorners(int& zone, _FPOINT out[4]) const {
  const _COORDINFO& c = Info();
  const int datum = IsJgd();
  switch (c.CoordType) {
    case 1:
      if (c.RectKei != 0) {
        // Corners already in the requested zone are copied exactly, which avoids the rounding of a
        // trip through longitude and latitude.
        if (zone == static_cast<int>(c.RectKei)) {
          for (int i = 0; i < 4; ++i) out[i] = c.RectQP[i];
          return 1;
        }
        for (int i = 0; i < 4; ++i) {
          _FPOINT geo;
          RectToLonLat(c.RectQP[i], geo, nullptr);
          LonLatToPlaneRect(geo, zone, out[i], datum);
        }
        return 1;
      } else {
        _FPOINT geo[4];
        GetDegCorners(geo);
        // The midpoint is projected first with zone 0 just to settle the zone; its coordinates are
        // thrown away. If corners chose for themselves, a frame lying across a zone border could
        // get corners measured from different origins.
        if (zone < 1) {
          _FPOINT mid((geo[0].x + geo[2].x) / 2.0, (geo[0].y + geo[2].y) / 2.0);
          _FPOINT scratch;
          zone = 0;
          LonLatToPlaneRect(mid, zone, scratch, datum);
        }
        for (int i = 0; i < 4; ++i) LonLatToPlaneRect(geo[i], zone, out[i], datum);
        return 1;
      }
    case 2: {
      // Same choice by midpoint as for a UTM frame, made directly on the degree corners.
      if (zone < 1) {
        _FPOINT mid((c.DegQP[0].x + c.DegQP[2].x) / 2.0, (c.DegQP[0].y + c.DegQP[2].y) / 2.0);
        _FPOINT scratch;
        zone = 0;
        LonLatToPlaneRect(mid, zone, scratch, datum);
      }
      for (int i = 0; i < 4; ++i) LonLatToPlaneRect(c.DegQP[i], zone, out[i], datum);
      return 1;
    }
    case 3: return PaperAsPlane().GetPlaneRectCorners(zone, out);
    case 0: return 1;
    default: return 0;
  }
}

// Here the zone is fixed by the caller, and all four corners use its central meridian even where
// they lie outside that zone. Paper frames are not handled and return 0.
int CoordInfo::GetUtmCorners(int zone, _FPOINT out[4]) const {
  const _COORDINFO& c = Info();
  const double cm = UtmCentralMeridian(zone);
  const int datum = IsJgd();
  switch (c.CoordType) {
    case 1: {
      // Only a UTM frame in the very same zone can be copied; a plane rectangular frame or another
      // UTM zone goes through longitude and latitude.
      if (c.RectKei == 0 && static_cast<int>(c.UtmZone) == zone) {
        for (int i = 0; i < 4; ++i) out[i] = c.RectQP[i];
        return 1;
      }
      _FPOINT geo[4];
      GetDegCorners(geo);
      for (int i = 0; i < 4; ++i) LonLatToUtmAt(geo[i], out[i], cm, datum, nullptr);
      return 1;
    }
    case 2:
      for (int i = 0; i < 4; ++i) LonLatToUtmAt(c.DegQP[i], out[i], cm, datum, nullptr);
      return 1;
    case 0: return 1;
    default: return 0;
  }
}

// ---- steps and world ----

int CoordInfo::StepsToWorld(double x, double y, double z, _FPOINT& out) const {
  out.x = x / m_StepsPerUnit.x + m_Origin.x;
  out.y = y / m_StepsPerUnit.y + m_Origin.y;
  out.z = z * Info().Factor + Info().Offset;
  if (Info().CoordType == 3) {
    out.x = out.x * Info().PaperScaleDenomi / 1000.0 + Info().PaperOrigin.x;
    out.y = out.y * Info().PaperScaleDenomi / 1000.0 + Info().PaperOrigin.y;
  }
  return 1;
}

int CoordInfo::LPointToFPoint(const _LPOINT& in, _FPOINT& out) const { return StepsToWorld(in.x, in.y, in.z, out); }

// Undoes StepsToWorld in reverse order: paper origin and scale come off first, then the step
// origin and density apply. Any of the three result pointers may be null. A change to either
// method has to be mirrored in the other.
int CoordInfo::WorldToSteps(const _FPOINT& in, double* x, double* y, double* z) const {
  double wx = in.x, wy = in.y;
  if (Info().CoordType == 3) {
    wx = (wx - Info().PaperOrigin.x) / Info().PaperScaleDenomi * 1000.0;
    wy = (wy - Info().PaperOrigin.y) / Info().PaperScaleDenomi * 1000.0;
  }
  if (x) *x = (wx - m_Origin.x) * m_StepsPerUnit.x;
  if (y) *y = (wy - m_Origin.y) * m_StepsPerUnit.y;
  // Factor must not be zero when a height is asked for.
  if (z) *z = (in.z - Info().Offset) / Info().Factor;
  return 1;
}

// Converts the two given corners separately and hands them on in the same order, without sorting
// them.
int CoordInfo::LRectToFRect(const _LRECT& in, _FRECT& out) const {
  _FPOINT a, b;
  LPointToFPoint(_LPOINT(in.x1, in.y1), a);
  LPointToFPoint(_LPOINT(in.x2, in.y2), b);
  out = _FRECT(a.x, a.y, b.x, b.y);
  return 1;
}

// Rounds to whole steps, so a point taken to steps and back can move by up to about half a step.
int CoordInfo::WorldToLPoint(const _FPOINT& in, _LPOINT& out) const {
  double x, y, z;
  WorldToSteps(in, &x, &y, &z);
  out = _LPOINT(HxRound(x), HxRound(y), HxRound(z));
  return 1;
}

int CoordInfo::FRectToLRect(const _FRECT& in, _LRECT& out) const {
  _LPOINT a, b;
  WorldToLPoint(_FPOINT(in.x1, in.y1), a);
  WorldToLPoint(_FPOINT(in.x2, in.y2), b);
  out = _LRECT(a.x, a.y, b.x, b.y);
  return 1;
}

// ---- sheet millimetres ----

int CoordInfo::MmToWorld(const _FPOINT& mm, _FPOINT& out) const {
  const _COORDINFO& c = Info();
  out.z = mm.z;
  switch (c.CoordType) {
    case 1:
      out.x = mm.x * c.RectScaleDenomi / 1000.0 + c.RectQP[0].x;
      out.y = mm.y * c.RectScaleDenomi / 1000.0 + c.RectQP[0].y;
      return 1;
    case 3:
      out.x = mm.x * c.PaperScaleDenomi / 1000.0 + c.PaperOrigin.x;
      out.y = mm.y * c.PaperScaleDenomi / 1000.0 + c.PaperOrigin.y;
      return 1;
    case 2:
      // In a degree frame the millimetres become metres first and then degrees through the fixed
      // metres per degree. With 10 mm at 1:25000 that is 250 m, and at 100000 m per degree 0.0025
      // degrees east of corner 0.
      out.x = mm.x * c.DegScaleDenomi / 1000.0 / c.MetersPerDegree.x + c.DegQP[0].x;
      out.y = mm.y * c.DegScaleDenomi / 1000.0 / c.MetersPerDegree.y + c.DegQP[0].y;
      return 1;
    default: return 0;
  }
}

// Exact counterpart of MmToWorld, with the same origin and the same metres per degree, so the two
// undo each other up to rounding. The scale of the current mode must not be zero.
int CoordInfo::WorldToMm(const _FPOINT& w, _FPOINT& out) const {
  const _COORDINFO& c = Info();
  out.z = w.z;
  switch (c.CoordType) {
    case 1:
      out.x = (w.x - c.RectQP[0].x) / c.RectScaleDenomi * 1000.0;
      out.y = (w.y - c.RectQP[0].y) / c.RectScaleDenomi * 1000.0;
      return 1;
    case 3:
      out.x = (w.x - c.PaperOrigin.x) / c.PaperScaleDenomi * 1000.0;
      out.y = (w.y - c.PaperOrigin.y) / c.PaperScaleDenomi * 1000.0;
      return 1;
    case 2:
      out.x = (w.x - c.DegQP[0].x) * c.MetersPerDegree.x / c.DegScaleDenomi * 1000.0;
      out.y = (w.y - c.DegQP[0].y) * c.MetersPerDegree.y / c.DegScaleDenomi * 1000.0;
      return 1;
    default: return 0;
  }
}

int CoordInfo::MmRectToWorldRect(double x1, double y1, double x2, double y2, _FRECT& out) const {
  _FPOINT a, b;
  // Both corners must convert before out is written, so a failed call leaves the caller's
  // rectangle as it was.
  if (!MmToWorld(_FPOINT(x1, y1), a) || !MmToWorld(_FPOINT(x2, y2), b)) return 0;
  out = _FRECT(a.x, a.y, b.x, b.y);
  return 1;
}

// A length has no origin, so only scale and unit apply. The axis matters just for degrees, where a
// degree of longitude and one of latitude differ in metres. WorldLengthToMm measures on the
// ellipsoid instead of using the fixed factors, so a round trip need not be exact.
int CoordInfo::MmToWorldLength(double mm, int alongX, double& out) const {
  const _COORDINFO& c = Info();
  switch (c.CoordType) {
    case 1: out = mm * c.RectScaleDenomi / 1000.0; return 1;
    case 3: out = mm * c.PaperScaleDenomi / 1000.0; return 1;
    case 2:
      out = mm * c.DegScaleDenomi / 1000.0 / (alongX ? c.MetersPerDegree.x : c.MetersPerDegree.y);
      return 1;
    default: return 0;
  }
}

namespace {

// The ground length of `length` degrees of longitude along the parallel
// through `centre`, centred on it: the sum of the geodesic distances of steps
// of at most one degree, so that a width beyond half the globe (or several
// times round it) is not measured the short way round, and a width up to a
// degree is the distance between its ends.
double ParallelLength(const CoordInfo& frame, const _FPOINT& centre, double length) {
  constexpr double kStepDegrees = 1.0;
  const double span = std::fabs(length);
  // Written as a negated comparison so that NaN is caught along with zero.
  if (!(span > 0.0) || !std::isfinite(span)) return 0.0;
  // A width of 2.5 degrees gives 3 steps of 0.8333 degrees, while 0.4 degrees stays a single step.
  const double steps = std::ceil(span / kStepDegrees);
  if (steps > 1e6) return 0.0;
  const double step = span / steps;
  double d = 0.0;
  // Equal steps along one parallel have equal length on an ellipsoid of revolution, so one is
  // measured at the centre and multiplied instead of walking along them all.
  frame.PointDistance(_FPOINT(centre.x - step / 2.0, centre.y), _FPOINT(centre.x + step / 2.0, centre.y), d);
  return d * steps;
}

}  // namespace

// For plane and paper frames x and y get the same value. For degrees they differ, because the same
// angle covers less ground along a parallel than along a meridian as latitude grows. Null results
// are skipped and the sign of length is kept.
int CoordInfo::WorldLengthToMmXY(double length, double* x, double* y, const _FPOINT* reference) const {
  const _COORDINFO& c = Info();
  switch (c.CoordType) {
    case 1:
    case 3: {
      const double scale = c.CoordType == 1 ? c.RectScaleDenomi : c.PaperScaleDenomi;
      if (x) *x = length / scale * 1000.0;
      if (y) *y = length / scale * 1000.0;
      return 1;
    }
    case 2: {
      // Without a reference the measurement is made at the middle of the frame, taken from the
      // diagonal corners.
      const _FPOINT p = reference ? *reference
                                  : _FPOINT((c.DegQP[0].x + c.DegQP[2].x) / 2.0, (c.DegQP[0].y + c.DegQP[2].y) / 2.0);
      double d = 0.0;
      if (x) {
        *x = std::copysign(ParallelLength(*this, p, length) / c.DegScaleDenomi * 1000.0, length);
      }
      if (y) {
        // The distance is measured between points half a length south and north of p, since
        // PointDistance works on ends and not on a length.
        PointDistance(_FPOINT(p.x, p.y - length / 2.0), _FPOINT(p.x, p.y + length / 2.0), d);
        *y = std::copysign(d / c.DegScaleDenomi * 1000.0, length);
      }
      return 1;
    }
    default: return 0;
  }
}

// Measures at the frame's middle. Both axes are computed and one is picked, and a failure sets out
// to 0.
int CoordInfo::WorldLengthToMm(double length, int alongX, double& out) const {
  double x = 0.0, y = 0.0;
  if (!WorldLengthToMmXY(length, &x, &y, nullptr)) {
    out = 0.0;
    return 0;
  }
  out = alongX ? x : y;
  return 1;
}

// Turns millimetres into ground metres by the scale of the mode and leaves the rest to
// MetersToDegLength. Outside degree mode that call passes its input through, so the result is then
// in metres.
void CoordInfo::MmToDegLength(double mm, double* x, double* y, const _FPOINT* reference) const {
  double scale = Info().PaperScaleDenomi;
  if (Info().CoordType == 2) scale = Info().DegScaleDenomi;
  else if (Info().CoordType == 1) scale = Info().RectScaleDenomi;
  MetersToDegLength(mm * scale / 1000.0, x, y, reference);
}

// In a degree frame the sheet's nominal metres are first turned into degrees with the fixed
// factors and then measured on the ellipsoid at the reference. The answer is what the sheet length
// really covers there, which can differ from millimetres times scale.
int CoordInfo::MmToMetersXY(double mm, double* x, double* y, const _FPOINT* reference) const {
  const _COORDINFO& c = Info();
  if (c.CoordType == 2) {
    const double m = mm * c.DegScaleDenomi / 1000.0;
    if (x) DegLengthToMeters(m / c.MetersPerDegree.x, x, nullptr, reference);
    if (y) DegLengthToMeters(m / c.MetersPerDegree.y, nullptr, y, reference);
    return 1;
  }
  const double m = mm * GetScaleDenomi() / 1000.0;
  if (x) *x = m;
  if (y) *y = m;
  return 1;
}

// The metres become degrees at the reference, but those degrees are drawn at the frame's own
// middle. With a frame centred on the equator and a reference at 60 degrees north, 1000 m eastward
// takes about twice the degrees and so about twice the millimetres.
int CoordInfo::MetersToMmXY(double meters, double* x, double* y, const _FPOINT* reference) const {
  double dx = 0.0, dy = 0.0;
  MetersToDegLength(meters, &dx, &dy, reference);
  if (x) WorldLengthToMm(dx, 1, *x);
  if (y) WorldLengthToMm(dy, 0, *y);
  return 1;
}

// ---- degree lengths and ground distances ----

int CoordInfo::DegLengthToMeters(double length, double* x, double* y, const _FPOINT* reference) const {
  const _COORDINFO& c = Info();
  // A zero length has to leave here, since the factor below would otherwise be 0 / 0.
  if (length == 0.0 || c.CoordType != 2) {
    if (x) *x = length;
    if (y) *y = length;
    return 1;
  }
  _FPOINT p;
  if (reference) {
    p = *reference;
    // Keeps a caller's reference away from the poles, where a parallel shrinks to nothing. The
    // frame's own middle is used without this limit.
    p.y = std::clamp(p.y, -80.0, 80.0);
  } else {
    p = _FPOINT((c.DegQP[0].x + c.DegQP[2].x) / 2.0, (c.DegQP[0].y + c.DegQP[2].y) / 2.0);
  }
  // Spans over 90 degrees are measured as 90 and scaled up, because a geodesic takes the short way
  // round. A length of -180 gives span 90 and factor 2, and the sign is put back at the end.
  const double span = std::fabs(length) > 90.0 ? 90.0 : length;
  const double factor = std::fabs(length / span);
  double d = 0.0;
  if (x) {
    PointDistance(_FPOINT(p.x - span / 2.0, p.y), _FPOINT(p.x + span / 2.0, p.y), d);
    *x = (length < 0.0 ? -d : d) * factor;
  }
  if (y) {
    PointDistance(_FPOINT(p.x, p.y - span / 2.0), _FPOINT(p.x, p.y + span / 2.0), d);
    *y = (length < 0.0 ? -d : d) * factor;
  }
  return 1;
}

// Finds the angle whose ground length is the given metres by starting from an estimate and
// correcting it. The axes are solved separately, as their metres per degree differ.
int CoordInfo::MetersToDegLength(double meters, double* x, double* y, const _FPOINT* reference) const {
  const _COORDINFO& c = Info();
  if (c.CoordType != 2) {
    if (x) *x = meters;
    if (y) *y = meters;
    return 1;
  }
  const _FPOINT p = reference ? *reference
                              : _FPOINT((c.DegQP[0].x + c.DegQP[2].x) / 2.0, (c.DegQP[0].y + c.DegQP[2].y) / 2.0);
  TmParams tm;
  tm.SetZoneFromLon(p.x);
  double de = 0.0, dn = 0.0;
  // Gives the metres covered by one second of arc at p, which seeds the search on each axis.
  UtmDeltaAt(tm, p.x, p.y, 1.0 / 3600.0, &de, &dn, &p);
  tm.SetZoneFromLon(p.x);
  const int datum = IsJgd();
  const int geodesic = GetGeodesicEllipsoid();
  auto solve = [&](bool alongX, double firstStep) {
    const double m = std::fabs(meters);
    if (m < 1e-30) return 0.0;
    // Scales the one-second length to a full degree. At 30.9 m per second a degree has 111240 m,
    // so 1000 m starts at about 0.00899 degrees.
    double d = m / (firstStep * 3600.0);
    for (int i = 0; i < 5; ++i) {
      // The step about the point, or beside it on the point's side of the
      // meridian where the projection's longitudes fold (0, where a
      // negative longitude is turned by a full circle and 1e-10 radians,
      // and -180, west of which it fails): a step across 0 measured the
      // fold's 0.6 mm, one across -180 nothing sensible, so that a tenth
      // of a millimetre at the antimeridian came out as 3e-20 degrees.
      double from = p.x - d / 2.0, to = p.x + d / 2.0;
      for (const double fold : {-180.0, 0.0})
        if (alongX && from < fold && fold < to) {
          // For p.x = -179.9999 and d = 0.0004 the centred step would run from -180.0001 to
          // -179.9997. It is moved to run from -179.9999 to -179.9995, keeping its width.
          from = p.x >= fold ? p.x : p.x - d;
          to = from + d;
        }
      const _FPOINT a = alongX ? _FPOINT(from, p.y) : _FPOINT(p.x, p.y - d / 2.0);
      const _FPOINT b = alongX ? _FPOINT(to, p.y) : _FPOINT(p.x, p.y + d / 2.0);
      double g;
      // Measures the way GroundDistance does: by geodesic if the frame names an ellipsoid,
      // otherwise as a distance on the projection plane.
      if (geodesic > 0) {
        g = GeodesicDistance(a.y, a.x, b.y, b.x, datum ? 1 : 3);
      } else {
        double ae = 0, an = 0, be = 0, bn = 0;
        TmForward(tm, a.x, a.y, &ae, &an, 0, datum);
        TmForward(tm, b.x, b.y, &be, &bn, 0, datum);
        g = std::hypot(ae - be, an - bn);
      }
      // A zero or NaN length would spoil the division below, so the last usable angle is kept.
      if (!(g > 0.0)) break;
      // The angle is corrected in proportion: if d covers 990 m and 1000 m are wanted, it grows by
      // 1000 / 990. The loop ends after five rounds or once the relative change is below 1e-12.
      const double next = d * m / g;
      const double old = d;
      d = next;
      if (std::fabs(1.0 - next / old) < 1e-12) break;
    }
    return meters > 0.0 ? d : -d;
  };
  if (x) *x = solve(true, de);
  if (y) *y = solve(false, dn);
  return 1;
}

// Latitude comes before longitude in the geodesic call, hence y before x. Frames in other modes,
// even without a mode, use the plane distance.
int CoordInfo::Distance(const _FPOINT& p, const _FPOINT& q, double* out, int ellipsoid) const {
  const double d = Info().CoordType == 2 ? GeodesicDistance(p.y, p.x, q.y, q.x, ellipsoid) : std::hypot(p.x - q.x, p.y - q.y);
  if (out) *out = d;
  return 1;
}

int CoordInfo::PointDistance(const _FPOINT& p, const _FPOINT& q, double& out) const { return Distance(p, q, &out, 0); }

// Unlike PointDistance, this follows the frame's own choice of ellipsoid, and it rejects a frame
// without a mode.
int CoordInfo::GroundDistance(const _FPOINT& p, const _FPOINT& q, double& out) const {
  switch (Info().CoordType) {
    case 2:
      if (GetGeodesicEllipsoid() > 0) {
        out = GeodesicDistance(p.y, p.x, q.y, q.x, IsJgd() ? 1 : 3);
      } else {
        _FPOINT a, b;
        // The -1 lets both points use the band of the frame's centre, so their eastings share one
        // origin and can be subtracted.
        DegToUtm(p, a, -1);
        DegToUtm(q, b, -1);
        out = std::hypot(a.x - b.x, a.y - b.y);
      }
      return 1;
    case 1:
    case 3: out = std::hypot(p.x - q.x, p.y - q.y); return 1;
    default: return 0;
  }
}

// Projects the two ends of a length laid across the frame's middle and takes the distance between
// them. This is a grid length, not a geodesic, and it is never negative for a degree frame.
int CoordInfo::DegToMetersAtCentre(double length, int alongX, double& out) const {
  const _COORDINFO& c = Info();
  if (c.CoordType != 2) {
    out = length;
    return 1;
  }
  TmParams tm;
  tm.SetZoneFromLon(c.Center.x);
  const double cx = (c.DegQP[0].x + c.DegQP[2].x) / 2.0, cy = (c.DegQP[0].y + c.DegQP[2].y) / 2.0;
  double ae = 0, an = 0, be = 0, bn = 0;
  if (alongX) {
    TmForward(tm, cx - length / 2.0, cy, &ae, &an, 0, IsJgd());
    TmForward(tm, cx + length / 2.0, cy, &be, &bn, 0, IsJgd());
  } else {
    TmForward(tm, cx, cy - length / 2.0, &ae, &an, 0, IsJgd());
    TmForward(tm, cx, cy + length / 2.0, &be, &bn, 0, IsJgd());
  }
  out = std::hypot(ae - be, an - bn);
  return 1;
}

// Goes the other way: the middle is projected, moved half the length to both sides on the grid,
// and both ends are unprojected. The result combines the longitude and latitude differences, as
// grid east is not exactly along the parallel.
int CoordInfo::MetersToDegAtCentre(double meters, int alongX, double& out) const {
  const _COORDINFO& c = Info();
  if (c.CoordType == 1 || c.CoordType == 3) {
    out = meters;
    return 1;
  }
  if (c.CoordType != 2) return 0;
  TmParams tm;
  tm.SetZoneFromLon(c.Center.x);
  const double cx = (c.DegQP[0].x + c.DegQP[2].x) / 2.0, cy = (c.DegQP[0].y + c.DegQP[2].y) / 2.0;
  double e = 0, n = 0;
  TmForward(tm, cx, cy, &e, &n, 0, IsJgd());
  double alo = 0, ala = 0, blo = 0, bla = 0;
  if (alongX) {
    TmInverse(tm, e - meters / 2.0, n, &alo, &ala, IsJgd());
    TmInverse(tm, e + meters / 2.0, n, &blo, &bla, IsJgd());
  } else {
    TmInverse(tm, e, n - meters / 2.0, &alo, &ala, IsJgd());
    TmInverse(tm, e, n + meters / 2.0, &blo, &bla, IsJgd());
  }
  out = std::hypot(alo - blo, ala - bla);
  return 1;
}

// Like DegToMetersAtCentre, but measured on the plane rectangular grid instead of the transverse
// Mercator one.
int CoordInfo::DegLengthToPlaneAtCentre(double length, int alongX, double& out) const {
  const _COORDINFO& c = Info();
  if (c.CoordType != 2) {
    out = length;
    return 1;
  }
  const double cx = (c.DegQP[0].x + c.DegQP[2].x) / 2.0, cy = (c.DegQP[0].y + c.DegQP[2].y) / 2.0;
  const _FPOINT a = alongX ? _FPOINT(cx - length / 2.0, cy) : _FPOINT(cx, cy - length / 2.0);
  const _FPOINT b = alongX ? _FPOINT(cx + length / 2.0, cy) : _FPOINT(cx, cy + length / 2.0);
  int zone = 0;
  _FPOINT pa, pb;
  // The first call settles the zone and the second reuses it; ends in two zones would have no
  // common origin to measure from.
  LonLatToPlaneRect(a, zone, pa, IsJgd());
  LonLatToPlaneRect(b, zone, pb, IsJgd());
  out = std::hypot(pa.x - pb.x, pa.y - pb.y);
  return 1;
}

// Unprojects both ends of a length centred on the plane corners and returns the separation in
// degrees. A degree frame returns its input unchanged, and a frame without a mode returns 0.
int CoordInfo::PlaneLengthToDegAtCentre(double length, int alongX, double& out) const {
  const _COORDINFO& c = Info();
  if (c.CoordType == 2) {
    out = length;
    return 1;
  }
  if (c.CoordType != 1 && c.CoordType != 3) return 0;
  const double cx = (c.RectQP[0].x + c.RectQP[2].x) / 2.0, cy = (c.RectQP[0].y + c.RectQP[2].y) / 2.0;
  const _FPOINT a = alongX ? _FPOINT(cx - length / 2.0, cy) : _FPOINT(cx, cy - length / 2.0);
  const _FPOINT b = alongX ? _FPOINT(cx + length / 2.0, cy) : _FPOINT(cx, cy + length / 2.0);
  _FPOINT ga, gb;
  if (c.RectKei == 0) {
    TmParams tm;
    tm.SetZoneFromLon(UtmCentralMeridian(static_cast<int>(c.UtmZone)));
    TmInverse(tm, a.x, a.y, &ga.x, &ga.y, IsJgd());
    TmInverse(tm, b.x, b.y, &gb.x, &gb.y, IsJgd());
  } else {
    PlaneRectToLonLat(static_cast<int>(c.RectKei), a, ga, IsJgd(), nullptr);
    PlaneRectToLonLat(static_cast<int>(c.RectKei), b, gb, IsJgd(), nullptr);
  }
  out = std::hypot(ga.x - gb.x, ga.y - gb.y);
  return 1;
}
