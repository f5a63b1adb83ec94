#include "render/sym/SymPolygonFill.h"

#include <cmath>

#include "render/sym/SymModel.h"

namespace {

bool BoxInside(const _FRECT& b, double x, double y, const SymFillArea& a) {
  const _FPOINT c[4] = {{x + b.x1, y + b.y1, 0}, {x + b.x2, y + b.y1, 0}, {x + b.x1, y + b.y2, 0}, {x + b.x2, y + b.y2, 0}};
  for (const _FPOINT& p : c)
    if (!a.inside(p)) return false;
  return true;
}

bool FarFromAll(const _FRECT& b, const std::vector<_FPOINT>& pts, double x, double y, long long& tests) {
  const double d = std::hypot(b.x2 - b.x1, b.y2 - b.y1);
  for (const _FPOINT& p : pts) {
    ++tests;
    if (std::hypot(p.x - x, p.y - y) < d) return false;
  }
  return true;
}

// A grid of at most this many steps along one axis.
constexpr double kMaxSteps = 100000;

// Random candidates over a box until `want` were taken, 21 in a row were
// refused, or a bound was reached; the generator starts afresh each time.
template <class Take>
void RandomLayout(double x1, double y1, double w, double h, double want, Take take) {
  SymRandom rnd;
  long long tests = 0;
  int failures = 0, added = 0;
  for (int c = 0; c < kSymMaxRandomCandidates && added < want && failures < 21 && tests < kSymMaxRandomTests; ++c) {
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
    if ((a.box.x2 - a.box.x1) / sx > kMaxSteps || (a.box.y2 - a.box.y1) / sy > kMaxSteps) return 0;
    double xs = P.x, xe = P.x, ys = P.y, ye = P.y;
    while (xs > a.box.x1) xs -= sx;
    while (xe < a.box.x2) xe += sx;
    while (ys > a.box.y1) ys -= sy;
    while (ye < a.box.y2) ye += sy;
    if (mode == kSymMatStd) {
      for (double x = xs; x <= xe; x += sx)
        for (double y = ys; y <= ye; y += sy)
          if (BoxInside(b, x, y, a)) out.push_back({x, y, 0});
    } else {
      const double k = (P.y - ys) / sy;
      bool odd = (static_cast<long long>(std::llround(k)) & 1) != 0;
      for (double x = xs; x <= xe; x += sx) {
        for (double y = odd ? ys + sy / 2 : ys; y <= ye; y += sy)
          if (BoxInside(b, x, y, a)) out.push_back({x, y, 0});
        odd = !odd;
      }
    }
    return static_cast<int>(out.size());
  }
  if (mode != kSymMatRnd) return 0;
  out.push_back(P);
  if (dx == 0 || dy == 0) return 1;
  if (!(a.mmSquare > 0)) return 1;
  const double want = std::round(dx / dy * a.area / a.mmSquare) - 1;
  RandomLayout(a.box.x1, a.box.y1, std::fabs(a.box.x2 - a.box.x1), std::fabs(a.box.y2 - a.box.y1), want,
               [&](double x, double y, long long& tests) {
                 if (!FarFromAll(b, out, x, y, tests) || !BoxInside(b, x, y, a)) return false;
                 out.push_back({x, y, 0});
                 return true;
               });
  return static_cast<int>(out.size());
}

int SampleSymbolPositions(const _FRECT& b, const _FRECT& cell, double dx, double dy, double sx, double sy, double g,
                          int mode, std::vector<_FPOINT>& out) {
  out.clear();
  const _FRECT r{cell.x1 + b.x1, cell.y1 + b.y1, cell.x2 + b.x2, cell.y2 + b.y2};
  if (mode == kSymMatStd || mode == kSymMatCrs) {
    if (dx == 0 || dy == 0) {
      out.push_back({0, 0, 0});
      return 1;
    }
    if (!(sx > 0) || !(sy > 0) || (r.x2 - r.x1) / sx > kMaxSteps || (r.y2 - r.y1) / sy > kMaxSteps) return 0;
    double xs = 0, xe = 0, ys = 0, ye = 0;
    bool parity = false;
    while (xs > r.x1) {
      xs -= sx;
      parity = !parity;
    }
    while (xe < r.x2) xe += sx;
    while (ys > r.y1) ys -= sy;
    while (ye < r.y2) ye += sy;
    for (double x = xs; x <= xe; x += sx) {
      double y0 = ys;
      if (mode == kSymMatCrs) {
        y0 = parity ? ys + sy / 2 : ys;
        parity = !parity;
      }
      for (double y = y0; y <= ye; y += sy) out.push_back({x, y, 0});
    }
    return static_cast<int>(out.size());
  }
  if (mode != kSymMatRnd) return 0;
  out.push_back({0, 0, 0});
  if (dx == 0 || dy == 0 || !(g > 0)) return 1;
  const double w = std::fabs(cell.x2 - cell.x1), h = std::fabs(cell.y2 - cell.y1);
  const double n = std::trunc((w / g) * (h / g) - 1);
  RandomLayout(r.x1, r.y1, w, h, n, [&](double x, double y, long long& tests) {
    if (!FarFromAll(b, out, x, y, tests)) return false;
    out.push_back({x, y, 0});
    return true;
  });
  return static_cast<int>(out.size());
}
