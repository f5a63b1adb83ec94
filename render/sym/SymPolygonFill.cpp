/*
 * Works out where the copies of a symbol go, either on a grid stepped outwards from an anchor or
 * at pseudo-random places. Both public functions empty the output, branch on the mode and return
 * the number of positions; an unknown mode gives 0. A zero dx or dy leaves one copy at the anchor.
 * The grids are counted in whole steps and refused when too large, while the random modes place
 * the anchor first and let RandomLayout offer candidates to a callback that accepts or refuses
 * them. No state outlives a call, so equal input gives an equal layout.
 */
#include "render/sym/SymPolygonFill.h"

#include <cmath>

#include "render/sym/SymModel.h"

namespace {

// Moves the symbol's box to (x, y) and asks about its four corners; the first one outside refuses
// the copy.
bool BoxInside(const _FRECT& b, double x, double y, const SymFillArea& a) {
  const _FPOINT c[4] = {{x + b.x1, y + b.y1, 0}, {x + b.x2, y + b.y1, 0}, {x + b.x1, y + b.y2, 0}, {x + b.x2, y + b.y2, 0}};
  for (const _FPOINT& p : c)
    if (!a.inside(p)) return false;
  return true;
}

// Two copies of one box cannot overlap when they are at least its diagonal apart, whatever the
// direction. For a box of 3 by 4 the limit is 5: a candidate 4.9 away is refused, one exactly 5
// away passes. Each comparison adds to tests, which RandomLayout checks between candidates.
bool FarFromAll(const _FRECT& b, const std::vector<_FPOINT>& pts, double x, double y, long long& tests) {
  const double d = std::hypot(b.x2 - b.x1, b.y2 - b.y1);
  for (const _FPOINT& p : pts) {
    ++tests;
    if (std::hypot(p.x - x, p.y - y) < d) return false;
  }
  return true;
}

// A grid of at most this many steps along one axis, and cells in all.
constexpr double kMaxSteps = 100000;
constexpr double kMaxCells = 1000000;

// Whole steps from v down to at or below `limit`, and up to at or above it.
long long StepsBelow(double v, double limit, double step) {
  // From v 10 to limit 1 in steps of 4: ceil(9 / 4) is 3, which lands on -2. A v already at or
  // past the limit needs no step.
  return v > limit ? static_cast<long long>(std::ceil((v - limit) / step)) : 0;
}
long long StepsAbove(double v, double limit, double step) {
  return v < limit ? static_cast<long long>(std::ceil((limit - v) / step)) : 0;
}

// Random candidates over a box until `want` were taken, 21 in a row were
// refused, or a bound was reached; the generator starts afresh each time.
template <class Take>
void RandomLayout(double x1, double y1, double w, double h, double want, Take take) {
  SymRandom rnd;
  long long tests = 0;
  int failures = 0, added = 0;
  for (int c = 0; c < kSymMaxRandomCandidates && added < want && failures < 21 && tests < kSymMaxRandomTests; ++c) {
    // Next gives 0 to 32767, so both edges of the box can be hit. x is drawn before y; swapping
    // the draws would change every layout.
    const double x = rnd.Next() * w / 32767 + x1;
    const double y = rnd.Next() * h / 32767 + y1;
    if (take(x, y, tests)) {
      ++added;
      failures = 0;
    } else {
      ++failures;
    }
  }
}

}  // namespace

int PolSymbolPositions(const _FRECT& b, const SymFillArea& a, double dx, double dy, double sx, double sy, int mode,
                       std::vector<_FPOINT>& out) {
  out.clear();
  const _FPOINT& P = a.inner;
  if (mode == kSymMatStd || mode == kSymMatCrs) {
    if (dx == 0 || dy == 0) {
      out.push_back(P);
      return 1;
    }
    if (!(sx > 0) || !(sy > 0)) return 0;
    const double cols = (a.box.x2 - a.box.x1) / sx, rows = (a.box.y2 - a.box.y1) / sy;
    // Written as negated <= so that NaN is refused too. The bound is checked before the conversion
    // to whole steps: 998 by 998 steps just passes with 1000 * 1000 cells, 999 by 998 does not.
    if (!(cols <= kMaxSteps) || !(rows <= kMaxSteps) || !((cols + 2) * (rows + 2) <= kMaxCells)) return 0;
    // Steps counted in whole numbers: a step lost in a large coordinate cannot stall a loop.
    const long long left = StepsBelow(P.x, a.box.x1, sx), right = StepsAbove(P.x, a.box.x2, sx);
    const long long down = StepsBelow(P.y, a.box.y1, sy), up = StepsAbove(P.y, a.box.y2, sy);
    const double xs = P.x - left * sx, ys = P.y - down * sy;
    bool odd = (down & 1) != 0;
    for (long long i = 0; i <= left + right; ++i) {
      const double x = xs + i * sx;
      const double y0 = mode == kSymMatCrs && odd ? ys + sy / 2 : ys;
      for (long long j = 0; j <= down + up; ++j) {
        const double y = y0 + j * sy;
        // The half step of a staggered column must not push it past the top row: with sy 10 and
        // rows from 0 to 30 it holds 5, 15 and 25, and 35 is dropped.
        if (y > P.y + up * sy) break;
        if (BoxInside(b, x, y, a)) out.push_back({x, y, 0});
      }
      odd = !odd;
    }
    return static_cast<int>(out.size());
  }
  if (mode != kSymMatRnd) return 0;
  out.push_back(P);
  if (dx == 0 || dy == 0) return 1;
  if (!(a.mmSquare > 0)) return 1;
  // dx copies per dy square millimetres, less the one already at P: dx 1, dy 50 and 1000 square
  // millimetres give 20 - 1 = 19.
  const double want = std::round(dx / dy * a.area / a.mmSquare) - 1;
  RandomLayout(a.box.x1, a.box.y1, std::fabs(a.box.x2 - a.box.x1), std::fabs(a.box.y2 - a.box.y1), want,
               [&](double x, double y, long long& tests) {
                 // out grows with each accepted copy, so a candidate must keep clear of P and of
                 // all copies taken before it.
                 if (!FarFromAll(b, out, x, y, tests) || !BoxInside(b, x, y, a)) return false;
                 out.push_back({x, y, 0});
                 return true;
               });
  return static_cast<int>(out.size());
}

int SampleSymbolPositions(const _FRECT& b, const _FRECT& cell, double dx, double dy, double sx, double sy, double g,
                          int mode, std::vector<_FPOINT>& out) {
  out.clear();
  // Widened by the symbol's box so that copies reaching only partly into the cell are laid out as
  // well: a cell from -10 to 10 and a box from -2 to 2 give -12 to 12.
  const _FRECT r{cell.x1 + b.x1, cell.y1 + b.y1, cell.x2 + b.x2, cell.y2 + b.y2};
  if (mode == kSymMatStd || mode == kSymMatCrs) {
    if (dx == 0 || dy == 0) {
      out.push_back({0, 0, 0});
      return 1;
    }
    if (!(sx > 0) || !(sy > 0)) return 0;
    const double cols = (r.x2 - r.x1) / sx, rows = (r.y2 - r.y1) / sy;
    if (!(cols <= kMaxSteps) || !(rows <= kMaxSteps) || !((cols + 2) * (rows + 2) <= kMaxCells)) return 0;
    const long long left = StepsBelow(0, r.x1, sx), right = StepsAbove(0, r.x2, sx);
    const long long down = StepsBelow(0, r.y1, sy), up = StepsAbove(0, r.y2, sy);
    // Starting from the parity of left keeps the origin's own column unshifted: with left 3 the
    // columns 0 and 2 are raised and column 3, at x 0, is not.
    bool parity = (left & 1) != 0;
    for (long long i = 0; i <= left + right; ++i) {
      const double x = (i - left) * sx;
      double y0 = -down * sy;
      if (mode == kSymMatCrs) {
        y0 = parity ? y0 + sy / 2 : y0;
        parity = !parity;
      }
      for (long long j = 0; y0 + j * sy <= up * sy; ++j) out.push_back({x, y0 + j * sy, 0});
    }
    return static_cast<int>(out.size());
  }
  if (mode != kSymMatRnd) return 0;
  out.push_back({0, 0, 0});
  if (dx == 0 || dy == 0 || !(g > 0)) return 1;
  const double w = std::fabs(cell.x2 - cell.x1), h = std::fabs(cell.y2 - cell.y1);
  // One copy per square of side g, less the one at the origin: 20 by 10 with g 5 gives 4 * 2 - 1 =
  // 7.
  const double n = std::trunc((w / g) * (h / g) - 1);
  RandomLayout(r.x1, r.y1, w, h, n, [&](double x, double y, long long& tests) {
    if (!FarFromAll(b, out, x, y, tests)) return false;
    out.push_back({x, y, 0});
    return true;
  });
  return static_cast<int>(out.size());
}
