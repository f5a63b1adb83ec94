/*
 * Projects degrees onto a plane where the world spans -1..1, and maps that plane to a device
 * rectangle. SetView builds the forward matrix and its inverse, which the world and device
 * conversions then use, so it must run before them. Separate functions convert to and from metres
 * without the latitude clamp that the plane uses.
 */
#include "coord/WebMercator.h"

#include "coord/CoordInfo.h"
#include "coord/Ellipsoids.h"
#include "util/HxConf.h"

#include <cmath>
#include <numbers>

namespace {
using std::numbers::pi;
// The latitude from y by Newton's method: it stops on a flat slope, on a step
// below kLatStepDone (degrees), or after kMaxLatSteps steps.
constexpr double kFlatSlope = 1e-12;
constexpr double kLatStepDone = 1e-14;
constexpr int kMaxLatSteps = 100;
// Shear terms of the view matrix below this are rounding noise and become 0.
constexpr double kShearNoise = 1e-15;
}  // namespace

int UseWebMercator() { return HxConfGetInt(u"WebMercator", u"UseWebMercator", 1); }

int IsLayerWebMercator(const CoordInfo* frame) {
  if (!frame || !frame->IsDeg()) return 0;
  return frame->IsWebMercator();
}

int UseWebMercatorFor(const CoordInfo* frame) {
  return (UseWebMercator() != 0 && IsLayerWebMercator(frame) == 1) ? 1 : 0;
}

double ClampWebMercatorLat(double lat) {
  if (lat > kWebMercatorMaxLat) return kWebMercatorMaxLat;
  if (lat < -kWebMercatorMaxLat) return -kWebMercatorMaxLat;
  return lat;
}

// The clamp keeps the tangent finite at the poles. At the limit latitude the result is pi, which
// makes the world square.
double WebMercatorY(double lat) { return std::log(std::tan(pi / 4.0 + (pi * ClampWebMercatorLat(lat) / 180.0) / 2.0)); }

// Solves WebMercatorY(phi) = y for phi in degrees, starting at the equator. For y = 1 the first
// step gives 57.3, and later steps settle near 49.6. A y beyond pi ends at the clamp, where two
// equal steps stop the loop.
double WebMercatorLatFromY(double y) {
  double phi = 0.0;
  for (int i = 0; i < kMaxLatSteps; ++i) {
    const double prev = phi;
    const double u = (ClampWebMercatorLat(prev) / 180.0 * pi) / 2.0 + pi / 4.0;
    const double c = std::cos(u);
    // The derivative of log(tan(u)) per degree of latitude; u holds half the latitude, hence the
    // 0.5.
    const double slope = 0.5 / (c * c) / std::tan(u) * pi / 180.0;
    if (std::fabs(slope) < kFlatSlope) break;
    const double residual = std::log(std::tan(u)) - y;
    phi = ClampWebMercatorLat(prev - residual / slope);
    if (std::fabs(phi - prev) < kLatStepDone) break;
  }
  return phi;
}

void MercatorMetersAt(const _FPOINT& in, _FPOINT& out, double trueScaleLat) {
  const double k = std::cos(pi * trueScaleLat / 180.0);
  out.x = k * kWgs84.a * in.x / 180.0 * pi;
  out.y = k * kWgs84.a * std::log(std::tan(pi / 4.0 + (pi * in.y / 180.0) / 2.0));
  out.z = in.z;
}

void LonLatFromMercatorMeters(const _FPOINT& in, _FPOINT& out) {
  out.x = in.x / kWgs84.a * 180.0 / pi;
  out.y = (2.0 * std::atan(std::exp(in.y / kWgs84.a)) - pi / 2.0) * 180.0 / pi;
  out.z = in.z;
}

// WebMercatorY clamps 90 to the limit latitude, so sy is 1/pi and the top of the map lands on 1.
WebMercatorXform::WebMercatorXform() : sy(1.0 / WebMercatorY(90.0)), sx(1.0 / (180.0 / 180.0)) {}

void WebMercatorXform::Project(const _FPOINT& p, double* x, double* y, double* z) const {
  *x = sx * p.x / 180.0;
  *y = sy * WebMercatorY(p.y);
  if (z) *z = p.z;
}

void WebMercatorXform::Unproject(const _FPOINT& p, double* x, double* y, double* z) const {
  *x = p.x / sx * 180.0;
  *y = WebMercatorLatFromY(p.y / sy);
  if (z) *z = p.z;
}

// Scales the projected bounds of the view to the device rectangle, then rotates about the device
// centre.
int WebMercatorXform::SetView(const HxRotRect& view, const _FRECT& d, double viewAngle, int flip) {
  _FRECT b;
  view.GetBounds(b);
  double p1x, p1y, p2x, p2y;
  Project(_FPOINT(b.x1, b.y1), &p1x, &p1y, nullptr);
  Project(_FPOINT(b.x2, b.y2), &p2x, &p2y, nullptr);
  const double dx = p2x - p1x, dy = p2y - p1y;
  projectedView = _FRECT(p1x, p1y, p2x, p2y);
  device = d;
  // A view without width or height maps nothing: keep the identity scale.
  xScale = dx != 0.0 ? (d.x2 - d.x1) / dx : 1.0;
  yScale = dy != 0.0 ? (d.y2 - d.y1) / dy : 1.0;
  xOffset = d.x1 - p1x * xScale;
  if (flip) {
    yScale = -yScale;
    // yScale is negative by now, so the offset is computed with the unflipped scale. It puts p1y
    // on d.y2: with p1y -0.5, p2y 0.5 and device 0..100, the offset is 50, and -0.5 maps to 100.
    yOffset = d.y2 + p1y * (dy != 0.0 ? (d.y2 - d.y1) / dy : 1.0);
  } else {
    yOffset = d.y1 - p1y * yScale;
  }
  angle = viewAngle;
  const double cx = (d.x1 + d.x2) / 2.0, cy = (d.y1 + d.y2) / 2.0;
  // The offsets are in device units, so the translation has to follow the scaling. The rotation
  // comes last, between moves to and from the centre.
  forward = HxMatrix3::Scale(xScale, yScale)
                .Multiply(HxMatrix3::Translate(xOffset, yOffset))
                .Multiply(HxMatrix3::Translate(-cx, -cy))
                .Multiply(HxMatrix3::Rotate(-viewAngle))
                .Multiply(HxMatrix3::Translate(cx, cy));
  // Cleared before the copy below, so that the inverse belongs to the same matrix.
  if (std::fabs(forward.m[0][1]) < kShearNoise) forward.m[0][1] = 0.0;
  if (std::fabs(forward.m[1][0]) < kShearNoise) forward.m[1][0] = 0.0;
  inverse = forward;
  return inverse.Invert();
}

void WebMercatorXform::WorldToDevice(const _FPOINT& p, double* x, double* y, double* z) const {
  double px, py;
  Project(p, &px, &py, nullptr);
  forward.Apply(px, py, *x, *y);
  if (z) *z = p.z;
}

void WebMercatorXform::DeviceToWorld(const _FPOINT& p, double* x, double* y, double* z) const {
  double nx, ny;
  inverse.Apply(p.x, p.y, nx, ny);
  Unproject(_FPOINT(nx, ny, p.z), x, y, z);
}

POINT WebMercatorXform::WorldToDevicePoint(const _FPOINT& p) const {
  double x, y;
  WorldToDevice(p, &x, &y, nullptr);
  return POINT{HxRound(x), HxRound(y)};
}

void WebMercatorXform::ProjectRect(const _FRECT& r, _FRECT& out) const {
  Project(_FPOINT(r.x1, r.y1), &out.x1, &out.y1, nullptr);
  Project(_FPOINT(r.x2, r.y2), &out.x2, &out.y2, nullptr);
}

// The height depends on the centre latitude, given in degrees: 10 degrees make about 0.112 at
// latitude 60 but 0.056 at the equator, which is used when no centre is given.
void WebMercatorXform::ExtentToProjected(double width, double height, double* w, double* h, const _FPOINT* centre) const {
  const double c = centre ? centre->y : 0.0;
  if (w) *w = sx * width / 180.0;
  if (h) *h = sy * (WebMercatorY(c + height / 2.0) - WebMercatorY(c - height / 2.0));
}

// Here the centre's y is on the projected plane, not in degrees, unlike in ExtentToProjected.
void WebMercatorXform::ProjectedToExtent(double width, double height, double* w, double* h, const _FPOINT* centre) const {
  const double c = centre ? centre->y : 0.0;
  if (w) *w = width / sx * 180.0;
  if (h) *h = WebMercatorLatFromY((c + height / 2.0) / sy) - WebMercatorLatFromY((c - height / 2.0) / sy);
}
