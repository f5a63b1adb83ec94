// Paper projections of a layer kept in degrees: onto a Mercator sheet and
// back. The projection's constants belong to the one call that sets them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <atomic>

#include "coord/Lcc.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/io/LayerFiles.h"
#include "layer/ops/BkImageOps.h"
#include "util/EngineServices.h"
#include "util/HxLog.h"
#include "layer/ops/ClipSteps.h"
#include "layer/ops/CoordWalk.h"
#include "layer/ops/WholeLayerOps.h"

namespace {

// The forward calls use R, X0 and Y0; the way back uses Kx, Ky, Yoff, LatFix and Lon0. Both need e
// set first, and a fresh state per call keeps one half from leaking into the other.
struct MercatorState {
  double e = 0, R = 0, X0 = 0, Y0 = 0, Kx = 1, Ky = 1, Yoff = 0, LatFix = 0, Lon0 = 0;

  // e is the first eccentricity, with a the longer half-axis. Equal axes give e = 0, and M falls
  // back to the formula for a sphere.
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
  // Newton's method for the phi where Ky * M(phi) equals c. It ends once a step is below 1e-14
  // radians, after 100 rounds, or when the slope is zero or not a number; a phi that is no longer
  // finite is returned as it is.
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
  // Written as !(x > 0) so that a NaN is refused along with zero and negatives, before anything in
  // the layer changes.
  if (!layer.IsDeg() || !(scale > 0) || !(divisor > 0) || !(a > 0) || !(b > 0)) return 0;
  LoadDeferred(layer, 0, nullptr);
  MercatorState m;
  m.SetEllipsoid(a, b);
  const double ps = stdLat * std::numbers::pi / 180;
  // The radius of the parallel at stdLat, where the sheet is true to scale: a itself at the
  // equator, a / 2 at 60 degrees when e is 0.
  m.R = a * std::cos(ps) / std::sqrt(1 - m.e * m.e * std::sin(ps) * std::sin(ps));
  _FPOINT c[4];
  LoadCorners(layer.Info().DegQP, c);
  // X0 and Y0 are still zero here, so these calls give the raw position of corner 0. From then on
  // X and Y measure from that corner, which makes corner 2 below give the sheet's width and
  // height.
  m.X0 = m.X(c[0].x);
  m.Y0 = m.Y(c[0].y);
  _COORDINFO nf = layer.Info();
  nf.CoordType = 3;
  // Only the sheet size is divided by the scale: a width of 50000 at scale 50000 gives 1000. The
  // vertices stay in the units of a.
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

// The scales are fitted, not passed in: the layer's bounds are taken to span the frame from corner
// 0 to corner 2, and paper position (0, 0) becomes corner 0.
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
  // Paper units per radian of longitude. A width of 1000 over 2 degrees gives about 28648, so
  // InverseX(500) lands 1 degree east of Lon0.
  m.Kx = (e.x2 - e.x1) * 180 / std::numbers::pi / dLon;
  m.Ky = (e.y2 - e.y1) / dM;
  m.Yoff = m.Ky * m.M(c[0].y * std::numbers::pi / 180);
  m.LatFix = 0;
  // LatFix must be zero while InverseY(0) is measured. The difference is the solver's leftover
  // error at corner 0, which later calls subtract.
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

namespace {

// The rectifier of the service record; reported when used while unset.
LambertImageRectifier LambertRectifier() {
  if (const LambertImageRectifier rectifier = EngineGetServices().LambertRectifier) return rectifier;
  EngineServiceMissing("LambertRectifier");
  return nullptr;
}

}  // namespace

// About one step per 256 pixels, at least 10, but never more than half the pixels: 10000 gives 39,
// 1000 gives 10, 12 gives 6, and 1 gives 0, which leaves the caller's grid empty.
int LambertGridSteps(int pixels) {
  const int coarse = std::max(pixels / 256, 10);
  return pixels / 2 < coarse ? pixels / 2 : coarse;
}

int DegToPaperLambert(KvtLayer& layer, double scale, double divisor, double lat1, double lat2, const _FPOINT& origin,
                      double a, double b, double tol, HxProgress* progress) {
  if (!layer.IsDeg() || !(scale > 0) || !(divisor > 0) || !(a > 0) || !(b > 0)) return 0;
  LoadDeferred(layer, 0, nullptr);
  LccParams lcc;
  // Sorted here, so the caller may give the two parallels in either order.
  lcc.Set(std::max(lat1, lat2), std::min(lat1, lat2), origin, scale, a, b);
  _FPOINT c[4];
  LoadCorners(layer.Info().DegQP, c);
  _FRECT box(0, 0, 0, 0);
  for (int k = 0; k < 4; ++k) {
    _FPOINT q;
    lcc.Forward(c[k], q);
    // The first corner seeds the box; otherwise the zeros it starts with would count as a point.
    if (k == 0) box = _FRECT(q.x, q.y, q.x, q.y);
    box.x1 = std::min(box.x1, q.x), box.y1 = std::min(box.y1, q.y);
    box.x2 = std::max(box.x2, q.x), box.y2 = std::max(box.y2, q.y);
  }
  _COORDINFO nf = layer.Info();
  nf.CoordType = 3;
  nf.PaperSize.x = std::ceil(box.x2 - box.x1);
  nf.PaperSize.y = std::ceil(box.y2 - box.y1);
  nf.PaperResolution.x = nf.PaperResolution.y = 1 / divisor;
  nf.PaperScaleDenomi = scale;
  nf.PaperOrigin = _FPOINT(0, 0, 0);
  CoordInfo sheet;
  sheet.SetData(nf);
  // Vertices and image control points both go through this one conversion, so picture and lines
  // land in the same sheet frame. Height passes through unchanged.
  auto toSheet = [&](const _FPOINT& g) {
    _FPOINT mm, w;
    lcc.Forward(g, mm);
    mm.x -= box.x1;
    mm.y -= box.y1;
    sheet.MmToWorld(mm, w);
    w.z = g.z;
    return w;
  };
  // The densifying step: the sag of a converted span (in sheet millimetres,
  // as the projection gives them) halved down to the tolerance.
  double step = 0;
  _FRECT e(0, 0, 0, 0);
  layer.GetBounds(e);
  if (tol > 0 && e.x2 > e.x1) {
    double W = e.x2 - e.x1;
    const _FPOINT m((e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2, 0);
    for (int i = 0; i < 64; ++i) {
      // W is half the tested span: bounds 8 degrees wide are first tried at 4 either side of the
      // middle, then 2. The step kept is that half, so it is shorter than the span that passed.
      W /= 2;
      _FPOINT p, q, r;
      lcc.Forward(_FPOINT(m.x - W, m.y, 0), p);
      lcc.Forward(_FPOINT(m.x + W, m.y, 0), q);
      lcc.Forward(m, r);
      if (!(std::hypot(r.x - (p.x + q.x) / 2, r.y - (p.y + q.y) / 2) > tol)) break;
    }
    step = W;
  }
  // Must run before the walk, while the vertices are still in degrees like the step.
  DensifyArcs(layer, step, false);
  WalkLayerCoords(layer, 0, progress, [&](_FPOINT& p) {
    const _FPOINT w = toSheet(p);
    p.x = w.x;
    p.y = w.y;
  });
  layer.SetAllTimes(0);
  layer.UpdateAllBounds();
  layer.SetModified(TRUE);
  if (KvtImage* image = LoadBkImageDocument(layer)) {
    image->SetData(layer.Info());  // still the degree frame
    const int w = image->GetWidth(), h = KvtImage::GetHeight(image);
    const int nx = LambertGridSteps(w), ny = LambertGridSteps(h);
    std::vector<ControlPair> grid;
    // Both edges are included, giving (nx + 1) * (ny + 1) points at most; pixels that fail to
    // convert are left out. The tests on nx and ny prevent a division by zero.
    for (int r = 0; r <= ny && nx > 0 && ny > 0; ++r)
      for (int col = 0; col <= nx; ++col) {
        const _FPOINT px(static_cast<double>(col) * w / nx, static_cast<double>(r) * h / ny, 0);
        _FPOINT g;
        if (KvtImage::PixelToWorld(image, &px, &g)) grid.push_back({px, toSheet(g), 1.0});
      }
    if (LambertImageRectifier rectify = LambertRectifier()) {
      if (std::unique_ptr<KvtImage> made = rectify(*image, grid, nf)) {
        const std::u16string path = layer.GetBkImageInfo().ImagePath;
        AdoptBkImage(layer, std::move(made), path, 1);
      }
    } else {
      static std::atomic<bool> logged{false};
      // The exchange lets one caller through, so the message is logged once per run even with
      // several threads.
      if (!logged.exchange(true))
        HxLogPrintA(u"DegToPaperLambert: the background image is kept as it was (no sheet rectification in this version)");
    }
  }
  // Set last, because the image step above reads the degree frame from the layer.
  layer.SetData(nf);
  return 1;
}
