/*
 * Fits plane transforms to pairs of source and target points. The similarity and affine fits
 * gather weighted sums, set them up as normal equations and solve these in place, each row's last
 * column going in as the right-hand side and coming out as the solution. The result is then
 * applied to the source points again to obtain residuals, rms and sigma. The four-point solutions
 * write their eight equations directly and compute no statistics. The control-point versions split
 * the records into source and target lists and hand them to the same fits.
 */
#include "geom/FitParam.h"

#include <cmath>

#include "geom/LinearSolve.h"

int FitParam::Apply(const _FPOINT& in, double out[2]) const {
  if (type != 1 && type != 2) return 0;
  out[0] = coef[0] * in.x + coef[1] * in.y + coef[2];
  out[1] = coef[3] * in.x + coef[4] * in.y + coef[5];
  return 1;
}

namespace {

// Weighted sums: u, v, U, V carry the weight once, so their products carry it twice.
struct FitSums {
  double Su = 0, Sv = 0, W = 0, Suu = 0, Svv = 0, Suv = 0, SU = 0, SV = 0;
  double SuU = 0, SuV = 0, SvU = 0, SvV = 0;
};

double WeightOf(const _FPOINT& p, unsigned flags) { return (flags & FIT_Z_IS_WEIGHT) ? p.z : 1.0; }

// mx and my shift the source coordinates only; the targets enter as they are.
FitSums Accumulate(const std::vector<_FPOINT>& src, const std::vector<_FPOINT>& dst, unsigned flags, double mx,
                   double my) {
  FitSums s;
  for (size_t i = 0; i < src.size(); ++i) {
    double w = WeightOf(src[i], flags);
    double u = w * (src[i].x - mx), v = w * (src[i].y - my), U = w * dst[i].x, V = w * dst[i].y;
    s.Su += u, s.Sv += v, s.W += w;
    s.Suu += u * u, s.Svv += v * v, s.Suv += u * v;
    s.SU += U, s.SV += V;
    s.SuU += u * U, s.SuV += u * V, s.SvU += v * U, s.SvV += v * V;
  }
  return s;
}

// Residuals against the targets; returns the unweighted sum of squares.
double Residuals(const FitParam& f, const std::vector<_FPOINT>& src, const std::vector<_FPOINT>& dst,
                 std::vector<_FPOINT>* residuals) {
  if (residuals) residuals->resize(dst.size());
  double ss = 0;
  for (size_t i = 0; i < src.size(); ++i) {
    double m[2] = {0, 0};
    f.Apply(src[i], m);
    // Fitted minus target, so a positive value means the fit lands beyond the target on that axis.
    double dx = m[0] - dst[i].x, dy = m[1] - dst[i].y;
    if (residuals) {
      (*residuals)[i].x = dx;
      (*residuals)[i].y = dy;
    }
    ss += dx * dx + dy * dy;
  }
  return ss;
}

}  // namespace

int FitSimilarity(const std::vector<_FPOINT>& src, const std::vector<_FPOINT>& dst, FitParam& out,
                  std::vector<_FPOINT>* residuals, unsigned flags) {
  if (src.size() != dst.size() || src.size() < 2) return 0;
  double mx = 0, my = 0;
  // The constrained fits work about the weighted centroid of the source. There Su and Sv vanish,
  // so the offsets no longer depend on a and b, which can be changed after solving without
  // disturbing them.
  if (flags & (FIT_UNIT_SCALE | FIT_NO_ROTATION)) {
    double sw = 0;
    for (const _FPOINT& p : src) {
      double w = WeightOf(p, flags);
      mx += w * p.x, my += w * p.y, sw += w;
    }
    mx /= sw, my /= sw;
  }
  FitSums s = Accumulate(src, dst, flags, mx, my);
  // Four rows of five for the unknowns a, b, x0, y0 of X = a*u + b*v + x0 and Y = -b*u + a*v + y0;
  // the solutions end up at 4, 9, 14 and 19.
  double m[20] = {s.Suu + s.Svv, 0, s.Su, s.Sv, s.SuU + s.SvV,
                  0, s.Suu + s.Svv, s.Sv, -s.Su, s.SvU - s.SuV,
                  s.Su, s.Sv, s.W, 0, s.SU,
                  s.Sv, -s.Su, 0, s.W, s.SV};
  SolveLinearSystem(m, 4);  // a singular system is not reported: the residuals show it
  double a = m[4], b = m[9], x0 = m[14], y0 = m[19];
  if (flags & FIT_UNIT_SCALE) {
    // Keeps the direction and drops the scale: a = 3, b = 4 gives h = 5 and so 0.6 and 0.8. With
    // both flags set, this branch is the one taken.
    double h = std::sqrt(a * a + b * b);
    a /= h, b /= h;
    // Up to here x0 is where the centroid lands; taking off the rotated centroid makes it the
    // offset for unshifted coordinates. A centroid (10, 0) landing at x = 110 with a = 1, b = 0
    // gives x0 = 100.
    x0 -= a * mx + b * my;
    y0 -= -b * mx + a * my;
  } else if (flags & FIT_NO_ROTATION) {
    b = 0;
    x0 -= a * mx;
    y0 -= a * my;
  }
  out.coef[0] = a, out.coef[1] = b, out.coef[2] = x0, out.coef[3] = -b, out.coef[4] = a, out.coef[5] = y0;
  out.count = static_cast<int>(src.size());
  out.nWeight = s.W;
  // Must be set before Residuals, since Apply computes nothing for type 0.
  out.type = 1;
  double ss = Residuals(out, src, dst, residuals);
  out.rms = std::sqrt(ss / out.count);
  int params = (flags & (FIT_UNIT_SCALE | FIT_NO_ROTATION)) ? 3 : 4;
  // Each point gives two equations: 5 points and 4 parameters leave 6 degrees of freedom. Two
  // points would leave none in the free fit, hence 0.
  out.sigma = out.count > 2 ? std::sqrt(ss / (2.0 * out.count - params)) : 0.0;
  return 1;
}

int FitAffine(const std::vector<_FPOINT>& src, const std::vector<_FPOINT>& dst, FitParam& out,
              std::vector<_FPOINT>* residuals, unsigned flags) {
  if (src.size() != dst.size() || src.size() < 3) return 0;
  FitSums s = Accumulate(src, dst, flags & FIT_Z_IS_WEIGHT, 0, 0);
  // X and Y share the left side and differ in the last column. Each needs a matrix of its own,
  // because solving overwrites it.
  double mx[12] = {s.Suu, s.Suv, s.Su, s.SuU, s.Suv, s.Svv, s.Sv, s.SvU, s.Su, s.Sv, s.W, s.SU};
  double my[12] = {s.Suu, s.Suv, s.Su, s.SuV, s.Suv, s.Svv, s.Sv, s.SvV, s.Su, s.Sv, s.W, s.SV};
  int okX = SolveLinearSystem(mx, 3);
  int okY = SolveLinearSystem(my, 3);
  // Coefficients and statistics are filled in even for a singular system; the return value is what
  // tells.
  for (int i = 0; i < 3; ++i) {
    out.coef[i] = mx[i * 4 + 3];
    out.coef[3 + i] = my[i * 4 + 3];
  }
  out.count = static_cast<int>(src.size());
  out.nWeight = s.W;
  out.type = 2;
  double ss = Residuals(out, src, dst, residuals);
  out.rms = std::sqrt(ss / out.count);
  // Three points determine the six coefficients exactly and leave nothing to estimate from; four
  // leave 8 - 6 = 2.
  out.sigma = out.count > 3 ? std::sqrt(ss / (2.0 * out.count - 6)) : 0.0;
  return (okX == 1 && okY == 1) ? 1 : 0;
}

int FitBilinear4(const _FPOINT src[4], const _FPOINT dst[4], double coef[8]) {
  double m[72] = {};
  for (int i = 0; i < 4; ++i) {
    double x = src[i].x, y = src[i].y;
    // The rows alternate: even ones hold the X equation of a point, odd ones its Y equation.
    double* r0 = &m[(2 * i) * 9];
    double* r1 = &m[(2 * i + 1) * 9];
    r0[0] = x * y, r0[1] = x, r0[2] = y, r0[3] = 1, r0[8] = dst[i].x;
    r1[4] = x * y, r1[5] = x, r1[6] = y, r1[7] = 1, r1[8] = dst[i].y;
  }
  if (SolveLinearSystem(m, 8) != 1) return 0;
  for (int i = 0; i < 8; ++i) coef[i] = m[i * 9 + 8];
  return 1;
}

int FitProjective4(const _FPOINT src[4], const _FPOINT dst[4], double coef[8]) {
  double m[72] = {};
  for (int i = 0; i < 4; ++i) {
    double x = src[i].x, y = src[i].y, X = dst[i].x, Y = dst[i].y;
    double* r0 = &m[i * 9];
    double* r1 = &m[(i + 4) * 9];
    // X * (g*x + h*y + 1) = a*x + b*y + c with the g and h terms moved to the left, which makes it
    // linear in the unknowns. Rows 0 to 3 are for X, 4 to 7 for Y.
    r0[0] = x, r0[1] = y, r0[2] = 1, r0[6] = -X * x, r0[7] = -X * y, r0[8] = X;
    r1[3] = x, r1[4] = y, r1[5] = 1, r1[6] = -Y * x, r1[7] = -Y * y, r1[8] = Y;
  }
  int ok = SolveLinearSystem(m, 8);
  for (int i = 0; i < 8; ++i) coef[i] = m[i * 9 + 8];
  return ok;
}

namespace {

void SplitControlPoints(const std::vector<FitControlPoint>& points, std::vector<_FPOINT>& src,
                        std::vector<_FPOINT>& dst) {
  for (const FitControlPoint& p : points) {
    // W is always carried over in z, but takes effect only when the flags contain FIT_Z_IS_WEIGHT.
    src.emplace_back(p.P.x, p.P.y, p.W);
    dst.push_back(p.R);
  }
}

}  // namespace

int FitSimilarityBpos(const std::vector<FitControlPoint>& points, FitParam* out, std::vector<_FPOINT>* residuals,
                      int flags) {
  std::vector<_FPOINT> src, dst;
  SplitControlPoints(points, src, dst);
  // Takes the result when the caller passes no out, so the residuals and the return value can be
  // had alone.
  FitParam local;
  return FitSimilarity(src, dst, out ? *out : local, residuals, static_cast<unsigned>(flags));
}

int FitAffineBpos(const std::vector<FitControlPoint>& points, FitParam* out, std::vector<_FPOINT>* residuals,
                  int flags) {
  std::vector<_FPOINT> src, dst;
  SplitControlPoints(points, src, dst);
  FitParam local;
  return FitAffine(src, dst, out ? *out : local, residuals, static_cast<unsigned>(flags));
}
