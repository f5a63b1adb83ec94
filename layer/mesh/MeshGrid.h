// The mesh grid of a layer: cell boxes and centres over an extent (the
// layer's bounds unless one is given), points to cells, and the cell table
// kept sorted by row, then column. KvtLayer keeps the members of the same
// names as thin forwarders for its outside callers.
#pragma once

#include "layer/LayerRecords.h"
#include "util/HxRecords.h"

class KvtLayer;

// ---- positions (0 without a grid, or without bounds where none is given) ----
int GetCellRectIn(const KvtLayer& layer, const _MESHCELL& cell, const _FRECT& extent, _FRECT& out);
int GetMeshCellBox(const KvtLayer& layer, const _MESHCELL& cell, _FRECT& out);
// The centre of a cell (z untouched).
int GetCellCentreIn(const KvtLayer& layer, const _MESHCELL& cell, const _FRECT& extent, _FPOINT& out);
int GetCellCentre(const KvtLayer& layer, const _MESHCELL& cell, _FPOINT& out);
// Fractional column and row to the point at (column + 0.5, row + 0.5) cells.
int CellPosToPointIn(const KvtLayer& layer, double column, double row, const _FRECT& extent, _FPOINT& out);
// The point as fractional column and row over the extent (no floor).
int PointToCellPosIn(const KvtLayer& layer, const _FPOINT& p, const _FRECT& extent, double& column, double& row);
// The cell of a point on a grid of columns x rows over the extent (-1 for
// a position outside the int range).
int PointToCellIn(const _FPOINT& p, const _FRECT& extent, int columns, int rows, int& column, int& row);
int PointToCell(const KvtLayer& layer, const _FPOINT& p, int& column, int& row);
// The change hook of a cell (see KvtLayer::LogNodeChange).
int LogCellChange(KvtLayer& layer, int id);

// ---- the cell table ----
struct LayerMeshSteps {
  // Marks the cell deleted (column -1); packing removes it.
  static int DeleteCell(KvtLayer& layer, int index);
  // Cells (and their attribute records) into row, then column order.
  static void SortMeshCells(KvtLayer& layer);
  // The index of the cell at (column, row) by binary search, -1 when none.
  static int FindCell(const KvtLayer& layer, int column, int row);
  // A new cell at the end (null: column and row -1), its attribute row
  // made; its index, 0 when the table cannot grow.
  static int AddCell(KvtLayer& layer, const _MESHCELL* cell);
};

// The point as fractional column and row (no floor) over the layer's
// bounds; 0 without bounds or a grid.
int PointToCellPos(const KvtLayer& layer, const _FPOINT& p, double& column, double& row);
