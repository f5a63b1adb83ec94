#include "geom/SegmentBoxGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

SegmentBoxGrid::SegmentBoxGrid(const _FPOINT* points, int count, Cells cells) {
  Build(points && count > 1 ? count - 1 : 0, cells, 1, [points](int j, double& xl, double& xh, double& yl, double& yh) {
    const _FPOINT& a = points[j];
    const _FPOINT& b = points[j + 1];
    xl = std::min(a.x, b.x), xh = std::max(a.x, b.x);
    yl = std::min(a.y, b.y), yh = std::max(a.y, b.y);
    if (!std::isfinite(a.x + a.y + b.x + b.y)) xl = std::numeric_limits<double>::quiet_NaN();  // min and max may drop a NaN
  });
}

// Boxes are asked for by views, small beside the extent and many at a
// time: cells finer than one a box (the budget below still holds).
constexpr int kCellsPerBox = 4;

SegmentBoxGrid::SegmentBoxGrid(const std::vector<_FRECT>& boxes) {
  Build(static_cast<int>(boxes.size()), Cells::kSquare, kCellsPerBox,
        [&boxes](int j, double& xl, double& xh, double& yl, double& yh) {
          const _FRECT& r = boxes[static_cast<size_t>(j)];
          xl = std::min(r.x1, r.x2), xh = std::max(r.x1, r.x2);
          yl = std::min(r.y1, r.y2), yh = std::max(r.y1, r.y2);
          if (!std::isfinite(r.x1 + r.y1 + r.x2 + r.y2)) xl = std::numeric_limits<double>::quiet_NaN();
        });
}

template <class Span>
void SegmentBoxGrid::Build(int count, Cells cells, int cellsPerItem, const Span& span) {
  segments = std::max(0, count);
  if (!segments) {
    start.assign(2, 0);
    return;
  }
  double xl = 0, xh = 0, yl = 0, yh = 0;
  for (int j = 0; j < segments && !all; ++j) {
    span(j, xl, xh, yl, yh);
    all = !std::isfinite(xl + xh + yl + yh);
    if (j == 0) x0 = xl, x1 = xh, y0 = yl, y1 = yh;
    x0 = std::min(x0, xl), x1 = std::max(x1, xh);
    y0 = std::min(y0, yl), y1 = std::max(y1, yh);
  }
  if (all) {
    start.assign(2, 0);
    return;
  }
  const int side =
      std::max(1, std::min(1024, static_cast<int>(std::sqrt(static_cast<double>(segments) * cellsPerItem))));
  if (cells == Cells::kColumns) {
    rows = 1;
    sy = 0;
    // About two segments a column, fewer where the segments' x extents add
    // up to many widths; then halved until the segments are listed at most
    // about four times over on average.
    double extents = 0;
    for (int j = 0; j < segments; ++j) {
      span(j, xl, xh, yl, yh);
      extents += xh - xl;
    }
    double wanted = segments / 2.0;
    if (extents > 0) wanted = std::min(wanted, 2.0 * segments * (x1 - x0) / extents);
    const int64_t budget = 4 * static_cast<int64_t>(segments) + 64;
    for (columns = x1 > x0 ? static_cast<int>(std::clamp(wanted, 1.0, double(1 << 20))) : 1; columns > 1;
         columns /= 2) {
      sx = columns / (x1 - x0);
      int64_t listed = 0;
      for (int j = 0; j < segments && listed <= budget; ++j) {
        span(j, xl, xh, yl, yh);
        listed += CellX(xh) - CellX(xl) + 1;
      }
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
        span(j, xl, xh, yl, yh);
        listed += static_cast<int64_t>(CellX(xh) - CellX(xl) + 1) * (CellY(yh) - CellY(yl) + 1);
      }
      if (listed <= budget) break;
    }
  }
  sx = x1 > x0 ? columns / (x1 - x0) : 0;
  const size_t cellCount = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  std::vector<int> counts(cellCount + 1, 0);
  firstColumn.resize(static_cast<size_t>(segments));
  firstRow.resize(static_cast<size_t>(segments));
  auto walk = [&](auto&& visit) {
    double a = 0, b = 0, c = 0, d = 0;
    for (int j = 0; j < segments; ++j) {
      span(j, a, b, c, d);
      const int c0 = CellX(a), c1 = CellX(b);
      const int r0 = CellY(c), r1 = CellY(d);
      firstColumn[static_cast<size_t>(j)] = c0;
      firstRow[static_cast<size_t>(j)] = r0;
      for (int r = r0; r <= r1; ++r)
        for (int col = c0; col <= c1; ++col) visit(static_cast<size_t>(r) * static_cast<size_t>(columns) + col, j);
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

void SegmentBoxGrid::BoxCandidates(const _FRECT& box, std::vector<int>& out) const {
  out.clear();
  if (!segments) return;
  const double qx0 = std::min(box.x1, box.x2), qx1 = std::max(box.x1, box.x2);
  const double qy0 = std::min(box.y1, box.y2), qy1 = std::max(box.y1, box.y2);
  if (all || !std::isfinite(qx0 + qx1 + qy0 + qy1)) {
    for (int j = 0; j < segments; ++j) out.push_back(j);
    return;
  }
  if (qx1 < x0 || qx0 > x1 || qy1 < y0 || qy0 > y1) return;
  const int c0 = CellX(qx0), c1 = CellX(qx1), r0 = CellY(qy0), r1 = CellY(qy1);
  // An item listed in several of the cells read is taken in the first of
  // them only: the cell of its own first column and row, or of the query's
  // where the query starts further on.
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      const size_t cell = static_cast<size_t>(r) * static_cast<size_t>(columns) + c;
      for (int k = start[cell]; k < start[cell + 1]; ++k) {
        const int j = items[static_cast<size_t>(k)];
        if (std::max(firstColumn[static_cast<size_t>(j)], c0) != c || std::max(firstRow[static_cast<size_t>(j)], r0) != r)
          continue;
        out.push_back(j);
      }
    }
  if (c0 == c1 && r0 == r1) return;  // one cell: its list is ascending already
  // Many candidates come out ascending from a pass over marks, fewer by sorting.
  if (out.size() > static_cast<size_t>(segments) / 8) {
    std::vector<bool> marks(static_cast<size_t>(segments));
    for (const int j : out) marks[static_cast<size_t>(j)] = true;
    out.clear();
    for (int j = 0; j < segments; ++j)
      if (marks[static_cast<size_t>(j)]) out.push_back(j);
  } else {
    std::sort(out.begin(), out.end());
  }
}

bool SegmentBoxGrid::Extent(_FRECT& out) const {
  if (!segments || all) return false;
  out = _FRECT(x0, y0, x1, y1);
  return true;
}
