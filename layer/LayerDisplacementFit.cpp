/*
 * Turns each usable arc into a pair of points, fits one planar transform to the pairs and applies
 * it to the frame's corners. Every failure returns 0 before `out` is assigned, so the caller's
 * value then stays as it was.
 */
#include "layer/LayerDisplacementFit.h"

#include <cmath>
#include <vector>

#include "geom/FitParam.h"
#include "layer/KvtLayer.h"

int FitFrameToDisplacementArcs(int type, const CoordInfo* frame, const KvtLayer* layer, int selectedOnly,
                               _COORDINFO& out) {
  if (!frame || !layer || type < 0 || type == 1 || type == 4) return 0;
  std::vector<_FPOINT> src, dst;
  const int count = layer->GetTableCount(KIND_ARC);
  for (int i = 1; i <= count; ++i) {
    const _ARC* a = layer->GetArc(i, 0);
    // An arc with a single vertex passes: its first and last vertex coincide, so it votes for no
    // movement there.
    if (!a || a->Status != 1 || a->nAP < 1 || !a->AP) continue;
    if (selectedOnly && !(a->Flag & 1)) continue;
    const _FPOINT& p = a->AP[0];
    const _FPOINT& q = a->AP[a->nAP - 1];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) continue;
    src.emplace_back(p.x, p.y);
    dst.emplace_back(q.x, q.y);
  }
  if (src.size() < 2) return 0;
  FitParam fit;
  int ok = 0;
  switch (type) {
    // An affine fit has six unknowns and two pairs give only four equations, enough for a
    // similarity.
    case 2: ok = src.size() > 2 ? FitAffine(src, dst, fit, nullptr, 0) : FitSimilarity(src, dst, fit, nullptr, 0); break;
    case 3: ok = FitSimilarity(src, dst, fit, nullptr, 0); break;
    case 5: ok = FitAffine(src, dst, fit, nullptr, 0); break;
    case 7: ok = FitSimilarity(src, dst, fit, nullptr, FIT_UNIT_SCALE); break;
    case 8: ok = FitSimilarity(src, dst, fit, nullptr, FIT_NO_ROTATION); break;
    default: return 0;
  }
  if (!ok) return 0;
  _FPOINT q[4];
  if (!frame->GetCorners(q)) return 0;
  const double* c = fit.coef;
  for (_FPOINT& p : q) {
    const double x = p.x, y = p.y;
    // With coefficients 1, 0, 5, 0, 1, -2 the corner (10, 20) moves to (15, 18).
    p.x = c[0] * x + c[1] * y + c[2];
    p.y = c[3] * x + c[4] * y + c[5];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return 0;
  }
  CoordInfo moved(*frame);
  HxRotRect rr;
  HxRotRect::SetFromCorners(q, rr);
  moved.SetRotRect(rr);
  // The moved corners themselves are stored too, in the set that IsDeg selects, before Update
  // runs.
  StoreCorners(q, moved.IsDeg() ? moved.InfoForEdit().DegQP : moved.InfoForEdit().RectQP);
  moved.Update();
  out = moved.GetCoordInfo();
  return 1;
}
