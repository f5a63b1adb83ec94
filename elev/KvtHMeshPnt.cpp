// Grids from a layer's points: bounds of the live points, one cell a point,
// value ranges for the markers, and a single pass that fills one-cell gaps.
#include "elev/KvtHMeshPnt.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "util/HxRecords.h"

namespace {

// How deep a point's field is followed through database links.
constexpr int kFieldLinkDepth = 10;
// The largest cell count the build accepts before the mesh's own cap.
constexpr double kMaxBuildCells = 2147483648.0;

bool IsHeightCell(int32_t v) { return v != kHMeshAbsent && v != kHMeshNoData && v != kHMeshNotSet; }

// The bounds of the layer's live points and their number; none when it has
// no live point.
std::optional<_FRECT> LivePointBounds(const KvtLayer& layer, uint64_t* live) {
  std::optional<_FRECT> bounds;
  *live = 0;
  const int count = layer.GetTableCount(KIND_PNT);
  for (int id = 1; id <= count; ++id) {
    const _PNT* p = layer.GetPnt(id);
    if (!p || p->Status != 1) continue;
    ++*live;
    const _FPOINT at = p->GetP();
    if (!bounds) {
      bounds = _FRECT(at.x, at.y, at.x, at.y);
      continue;
    }
    bounds->x1 = std::min(bounds->x1, at.x);
    bounds->y1 = std::min(bounds->y1, at.y);
    bounds->x2 = std::max(bounds->x2, at.x);
    bounds->y2 = std::max(bounds->y2, at.y);
  }
  return bounds;
}

// One pass over the inner cells, row by row from the west: an unset cell
// between two heights (west and east first, else south and north) takes
// their mean; cells filled earlier count as heights.
void FillSingleGaps(int32_t* cells, int width, int height) {
  for (int row = 1; row < height - 1; ++row) {
    for (int col = 1; col < width - 1; ++col) {
      int32_t& c = cells[static_cast<size_t>(row) * width + col];
      if (c != kHMeshNotSet) continue;
      const int32_t west = cells[static_cast<size_t>(row) * width + col - 1];
      const int32_t east = cells[static_cast<size_t>(row) * width + col + 1];
      const int32_t south = cells[static_cast<size_t>(row - 1) * width + col];
      const int32_t north = cells[static_cast<size_t>(row + 1) * width + col];
      if (IsHeightCell(west) && IsHeightCell(east))
        c = static_cast<int32_t>((static_cast<int64_t>(west) + east) / 2);
      else if (IsHeightCell(south) && IsHeightCell(north))
        c = static_cast<int32_t>((static_cast<int64_t>(south) + north) / 2);
    }
  }
}

// The stored cell of a value: truncated in units of the height factor, or
// clamped into the int32 heights when it lies beyond them.
int32_t CellOfValue(double v, double factor) {
  const double units = std::trunc(v / factor);
  if (!(units > -2147483648.0)) return kHMeshNoData;
  if (units >= 2147483647.0) return 2147483647;
  const auto cell = static_cast<int32_t>(units);
  return HMeshIsMarker(cell) ? kHMeshNoData : cell;
}

}  // namespace

KvtHMeshPnt::KvtHMeshPnt() = default;
KvtHMeshPnt::~KvtHMeshPnt() = default;

int KvtHMeshPnt::Build(KvtLayer* layer, double cellWidth, double cellHeight, int field, int flags) {
  if (!layer || !(cellWidth > 0) || !(cellHeight > 0)) return 0;
  uint64_t livePoints = 0;
  const std::optional<_FRECT> live = LivePointBounds(*layer, &livePoints);
  if (!live || (live->x2 - live->x1 <= 0 && live->y2 - live->y1 <= 0)) return 0;
  const _FRECT extent(live->x1 - cellWidth / 2, live->y1 - cellHeight / 2, live->x2 + cellWidth / 2,
                      live->y2 + cellHeight / 2);
  const int cols = HxRound((extent.x2 - extent.x1) / cellWidth);
  const int rows = HxRound((extent.y2 - extent.y1) / cellHeight);
  if (cols < 1 || rows < 1 || static_cast<double>(cols) * rows > kMaxBuildCells) return 0;
  // A few points far apart claim no grid of gigabytes: the cells a point
  // may have within the mesh's own cap.
  if (static_cast<uint64_t>(cols) * static_cast<uint64_t>(rows) > HMeshCellsForPoints(livePoints)) return 0;
  if (!AllocCells(cols, rows, false)) return 0;
  int32_t* cells = m_pCells.get();
  std::fill(cells, cells + static_cast<size_t>(cols) * rows, kHMeshNotSet);

  const double zf = layer->Info().Factor != 0 ? layer->Info().Factor : 1.0;
  KvtDb* table = field >= 0 ? layer->GetDb(KIND_PNT) : nullptr;
  if (field >= 0 && !table) {
    DropCells();
    return 0;
  }
  const int count = layer->GetTableCount(KIND_PNT);
  for (int id = 1; id <= count; ++id) {
    const _PNT* p = layer->GetPnt(id);
    if (!p || p->Status != 1) continue;
    const _FPOINT at = p->GetP();
    const double cx = std::floor((at.x - extent.x1) / cellWidth);
    const double cy = std::floor((at.y - extent.y1) / cellHeight);
    if (!(cx >= 0 && cx < cols && cy >= 0 && cy < rows)) continue;
    const double v = table ? table->GetDouble(field, id, kFieldLinkDepth) : at.z;
    int32_t cell = CellOfValue(v, zf);
    if (m_bNoDataRange && m_fNoDataMin <= v && v <= m_fNoDataMax) cell = kHMeshNoData;
    if (m_bAbsentRange && m_fAbsentMin <= v && v <= m_fAbsentMax) cell = kHMeshAbsent;
    cells[static_cast<size_t>(cy) * cols + static_cast<size_t>(cx)] = cell;
  }
  if (flags & kHMeshPntFillGaps) FillSingleGaps(cells, cols, rows);
  for (size_t i = 0; i < static_cast<size_t>(cols) * rows; ++i)
    if (cells[i] == kHMeshNotSet) cells[i] = kHMeshAbsent;

  m_Extent = extent;
  m_fUPP = cellWidth;
  if (layer->IsType(2)) {
    double metres = cellWidth;
    layer->DegLengthToMeters(cellWidth, &metres, nullptr, nullptr);
    m_fUPP = HxRound(metres * 100) / 100.0;
  }
  m_fHeightFactor = zf;
  m_nCoordType = layer->GetType();
  m_nJgd = layer->GetDatum();
  m_nKei = layer->GetRectKei();
  m_nUtmZone = layer->GetUtmZone();
  m_strTitle = layer->GetTitle();
  UpdateMinMax();
  return 1;
}

std::unique_ptr<KvtHMeshPnt> NewHMeshFromPoints(KvtLayer* layer, double cellWidth, double cellHeight, int field,
                                                int flags) {
  auto mesh = std::make_unique<KvtHMeshPnt>();
  if (!mesh->Build(layer, cellWidth, cellHeight, field, flags)) return nullptr;
  return mesh;
}
