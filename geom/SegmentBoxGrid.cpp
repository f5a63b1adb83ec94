#include "geom/SegmentBoxGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

SegmentBoxGrid::SegmentBoxGrid(const _FPOINT* points, int count, Cells cells) {
  segments = points && count > 1 ? count - 1 : 0;
  if (!segments) {
    start.assign(2, 0);
    return;
  }
  for (int k = 0; k < count && !all; ++k) all = !std::isfinite(points[k].x) || !std::isfinite(points[k].y);
  if (all) {
    start.assign(2, 0);
    return;
  }
  x0 = x1 = points[0].x;
  y0 = y1 = points[0].y;
  for (int k = 1; k < count; ++k) {
    x0 = std::min(x0, points[k].x);
    x1 = std::max(x1, points[k].x);
    y0 = std::min(y0, points[k].y);
    y1 = std::max(y1, points[k].y);
  }
  const int side = std::max(1, std::min(1024, static_cast<int>(std::sqrt(static_cast<double>(segments)))));
  if (cells == Cells::kColumns) {
    rows = 1;
    sy = 0;
    // About two segments a column, fewer where the segments' x extents add
    // up to many widths; then halved until the segments are listed at most
    // about four times over on average.
    double extents = 0;
    for (int j = 0; j < segments; ++j) extents += std::fabs(points[j + 1].x - points[j].x);
    double wanted = segments / 2.0;
    if (extents > 0) wanted = std::min(wanted, 2.0 * segments * (x1 - x0) / extents);
    const int64_t budget = 4 * static_cast<int64_t>(segments) + 64;
    for (columns = x1 > x0 ? static_cast<int>(std::clamp(wanted, 1.0, double(1 << 20))) : 1; columns > 1;
         columns /= 2) {
      sx = columns / (x1 - x0);
      int64_t listed = 0;
      for (int j = 0; j < segments && listed <= budget; ++j)
        listed += CellX(std::max(points[j].x, points[j + 1].x)) - CellX(std::min(points[j].x, points[j + 1].x)) + 1;
      if (listed <= budget) break;
    }
  } else {
    // About a segment a cell, halved on both axes until the segments are
    // listed at most about four times over on average: segments long
    // beside the extent (the spikes of a star) would each be listed in a
    // square of many cells and every query would read them all again.
    const int64_t budget = 4 * static_cast<int64_t>(segments) + 64;
    for (int cellsASide = side;; cellsASide /= 2) {
      columns = x1 > x0 ? cellsASide : 1;
      rows = y1 > y0 ? cellsASide : 1;
      sx = x1 > x0 ? columns / (x1 - x0) : 0;
      sy = y1 > y0 ? rows / (y1 - y0) : 0;
      if (cellsASide <= 1) break;
      int64_t listed = 0;
      for (int j = 0; j < segments && listed <= budget; ++j) {
        const _FPOINT& a = points[j];
        const _FPOINT& b = points[j + 1];
        listed += static_cast<int64_t>(CellX(std::max(a.x, b.x)) - CellX(std::min(a.x, b.x)) + 1) *
                  (CellY(std::max(a.y, b.y)) - CellY(std::min(a.y, b.y)) + 1);
      }
      if (listed <= budget) break;
    }
  }
  sx = x1 > x0 ? columns / (x1 - x0) : 0;
  const size_t cellCount = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  std::vector<int> counts(cellCount + 1, 0);
  auto walk = [&](auto&& visit) {
    for (int j = 0; j < segments; ++j) {
      const _FPOINT& a = points[j];
      const _FPOINT& b = points[j + 1];
      const int c0 = CellX(std::min(a.x, b.x)), c1 = CellX(std::max(a.x, b.x));
      const int r0 = CellY(std::min(a.y, b.y)), r1 = CellY(std::max(a.y, b.y));
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) visit(static_cast<size_t>(r) * static_cast<size_t>(columns) + c, j);
    }
  };
  walk([&](size_t cell, int) { ++counts[cell + 1]; });
  for (size_t i = 1; i <= cellCount; ++i) counts[i] += counts[i - 1];
  start = counts;
  items.resize(static_cast<size_t>(counts[cellCount]));
  walk([&](size_t cell, int j) { items[static_cast<size_t>(counts[cell]++)] = j; });
  seen.assign(static_cast<size_t>(segments), 0);
}

int SegmentBoxGrid::CellX(double x) const {
  // The same monotone rounding for segments and queries; values beyond
  // the extent go to the edge cells.
  const double f = (x - x0) * sx;
  if (!(f > 0)) return 0;
  return f >= columns ? columns - 1 : static_cast<int>(f);
}

int SegmentBoxGrid::CellY(double y) const {
  const double f = (y - y0) * sy;
  if (!(f > 0)) return 0;
  return f >= rows ? rows - 1 : static_cast<int>(f);
}

void SegmentBoxGrid::Candidates(const _FPOINT& p, const _FPOINT& q, std::vector<int>& out) const {
  out.clear();
  if (!segments) return;
  if (all || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) {
    for (int j = 0; j < segments; ++j) out.push_back(j);
    return;
  }
  const double qx0 = std::min(p.x, q.x), qx1 = std::max(p.x, q.x);
  const double qy0 = std::min(p.y, q.y), qy1 = std::max(p.y, q.y);
  if (qx1 < x0 || qx0 > x1 || qy1 < y0 || qy0 > y1) return;
  const int c0 = CellX(qx0), c1 = CellX(qx1), r0 = CellY(qy0), r1 = CellY(qy1);
  if (c0 == c1 && r0 == r1) {
    // One cell: its list is ascending already.
    const size_t cell = static_cast<size_t>(r0) * static_cast<size_t>(columns) + c0;
    out.assign(items.begin() + start[cell], items.begin() + start[cell + 1]);
    return;
  }
  if (++stamp == 0) {
    std::fill(seen.begin(), seen.end(), 0);
    stamp = 1;
  }
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      const size_t cell = static_cast<size_t>(r) * static_cast<size_t>(columns) + c;
      for (int k = start[cell]; k < start[cell + 1]; ++k) {
        const int j = items[static_cast<size_t>(k)];
        if (seen[static_cast<size_t>(j)] == stamp) continue;
        seen[static_cast<size_t>(j)] = stamp;
        out.push_back(j);
      }
    }
  // Many candidates come out ascending from a pass over the marks, fewer by sorting.
  if (out.size() > static_cast<size_t>(segments) / 8) {
    out.clear();
    for (int j = 0; j < segments; ++j)
      if (seen[static_cast<size_t>(j)] == stamp) out.push_back(j);
  } else {
    std::sort(out.begin(), out.end());
  }
}

void SegmentBoxGrid::ColumnCandidates(double xLow, double xHigh, std::vector<int>& out) const {
  Candidates(_FPOINT(xLow, y0, 0), _FPOINT(xHigh, y1, 0), out);
}
