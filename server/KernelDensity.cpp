#include "server/KernelDensity.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "image/DibColour.h"

namespace {

// The largest reach of a window, in cells: with the cell numbers of a point
// (held within 1e15 too) the sums stay far within long long.
constexpr double kReachLimit = 1e15;

}  // namespace

double KernelDensityWeight(int kernel, double d2, double h) {
  const double h2 = h * h;
  switch (kernel) {
    case 0: {
      if (!(d2 < h2)) return 0;
      const double u = 1 - d2 / h2;
      return u * u;
    }
    case 1: return d2 < h2 ? 1 - std::sqrt(d2) / h : 0;
    case 2: return h2 > 0 ? std::exp(-d2 / (2 * h2)) : 0;
    default: return d2 < h2 ? 1 : 0;
  }
}

DensityGrid MakeDensityGrid(const _FRECT& extent, int nX, int nY) {
  DensityGrid grid;
  if (nX <= 0 || nY <= 0) return grid;
  try {
    grid.cells.assign(static_cast<size_t>(nX) * static_cast<size_t>(nY), 0.0);
  } catch (const std::bad_alloc&) {
    return grid;
  }
  grid.nX = nX;
  grid.nY = nY;
  grid.x1 = extent.x1;
  grid.y1 = extent.y1;
  grid.dx = (extent.x2 - extent.x1) / nX;
  grid.dy = (extent.y2 - extent.y1) / nY;
  return grid;
}

void AccumulateDensity(DensityGrid& grid, const std::vector<DensityPoint>& points, int kernel, double h, double bx,
                       double by, const DensityDistance2& distance2) {
  if (grid.cells.empty() || !(grid.dx > 0) || !(grid.dy > 0)) return;
  // The window each way from a point's cell. Only its cells within the grid
  // are visited, so a huge bandwidth costs at most the whole grid per point;
  // the reach itself is not cut to the grid, as a point outside the extent
  // reaches the cells its window covers however far off it lies.
  auto reach = [](double b, double d) {
    const double r = std::trunc(b / d + 2);
    return static_cast<long long>(std::clamp(std::isfinite(r) ? r : kReachLimit, 0.0, kReachLimit));
  };
  long long C = reach(bx, grid.dx), R = reach(by, grid.dy);
  if (kernel == 2) C *= 4, R *= 4;
  for (const DensityPoint& point : points) {
    if (point.weight == 0 || !std::isfinite(point.weight)) continue;
    const double cj = std::trunc((point.pos.x - grid.x1) / grid.dx), ci = std::trunc((point.pos.y - grid.y1) / grid.dy);
    if (!std::isfinite(cj) || !std::isfinite(ci)) continue;
    const long long col = static_cast<long long>(std::clamp(cj, -1e15, 1e15));
    const long long row = static_cast<long long>(std::clamp(ci, -1e15, 1e15));
    const long long i0 = std::max<long long>(row - R, 0), i1 = std::min<long long>(row + R, grid.nY - 1);
    const long long j0 = std::max<long long>(col - C, 0), j1 = std::min<long long>(col + C, grid.nX - 1);
    for (long long i = i0; i <= i1; ++i) {
      for (long long j = j0; j <= j1; ++j) {
        const _FPOINT c = grid.Centre(static_cast<int>(j), static_cast<int>(i));
        const double d2 = distance2 ? distance2(point.pos, c)
                                    : (point.pos.x - c.x) * (point.pos.x - c.x) + (point.pos.y - c.y) * (point.pos.y - c.y);
        const double k = KernelDensityWeight(kernel, d2, h);
        if (k > 0) grid.cells[static_cast<size_t>(i * grid.nX + j)] += k * point.weight;
      }
    }
  }
}

std::vector<uint8_t> DensityColours(const DensityGrid& grid, COLORREF low, COLORREF high) {
  std::vector<uint8_t> rgb(grid.cells.size() * 3);
  if (grid.cells.empty()) return rgb;
  const auto [lo, hi] = std::minmax_element(grid.cells.begin(), grid.cells.end());
  const double lowest = *lo, span = *hi - *lo;
  double a[3], b[3], hsv[3];
  ColorToHsv(a, low);
  ColorToHsv(b, high);
  for (size_t n = 0; n < grid.cells.size(); ++n) {
    const double t = span > 0 ? (grid.cells[n] - lowest) / span : 0.0;
    for (int k = 0; k < 3; ++k) hsv[k] = (1 - t) * a[k] + t * b[k];
    HsvToBytes(hsv, &rgb[n * 3], &rgb[n * 3 + 1], &rgb[n * 3 + 2], 1.0);
  }
  return rgb;
}
