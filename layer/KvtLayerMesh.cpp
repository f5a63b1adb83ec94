// The mesh grid of a layer: cell boxes over the frame's extent, point to
// cell, finding and appending cells. Cells are kept sorted by row, then
// column.
#include <cmath>

#include "layer/KvtLayer.h"

int KvtLayer::GetMeshCellBox(const _MESHCELL& cell, _FRECT& out) const {
  _FRECT e;
  if (!GetBounds(e) || m_nMeshColumns <= 0 || m_nMeshRows <= 0) return 0;
  const double w = e.x2 - e.x1, h = e.y2 - e.y1;
  out = _FRECT(cell.column * w / m_nMeshColumns + e.x1, cell.row * h / m_nMeshRows + e.y1,
               (cell.column + 1) * w / m_nMeshColumns + e.x1, (cell.row + 1) * h / m_nMeshRows + e.y1);
  return 1;
}

int KvtLayer::PointToCellIn(const _FPOINT& p, const _FRECT& e, int columns, int rows, int& column, int& row) {
  const double c = std::floor((p.x - e.x1) / (e.x2 - e.x1) * columns + 1e-9);
  const double r = std::floor((p.y - e.y1) / (e.y2 - e.y1) * rows + 1e-9);
  // Outside the int range (or not a number): a cell no grid has.
  column = (c >= INT32_MIN && c <= INT32_MAX) ? static_cast<int>(c) : -1;
  row = (r >= INT32_MIN && r <= INT32_MAX) ? static_cast<int>(r) : -1;
  return 1;
}

int KvtLayer::PointToCell(const _FPOINT& p, int& column, int& row) const {
  _FRECT e;
  if (!GetBounds(e)) return 0;
  return PointToCellIn(p, e, m_nMeshColumns, m_nMeshRows, column, row);
}

int KvtLayer::FindCell(int column, int row) const {
  const int n = m_Mesh.count;
  if (n <= 0 || !m_Mesh.rec || column < 0 || row < 0 || column >= m_nMeshColumns || row >= m_nMeshRows) return -1;
  // Lower bound of (row, column) over the sorted cells 1..n.
  int lo = 1, hi = n + 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const _MESHCELL& c = m_Mesh.rec[mid];
    if (c.row < row || (c.row == row && c.column < column)) lo = mid + 1;
    else hi = mid;
  }
  return (lo <= n && m_Mesh.rec[lo].row == row && m_Mesh.rec[lo].column == column) ? lo : -1;
}

int KvtLayer::AddCell(const _MESHCELL* cell) {
  if (!ReserveMeshCells(1)) return 0;
  const int id = ++m_Mesh.count;
  m_Mesh.rec[id] = cell ? *cell : _MESHCELL{-1, -1};
  SyncDbRows(KIND_MESH);
  SetModified(TRUE);
  return id;
}
