// Point sorting and the bucket grid of the triangulation.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "elev/KvtTin.h"
#include "elev/TinPredicates.h"

namespace {

// The margin around the point box: 10 units, but never more than a
// thousandth of the box's larger side (degree data keeps its spread).
double GridMargin(double width, double height) { return std::min(10.0, 1e-3 * std::max(width, height)); }

// How much finer than `a` cells along the longer side the grid is made: the
// points per occupied cell of that grid, brought towards two, at most 2.
double ClusterRefinement(const _FPOINT* points, int n, double x0, double y0, double w, double h, int a) {
  // The side of a square cell, set so that the longer side spans a cells; the + 1 below makes room
  // for points on the far edge. A box of 100 by 40 with a = 20 gives cells of 5 and a grid of 21
  // by 9.
  const double cell = std::max(w, h) / a;
  const int gx = static_cast<int>(w / cell) + 1, gy = static_cast<int>(h / cell) + 1;
  std::vector<bool> seen(static_cast<size_t>(gx) * static_cast<size_t>(gy));
  int occupied = 0;
  for (int i = 1; i <= n; ++i) {
    const int cx = std::clamp(static_cast<int>((points[i].x - x0) / cell), 0, gx - 1);
    const int cy = std::clamp(static_cast<int>((points[i].y - y0) / cell), 0, gy - 1);
    const size_t k = static_cast<size_t>(cx) + static_cast<size_t>(cy) * gx;
    if (!seen[k]) seen[k] = true, ++occupied;
  }
  const double crowd = static_cast<double>(n) / std::max(1, occupied);
  // Refining by f splits a cell into f * f, so the square root aims at two points a cell: a crowd
  // of 4.5 gives 1.5, and from 8 upwards the limit of 2 holds.
  return crowd > 4 ? std::min(2.0, std::sqrt(crowd / 2)) : 1.0;
}

}  // namespace

// Renumbers the points, so anything that holds point numbers, such as the grid, must be made after
// it.
int KvtTin::SortPoints() {
  if (m_nPoint <= 0) return 1;
  std::sort(m_pPoint + 1, m_pPoint + m_nPoint + 1,
            [](const _FPOINT& p, const _FPOINT& q) { return TinComparePoints(p, q) < 0; });
  int kept = 1;
  for (int i = 2; i <= m_nPoint; ++i) {
    // Compared with the last point kept, not with the one just dropped, so a chain of close points
    // is not swallowed whole. The first of a close pair stays, with its height.
    const _FPOINT& last = m_pPoint[kept];
    if (TinCompare(this, m_pPoint[i].x, last.x, 0) == 0 && TinCompare(this, m_pPoint[i].y, last.y, 0) == 0) continue;
    m_pPoint[++kept] = m_pPoint[i];
  }
  for (int i = kept + 1; i <= m_nPoint; ++i) m_pPoint[i] = _FPOINT();
  m_nPoint = kept;
  return 1;
}

int KvtTin::GetPointExtent(double* width, double* height, double* x0, double* y0, double* diagonal) const {
  if (m_nPoint <= 2) return 0;
  _FRECT box(m_pPoint[1].x, m_pPoint[1].y, m_pPoint[1].x, m_pPoint[1].y);
  for (int i = 2; i <= m_nPoint; ++i) TinExtendBox(box, m_pPoint[i]);
  // The margin also gives a straight row of points an area: a flat row 1000 units wide gets a
  // margin of 1 and so a height of 2. Points that all coincide get no margin and fail the test
  // below.
  const double margin = GridMargin(box.x2 - box.x1, box.y2 - box.y1);
  box = _FRECT(box.x1 - margin, box.y1 - margin, box.x2 + margin, box.y2 + margin);
  const double w = box.x2 - box.x1, h = box.y2 - box.y1;
  if (!(w > 0) || !(h > 0)) return 0;
  if (width) *width = w;
  if (height) *height = h;
  if (x0) *x0 = box.x1;
  if (y0) *y0 = box.y1;
  if (diagonal) *diagonal = std::sqrt(w * w + h * h);
  return 1;
}

int KvtTin::BuildGrid() {
  FreeGrid();
  if (!GetPointExtent(&m_fExtW, &m_fExtH, &m_fOrgX, &m_fOrgY, nullptr)) {
    m_nFlags |= 0x80;
    return 0;
  }
  if (m_nPoint <= 100) {
    m_nGridX = m_nGridY = 1;
  } else {
    // About one cell a point: 10000 points give 100 + 1 + 2 = 103 cells along the longer side
    // before the refinement.
    int a = static_cast<int>(std::sqrt(static_cast<double>(m_nPoint)) + 1.0);
    a = std::max(a, 5) + 2;
    // Clustered points crowd a few cells of a grid over their box: a finer
    // grid (up to four times the cells) keeps the crowded cells small.
    a = static_cast<int>(a * ClusterRefinement(m_pPoint, m_nPoint, m_fOrgX, m_fOrgY, m_fExtW, m_fExtH, a));
    if (m_fExtW > m_fExtH) {
      m_nGridX = a;
      m_nGridY = static_cast<int>(a * m_fExtH / m_fExtW + 1.0);
    } else {
      m_nGridY = a;
      m_nGridX = static_cast<int>(a * m_fExtW / m_fExtH + 1.0);
    }
  }
  // Grid nodes, not cell edges, span the extent, so n columns make n - 1 intervals: 11 columns
  // over 100 units lie 10 apart. A single column has an infinite width, which CellOf takes as
  // column 0.
  m_fCellW = m_nGridX > 1 ? m_fExtW / (m_nGridX - 1) : INFINITY;
  m_fCellH = m_nGridY > 1 ? m_fExtH / (m_nGridY - 1) : INFINITY;
  const size_t cells = static_cast<size_t>(m_nGridX) * static_cast<size_t>(m_nGridY);
  // Zeroed memory starts the counts at 0 and the lists at null. The first pass counts, the second
  // allocates exact lists and the third fills them, using the count as write position.
  m_pGrid = static_cast<_TINCELL*>(std::calloc(cells, sizeof(_TINCELL)));
  if (!m_pGrid) {
    m_nGridX = m_nGridY = 0;
    m_nFlags |= 4;
    return 0;
  }
  for (int i = 1; i <= m_nPoint; ++i) {
    _TINCELL* cell = CellOfPoint(m_pPoint[i]);
    if (!cell) {
      FreeGrid();
      m_nFlags |= 0x80;
      return 0;
    }
    ++cell->count;
  }
  for (size_t i = 0; i < cells; ++i) {
    _TINCELL& cell = m_pGrid[i];
    if (cell.count <= 0) continue;
    cell.point = static_cast<int32_t*>(std::malloc(static_cast<size_t>(cell.count) * sizeof(int32_t)));
    if (!cell.point) {
      cell.count = 0;
      m_nFlags |= 4;
      return 0;
    }
    cell.count = 0;
  }
  for (int i = 1; i <= m_nPoint; ++i) {
    _TINCELL* cell = CellOfPoint(m_pPoint[i]);
    cell->point[cell->count++] = i;
  }
  return 1;
}

int KvtTin::CellOf(double x, double y, int* column, int* row) const {
  const double u = std::isinf(m_fCellW) ? 0.0 : (x - m_fOrgX) / m_fCellW;
  const double v = std::isinf(m_fCellH) ? 0.0 : (y - m_fOrgY) / m_fCellH;
  int i = HxRound(u), j = HxRound(v);
  // The column and row are clamped to the grid even for a point outside it; only the return value
  // tells the difference, and CellOfPoint relies on that.
  i = std::clamp(i, 0, std::max(0, m_nGridX - 1));
  j = std::clamp(j, 0, std::max(0, m_nGridY - 1));
  if (column) *column = i;
  if (row) *row = j;
  return u >= 0 && u < m_nGridX && v >= 0 && v < m_nGridY ? 1 : 0;
}

_FRECT KvtTin::CellBox(int column, int row) const {
  const int nextX = column < 0 ? column - 1 : column + 1;
  const int nextY = row < 0 ? row - 1 : row + 1;
  return _FRECT(m_fOrgX + column * m_fCellW, m_fOrgY + row * m_fCellH, m_fOrgX + nextX * m_fCellW,
                m_fOrgY + nextY * m_fCellH);
}

_TINCELL* KvtTin::GetCell(int column, int row) const {
  if (!m_pGrid || column < 0 || row < 0 || column >= m_nGridX || row >= m_nGridY) return nullptr;
  return &m_pGrid[static_cast<size_t>(column) + static_cast<size_t>(row) * m_nGridX];
}

_TINCELL* KvtTin::CellOfPoint(const _FPOINT& p) const {
  int i = 0, j = 0;
  if (!CellOf(p.x, p.y, &i, &j)) return nullptr;
  return GetCell(i, j);
}

int KvtTin::IsCircleEmpty(int a, int b, int c, const _FPOINT& centre, double radius) const {
  int i0 = 0, j0 = 0, i1 = 0, j1 = 0;
  // CellOf clamps, so a circle reaching beyond the grid is searched up to its edge. Without a grid
  // no cell is visited and the circle counts as empty, so BuildGrid must have succeeded first.
  CellOf(centre.x - radius, centre.y - radius, &i0, &j0);
  CellOf(centre.x + radius, centre.y + radius, &i1, &j1);
  // Cells are centred on the grid nodes: a neighbour cell may hold points of the box.
  i0 = std::max(0, i0 - 1);
  j0 = std::max(0, j0 - 1);
  i1 = std::min(m_nGridX - 1, i1 + 1);
  j1 = std::min(m_nGridY - 1, j1 + 1);
  for (int i = i0; i <= i1; ++i)
    for (int j = j0; j <= j1; ++j) {
      const _TINCELL* cell = GetCell(i, j);
      for (int k = 0; cell && k < cell->count; ++k) {
        const int p = cell->point[k];
        if (p == a || p == b || p == c) continue;
        const double d = TinDistance(m_pPoint[p], centre);
        // A point whose distance TinCompare finds equal to the radius does not spoil the circle,
        // so four points on one circle pass.
        if (TinCompare(this, radius, d, 0) != 0 && radius > d) return 0;
      }
    }
  return 1;
}
