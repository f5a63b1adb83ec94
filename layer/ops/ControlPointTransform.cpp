// Control-point transforms of a whole layer: a least-squares affine or
// similarity (Helmert) fit, or the exact bilinear map of four pairs, moves
// every coordinate from the layer's plane onto the target frame, which the
// layer then takes.
#include <cmath>

#include "geom/FitParam.h"
#include "layer/KvtLayer.h"
#include "layer/ops/CoordWalk.h"
#include "layer/ops/WholeLayerOps.h"

namespace {

// The pairs as fit input: sources with z the weight, targets in the target
// frame's world coordinates (sheet millimetres converted unless asked not to).
void FitInput(const std::vector<ControlPair>& pairs, const CoordInfo& frame, bool convertMm,
              std::vector<_FPOINT>& src, std::vector<_FPOINT>& dst) {
  for (const ControlPair& p : pairs) {
    _FPOINT s = p.P;
    s.z = p.W;
    src.push_back(s);
    _FPOINT r = p.R;
    if (convertMm && frame.IsType(3)) frame.MmToWorld(p.R, r);
    dst.push_back(r);
  }
}

// The target frame into `frame` and the fit of the pairs into `f`.
using FitFunction = int (*)(const std::vector<_FPOINT>&, const std::vector<_FPOINT>&, FitParam&,
                            std::vector<_FPOINT>*, unsigned);
int RunFit(FitFunction fitter, const std::vector<ControlPair>& pairs, const _COORDINFO& target, int options,
           CoordInfo& frame, FitParam& f) {
  frame.SetData(target);
  std::vector<_FPOINT> src, dst;
  FitInput(pairs, frame, !(options & TRANSFORM_WORLD_TARGETS), src, dst);
  f.Clear();
  return fitter(src, dst, f, nullptr, static_cast<unsigned>(options));
}

template <class Map>
int MoveAndReframe(KvtLayer& layer, const CoordInfo& frame, HxProgress* progress, Map&& map) {
  WalkLayerCoords(layer, 0, progress, [&](_FPOINT& p) {
    double x = p.x, y = p.y;
    map(x, y);
    p.x = x;
    p.y = y;
  });
  layer.SetData(frame.Info());
  layer.UpdateAllBounds();
  layer.SetAllTimes(0);
  layer.SetModified(TRUE);
  return 1;
}

}  // namespace

int TransformHelmert(KvtLayer& layer, const std::vector<ControlPair>& pairs, const _COORDINFO& target, int options,
                     FitParam* fit, HxProgress* progress) {
  if (pairs.size() < 2) return 0;
  // Every source point the same point: the fit has nothing to go by.
  bool spread = false;
  for (const ControlPair& p : pairs) spread = spread || p.P.x != pairs[0].P.x || p.P.y != pairs[0].P.y;
  if (!spread) return 0;
  CoordInfo frame;
  FitParam own;
  FitParam& f = fit ? *fit : own;
  if (!RunFit(FitSimilarity, pairs, target, options, frame, f)) return 0;
  const double a = f.coef[0], b = f.coef[1], x0 = f.coef[2], y0 = f.coef[5];
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(x0) || !std::isfinite(y0)) return 0;
  return MoveAndReframe(layer, frame, progress, [&](double& x, double& y) {
    const double nx = x0 + a * x + b * y, ny = y0 - b * x + a * y;
    x = nx;
    y = ny;
  });
}

int TransformAffine(KvtLayer& layer, const std::vector<ControlPair>& pairs, const _COORDINFO& target, int options,
                    FitParam* fit, HxProgress* progress) {
  if (pairs.size() <= 2) return TransformHelmert(layer, pairs, target, options, fit, progress);
  CoordInfo frame;
  FitParam own;
  FitParam& f = fit ? *fit : own;
  if (!RunFit(FitAffine, pairs, target, options, frame, f))
    return TransformHelmert(layer, pairs, target, options, fit, progress);
  const double c[6] = {f.coef[0], f.coef[1], f.coef[2], f.coef[3], f.coef[4], f.coef[5]};
  return MoveAndReframe(layer, frame, progress, [&](double& x, double& y) {
    const double nx = c[0] * x + c[1] * y + c[2], ny = c[3] * x + c[4] * y + c[5];
    x = nx;
    y = ny;
  });
}

int TransformBilinear(KvtLayer& layer, const std::vector<ControlPair>& pairs, const _COORDINFO& target,
                      HxProgress* progress) {
  if (pairs.size() < 4) return 0;
  CoordInfo frame;
  frame.SetData(target);
  std::vector<_FPOINT> src, dst;
  FitInput(std::vector<ControlPair>(pairs.begin(), pairs.begin() + 4), frame, true, src, dst);
  double k[8];
  if (!FitBilinear4(src.data(), dst.data(), k)) return 0;
  return MoveAndReframe(layer, frame, progress, [&](double& x, double& y) {
    const double nx = k[0] * x * y + k[1] * x + k[2] * y + k[3];
    const double ny = k[4] * x * y + k[5] * x + k[6] * y + k[7];
    x = nx;
    y = ny;
  });
}
