#include "platform/gdi/GdiEllipseBand.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;

// Cuts a polygon down to the half-plane {x : (x - q) . n <= 0}; `out` is
// scratch space. A convex polygon stays convex; any polygon keeps the
// winding of every point inside the half-plane.
void ClipByHalfPlane(std::vector<GdiPointF>& poly, GdiPointF q, double nx, double ny, std::vector<GdiPointF>& out) {
  out.clear();
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    const GdiPointF a = poly[i], b = poly[(i + 1) % n];
    const double da = (a.x - q.x) * nx + (a.y - q.y) * ny, db = (b.x - q.x) * nx + (b.y - q.y) * ny;
    if (da <= 0) out.push_back(a);
    if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
      const double t = da / (da - db);
      out.push_back(GdiPointF{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
  }
  poly.swap(out);
}

struct BandBox {
  double l, t, r, b;
};

void ClipToBox(std::vector<GdiPointF>& poly, const BandBox& box, std::vector<GdiPointF>& scratch) {
  ClipByHalfPlane(poly, GdiPointF{box.l, box.t}, -1, 0, scratch);
  ClipByHalfPlane(poly, GdiPointF{box.r, box.t}, 1, 0, scratch);
  ClipByHalfPlane(poly, GdiPointF{box.l, box.t}, 0, -1, scratch);
  ClipByHalfPlane(poly, GdiPointF{box.l, box.b}, 0, 1, scratch);
  if (poly.size() < 3) poly.clear();
}

// The outward unit normal of the ellipse at parameter a (y down).
void EllipseNormal(double rx, double ry, double a, double* nx, double* ny) {
  *nx = ry * std::cos(a), *ny = -rx * std::sin(a);
  const double len = std::hypot(*nx, *ny);
  if (len > 0) {
    *nx /= len, *ny /= len;
  } else {
    *nx = std::cos(a), *ny = -std::sin(a);
  }
}

// Whether the whole box lies inside the ellipse with radii ax, ay (convex:
// its four corners do).
bool BoxInsideEllipse(const BandBox& box, double cx, double cy, double ax, double ay) {
  if (!(ax > 0) || !(ay > 0)) return false;
  for (const double x : {box.l, box.r})
    for (const double y : {box.t, box.b}) {
      const double u = (x - cx) / ax, v = (y - cy) / ay;
      if (!(u * u + v * v <= 1)) return false;
    }
  return true;
}

constexpr int kTangents = 512;

// The angles of the tangents that bound the deep inside, worked out once.
struct Tangents {
  double cos[kTangents], sin[kTangents];
};
const Tangents& TangentAngles() {
  static const Tangents t = [] {
    Tangents a;
    for (int i = 0; i < kTangents; ++i) {
      a.cos[i] = std::cos(2 * pi * i / kTangents);
      a.sin[i] = std::sin(2 * pi * i / kTangents);
    }
    return a;
  }();
  return t;
}

// Every how many of the tangents are enough to bound the deep inside within
// a quarter pixel: a corner of the polygon stands out by the curvature
// radius (at most R^2 / r less half) times an eighth of the square of the
// turn between its tangents' normals (at most R / r times their angles'
// difference). All 512 for a deep inside over 13,000 px across, fewer for
// smaller ones, down to one in 64.
int TangentStride(double rx, double ry, double half) {
  const double rMin = std::min(rx, ry), rMax = std::max(rx, ry);
  const double radius = std::max(rMax * rMax / rMin - half, 1.0);
  const double turn = std::sqrt(2 / radius) * rMin / rMax;
  int stride = 1;
  while (stride < 64 && 2 * pi * (2 * stride) / kTangents <= turn) stride *= 2;
  return stride;
}

// Whether the box misses what lies deeper than half inside the ellipse, as
// the tangents bound it: that lies within the ellipse of both radii less
// half (its support is at least the ellipse's less half in every
// direction), and the tangents' polygon strays from it by less than
// `slack`.
bool DeepInsideMisses(const BandBox& box, double cx, double cy, double rx, double ry, double half) {
  const double rMin = std::min(rx, ry), rMax = std::max(rx, ry);
  if (!(rMin > 0)) return false;
  // The normals of neighbouring tangents differ by at most this angle; the
  // polygon's corners stand out by the curvature radius (at most R^2 / r)
  // times an eighth of its square.
  const double step = 2 * pi / kTangents * rMax / rMin;
  const double slack = 2 + rMax * rMax / rMin * step * step / 8;
  const double ax = rx - half + slack, ay = ry - half + slack;
  if (!(ax > 0) || !(ay > 0)) return false;
  const double u = (std::clamp(cx, box.l, box.r) - cx) / ax, v = (std::clamp(cy, box.t, box.b) - cy) / ay;
  return u * u + v * v > 1;
}

}  // namespace

void GdiArcPoints(double cx, double cy, double rx, double ry, double a0, double sweep, std::vector<GdiPointF>& out) {
  // Clamped as a double: a huge or non-finite radius must not reach the conversion.
  const double want = std::fabs(sweep) * std::max(rx, ry) / 2;
  const int n = want >= 4096 ? 4096 : want > 8 ? static_cast<int>(want) : 8;
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + sweep * i / n;
    out.push_back(GdiPointF{cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
}

bool GdiEllipseBandWanted(double rx, double ry, double half) {
  return half >= 8 && !(std::max(rx, ry) <= 256 && half <= 64);
}

void GdiEllipseBandIn(double cx, double cy, double rx, double ry, double half, const GdiBox& box,
                      GdiEllipseBand& band) {
  band.outer.clear();
  band.inner.clear();
  // Two pixels round the box: no pixel centre of it lies on a cut.
  const BandBox cut{box.left - 2.0, box.top - 2.0, box.right + 2.0, box.bottom + 2.0};
  if (!(cx + rx + half >= cut.l && cx - rx - half <= cut.r && cy + ry + half >= cut.t && cy - ry - half <= cut.b))
    return;
  std::vector<GdiPointF> scratch;
  // The ellipse with both radii grown by half lies within the outer edge
  // (its support is at most the ellipse's plus half in every direction);
  // a box inside it, by more than the ring's flattening, is all band or
  // deep inside.
  const double slack = 2 + (std::max(rx, ry) + half) * 1e-5;
  if (BoxInsideEllipse(cut, cx, cy, rx + half - slack, ry + half - slack)) {
    band.outer = {{cut.l, cut.t}, {cut.r, cut.t}, {cut.r, cut.b}, {cut.l, cut.b}};
  } else {
    // The ring's points as GdiArcPoints places them, each moved out along
    // its normal; where a stretch of 64 of them can't come near the box,
    // only its ends (the line between them keeps off the box as well).
    const double want = 2 * pi * std::max(rx, ry) / 2;
    const int n = want >= 4096 ? 4096 : want > 8 ? static_cast<int>(want) : 8;
    auto point = [&](int i) {
      const double a = 2 * pi * i / n;
      double nx, ny;
      EllipseNormal(rx, ry, a, &nx, &ny);
      return GdiPointF{cx + rx * std::cos(a) + half * nx, cy - ry * std::sin(a) + half * ny};
    };
    // A point of a stretch lies within half its turn times the ring's
    // greatest speed of one of the stretch's ends: the ellipse moves at most
    // R per radian, its normal turns at most R / r per radian.
    constexpr int kStretch = 64;
    const double turn = 2 * pi * kStretch / n;
    const double rMin = std::min(rx, ry), rMax = std::max(rx, ry);
    const double stray = rMin > 0 ? turn * (rMax + half * rMax / rMin) / 2 + 2 : HUGE_VAL;
    GdiPointF from = point(0);
    for (int i0 = 0; i0 < n; i0 += kStretch) {
      const int i1 = std::min(i0 + kStretch, n);
      const GdiPointF to = point(i1 % n);
      band.outer.push_back(from);
      const bool near = std::min(from.x, to.x) - stray <= cut.r && std::max(from.x, to.x) + stray >= cut.l &&
                        std::min(from.y, to.y) - stray <= cut.b && std::max(from.y, to.y) + stray >= cut.t;
      if (near)
        for (int i = i0 + 1; i < i1; ++i) band.outer.push_back(point(i));
      from = to;
    }
    ClipToBox(band.outer, cut, scratch);
    if (band.outer.empty()) return;
  }
  if (!(half < std::min(rx, ry))) return;
  if (DeepInsideMisses(cut, cx, cy, rx, ry, half)) return;
  // What lies deeper than half the width: 512 tangents moved in (the
  // polygon they bound stays within a pixel of the true edge), starting
  // from the ellipse's box cut to the box, so that each cut is as cheap as
  // the part of the polygon that shows; a tangent that leaves the whole
  // polygon's box on its inner side cuts nothing.
  const BandBox start{std::max(cx - rx, cut.l), std::max(cy - ry, cut.t), std::min(cx + rx, cut.r),
                      std::min(cy + ry, cut.b)};
  if (!(start.l < start.r && start.t < start.b)) return;
  band.inner = {{start.l, start.t}, {start.r, start.t}, {start.r, start.b}, {start.l, start.b}};
  const Tangents& tangents = TangentAngles();
  BandBox hull = start;
  const int stride = TangentStride(rx, ry, half);
  for (int i = 0; i < kTangents && !band.inner.empty(); i += stride) {
    const double c = tangents.cos[i], sn = tangents.sin[i];
    double nx = ry * c, ny = -rx * sn;
    const double len = std::hypot(nx, ny);
    if (len > 0) {
      nx /= len, ny /= len;
    } else {
      nx = c, ny = -sn;
    }
    const GdiPointF q{cx + rx * c - half * nx, cy - ry * sn - half * ny};
    const double far = (std::max(hull.l * nx, hull.r * nx) - q.x * nx) + (std::max(hull.t * ny, hull.b * ny) - q.y * ny);
    if (far <= 0) continue;
    ClipByHalfPlane(band.inner, q, nx, ny, scratch);
    if (band.inner.empty()) break;
    hull = BandBox{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const GdiPointF& p : band.inner)
      hull = BandBox{std::min(hull.l, p.x), std::min(hull.t, p.y), std::max(hull.r, p.x), std::max(hull.b, p.y)};
  }
  if (band.inner.size() < 3) band.inner.clear();
}
