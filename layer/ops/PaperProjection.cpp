// Paper projections of a layer kept in degrees: onto a Mercator sheet and
// back. The projection's constants belong to the one call that sets them.
#include <cmath>
#include <numbers>

#include "layer/KvtLayer.h"
#include "layer/ops/CoordWalk.h"
#include "layer/ops/WholeLayerOps.h"

namespace {

struct MercatorState {
  double e = 0, R = 0, X0 = 0, Y0 = 0, Kx = 1, Ky = 1, Yoff = 0, LatFix = 0, Lon0 = 0;

  void SetEllipsoid(double a, double b) { e = std::sqrt((a * a - b * b) / (a * a)); }
  // The unscaled ordinate of latitude phi (radians).
  double M(double phi) const {
    const double es = e * std::sin(phi);
    return std::log(std::tan(std::numbers::pi / 4 + phi / 2) * std::pow((1 - es) / (1 + es), e / 2));
  }
  double X(double lon) const { return R * lon * std::numbers::pi / 180 - X0; }
  double Y(double lat) const { return R * M(lat * std::numbers::pi / 180) - Y0; }
  double ScaledY(double phi, double c) const { return Ky * M(phi) - c; }
  double ScaledYDerivative(double phi) const {
    // d/dphi of ln(tan(pi/4 + phi/2)) - e/2 ln((1 + e sin)/(1 - e sin)) times Ky.
    const double s = std::sin(phi), es2 = e * e * s * s;
    return Ky * (1 / std::cos(phi)) * (1 - e * e) / (1 - es2);
  }
  double SolveLatitude(double c, double phi) const {
    for (int i = 0; i < 100; ++i) {
      const double d = ScaledYDerivative(phi);
      if (!(std::fabs(d) > 0)) break;
      const double step = ScaledY(phi, c) / d;
      phi -= step;
      if (std::fabs(step) < 1e-14 || !std::isfinite(phi)) break;
    }
    return phi;
  }
  double InverseY(double y) const { return SolveLatitude(y + Yoff, std::numbers::pi / 4) * 180 / std::numbers::pi - LatFix; }
  double InverseX(double x) const { return x * 180 / std::numbers::pi / Kx + Lon0; }
};

}  // namespace

int DegToPaperMercator(KvtLayer& layer, double scale, double divisor, double stdLat, double a, double b,
                       HxProgress* progress) {
  if (!layer.IsDeg() || !(scale > 0) || !(divisor > 0) || !(a > 0) || !(b > 0)) return 0;
  layer.LoadDeferred(0, nullptr);
  MercatorState m;
  m.SetEllipsoid(a, b);
  const double ps = stdLat * std::numbers::pi / 180;
  m.R = a * std::cos(ps) / std::sqrt(1 - m.e * m.e * std::sin(ps) * std::sin(ps));
  _FPOINT c[4];
  LoadCorners(layer.Info().DegQP, c);
  m.X0 = m.X(c[0].x);
  m.Y0 = m.Y(c[0].y);
  _COORDINFO nf = layer.Info();
  nf.CoordType = 3;
  nf.PaperSize.x = m.X(c[2].x) / scale * 1000;
  nf.PaperSize.y = m.Y(c[2].y) / scale * 1000;
  nf.PaperResolution.x = nf.PaperResolution.y = 1 / divisor;
  nf.PaperScaleDenomi = scale;
  nf.PaperOrigin = _FPOINT(0, 0, 0);
  WalkLayerCoords(layer, 0, progress, [&](_FPOINT& p) {
    const double x = m.X(p.x), y = m.Y(p.y);
    p.x = x;
    p.y = y;
  });
  layer.SetAllTimes(0);
  layer.UpdateAllBounds();
  layer.SetModified(TRUE);
  layer.SetData(nf);
  return 1;
}

int PaperMercatorToDeg(KvtLayer& layer, const _COORDINFO& deg, double a, double b, HxProgress* progress) {
  if (!layer.IsPaper() || !(a > 0) || !(b > 0)) return 0;
  _FRECT e(0, 0, 0, 0);
  layer.GetBounds(e);
  _FPOINT c[4];
  LoadCorners(deg.DegQP, c);
  MercatorState m;
  m.SetEllipsoid(a, b);
  const double dLon = c[2].x - c[0].x;
  const double dM = m.M(c[2].y * std::numbers::pi / 180) - m.M(c[0].y * std::numbers::pi / 180);
  // A degree frame of no width or height gives no scale: refused, nothing moved.
  if (!(std::fabs(dLon) > 0) || !(std::fabs(dM) > 0) || !(e.x2 > e.x1) || !(e.y2 > e.y1)) return 0;
  m.Kx = (e.x2 - e.x1) * 180 / std::numbers::pi / dLon;
  m.Ky = (e.y2 - e.y1) / dM;
  m.Yoff = m.Ky * m.M(c[0].y * std::numbers::pi / 180);
  m.LatFix = 0;
  m.LatFix = m.InverseY(0) - c[0].y;
  m.Lon0 = c[0].x;
  WalkLayerCoords(layer, 0, progress, [&](_FPOINT& p) {
    const double x = m.InverseX(p.x), y = m.InverseY(p.y);
    p.x = x;
    p.y = y;
  });
  layer.UpdateAllBounds();
  layer.SetModified(TRUE);
  _COORDINFO nf = deg;
  nf.CoordType = 2;
  layer.SetData(nf);
  return 1;
}
