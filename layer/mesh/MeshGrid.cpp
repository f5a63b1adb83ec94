// The mesh grid of a layer: cell boxes over the frame's extent, point to
// cell, finding and appending cells. Cells are kept sorted by row, then
// column.
#include <algorithm>
#include <cmath>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/mesh/MeshGrid.h"

int KvtLayer::GetCellRectIn(const _MESHCELL& cell, const _FRECT& e, _FRECT& out) const {
  if (m_nMeshColumns <= 0 || m_nMeshRows <= 0) return 0;
  const double w = e.x2 - e.x1, h = e.y2 - e.y1;
  out = _FRECT(cell.column * w / m_nMeshColumns + e.x1, cell.row * h / m_nMeshRows + e.y1,
               (cell.column + 1) * w / m_nMeshColumns + e.x1, (cell.row + 1) * h / m_nMeshRows + e.y1);
  return 1;
}

int KvtLayer::GetMeshCellBox(const _MESHCELL& cell, _FRECT& out) const {
  _FRECT e;
  return GetBounds(e) ? GetCellRectIn(cell, e, out) : 0;
}

int KvtLayer::GetCellCentreIn(const _MESHCELL& cell, const _FRECT& e, _FPOINT& out) const {
  return CellPosToPointIn(cell.column, cell.row, e, out);
}

int KvtLayer::GetCellCentre(const _MESHCELL& cell, _FPOINT& out) const {
  _FRECT e;
  return GetBounds(e) ? GetCellCentreIn(cell, e, out) : 0;
}

int KvtLayer::CellPosToPointIn(double column, double row, const _FRECT& e, _FPOINT& out) const {
  if (m_nMeshColumns <= 0 || m_nMeshRows <= 0) return 0;
  out.x = (column + 0.5) * (e.x2 - e.x1) / m_nMeshColumns + e.x1;
  out.y = (row + 0.5) * (e.y2 - e.y1) / m_nMeshRows + e.y1;
  return 1;
}

int KvtLayer::PointToCellPosIn(const _FPOINT& p, const _FRECT& e, double& column, double& row) const {
  column = (p.x - e.x1) / (e.x2 - e.x1) * m_nMeshColumns;
  row = (p.y - e.y1) / (e.y2 - e.y1) * m_nMeshRows;
  return 1;
}

int PointToCellPos(const KvtLayer& layer, const _FPOINT& p, double& column, double& row) {
  _FRECT e;
  return layer.GetBounds(e) ? layer.PointToCellPosIn(p, e, column, row) : 0;
}

int KvtLayer::DeleteCell(int index) {
  if (index < 1 || index > m_Mesh.count || !m_Mesh.rec) return 0;
  LogCellChange(index);
  m_Mesh.rec[index].column = -1;
  SetModified(TRUE);
  return 1;
}

int KvtLayer::LogCellChange(int id) {
  if (!m_bChangeLog) return 0;
  KvtMgr* project = GetMgr();
  return project ? KvtLayerGetServices().LogCellChange(project, GetId(), id) : 0;
}

void KvtLayer::SortMeshCells() {
  const int n = m_Mesh.count;
  if (n <= 0 || !m_Mesh.rec) return;
  // The sorted order as a permutation (slot k takes old cell order[k]),
  // then applied cycle by cycle with record 0 of the table as the spare.
  std::vector<int> order(static_cast<size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) order[static_cast<size_t>(i)] = i;
  const _MESHCELL* cells = m_Mesh.rec;
  std::sort(order.begin() + 1, order.end(), [cells](int a, int b) {
    return cells[a].row != cells[b].row ? cells[a].row < cells[b].row : cells[a].column < cells[b].column;
  });
  KvtDb* table = GetDb(KIND_MESH);
  if (table) table->CopyRecordEx(-10, 0, 0);
  std::vector<char> done(static_cast<size_t>(n) + 1, 0);
  for (int s = 1; s <= n; ++s) {
    if (done[static_cast<size_t>(s)] || order[static_cast<size_t>(s)] == s) continue;
    const _MESHCELL spare = m_Mesh.rec[s];
    if (table) table->CopyRecordEx(0, s, 0);
    int j = s;
    while (order[static_cast<size_t>(j)] != s) {
      const int from = order[static_cast<size_t>(j)];
      m_Mesh.rec[j] = m_Mesh.rec[from];
      if (table) table->CopyRecordEx(j, from, 0);
      done[static_cast<size_t>(j)] = 1;
      j = from;
    }
    m_Mesh.rec[j] = spare;
    if (table) table->CopyRecordEx(j, 0, 0);
    done[static_cast<size_t>(j)] = 1;
  }
  if (table) table->CopyRecordEx(0, -10, 0);
  SetModified(TRUE);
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
