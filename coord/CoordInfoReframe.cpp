// CoordInfo: conversion of the whole frame between modes and the operations
// on its extent (quarter turn, crop, tiles, union, names of sheets and squares).
#include "coord/CoordInfo.h"

#include "coord/MeshCode.h"
#include "coord/ProjectionEntry.h"
#include "coord/SheetNumber.h"
#include "coord/TmParams.h"
#include "coord/UtmZones.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<int> g_layerGeometryMode{0};

double Dist(const _FPOINT& a, const _FPOINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

void ResetLayerGeometryMode() { g_layerGeometryMode.store(0); }
int GetLayerGeometryMode() { return g_layerGeometryMode.load(); }

// The weights fix the corner order used for quads here: index 0 is s=0,t=0, index 1 is s=0,t=1,
// index 2 is s=1,t=1 and index 3 is s=1,t=0. So s runs from corner 0 to corner 3 and t from corner
// 0 to corner 1. Values outside 0..1 extrapolate beyond the quad; z is not computed.
_FPOINT QuadBilinear(const _FPOINT c[4], double s, double t) {
  _FPOINT p;
  p.x = (1 - s) * (1 - t) * c[0].x + (1 - s) * t * c[1].x + s * t * c[2].x + s * (1 - t) * c[3].x;
  p.y = (1 - s) * (1 - t) * c[0].y + (1 - s) * t * c[1].y + s * t * c[2].y + s * (1 - t) * c[3].y;
  return p;
}

void QuadToBoundingBox(_FPOINT c[4]) { PointsBox(c, 4).GetCorners(c); }

// Works on a copy, so this frame keeps its mode. Zone 0 means that a plane frame comes back
// unchanged, a paper frame keeps its zone and a degree frame gets the zone of its centre.
CoordInfo CoordInfo::PaperAsPlane() const {
  CoordInfo plane(*this);
  plane.ConvertToRect(0);
  return plane;
}

// The power of ten nearest (on a log scale) to the steps per metre the degree
// extent had, never below 1.
void CoordInfo::ProjectedResolution(const _FPOINT p[4]) {
  const _COORDINFO& c = Info();
  // Pixels across the degree extent divided by metres across the projected one, taken per axis
  // from corners 0 and 2; the finer axis wins.
  const double rx = std::fabs(c.DegPixelsPerDegree.x * (c.DegQP[2].x - c.DegQP[0].x) / (p[2].x - p[0].x));
  const double ry = std::fabs(c.DegPixelsPerDegree.y * (c.DegQP[2].y - c.DegQP[0].y) / (p[2].y - p[0].y));
  const double r = rx > ry ? rx : ry;
  // Adding 0.5 before the floor puts the switch at the square root of ten: r = 40 gives 2.10 and
  // so 100, r = 30 gives 1.98 and so 10.
  double e = std::log10(r) + 0.5;
  // The negated test also catches NaN, which a degenerate extent can produce through 0/0; the
  // result is then 1.
  if (!(e >= 0.0)) e = 0.0;
  if (e > 15.0) e = 15.0;
  const double res = std::pow(10.0, std::floor(e));
  InfoForEdit().RectResolution = _FPOINT2D(res, res);
}

int CoordInfo::ConvertDegToRect(int zone) {
  _COORDINFO& c = InfoForEdit();
  const int datum = IsJgd();
  // With no zone given, the centre of the extent is projected only to learn its zone; the
  // projected point itself is dropped. One zone then serves the four corners, since corners in
  // different zones would not share an origin.
  if (zone <= 0) {
    _FPOINT mid((c.DegQP[0].x + c.DegQP[2].x) / 2.0, (c.DegQP[0].y + c.DegQP[2].y) / 2.0), scratch;
    zone = 0;
    LonLatToPlaneRect(mid, zone, scratch, datum);
  }
  _FPOINT p[4];
  for (int i = 0; i < 4; ++i) {
    // Starting from the stored plane corner means that whatever the projection does not write
    // keeps its earlier value.
    p[i] = c.RectQP[i];
    LonLatToPlaneRect(c.DegQP[i], zone, p[i], datum);
  }
  for (int i = 0; i < 4; ++i) c.RectQP[i] = p[i];
  // A projected degree rectangle is in general no longer an upright rectangle, so the four corners
  // have to be kept individually.
  c.CornersFree = 1;
  c.RectRotated = 0;
  c.RectScaleDenomi = c.DegScaleDenomi;
  ProjectedResolution(p);
  c.RectKei = static_cast<uint32_t>(zone);
  c.CoordType = 1;
  Update();
  return 1;
}

int CoordInfo::ConvertToRect(int zone) {
  _COORDINFO& c = InfoForEdit();
  if (c.CoordType == 1) {
    // A change of zone has no direct formula here: a copy goes to degrees and is projected again
    // into the new zone. Zone 0, or the zone already set, leaves a plane frame as it is.
    if (zone > 0 && zone != static_cast<int>(c.RectKei)) {
      CoordInfo temp(*this);
      temp.ConvertToDeg();
      temp.ConvertToRect(zone);
      SetData(temp.Info());
    }
    return 1;
  }
  if (c.CoordType == 2) return ConvertDegToRect(zone);
  c.CornersFree = 0;
  c.RectRotated = 0;
  c.RectScaleDenomi = c.PaperScaleDenomi;
  // Paper sizes are millimetres and plane coordinates metres: 800 mm at 1:2500 is 800 * 2500 /
  // 1000 = 2000 m from the origin. Just corners 0 and 2 are set, which is why CornersFree is
  // cleared above.
  c.RectQP[0] = _FPOINT(c.PaperOrigin.x, c.PaperOrigin.y);
  c.RectQP[2] = _FPOINT(c.RectQP[0].x + c.PaperSize.x * c.PaperScaleDenomi / 1000.0,
                        c.RectQP[0].y + c.PaperSize.y * c.PaperScaleDenomi / 1000.0);
  // The axes cross over here: the paper y resolution becomes the plane x resolution.
  // ConvertToPaper() crosses them back, so both places must change together or a round trip would
  // swap them. 20 per mm at 1:2500 becomes 8 per metre.
  c.RectResolution.x = c.PaperResolution.y * 1000.0 / c.PaperScaleDenomi;
  c.RectResolution.y = c.PaperResolution.x * 1000.0 / c.PaperScaleDenomi;
  if (zone > 0) c.RectKei = static_cast<uint32_t>(zone);
  c.CoordType = 1;
  Update();
  return 1;
}

int CoordInfo::ConvertToDeg() {
  _COORDINFO& c = InfoForEdit();
  if (c.CoordType == 2) return 0;
  // Paper has no geographic reference of its own, so it becomes a plane frame first; the second
  // call then finds mode 1 and the recursion ends.
  if (c.CoordType == 3) {
    ConvertToRect(0);
    return ConvertToDeg();
  }
  _FPOINT q[4];
  const int datum = IsJgd();
  // RectKei is tested before UtmZone, so a UtmZone left from earlier has no effect while RectKei
  // is 1 to 19.
  if (c.RectKei >= 1 && c.RectKei <= 19) {
    for (int i = 0; i < 4; ++i) PlaneRectToLonLat(static_cast<int>(c.RectKei), c.RectQP[i], q[i], datum, nullptr);
  } else if (c.UtmZone >= 1 && c.UtmZone <= 64) {
    TmParams tm;
    tm.SetZoneFromLon(UtmCentralMeridian(static_cast<int>(c.UtmZone)));
    for (int i = 0; i < 4; ++i) TmInverse(tm, c.RectQP[i].x, c.RectQP[i].y, &q[i].x, &q[i].y, datum);
  }
  for (int i = 0; i < 4; ++i) c.DegQP[i] = q[i];
  c.CornersFree = 1;
  c.DegRotated = 0;
  // Pixel counts come from the true side lengths, so a tilted frame is measured along its edges: a
  // 2000 m side at 8 per metre gives 16000. RectQP must still hold the plane corners at this
  // point.
  c.HorizontalPixel = HxRound(Dist(c.RectQP[3], c.RectQP[0]) * c.RectResolution.x);
  c.VerticalPixel = HxRound(Dist(c.RectQP[1], c.RectQP[0]) * c.RectResolution.y);
  // The lower limit of 0.001 degree keeps the unit positive when the extent has no width or when
  // corner 2 lies below corner 0.
  c.HorizontalUnit = std::max(c.DegQP[2].x - c.DegQP[0].x, 0.001);
  c.VerticalUnit = std::max(c.DegQP[2].y - c.DegQP[0].y, 0.001);
  const double planeScale = c.RectScaleDenomi;
  c.DegScaleDenomi = std::max(planeScale, 1.0);
  c.CoordType = 2;
  Update();
  return 1;
}

// Returns 0 if the frame is already on paper. The paper form holds an origin, two side lengths and
// a scale, so the tilt of a plane frame is not carried over.
int CoordInfo::ConvertToPaper() {
  _COORDINFO& c = InfoForEdit();
  if (c.CoordType == 3) return 0;
  if (c.CoordType == 2) {
    ConvertToRect(0);
    ConvertToPaper();
    return 1;
  }
  c.CoordType = 3;
  c.CornersFree = 0;
  // The scale has to be copied first, because the sizes and resolutions below divide or multiply
  // by it. A 2000 m side at 1:2500 becomes 800 mm.
  c.PaperScaleDenomi = c.RectScaleDenomi;
  c.PaperSize.x = Dist(c.RectQP[3], c.RectQP[0]) * 1000.0 / c.PaperScaleDenomi;
  c.PaperSize.y = Dist(c.RectQP[1], c.RectQP[0]) * 1000.0 / c.PaperScaleDenomi;
  c.PaperOrigin = c.RectQP[0];
  c.PaperResolution.x = c.RectResolution.y * c.PaperScaleDenomi / 1000.0;
  c.PaperResolution.y = c.RectResolution.x * c.PaperScaleDenomi / 1000.0;
  Update();
  return 1;
}

int CoordInfo::ConvertToUtm(int zone) {
  // Plane frames also pass through degrees, whichever zone they were in, so the corners are
  // projected anew from longitude and latitude.
  if (Info().CoordType != 2) ConvertToDeg();
  _COORDINFO& c = InfoForEdit();
  if (zone < 1) zone = UtmZoneFromLon((c.DegQP[0].x + c.DegQP[2].x) / 2.0);
  TmParams tm;
  tm.SetZoneFromLon(UtmCentralMeridian(zone));
  _FPOINT p[4];
  for (int i = 0; i < 4; ++i) {
    p[i] = c.RectQP[i];
    TmForward(tm, c.DegQP[i].x, c.DegQP[i].y, &p[i].x, &p[i].y, 0, IsJgd());
  }
  for (int i = 0; i < 4; ++i) c.RectQP[i] = p[i];
  c.CoordType = 1;
  // RectKei must be cleared: ConvertToDeg() looks at it first and would otherwise read these UTM
  // coordinates as plane coordinates of that zone.
  c.RectKei = 0;
  c.UtmZone = static_cast<uint32_t>(zone);
  c.RectRotated = 0;
  c.CornersFree = 1;
  c.RectScaleDenomi = c.DegScaleDenomi;
  ProjectedResolution(p);
  Update();
  return 1;
}

// The turn depends on the form of the frame. Paper frames and upright rectangles only exchange
// width and height and ignore direction; frames with free corners are really turned about their
// centre.
int CoordInfo::Rotate90(int direction) {
  _COORDINFO& c = InfoForEdit();
  if (c.CoordType == 3) {
    const double width = c.PaperSize.x;
    c.PaperSize.x = c.PaperSize.y;
    c.PaperSize.y = width;
  } else if (c.CornersFree == 1) {
    _FPOINT q[4];
    if (GetCorners(q)) {
      // A nonzero direction turns counterclockwise with x to the right and y up: relative to the
      // centre, (2, 1) goes to (-1, 2), and with direction 0 to (1, -2). Each corner keeps its
      // index, so corner 0 need not be the lower left one afterwards.
      const double k = direction ? 1.0 : -1.0;
      double cx = 0, cy = 0;
      for (auto& p : q) {
        cx += p.x / 4.0;
        cy += p.y / 4.0;
      }
      CoordInfoPoint* target = c.CoordType == 2 ? c.DegQP : c.RectQP;
      for (int i = 0; i < 4; ++i) target[i] = _FPOINT(cx - k * (q[i].y - cy), cy + k * (q[i].x - cx), q[i].z);
    }
  } else if (c.CoordType == 1 && c.RectRotated == 0) {
    const double dx = c.RectQP[2].x - c.RectQP[0].x, dy = c.RectQP[2].y - c.RectQP[0].y;
    // Corner 0 stays fixed while the extents are exchanged: (0,0)-(4,3) becomes (0,0)-(3,4).
    c.RectQP[2] = _FPOINT(c.RectQP[0].x + dy, c.RectQP[0].y + dx, c.RectQP[2].z);
  } else if (c.CoordType == 2 && c.DegRotated == 0) {
    const double dx = c.DegQP[2].x - c.DegQP[0].x, dy = c.DegQP[2].y - c.DegQP[0].y;
    c.DegQP[2] = _FPOINT(c.DegQP[0].x + dy, c.DegQP[0].y + dx, c.DegQP[2].z);
  }
  Update();
  return 1;
}

int CoordInfo::SetBounds(const _FRECT& r) {
  _COORDINFO& c = InfoForEdit();
  c.CornersFree = 0;
  switch (c.CoordType) {
    case 1:
      c.RectQP[0] = _FPOINT(r.x1, r.y1);
      c.RectQP[2] = _FPOINT(r.x2, r.y2);
      Update();
      return 1;
    case 2:
      c.DegQP[0] = _FPOINT(r.x1, r.y1);
      c.DegQP[2] = _FPOINT(r.x2, r.y2);
      Update();
      return 1;
    case 3:
      // The bounds are world coordinates, so a paper frame acts as a plane frame for a moment.
      // Update() has to run before ConvertToPaper(), which measures the sides through corners 1
      // and 3, not set here. Paper scale and resolution are then taken from the Rect fields.
      c.CoordType = 1;
      c.RectQP[0] = _FPOINT(r.x1, r.y1);
      c.RectQP[2] = _FPOINT(r.x2, r.y2);
      Update();
      ConvertToPaper();
      return 1;
    default: return 0;
  }
}

// Cuts the frame to fractions of itself, with s from corner 0 towards corner 3 and t towards
// corner 1. Plane, degree and paper fields are cut together whatever the mode, so they keep
// describing the same part. Fractions outside 0..1 enlarge the frame.
int CoordInfo::CropFraction(double s0, double t0, double s1, double t1) {
  Update();
  _COORDINFO& c = InfoForEdit();
  _FPOINT rq[4], dq[4];
  // The interpolation needs the uncut corners, while the loop below overwrites them one at a time.
  for (int i = 0; i < 4; ++i) {
    rq[i] = c.RectQP[i];
    dq[i] = c.DegQP[i];
  }
  const double fr[4][2] = {{s0, t0}, {s0, t1}, {s1, t1}, {s1, t0}};
  for (int i = 0; i < 4; ++i) {
    const _FPOINT r = QuadBilinear(rq, fr[i][0], fr[i][1]);
    const _FPOINT d = QuadBilinear(dq, fr[i][0], fr[i][1]);
    c.RectQP[i].x = r.x;
    c.RectQP[i].y = r.y;
    c.DegQP[i].x = d.x;
    c.DegQP[i].y = d.y;
  }
  // The origin moves by the old size, so this must come before the size shrinks. With 800 mm at
  // 1:2500, s0 = 0.25 and s1 = 0.75, the origin moves 500 m and the width becomes 400 mm.
  c.PaperOrigin.x += c.PaperSize.x * s0 * c.PaperScaleDenomi / 1000.0;
  c.PaperOrigin.y += c.PaperSize.y * t0 * c.PaperScaleDenomi / 1000.0;
  c.PaperSize.x *= (s1 - s0);
  c.PaperSize.y *= (t1 - t0);
  Update();
  return 1;
}

int CoordInfo::GetSubFrame(const HxRotRect& rr, _COORDINFO& out) const {
  HxRotRect e;
  GetRotRect(e);
  if (e.width == 0.0 || e.height == 0.0) return 0;
  // Turns the requested rectangle into fractions of the enclosing one. For a frame of 100 by 100
  // centred on (50, 50), a request of 50 by 20 centred on (25, 50) gives s 0 to 0.5 and t 0.4 to
  // 0.6.
  const double left = e.cx - e.width / 2.0, bottom = e.cy - e.height / 2.0;
  CoordInfo temp(*this);
  temp.CropFraction((rr.cx - rr.width / 2.0 - left) / e.width, (rr.cy - rr.height / 2.0 - bottom) / e.height,
                    (rr.cx + rr.width / 2.0 - left) / e.width, (rr.cy + rr.height / 2.0 - bottom) / e.height);
  out = temp.Info();
  return 1;
}

namespace {

void TileCorners(CoordInfoPoint qp[4], double s0, double t0, double s1, double t1) {
  _FPOINT old[4];
  LoadCorners(qp, old);
  const double fr[4][2] = {{s0, t0}, {s0, t1}, {s1, t1}, {s1, t0}};
  for (int i = 0; i < 4; ++i) {
    const _FPOINT p = QuadBilinear(old, fr[i][0], fr[i][1]);
    qp[i].x = p.x;
    qp[i].y = p.y;
  }
}

}  // namespace

// Tiles count from corner 0: columns along s, rows along t. In four columns, column 1 covers s
// from 0.25 to 0.5. The indexes are not limited, so a column equal to columns yields the neighbour
// just outside the block. out is written on success only.
int GetTileFrameOfBlock(int column, int row, int columns, int rows, const _COORDINFO& block, _COORDINFO& out) {
  if (columns == 0 || rows == 0) return 0;
  CoordInfo temp;
  temp.SetData(block);
  const double s0 = static_cast<double>(column) / columns, t0 = static_cast<double>(row) / rows;
  const double s1 = static_cast<double>(column + 1) / columns, t1 = static_cast<double>(row + 1) / rows;
  _COORDINFO tile = block;
  switch (block.CoordType) {
    case 1:
      TileCorners(tile.RectQP, s0, t0, s1, t1);
      temp.SetData(tile);
      break;
    case 2:
      TileCorners(tile.DegQP, s0, t0, s1, t1);
      temp.SetData(tile);
      break;
    case 3: {
      // A paper block is cut in plane coordinates, where it has corners to interpolate; converting
      // back gives the tile its own origin and size.
      temp.ConvertToRect(0);
      _COORDINFO plane = temp.Info();
      TileCorners(plane.RectQP, s0, t0, s1, t1);
      temp.SetData(plane);
      temp.ConvertToPaper();
      break;
    }
    default: return 0;
  }
  out = temp.Info();
  return 1;
}

int CoordInfo::GetTileFrame(int column, int row, int columns, int rows, _COORDINFO& out) const {
  return GetTileFrameOfBlock(column, row, columns, rows, Info(), out);
}

namespace {

// Corners are combined by index: 0 takes the lower x and y, 2 the higher ones, 1 and 3 one of
// each. Both quads must therefore follow the usual corner order. (0,0)-(10,10) with (5,-2)-(20,8)
// gives (0,-2)-(20,10).
void UnionCorners(CoordInfoPoint stored[4], const CoordInfoPoint other[4]) {
  _FPOINT a[4], b[4];
  LoadCorners(stored, a);
  LoadCorners(other, b);
  const double x1 = std::min(a[0].x, b[0].x), y1 = std::min(a[0].y, b[0].y);
  const double x1b = std::min(a[1].x, b[1].x), y2b = std::max(a[1].y, b[1].y);
  const double x2 = std::max(a[2].x, b[2].x), y2 = std::max(a[2].y, b[2].y);
  const double x2b = std::max(a[3].x, b[3].x), y1b = std::min(a[3].y, b[3].y);
  a[0] = _FPOINT(x1, y1);
  a[1] = _FPOINT(x1b, y2b);
  a[2] = _FPOINT(x2, y2);
  a[3] = _FPOINT(x2b, y1b);
  QuadToBoundingBox(a);
  StoreCorners(a, stored);
}

}  // namespace

// Extends this frame to cover the other one and keeps its own mode. Plane and paper frames mix,
// because both reduce to metres; degrees join with degrees alone, and other pairs return 0. Zones
// are not compared, so the caller has to pass frames of the same zone.
int CoordInfo::UnionExtent(const _COORDINFO& otherBlock) {
  CoordInfo other;
  other.SetData(otherBlock);
  _COORDINFO& c = InfoForEdit();
  switch (c.CoordType) {
    case 1:
      if (other.Info().CoordType == 2) return 0;
      if (other.Info().CoordType == 3) other.ConvertToRect(0);
      if (other.Info().CoordType != 1) return 0;
      UnionCorners(c.RectQP, other.Info().RectQP);
      c.CornersFree = 0;
      c.RectRotated = 0;
      Update();
      return 1;
    case 2:
      if (other.Info().CoordType != 2) return 0;
      UnionCorners(c.DegQP, other.Info().DegQP);
      c.CornersFree = 0;
      c.DegRotated = 0;
      Update();
      return 1;
    case 3: {
      if (other.Info().CoordType == 2) return 0;
      if (other.Info().CoordType == 3) other.ConvertToRect(0);
      if (other.Info().CoordType != 1) return 0;
      // The copy is a plane frame, so the nested call takes the first case; this frame is replaced
      // once the result is back on paper.
      CoordInfo copy(*this);
      copy.ConvertToRect(0);
      copy.UnionExtent(other.Info());
      copy.ConvertToPaper();
      SetData(copy.Info());
      return 1;
    }
    default: return 0;
  }
}

// Chooses the resolution at which the frame's diagonal spans the diagonal of a width by height
// image. A 300 by 400 image is 500 pixels across; over 600 by 800 m that gives 0.5 per metre on
// both axes.
int CoordInfo::FitResolution(int width, int height) {
  const double d = std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height);
  if (d <= 0.0) return 0;
  _COORDINFO& c = InfoForEdit();
  // Centre minus corner 0, that is half the diagonal as a vector, hence the factor 2 where it is
  // used.
  auto half = [](const CoordInfoPoint q[4], double& gx, double& gy) {
    gx = (q[0].x + q[1].x + q[2].x + q[3].x) / 4.0 - q[0].x;
    gy = (q[0].y + q[1].y + q[2].y + q[3].y) / 4.0 - q[0].y;
  };
  double gx = 0, gy = 0;
  switch (c.CoordType) {
    case 1:
      half(c.RectQP, gx, gy);
      if (gx == 0.0 && gy == 0.0) return 0;
      c.RectResolution.x = c.RectResolution.y = d / (2.0 * std::sqrt(gx * gx + gy * gy));
      break;
    case 3:
      if (c.PaperSize.x == 0.0 && c.PaperSize.y == 0.0) return 0;
      c.PaperResolution.x = c.PaperResolution.y = d / std::hypot(c.PaperSize.x, c.PaperSize.y);
      break;
    case 2:
      half(c.DegQP, gx, gy);
      // Degrees keep a separate pixel count and span per axis, so both spans must be nonzero; the
      // plane case needs just a nonzero diagonal.
      if (gx == 0.0 || gy == 0.0) return 0;
      c.HorizontalPixel = width;
      c.HorizontalUnit = 2.0 * gx;
      c.VerticalPixel = height;
      c.VerticalUnit = 2.0 * gy;
      break;
    default: return 0;
  }
  Update();
  return 1;
}

int CoordInfo::SetFromSheetName(const char16_t* text) {
  if (!text || !*text) return 0;
  std::u16string_view s = HxView(text);
  // Text before the first digit is skipped, so a name may carry a prefix. A name without digits
  // leaves rest empty and ends in the final return 0.
  size_t start = 0;
  while (start < s.size() && !HxIsDigit(s[start])) ++start;
  std::u16string_view rest = s.substr(start);
  size_t digits = 0;
  while (digits < rest.size() && HxIsDigit(rest[digits])) ++digits;
  // The length of the digit run decides the kind of mesh code and, through kind, the scale: a run
  // of 4 such as 5339 gives 1:200000. The length test comes first and guarantees that rest[0]
  // exists. A code that does not resolve still gets its chance as a sheet number below.
  if ((digits == 4 || digits == 6 || digits == 7 || digits == 8) && rest[0] >= u'3' && rest[0] <= u'6') {
    const int64_t code = HxStrToI64(rest.substr(0, digits));
    _FRECT r;
    if (MeshCodeToRect(code, r)) {
      const double scales[] = {200000.0, 25000.0, 2500.0, 500.0};
      const int kind = digits == 4 ? 0 : digits == 6 ? 1 : digits == 7 ? 2 : 3;
      InfoForEdit().CoordType = 2;
      InfoForEdit().DegRotated = 0;
      InfoForEdit().DegQP[0] = _FPOINT(r.x1, r.y1);
      InfoForEdit().DegQP[2] = _FPOINT(r.x2, r.y2);
      InfoForEdit().DegScaleDenomi = scales[kind];
      Update();
      return 1;
    }
  }
  if (rest.size() > 5) {
    _FRECT r;
    int zone = 0, scale = 0;
    if (ParseSheetNumber(std::u16string(rest).c_str(), r, &zone, &scale)) {
      InfoForEdit().CoordType = 1;
      InfoForEdit().RectRotated = 0;
      InfoForEdit().RectQP[0] = _FPOINT(r.x1, r.y1);
      InfoForEdit().RectQP[2] = _FPOINT(r.x2, r.y2);
      InfoForEdit().RectKei = static_cast<uint32_t>(zone);
      InfoForEdit().RectScaleDenomi = scale;
      Update();
      return 1;
    }
  }
  return 0;
}

// Tells on which side of this frame the other one lies: 1 left, 2 right, 3 above, 4 below, 0 for
// none. Both ends of the shared side must coincide, so frames that touch along part of a side give
// 0.
int CoordInfo::GetAdjacentSide(const _COORDINFO& o) const {
  const _COORDINFO& c = Info();
  if (c.CoordType != o.CoordType) return 0;
  if (c.CoordType == 1 || c.CoordType == 2) {
    _FPOINT a[4], b[4];
    LoadCorners(c.CoordType == 1 ? c.RectQP : c.DegQP, a);
    LoadCorners(c.CoordType == 1 ? o.RectQP : o.DegQP, b);
    auto eq = [&](const _FPOINT& p, const _FPOINT& q) { return HxPointNear(p, q, c.Epsilon) == 1; };
    if (eq(b[2], a[1]) && eq(b[3], a[0])) return 1;
    if (eq(a[2], b[1]) && eq(a[3], b[0])) return 2;
    if (eq(b[0], a[1]) && eq(b[3], a[2])) return 3;
    if (eq(a[0], b[1]) && eq(a[3], b[2])) return 4;
    return 0;
  }
  if (c.CoordType == 3) {
    const double w = c.PaperSize.x, h = c.PaperSize.y, k = c.PaperScaleDenomi;
    const double w2 = o.PaperSize.x, h2 = o.PaperSize.y, k2 = o.PaperScaleDenomi;
    const double ox = c.PaperOrigin.x, oy = c.PaperOrigin.y, ox2 = o.PaperOrigin.x, oy2 = o.PaperOrigin.y;
    // Height and origin must agree exactly across the joint, while the touching edges may differ
    // by less than 0.1 m. With origin 0 and 800 mm at 1:2500 the right edge is 2000, so a
    // neighbour starting at 2000.05 counts as right.
    if (h == h2 && oy == oy2) {
      if (std::fabs(ox - (ox2 + w2 * k2 / 1000.0)) < 0.1) return 1;
      if (std::fabs(ox + w * k / 1000.0 - ox2) < 0.1) return 2;
    }
    if (!(w == w2 && ox == ox2)) return 0;
    if (std::fabs(oy - (oy2 + h2 * k2 / 1000.0)) < 0.1) return 4;
    if (std::fabs(oy + h * k / 1000.0 - oy2) < 0.1) return 3;
  }
  return 0;
}

int CoordInfo::WorldRectToMm(const _FRECT& world, _FRECT& out) const {
  _FPOINT a, b;
  if (!WorldToMm(_FPOINT(world.x1, world.y1), a) || !WorldToMm(_FPOINT(world.x2, world.y2), b)) return 0;
  out = _FRECT(a.x, a.y, b.x, b.y);
  return 1;
}

int CoordInfo::WorldToSheetPoint(const _FPOINT& p, _FPOINT& out) const {
  if (Info().CoordType == 3) return WorldToMm(p, out);
  if (Info().CoordType == 1 || Info().CoordType == 2) {
    out = p;
    return 1;
  }
  return 0;
}

int CoordInfo::FormatSheetPoint(const _FPOINT& p, std::u16string& out) const {
  if (Info().CoordType == 3) {
    _FPOINT mm;
    WorldToMm(p, mm);
    out = HxFormat(u"%7.2f %7.2f (mm)", mm.x, mm.y);
    return 1;
  }
  if (Info().CoordType == 1 || Info().CoordType == 2) return FormatPoint(p, out);
  return 0;
}

// Plane corners and paper sizes are rounded as plain numbers, degree corners by their own routine.
// On paper the origin and scale stay, so rounding the size shifts the far edges.
void CoordInfo::RoundExtent(int decimals) {
  _COORDINFO& c = InfoForEdit();
  if (c.CoordType == 1) {
    for (auto& p : c.RectQP) {
      p.x = RoundToDecimals(p.x, decimals);
      p.y = RoundToDecimals(p.y, decimals);
    }
  } else if (c.CoordType == 3) {
    c.PaperSize.x = RoundToDecimals(c.PaperSize.x, decimals);
    c.PaperSize.y = RoundToDecimals(c.PaperSize.y, decimals);
  } else if (c.CoordType == 2) {
    for (auto& p : c.DegQP) {
      p.x = RoundDegreesDms(p.x, decimals);
      p.y = RoundDegreesDms(p.y, decimals);
    }
  }
  Update();
}

void CoordInfo::SnapExtentToGrid(double gx, double gy) {
  _COORDINFO& c = InfoForEdit();
  // Written as negations so that NaN steps are refused along with zero and negative ones.
  if (!(gx > 0.0) || !(gy > 0.0)) return;
  if (c.CoordType == 1 || c.CoordType == 2) {
    CoordInfoPoint* q = c.CoordType == 1 ? c.RectQP : c.DegQP;
    // Corner 0 goes down and corner 2 up, so the extent grows outwards: with a step of 500,
    // 1230..2710 becomes 1000..3000.
    q[0].x = FloorToStep(q[0].x, gx);
    q[0].y = FloorToStep(q[0].y, gy);
    q[2].x = CeilToStep(q[2].x, gx);
    q[2].y = CeilToStep(q[2].y, gy);
    // An extent of no width already on a grid line would stay empty, so it gets one step:
    // 1000..1000 becomes 1000..1500.
    if (!(q[0].x < q[2].x)) q[2].x += gx;
    if (!(q[0].y < q[2].y)) q[2].y += gy;
  } else if (c.CoordType == 3) {
    c.PaperSize.x = CeilToStep(c.PaperSize.x, gx);
    c.PaperSize.y = CeilToStep(c.PaperSize.y, gy);
  }
  // The snapped result is the upright rectangle between corners 0 and 2, so free corners are given
  // up.
  c.CornersFree = 0;
  Update();
}
