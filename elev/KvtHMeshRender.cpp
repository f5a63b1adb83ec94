/*
 * Resamples a rectangle of grid cells into a block of heights and flags of the size asked for.
 * RenderRows allocates the block, works out which outer columns and rows are left to neighbouring
 * meshes, and calls SampleGrid for the inside, then once for each border strip or corner in use.
 * All these calls write into the same two arrays with the full block width as stride, so a sample
 * that no call reaches keeps height 0 and the flag for no value.
 */
#include "elev/KvtHMeshRender.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "elev/KvtHMesh.h"
#include "geom/HxBirdsEye.h"

void Matrix4Multiply(double out[16], const double a[16], const double b[16]) { Multiply4x4(out, a, b); }

_FRECT* FRectFromRect(_FRECT* out, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  *out = _FRECT(left, top, right, bottom);
  return out;
}

// Example: 5 pixels of 24 bits are 120 bits, rounded up to 128, so a row takes 16 bytes.
uint32_t DibHeaderRowBytes(const BITMAPINFOHEADER* header) {
  const uint32_t bits = static_cast<uint32_t>(header->biWidth) * static_cast<uint32_t>(header->biBitCount);
  return ((bits + 31) & ~31u) / 8;
}

int KvtHMesh::SampleGrid(const _LRECT& cells, int columns, int rows, double* heights, uint8_t* flags, int stride) {
  if (columns <= 0 || rows <= 0 || !HasCells()) return 1;
  if (stride <= 0) stride = columns;
  // The step puts the first sample on x1 and the last on x2. Cells 0 to 9 in 5 columns give 2.25,
  // so column 1 takes cell 2 as its nearest and weighs cells 2 and 3 by 0.75 and 0.25.
  const double a = columns > 1 ? static_cast<double>(cells.x2 - cells.x1) / (columns - 1) : 1.0;
  const double b = rows > 1 ? static_cast<double>(cells.y2 - cells.y1) / (rows - 1) : 1.0;
  auto inside = [this](int c, int r) { return c >= 0 && r >= 0 && c < m_nWidth && r < m_nHeight; };
  // What depends on the column alone, worked out once for all rows.
  struct Column {
    int nearCol, v, w;
    double u;
  };
  std::vector<Column> column(static_cast<size_t>(columns));
  for (int j = 0; j < columns; ++j) {
    Column& k = column[static_cast<size_t>(j)];
    k.nearCol = j == columns - 1 ? cells.x2 : HxRound(a * j) + cells.x1;
    // Rounding in a * j could pass x2, and the ceiling would then name a cell beyond the range.
    const double t = std::min(a * j + cells.x1, static_cast<double>(cells.x2));
    k.v = static_cast<int>(std::floor(t)), k.w = static_cast<int>(std::ceil(t));
    k.u = t - k.v;
  }
  for (int i = 0; i < rows; ++i) {
    const int nearRow = i == rows - 1 ? cells.y2 : HxRound(b * i) + cells.y1;
    const double e = std::min(b * i + cells.y1, static_cast<double>(cells.y2));
    const int h = static_cast<int>(std::floor(e)), l = static_cast<int>(std::ceil(e));
    // Samples of a row below the grid are left untouched, so the caller must have initialised
    // them.
    if (h < 0 || l < 0) continue;
    for (int j = 0; j < columns; ++j) {
      double& height = heights[static_cast<size_t>(i) * stride + j];
      uint8_t& flag = flags[static_cast<size_t>(i) * stride + j];
      const Column& k = column[static_cast<size_t>(j)];
      const int nearCol = k.nearCol;
      const int32_t r = inside(nearCol, nearRow) ? Cell(nearCol, nearRow) : kHMeshAbsent;
      if (HMeshIsMarker(r)) {
        height = 0;
        flag = r == kHMeshNoData ? kHMeshFlagNoData : kHMeshFlagNone;
        continue;
      }
      const int v = k.v, w = k.w;
      const double u = k.u, f = e - h;
      double value = r;
      // Blending needs four cells that are inside the grid and hold heights. Otherwise the nearest
      // cell's height stands, so a marker value never mixes into a height.
      if ((v != w || h != l) && inside(v, h) && inside(w, l)) {
        const int32_t A = Cell(v, h), B = Cell(w, h), C = Cell(v, l), D = Cell(w, l);
        if (!HMeshIsMarker(A) && !HMeshIsMarker(B) && !HMeshIsMarker(C) && !HMeshIsMarker(D))
          value = (A * (1 - u) + B * u) * (1 - f) + (C * (1 - u) + D * u) * f;
      }
      height = m_fHeightFactor * value;
      flag = height < -30000 ? kHMeshFlagNoData : kHMeshFlagHeight;
    }
  }
  return 1;
}

namespace {

enum { kSW = 0, kS = 1, kSE = 2, kW = 3, kE = 5, kNW = 6, kN = 7, kNE = 8 };

}  // namespace

void KvtHMesh::RenderRows(int columns, int rows, const MeshNeighbours& neighbours, const _LRECT& cells,
                          HMeshRenderBlock* out, double west, double south, double east, double north) {
  const size_t n = columns > 0 && rows > 0 ? static_cast<size_t>(columns) * rows + 16 : 16;
  out->heights.reset(new double[n]());
  out->flags.reset(new uint8_t[n]());
  if (columns <= 0 || rows <= 0 || !HasCells()) return;
  // A neighbour counts only with this mesh's size.
  auto usable = [&](int k) {
    const KvtHMesh* m = neighbours.mesh[k];
    return m && m->HasCells() && m->m_nWidth == m_nWidth && m->m_nHeight == m_nHeight ? neighbours.mesh[k] : nullptr;
  };
  // A side is left to its neighbour only where the range reaches the mesh's edge, 0 for west and
  // south, 1 for east and north.
  const bool westEdge = neighbours.mesh[kW] && std::fabs(west) <= 0.001;
  const bool eastEdge = neighbours.mesh[kE] && std::fabs(east - 1) <= 0.001;
  const bool southEdge = neighbours.mesh[kS] && std::fabs(south) <= 0.001;
  const bool northEdge = neighbours.mesh[kN] && std::fabs(north - 1) <= 0.001;

  int cols = columns, rws = rows, colOff = 0, rowOff = 0;
  _LRECT r = cells;
  // The outer column is either set aside or filled by widening the range one cell. Away from the
  // edges, cells 10 to 20 in 13 columns become 9 to 21, still one sample a cell.
  if (westEdge || r.x1 <= 0) colOff = 1, --cols;
  else --r.x1;
  if (southEdge || r.y1 <= 0) rowOff = 1, --rws;
  else --r.y1;
  if (eastEdge) --cols;
  else if (r.x2 < m_nWidth - 1) ++r.x2;
  else r.x2 = m_nWidth - 1, --cols;
  if (northEdge) --rws;
  else if (r.y2 < m_nHeight - 1) ++r.y2;
  else r.y2 = m_nHeight - 1, --rws;
  if (cols <= 0 || rws <= 0) return;

  double* heights = out->heights.get();
  uint8_t* flags = out->flags.get();
  const size_t origin = static_cast<size_t>(rowOff) * columns + colOff;
  SampleGrid(r, cols, rws, heights + origin, flags + origin, columns);

  const int W = m_nWidth - 1, H = m_nHeight - 1;
  struct Border { bool use; int mesh; _LRECT cells; int c, rr; size_t at; };
  // The strips use the range and counts as adjusted above, so a neighbour's samples line up with
  // this mesh's own. Each takes the line of cells that touches this mesh, such as the last column
  // of the western one.
  const Border borders[] = {
    {southEdge, kS, _LRECT(r.x1, H, r.x2, H), cols, 1, static_cast<size_t>(colOff)},
    {westEdge, kW, _LRECT(W, r.y1, W, r.y2), 1, rws, static_cast<size_t>(rowOff) * columns},
    {eastEdge, kE, _LRECT(0, r.y1, 0, r.y2), 1, rws, static_cast<size_t>(rowOff) * columns + columns - 1},
    {northEdge, kN, _LRECT(r.x1, 0, r.x2, 0), cols, 1, static_cast<size_t>(rows - 1) * columns + colOff},
    {westEdge && southEdge, kSW, _LRECT(W, H, W, H), 1, 1, 0},
    {eastEdge && southEdge, kSE, _LRECT(0, H, 0, H), 1, 1, static_cast<size_t>(columns - 1)},
    {westEdge && northEdge, kNW, _LRECT(W, 0, W, 0), 1, 1, static_cast<size_t>(rows - 1) * columns},
    {northEdge && eastEdge, kNE, _LRECT(0, 0, 0, 0), 1, 1, static_cast<size_t>(rows) * columns - 1},
  };
  for (const Border& b : borders) {
    KvtHMesh* m = b.use ? usable(b.mesh) : nullptr;
    if (m) m->SampleGrid(b.cells, b.c, b.rr, heights + b.at, flags + b.at, columns);
  }
}
