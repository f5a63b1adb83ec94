/*
 * Finds the sign of a 2x2 determinant of coordinate differences, doing more work only where
 * rounding could have changed it. Orient2d compares the rounded determinant with a bound scaled by
 * the size of its two products, and passes that size on to Orient2dAdapt when the bound is not
 * met. There the products become expansions, sums of doubles whose total is exact, which are
 * merged until the sign is settled.
 */
#include "geom/Orientation.h"

#include <cmath>

// The expansion arithmetic below relies on every operation being rounded on
// its own: the build compiles this file alone with -ffp-contract=off, so that
// no fused multiply-add merges a product into a sum.

namespace {

// Half an ulp of 1 and the splitter of a double into two 26-bit halves.
constexpr double kEpsilon = 0x1p-53;
constexpr double kSplitter = 0x1p27 + 1.0;
constexpr double kResultErrBound = (3.0 + 8.0 * kEpsilon) * kEpsilon;
// Each factor times detsum bounds the error of one stage: A is about 3.3e-16, B 2.2e-16 and C
// 1.1e-31, so later stages settle smaller determinants.
constexpr double kCcwErrBoundA = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kCcwErrBoundB = (2.0 + 12.0 * kEpsilon) * kEpsilon;
constexpr double kCcwErrBoundC = (9.0 + 64.0 * kEpsilon) * kEpsilon * kEpsilon;

// x + y = a + b exactly, |y| <= ulp(x) / 2.
inline void TwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  // bv is the part of b that reached x and av the part of a, so y collects what was lost. With a =
  // 1 and b = 2^-60, x is 1 and y is 2^-60.
  const double bv = x - a;
  const double av = x - bv;
  y = (a - av) + (b - bv);
}

// As TwoSum when |a| >= |b|.
inline void FastTwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  y = b - (x - a);
}

// The rounding error of x = a - b.
inline double TwoDiffTail(double a, double b, double x) {
  const double bv = a - x;
  const double av = x + bv;
  return (a - av) + (bv - b);
}

inline void TwoDiff(double a, double b, double& x, double& y) {
  x = a - b;
  y = TwoDiffTail(a, b, x);
}

inline void Split(double a, double& hi, double& lo) {
  // Subtracting big rounds a to its upper bits; lo takes the rest, and products of such halves are
  // exact, as TwoProduct needs.
  const double c = kSplitter * a;
  const double big = c - a;
  hi = c - big;
  lo = a - hi;
}

// x + y = a * b exactly (Dekker).
inline void TwoProduct(double a, double b, double& x, double& y) {
  x = a * b;
  double ahi, alo, bhi, blo;
  Split(a, ahi, alo);
  Split(b, bhi, blo);
  const double err1 = x - ahi * bhi;
  const double err2 = err1 - alo * bhi;
  const double err3 = err2 - ahi * blo;
  y = alo * blo - err3;
}

// (a1 + a0) - (b1 + b0) as the four-term expansion x[0..3], smallest first.
inline void TwoTwoDiff(double a1, double a0, double b1, double b0, double x[4]) {
  double i, j, k;
  TwoDiff(a0, b0, i, x[0]);
  TwoSum(a1, i, j, k);
  TwoDiff(k, b1, i, x[1]);
  TwoSum(j, i, x[3], x[2]);
}

// h = e + f for nonoverlapping expansions (smallest first), zero terms left
// out; returns the length of h (at least 1).
int FastExpansionSumZeroElim(int elen, const double* e, int flen, const double* f, double* h) {
  int ei = 0, fi = 0, hi = 0;
  double enow = e[0], fnow = f[0];
  double q, qnew, hh;
  auto nextE = [&] { enow = ++ei < elen ? e[ei] : 0.0; };
  auto nextF = [&] { fnow = ++fi < flen ? f[fi] : 0.0; };
  // Compares magnitudes without fabs, so that the smaller term is merged first: for f = -3 and e =
  // 2 both tests are false and e is taken.
  if ((fnow > enow) == (fnow > -enow)) {
    q = enow;
    nextE();
  } else {
    q = fnow;
    nextF();
  }
  if (ei < elen && fi < flen) {
    if ((fnow > enow) == (fnow > -enow)) {
      // q is still the smallest term here, so the cheaper sum is enough; later it is a running
      // total that may exceed the next term.
      FastTwoSum(enow, q, qnew, hh);
      nextE();
    } else {
      FastTwoSum(fnow, q, qnew, hh);
      nextF();
    }
    q = qnew;
    if (hh != 0.0) h[hi++] = hh;
    while (ei < elen && fi < flen) {
      if ((fnow > enow) == (fnow > -enow)) {
        TwoSum(q, enow, qnew, hh);
        nextE();
      } else {
        TwoSum(q, fnow, qnew, hh);
        nextF();
      }
      q = qnew;
      if (hh != 0.0) h[hi++] = hh;
    }
  }
  while (ei < elen) {
    TwoSum(q, enow, qnew, hh);
    nextE();
    q = qnew;
    if (hh != 0.0) h[hi++] = hh;
  }
  while (fi < flen) {
    TwoSum(q, fnow, qnew, hh);
    nextF();
    q = qnew;
    if (hh != 0.0) h[hi++] = hh;
  }
  // The largest term goes last, and a single zero remains when everything cancels, so callers can
  // read the last entry.
  if (q != 0.0 || hi == 0) h[hi++] = q;
  return hi;
}

double Estimate(int n, const double* e) {
  double sum = e[0];
  for (int i = 1; i < n; ++i) sum += e[i];
  return sum;
}

double Orient2dAdapt(double ax, double ay, double bx, double by, double cx, double cy, double detsum) {
  const double acx = ax - cx, bcx = bx - cx, acy = ay - cy, bcy = by - cy;
  double detleft, detlefttail, detright, detrighttail;
  TwoProduct(acx, bcy, detleft, detlefttail);
  TwoProduct(acy, bcx, detright, detrighttail);
  double b[4];
  TwoTwoDiff(detleft, detlefttail, detright, detrighttail, b);
  double det = Estimate(4, b);
  double errbound = kCcwErrBoundB * detsum;
  if (det >= errbound || -det >= errbound) return det;

  const double acxtail = TwoDiffTail(ax, cx, acx);
  const double bcxtail = TwoDiffTail(bx, cx, bcx);
  const double acytail = TwoDiffTail(ay, cy, acy);
  const double bcytail = TwoDiffTail(by, cy, bcy);
  // Without tails the differences were exact, so det already has the right sign, zero included.
  if (acxtail == 0.0 && acytail == 0.0 && bcxtail == 0.0 && bcytail == 0.0) return det;

  errbound = kCcwErrBoundC * detsum + kResultErrBound * std::fabs(det);
  det += (acx * bcytail + bcy * acxtail) - (acy * bcxtail + bcx * acytail);
  if (det >= errbound || -det >= errbound) return det;

  double s1, s0, t1, t0, u[4];
  // The tail products are now added exactly, up to four terms at a time, hence the lengths 8, 12
  // and 16.
  double c1[8], c2[12], d[16];
  TwoProduct(acxtail, bcy, s1, s0);
  TwoProduct(acytail, bcx, t1, t0);
  TwoTwoDiff(s1, s0, t1, t0, u);
  const int c1len = FastExpansionSumZeroElim(4, b, 4, u, c1);
  TwoProduct(acx, bcytail, s1, s0);
  TwoProduct(acy, bcxtail, t1, t0);
  TwoTwoDiff(s1, s0, t1, t0, u);
  const int c2len = FastExpansionSumZeroElim(c1len, c1, 4, u, c2);
  TwoProduct(acxtail, bcytail, s1, s0);
  TwoProduct(acytail, bcxtail, t1, t0);
  TwoTwoDiff(s1, s0, t1, t0, u);
  const int dlen = FastExpansionSumZeroElim(c2len, c2, 4, u, d);
  // The largest term outweighs the rest together, so it carries the sign.
  return d[dlen - 1];
}

}  // namespace

double Orient2d(double ax, double ay, double bx, double by, double cx, double cy) {
  const double detleft = (ax - cx) * (by - cy);
  const double detright = (ay - cy) * (bx - cx);
  const double det = detleft - detright;
  double detsum;
  // Products of opposite sign cannot cancel, so det can be returned at once. For a = (0, 0), b =
  // (1, 0), c = (0, 1), detleft is 0 and detright -1, giving 1: left.
  if (detleft > 0.0) {
    if (detright <= 0.0) return det;
    detsum = detleft + detright;
  } else if (detleft < 0.0) {
    if (detright >= 0.0) return det;
    detsum = -detleft - detright;
  } else {
    return det;
  }
  const double errbound = kCcwErrBoundA * detsum;
  if (det >= errbound || -det >= errbound) return det;
  return Orient2dAdapt(ax, ay, bx, by, cx, cy, detsum);
}
