// Fitting a view to a target's proportions and to a paper size and scale.
#include "coord/CoordInfo.h"
#include "coord/Ellipsoids.h"
#include "coord/MapViewTransform.h"
#include "coord/WebMercator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

using std::numbers::pi;
// The web Mercator sphere: the radius is the WGS 84 semi-major axis.
constexpr double kSphereRadius = kWgs84.a;

// Ground metres of a view's width and height; 0 when they cannot be measured.
using GroundMeasure = std::function<int(double width, double height, double& gw, double& gh)>;

// Mode 0 keeps the scale and derives the paper width, mode 2 keeps the paper width and resizes the
// view to reach the scale, and other modes derive the scale from the view and the paper width.
// Paper sizes and scale are written only on success, but width and height may already have changed
// when a later measurement fails.
int FitPaperWith(const GroundMeasure& measure, double& width, double& height, double& paperWidth,
                 double& paperHeight, double& scale, int mode) {
  // The negated comparisons refuse NaN along with zero and negative sizes.
  if (!(width > 0.0) || !(height > 0.0) || !(paperWidth > 0.0) || !(paperHeight > 0.0)) return 0;
  if ((mode == 0 || mode == 2) && !(scale > 0.0)) return 0;
  double gw = 0.0, gh = 0.0;
  if (!measure(width, height, gw, gh) || !(gw > 0.0) || !(gh > 0.0)) return 0;
  double newWidth = paperWidth;
  if (mode == 0) {
    // Ground metres become paper millimetres: 1000 m at a scale of 5000 gives 1000 * 1000 / 5000 =
    // 200 mm.
    newWidth = gw * 1000.0 / scale;
  } else if (mode == 2) {
    // Ground length need not be proportional to degrees, so the correction repeats until the scale
    // is within one part in 10000 or 100 passes are spent. A view measuring 2000 where 5000 is
    // wanted grows by 2.5 on both sides.
    for (int step = 0; step < 100; ++step) {
      const double current = gw * 1000.0 / paperWidth;
      if (std::fabs(current - scale) <= 1e-4 * scale) break;
      width *= scale / current;
      height *= scale / current;
      if (!measure(width, height, gw, gh) || !(gw > 0.0) || !(gh > 0.0)) return 0;
    }
  }
  double newHeight = newWidth * gh / gw;
  // Outside mode 0 newWidth equals paperWidth, so this cannot run there. View and paper shrink by
  // the same factor, which keeps the scale close to the requested one.
  if (newWidth > paperWidth && newHeight > paperHeight) {
    const double k = std::min(paperWidth / newWidth, paperHeight / newHeight);
    width *= k;
    height *= k;
    newWidth *= k;
    newHeight *= k;
    if (!measure(width, height, gw, gh)) return 0;
  }
  paperWidth = newWidth;
  paperHeight = newHeight;
  scale = gw * 1000.0 / paperWidth;
  return 1;
}

// One resize of a projected rectangle about a projected centre.
double FitAspectAbout(const WebMercatorXform& xf, const _FRECT& projected, double cx, double cy, const _FRECT& target,
                      _FRECT& out, int mode) {
  const double pw = projected.Width(), ph = projected.Height();
  const double tw = target.Width(), th = target.Height();
  // An empty side has no proportion to fit: the rectangle goes back to degrees as it is, and 1.0
  // ends the passes in Repeat.
  if (pw == 0.0 || ph == 0.0 || tw == 0.0 || th == 0.0) {
    xf.Unproject(_FPOINT(projected.x1, projected.y1), &out.x1, &out.y1, nullptr);
    xf.Unproject(_FPOINT(projected.x2, projected.y2), &out.x2, &out.y2, nullptr);
    return 1.0;
  }
  // Mode 1 keeps the projected width and mode 2 the height; otherwise the smaller factor makes the
  // result cover both. A 100 x 100 rectangle for a 200 x 100 target has factors 2 and 1, takes 1
  // and becomes 200 x 100.
  const double factor = mode == 1 ? tw / pw : mode == 2 ? th / ph : std::min(tw / pw, th / ph);
  const double nw = tw / factor, nh = th / factor;
  xf.Unproject(_FPOINT(cx - nw / 2.0, cy - nh / 2.0), &out.x1, &out.y1, nullptr);
  xf.Unproject(_FPOINT(cx + nw / 2.0, cy + nh / 2.0), &out.x2, &out.y2, nullptr);
  // Measured again after the round trip: the latitude clamp may have cut it.
  _FRECT back;
  xf.ProjectRect(out, back);
  if (back.Width() == 0.0 || back.Height() == 0.0) return 1.0;
  // The horizontal factor over the vertical one; 1 means the proportions match.
  return (tw / back.Width()) / (th / back.Height());
}

// Only mode 0 feeds its result back in. It stops within the tolerance, after 100 steps in all, or
// when the ratio no longer moves, as can happen once the latitude clamp holds an edge.
template <class Step>
double Repeat(const _FRECT& degrees, _FRECT& out, int mode, double tolerance, Step step) {
  _FRECT current = degrees;
  double ratio = step(current, out);
  if (mode != 0) return ratio;
  for (int i = 1; i < 100 && std::fabs(ratio - 1.0) >= tolerance; ++i) {
    current = out;
    const double next = step(current, out);
    const bool stalled = std::fabs(next - ratio) < 1e-9;
    ratio = next;
    if (stalled) break;
  }
  return ratio;
}

}  // namespace

// The centre is the middle in projected units, which is not the mean of the two latitudes.
double WebMercatorXform::FitAspect(const _FRECT& degrees, const _FRECT& target, _FRECT& out, int mode) const {
  _FRECT p;
  ProjectRect(degrees, p);
  return FitAspectAbout(*this, p, (p.x1 + p.x2) / 2.0, (p.y1 + p.y2) / 2.0, target, out, mode);
}

// Only the size of the rectangle counts here; its own position is replaced by the given centre.
double WebMercatorXform::FitAspectAt(const _FRECT& degrees, const _FPOINT& centre, const _FRECT& target, _FRECT& out,
                                     int mode) const {
  _FRECT p;
  ProjectRect(degrees, p);
  double cx = 0.0, cy = 0.0;
  Project(centre, &cx, &cy, nullptr);
  return FitAspectAbout(*this, p, cx, cy, target, out, mode);
}

double WebMercatorFitAspect(const WebMercatorXform& xf, const _FRECT& degrees, const _FRECT& target, _FRECT& out,
                            int mode) {
  return Repeat(degrees, out, mode, 1e-10,
                [&](const _FRECT& in, _FRECT& o) { return xf.FitAspect(in, target, o, mode); });
}

double WebMercatorFitAspectAt(const WebMercatorXform& xf, const _FRECT& degrees, const _FPOINT& centre,
                              const _FRECT& target, _FRECT& out, int mode) {
  return Repeat(degrees, out, mode, 1e-3,
                [&](const _FRECT& in, _FRECT& o) { return xf.FitAspectAt(in, centre, target, o, mode); });
}

// One degree at the equator is about 111319 m, so on 100 mm of paper the result is about 1113195;
// at latitude 60 the cosine halves it.
double WebMercatorScaleDenominator(double widthDegrees, double paperWidthMm, double centreLat) {
  if (!(widthDegrees > 0.0) || !(paperWidthMm > 0.0)) return 0.0;
  const double ground = widthDegrees * pi / 180.0 * kSphereRadius * std::cos(centreLat * pi / 180.0);
  return ground * 1000.0 / paperWidthMm;
}

// Only the width shrinks with the cosine of the latitude. Both lengths are linear in degrees, so
// mode 2 reaches its scale after one correction.
int WebMercatorXform::FitPaper(const _FPOINT& centre, double& width, double& height, double& paperWidth,
                               double& paperHeight, double& scale, int mode) const {
  const double cosLat = std::cos(ClampWebMercatorLat(centre.y) * pi / 180.0);
  return FitPaperWith(
      [cosLat](double w, double h, double& gw, double& gh) {
        gw = w * pi / 180.0 * kSphereRadius * cosLat;
        gh = h * pi / 180.0 * kSphereRadius;
        return 1;
      },
      width, height, paperWidth, paperHeight, scale, mode);
}

// The frame may be null only while Web Mercator is in use. Otherwise width is measured along x and
// height along y, both at the centre, and a failure of either fails the fit.
int MapViewTransform::FitPaper(const CoordInfo* frame, const _FPOINT& centre, double& width, double& height,
                               double& paperWidth, double& paperHeight, double& scale, int mode) const {
  if (m_useWebMercator) return m_mercator.FitPaper(centre, width, height, paperWidth, paperHeight, scale, mode);
  if (!frame) return 0;
  return FitPaperWith(
      [frame, &centre](double w, double h, double& gw, double& gh) {
        return frame->DegLengthToMeters(w, &gw, nullptr, &centre) && frame->DegLengthToMeters(h, nullptr, &gh, &centre);
      },
      width, height, paperWidth, paperHeight, scale, mode);
}
