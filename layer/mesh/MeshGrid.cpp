// The mesh grid of a layer: cell boxes over the frame's extent, point to
// cell, finding and appending cells. Cells are kept sorted by row, then
// column.
#include <algorithm>
#include <cmath>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerElementTables.h"
#include "layer/mesh/MeshGrid.h"

// Converts between cells, fractional grid positions and points, and edits the sorted cell table.
// The position functions come in pairs: one takes an extent, the other fetches the layer's bounds
// and passes them on, so a caller with many cells can fetch the bounds once. Cells occupy records
// 1 to count, and SortMeshCells uses attribute row 0 as scratch space. FindCell relies on the row,
// then column order, but AddCell only appends, so cells added out of order need a SortMeshCells
// call before the next search.
int GetCellRectIn(const KvtLayer& layer, const _MESHCELL& cell, const _FRECT& e, _FRECT& out) {
  if (layer.GetMeshColumns() <= 0 || layer.GetMeshRows() <= 0) return 0;
  const double w = e.x2 - e.x1, h = e.y2 - e.y1;
  out = _FRECT(cell.column * w / layer.GetMeshColumns() + e.x1, cell.row * h / layer.GetMeshRows() + e.y1,
               (cell.column + 1) * w / layer.GetMeshColumns() + e.x1, (cell.row + 1) * h / layer.GetMeshRows() + e.y1);
  return 1;
}

int GetMeshCellBox(const KvtLayer& layer, const _MESHCELL& cell, _FRECT& out) {
  _FRECT e;
  return layer.GetBounds(e) ? GetCellRectIn(layer, cell, e, out) : 0;
}

int GetCellCentreIn(const KvtLayer& layer, const _MESHCELL& cell, const _FRECT& e, _FPOINT& out) {
  return CellPosToPointIn(layer, cell.column, cell.row, e, out);
}

int GetCellCentre(const KvtLayer& layer, const _MESHCELL& cell, _FPOINT& out) {
  _FRECT e;
  return layer.GetBounds(e) ? GetCellCentreIn(layer, cell, e, out) : 0;
}

// Not the exact inverse of PointToCellPosIn, because half a cell is added here. On an extent from
// 0 to 100 with 4 columns, column 2 gives x = 62.5, while PointToCellPosIn turns 62.5 into 2.5.
int CellPosToPointIn(const KvtLayer& layer, double column, double row, const _FRECT& e, _FPOINT& out) {
  if (layer.GetMeshColumns() <= 0 || layer.GetMeshRows() <= 0) return 0;
  out.x = (column + 0.5) * (e.x2 - e.x1) / layer.GetMeshColumns() + e.x1;
  out.y = (row + 0.5) * (e.y2 - e.y1) / layer.GetMeshRows() + e.y1;
  return 1;
}

int PointToCellPosIn(const KvtLayer& layer, const _FPOINT& p, const _FRECT& e, double& column, double& row) {
  column = (p.x - e.x1) / (e.x2 - e.x1) * layer.GetMeshColumns();
  row = (p.y - e.y1) / (e.y2 - e.y1) * layer.GetMeshRows();
  return 1;
}

int PointToCellPos(const KvtLayer& layer, const _FPOINT& p, double& column, double& row) {
  _FRECT e;
  return layer.GetBounds(e) ? PointToCellPosIn(layer, p, e, column, row) : 0;
}

int LayerMeshSteps::DeleteCell(KvtLayer& layer, int index) {
  if (index < 1 || index > MeshTable(layer).count || !MeshTable(layer).rec) return 0;
  // Logged before the removal, while the record still holds the cell's column and row.
  LogCellChange(layer, index);
  ElementTables(layer).RemoveCell(index);
  layer.SetModified(TRUE);
  return 1;
}

int LogCellChange(KvtLayer& layer, int id) {
  if (!layer.IsChangeLogOn()) return 0;
  KvtMgr* project = layer.GetMgr();
  return project ? KvtLayerGetServices().LogCellChange(project, layer.GetId(), id) : 0;
}

void LayerMeshSteps::SortMeshCells(KvtLayer& layer) {
  const int n = MeshTable(layer).count;
  if (n <= 0 || !MeshTable(layer).rec) return;
  // The sorted order as a permutation (slot k takes old cell order[k]),
  // then applied cycle by cycle with record 0 of the table as the spare.
  std::vector<int> order(static_cast<size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) order[static_cast<size_t>(i)] = i;
  const _MESHCELL* cells = MeshTable(layer).rec;
  // Only the indices are sorted here; the records stay in place, so the captured pointer remains
  // valid. Cells with equal row and column may end up in either order.
  std::sort(order.begin() + 1, order.end(), [cells](int a, int b) {
    return cells[a].row != cells[b].row ? cells[a].row < cells[b].row : cells[a].column < cells[b].column;
  });
  KvtDb* table = layer.GetDb(KIND_MESH);
  // Row 0 serves as the spare below, so its own content is parked in row -10 and brought back at
  // the end.
  if (table) table->CopyRecordEx(-10, 0, 0);
  std::vector<char> done(static_cast<size_t>(n) + 1, 0);
  for (int s = 1; s <= n; ++s) {
    if (done[static_cast<size_t>(s)] || order[static_cast<size_t>(s)] == s) continue;
    const _MESHCELL spare = MeshTable(layer).rec[s];
    if (table) table->CopyRecordEx(0, s, 0);
    int j = s;
    // Each slot is filled from the slot whose cell belongs there, until the cycle returns to s. If
    // slots 1, 2, 3 take old cells 3, 1, 2, then cell 1 is set aside, slot 1 gets cell 3, slot 3
    // gets cell 2, and slot 2 gets the spare. Attribute rows make the same moves, so they stay
    // with their cells.
    while (order[static_cast<size_t>(j)] != s) {
      const int from = order[static_cast<size_t>(j)];
      ElementTables(layer).mesh.rec[j] = ElementTables(layer).mesh.rec[from];
      if (table) table->CopyRecordEx(j, from, 0);
      done[static_cast<size_t>(j)] = 1;
      j = from;
    }
    ElementTables(layer).mesh.rec[j] = spare;
    if (table) table->CopyRecordEx(j, 0, 0);
    done[static_cast<size_t>(j)] = 1;
  }
  if (table) table->CopyRecordEx(0, -10, 0);
  layer.SetModified(TRUE);
}

int PointToCellIn(const _FPOINT& p, const _FRECT& e, int columns, int rows, int& column, int& row) {
  // The small addition keeps a point on a cell border from falling into the lower cell through
  // rounding: 2.9999999999 becomes column 3. Nothing is clamped, so a point on the far edge of 4
  // columns gives column 4, which FindCell rejects.
  const double c = std::floor((p.x - e.x1) / (e.x2 - e.x1) * columns + 1e-9);
  const double r = std::floor((p.y - e.y1) / (e.y2 - e.y1) * rows + 1e-9);
  // Outside the int range (or not a number): a cell no grid has.
  column = (c >= INT32_MIN && c <= INT32_MAX) ? static_cast<int>(c) : -1;
  row = (r >= INT32_MIN && r <= INT32_MAX) ? static_cast<int>(r) : -1;
  return 1;
}

int PointToCell(const KvtLayer& layer, const _FPOINT& p, int& column, int& row) {
  _FRECT e;
  if (!layer.GetBounds(e)) return 0;
  return PointToCellIn(p, e, layer.GetMeshColumns(), layer.GetMeshRows(), column, row);
}

int LayerMeshSteps::FindCell(const KvtLayer& layer, int column, int row) {
  const ConstLayerTableView<_MESHCELL> cells = MeshTable(layer);
  const int n = cells.count;
  if (n <= 0 || !cells.rec || column < 0 || row < 0 || column >= layer.GetMeshColumns() || row >= layer.GetMeshRows())
    return -1;
  // Lower bound of (row, column) over the sorted cells 1..n.
  int lo = 1, hi = n + 1;
  // Everything before lo sorts below the wanted cell and everything from hi on does not. If no
  // cell qualifies, lo ends at n + 1, hence the range test before the final comparison. Among
  // duplicates the first is found.
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const _MESHCELL& c = cells.rec[mid];
    if (c.row < row || (c.row == row && c.column < column)) lo = mid + 1;
    else hi = mid;
  }
  return (lo <= n && cells.rec[lo].row == row && cells.rec[lo].column == column) ? lo : -1;
}

int LayerMeshSteps::AddCell(KvtLayer& layer, const _MESHCELL* cell) {
  // Room is made before the count goes up, so a failure leaves the table as it was.
  if (!layer.ReserveMeshCells(1)) return 0;
  const int id = ++ElementTables(layer).mesh.count;
  ElementTables(layer).mesh.rec[id] = cell ? *cell : _MESHCELL{-1, -1};
  ElementTables(layer).SyncRows(KIND_MESH);
  layer.SetModified(TRUE);
  return id;
}
