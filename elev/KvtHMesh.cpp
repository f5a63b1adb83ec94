/*
 * Holds the core of the elevation grid: allocating and filling the cells, looking up heights at
 * points, and copying or resampling the grid into float rasters. Cells are stored integers, and
 * multiplying by the height factor gives metres, so each reader tests for a marker before it
 * scales. Create allocates through AllocCells and converts floats to cells; the lookups and
 * transfers then work on that array and leave it unchanged, while Decimate and ScaleValues rewrite
 * it. The transfers share MeshWriteSample, which lets several meshes be laid into one raster, and
 * carry table records along with the heights.
 */
#include "elev/KvtHMesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "coord/CoordInfo.h"
#include "coord/TmParams.h"
#include "db/KvtDb.h"
#include "elev/HMeshNumeric.h"
#include "util/HxFormat.h"
#include "util/HxSysInfo.h"

namespace {

// Shared by all meshes of the process; atomic so that meshes built on different threads get
// different title numbers.
std::atomic<int> g_hmeshTitleCounter{0};

// Floor rather than a plain cast, which truncates toward zero: -0.3 must give column -1, outside
// the grid, and not column 0.
int MeshFloor(double v) { return static_cast<int>(std::floor(v)); }

// RectFromFRect: each side rounded half away from zero.
_LRECT MeshRoundRect(const _FRECT& r) { return _LRECT(HxRound(r.x1), HxRound(r.y1), HxRound(r.x2), HxRound(r.y2)); }

}  // namespace

KvtHMesh::KvtHMesh() {
  const int n = g_hmeshTitleCounter.fetch_add(1) + 1;
  m_strTitle = HxFormat(u"%s-%d", HxIsJapanese() ? u"標高メッシュ" : u"HMesh", n);
  _COORDINFO frame = ZeroCoordInfo();
  GetDefaultCoordInfo(frame);
  m_nJgd = frame.JGD;
  m_nKei = static_cast<int>(frame.RectKei);
  m_nUtmZone = static_cast<int>(frame.UtmZone);
}

KvtHMesh::~KvtHMesh() = default;

// The old cells go first, so two grids are not held at once, and after a failure the mesh has no
// cells. The size members change only on success. Without zeroFill the contents are indeterminate
// and the caller must write every cell before any is read.
int KvtHMesh::AllocCells(int width, int height, bool zeroFill) {
  DropCells();
  if (width <= 0 || height <= 0) return 0;
  // Multiplied in 64 bits, since 65536 x 65536 would wrap to 0 in 32 bits and pass the cap.
  const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (n > kHMeshMaxCells) return 0;
  m_pCells.reset(zeroFill ? new (std::nothrow) int32_t[n]() : new (std::nothrow) int32_t[n]);
  if (!m_pCells) return 0;
  m_nWidth = width;
  m_nHeight = height;
  return 1;
}

void KvtHMesh::DropCells() { m_pCells.reset(); }

void KvtHMesh::SetGridSize(int width, int height) {
  if (width != m_nWidth || height != m_nHeight) DropCells();
  m_nWidth = width;
  m_nHeight = height;
}

// The caller sets *first to true before its loop. If every cell is a marker this is not called,
// and the earlier Min and Max remain.
void KvtHMesh::WidenMinMax(int32_t v, bool* first) {
  if (*first) {
    m_nMin = m_nMax = v;
    *first = false;
  } else {
    m_nMin = std::min(m_nMin, v);
    m_nMax = std::max(m_nMax, v);
  }
}

// The mesh owns the table from here on, even when the cells cannot be allocated and the answer is
// 0, so the caller must not delete it in either case.
int KvtHMesh::Create(int coordType, const _FRECT& extent, double heightFactor, double upp, const float* values,
                     int width, int height, KvtDb* table) {
  m_nCoordType = coordType;
  m_Extent = extent;
  SetGridSize(width, height);
  const int ok = AllocCells(width, height);
  m_fHeightFactor = heightFactor;
  m_fUPP = upp;
  // Resetting a unique_ptr to the pointer it already holds would delete the table and keep a
  // dangling pointer.
  if (table != m_pDb.get()) m_pDb.reset(table);
  if (m_pDb && ok) m_pDb->SetRecordCount(width * height);
  if (!ok) return 0;
  const size_t n = static_cast<size_t>(width) * height;
  int32_t* cells = m_pCells.get();
  if (!values) {
    std::fill(cells, cells + n, kHMeshAbsent);
    return 1;
  }
  bool first = true;
  for (size_t i = 0; i < n; ++i) {
    const float v = values[i];
    if (v == kHMeshFloatAbsent) {
      cells[i] = kHMeshAbsent;
    } else if (v == kHMeshFloatNoData) {
      cells[i] = kHMeshNoData;
    } else {
      // Truncated, not rounded: 12.34 with a factor of 0.1 is stored as 123, and -12.34 as -123.
      const double q = std::trunc(v / heightFactor);
      // q == q is false for NaN. The range is tested before the cast because converting an
      // out-of-range double to an integer is undefined; such values become no data.
      cells[i] = (q == q && q >= -2147483648.0 && q <= 2147483647.0) ? static_cast<int32_t>(q) : kHMeshNoData;
      if (!HMeshIsMarker(cells[i])) WidenMinMax(cells[i], &first);
    }
  }
  return 1;
}

// Does not reset Min and Max beforehand, so a grid of markers alone keeps the old pair.
int KvtHMesh::UpdateMinMax() {
  if (!HasCells()) return m_nWidth * m_nHeight;
  const size_t n = static_cast<size_t>(m_nWidth) * m_nHeight;
  bool first = true;
  for (size_t i = 0; i < n; ++i)
    if (!HMeshIsMarker(m_pCells[i])) WidenMinMax(m_pCells[i], &first);
  return m_nWidth * m_nHeight;
}

double KvtHMesh::GetCellSize() {
  if (m_nWidth <= 0) return 0.0;
  if (m_nCoordType != 2) return (m_Extent.x2 - m_Extent.x1) / m_nWidth;
  const _FPOINT centre((m_Extent.x1 + m_Extent.x2) / 2, (m_Extent.y1 + m_Extent.y2) / 2);
  TmParams tm;
  double de = 0.0, dn = 0.0;
  // The easting change over 0.001 degree, times 1000, is metres per degree. At 90 m for the step,
  // an extent 0.125 degree wide with 1125 columns gives 90000 x 0.125 / 1125 = 10 m.
  UtmDeltaAt(tm, centre.x, centre.y, 0.001, &de, &dn, &centre);
  return std::floor(de * 1000.0 * (m_Extent.x2 - m_Extent.x1) / m_nWidth + 0.5);
}

// ---- heights ------------------------------------------------------------------

int KvtHMesh::GetCellHeight(const _LPOINT& cell, double* height) const {
  // *height is written only on success, so a caller's preset value survives a marker or a cell
  // outside the grid.
  if (!HasCells() || cell.x < 0 || cell.y < 0 || cell.x >= m_nWidth || cell.y >= m_nHeight) return 0;
  const int32_t v = Cell(cell.x, cell.y);
  if (HMeshIsMarker(v)) return 0;
  *height = v * m_fHeightFactor;
  return 1;
}

// Checks neither the bounds nor that cells exist; the caller must. A marker reads as 0.0, the same
// as a true height of 0.
double KvtHMesh::PeekCellHeight(const _LPOINT& cell) const {
  const int32_t v = Cell(cell.x, cell.y);
  return HMeshIsMarker(v) ? 0.0 : v * m_fHeightFactor;
}

int KvtHMesh::CellOfPoint(const _FPOINT& point, int* col, int* row) const {
  const double u = (point.x - m_Extent.x1) / (m_Extent.x2 - m_Extent.x1);
  const double v = (point.y - m_Extent.y1) / (m_Extent.y2 - m_Extent.y1);
  // Written as a negated test so that NaN, as from an extent of no width, is refused too. The min
  // below is needed because rounding can reach the size itself: 9.9 of 10 columns rounds to 10 and
  // is pulled back to 9.
  if (!(u >= 0.0 && u < 1.0 && v >= 0.0 && v < 1.0)) return 0;
  *col = std::min(HxRound(u * m_nWidth), m_nWidth - 1);
  *row = std::min(HxRound(v * m_nHeight), m_nHeight - 1);
  return 1;
}

// Modes other than 0, 2, 3 and 9 need a height in the nearest cell and then interpolate like mode
// 2. Every successful index is at least 1, which keeps 0 free for "none".
int KvtHMesh::GetHeightAt(const _FPOINT& point, double* height, int mode) {
  if (!HasCells()) return 0;
  const double u = (point.x - m_Extent.x1) / (m_Extent.x2 - m_Extent.x1);
  const double v = (point.y - m_Extent.y1) / (m_Extent.y2 - m_Extent.y1);
  // A coarse limit that also stops NaN and huge values before the casts to int. The exact bounds
  // are tested in each mode's branch.
  if (!(u >= -0.5 && u < 1.5 && v >= -0.5 && v < 1.5)) return 0;
  const int nearCol = MeshFloor(u * m_nWidth), nearRow = MeshFloor(v * m_nHeight);
  const bool nearInside = nearCol >= 0 && nearRow >= 0 && nearCol < m_nWidth && nearRow < m_nHeight;
  // Meaningful only for a cell inside the grid; each return of it follows a bounds test.
  const int nearIndex = nearRow * m_nWidth + nearCol + 1;

  if (mode == 9) {
    if (!nearInside) return 0;
    const int32_t c = Cell(nearCol, nearRow);
    // Markers are negative as int, so they cannot be confused with an index; *height is left
    // unwritten.
    if (HMeshIsMarker(c)) return c;
    *height = c * m_fHeightFactor;
    return nearIndex;
  }
  if (mode != 2 && mode != 3) {
    if (!GetCellHeight(_LPOINT(nearCol, nearRow), height)) return 0;
    if (mode == 0) return nearIndex;
  }

  // Shifts to coordinates where whole numbers are cell centres. At 3.2 cells from the west edge fx
  // is 2.7, so column 2 weighs 0.3 and column 3 weighs 0.7.
  const double fx = u * m_nWidth - 0.5, fy = v * m_nHeight - 0.5;
  const int c0 = MeshFloor(fx), r0 = MeshFloor(fy), c1 = c0 + 1, r1 = r0 + 1;
  if (c1 < 0 || c0 >= m_nWidth || r1 < 0 || r0 >= m_nHeight) return 0;

  // The corners run south-west, north-west, north-east, south-east, which is why the blend pairs 0
  // with 3 and 1 with 2.
  const int cols[4] = {c0, c0, c1, c1}, rows[4] = {r0, r1, r1, r0};
  double value[4] = {0, 0, 0, 0};
  bool valid[4];
  for (int k = 0; k < 4; ++k) valid[k] = GetCellHeight(_LPOINT(cols[k], rows[k]), &value[k]) != 0;

  // Mode 3 interpolates only between four real heights. Otherwise the nearest cell answers, and a
  // marker there gives -9999 with a valid index, so callers must check the height as well.
  if (mode == 3 && !(valid[0] && valid[1] && valid[2] && valid[3])) {
    if (!nearInside) return 0;
    const int32_t c = Cell(nearCol, nearRow);
    *height = HMeshIsMarker(c) ? -9999.0 : c * m_fHeightFactor;
    return nearIndex;
  }

  const double tx = c1 == c0 ? 0.0 : fx - c0, ty = r1 == r0 ? 0.0 : fy - r0;
  // The first valid corner in the order P0..P3, looked up before filling.
  int firstValid = -1;
  for (int k = 0; k < 4 && firstValid < 0; ++k)
    if (valid[k]) firstValid = k;
  // The clamped cell that answers: the lower-left corner pulled into the grid.
  // (A corner west or south of the grid would give an index of 0 or below,
  // which reads as "no height" although one was stored.)
  const int ac = std::clamp(c0, 0, m_nWidth - 1), ar = std::clamp(r0, 0, m_nHeight - 1);
  if (FillCorners4(value, valid)) {
    *height = (value[0] * (1 - tx) + value[3] * tx) * (1 - ty) + (value[1] * (1 - tx) + value[2] * tx) * ty;
    return ar * m_nWidth + ac + 1;
  }
  if (firstValid < 0) return 0;
  *height = value[firstValid];
  // This corner passed GetCellHeight, so its column and row are inside the grid and need no
  // clamping.
  return rows[firstValid] * m_nWidth + cols[firstValid] + 1;
}

// ---- grid transfer -------------------------------------------------------------

namespace {

// Copies the record of a source cell into the output table when a field map exists.
void MeshCopyCellRecord(KvtDb* outTable, KvtDb* source, const std::vector<int>& map, bool mapped, size_t target,
                    size_t sourceCell) {
  if (!mapped) return;
  // Table records count from 1, cell indices from 0.
  outTable->CopyRecordMapped(static_cast<int>(target + 1), static_cast<int>(sourceCell + 1), source, map);
}

// A marker-aware write of one output cell: absent leaves it, no data goes only
// over a target still holding the absent value.
bool MeshWriteSample(float* target, int32_t cell, double value) {
  // The caller presets the raster to the absent value. True means a height was stored, and the
  // callers copy a table record only then.
  if (cell == kHMeshAbsent) return false;
  if (cell == kHMeshNoData || HMeshIsMarker(cell)) {
    if (*target == kHMeshFloatAbsent) *target = kHMeshFloatNoData;
    return false;
  }
  *target = static_cast<float>(value);
  return true;
}

}  // namespace

int KvtHMesh::Resample(float* out, KvtDb* outTable, int outWidth, int outHeight, const _FRECT& target, int flags) {
  if (!HasCells() || !out) return 1;
  // The target is in output pixels and may reach beyond the raster; the loops clip it, while the
  // scale still comes from the whole rectangle.
  const _LRECT t = MeshRoundRect(target);
  if (t.x2 == t.x1 || t.y2 == t.y1) return 1;
  const double sx = static_cast<double>(m_nWidth) / (t.x2 - t.x1), sy = static_cast<double>(m_nHeight) / (t.y2 - t.y1);
  std::vector<int> map;
  const bool mapped = m_pDb && outTable && outTable->BuildFieldMap(m_pDb.get(), map) >= 0;
  for (int i = std::max(t.y1, 0); i < std::min(t.y2, outHeight); ++i) {
    // With 50 rows drawn over 100 pixels, pixel 5 gives e = 2.5, a blend of rows 2 and 3. Pixel 99
    // gives 49.5, where r1 is held at 49 and the last row repeats.
    const double e = (i - t.y1) * sy;
    const int r0 = std::clamp(MeshFloor(e), 0, m_nHeight - 1);
    const int r1 = std::min(static_cast<int>(std::ceil(e)), m_nHeight - 1);
    const double fr = e - r0;
    for (int j = std::max(t.x1, 0); j < std::min(t.x2, outWidth); ++j) {
      const double h = (j - t.x1) * sx;
      const int c0 = std::clamp(MeshFloor(h), 0, m_nWidth - 1);
      const int c1 = std::min(static_cast<int>(std::ceil(h)), m_nWidth - 1);
      const double fc = h - c0;
      float* dst = &out[static_cast<size_t>(i) * outWidth + j];
      const int32_t sw = Cell(c0, r0);
      double value = sw * m_fHeightFactor;
      if (!HMeshIsMarker(sw) && !(flags & 1)) {
        int32_t se = Cell(c1, r0), nw = Cell(c0, r1), ne = Cell(c1, r1);
        // Marker neighbours borrow a real height so that no marker enters the blend. The
        // north-east corner takes the north-west value, so that one must be replaced first.
        if (HMeshIsMarker(se)) se = sw;
        if (HMeshIsMarker(nw)) nw = sw;
        if (HMeshIsMarker(ne)) ne = nw;
        const double t0 = (1 - fr) * sw + fr * nw, t1 = (1 - fr) * se + fr * ne;
        value = ((1 - fc) * t0 + fc * t1) * m_fHeightFactor;
      }
      if (MeshWriteSample(dst, sw, value)) {
        // Records cannot be blended, so the one at the rounded middle is taken: columns 2 and 3
        // give 3.
        const size_t src = static_cast<size_t>(HxRound((r0 + r1) / 2.0)) * m_nWidth + HxRound((c0 + c1) / 2.0);
        MeshCopyCellRecord(outTable, m_pDb.get(), map, mapped, static_cast<size_t>(i) * outWidth + j, src);
      }
    }
  }
  return 1;
}

int KvtHMesh::CopyToFloat(float* out, KvtDb* outTable, int outWidth, int outHeight, int colOffset, int rowOffset) {
  if (!HasCells() || !out) return 1;
  std::vector<int> map;
  const bool mapped = m_pDb && outTable && outTable->BuildFieldMap(m_pDb.get(), map) >= 0;
  for (int row = 0; row < m_nHeight; ++row) {
    const int tr = row + rowOffset;
    if (tr < 0) continue;
    // Target rows only rise, so the rest would miss too; rows below 0 are skipped because later
    // ones may still fit.
    if (tr >= outHeight) break;
    for (int col = 0; col < m_nWidth; ++col) {
      const int tc = col + colOffset;
      if (tc < 0) continue;
      if (tc >= outWidth) break;
      const int32_t c = Cell(col, row);
      const size_t target = static_cast<size_t>(tr) * outWidth + tc;
      if (MeshWriteSample(&out[target], c, c * m_fHeightFactor))
        MeshCopyCellRecord(outTable, m_pDb.get(), map, mapped, target, static_cast<size_t>(row) * m_nWidth + col);
    }
  }
  return 1;
}

// Keeps the south-west cell of each block without averaging: 6 x 4 cells with steps 3 and 2 become
// 2 x 2, and new cell (1, 1) is old cell (3, 2). The steps must divide the grid exactly, and at
// least two rows and columns must remain.
int KvtHMesh::Decimate(int stepX, int stepY) {
  if (stepX < 1 || stepY < 1 || !HasCells() || m_nWidth % stepX != 0 || m_nHeight % stepY != 0) return 0;
  const int w = m_nWidth / stepX, h = m_nHeight / stepY;
  if (w <= 1 || h <= 1) return 0;
  // Built beside the old array, so a failed allocation leaves the mesh unchanged.
  std::unique_ptr<int32_t[]> cells(new (std::nothrow) int32_t[static_cast<size_t>(w) * h]);
  if (!cells) return 0;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) cells[static_cast<size_t>(i) * w + j] = Cell(stepX * j, stepY * i);
  m_pCells = std::move(cells);
  m_nWidth = w;
  m_nHeight = h;
  m_fUPP *= std::max(stepX, stepY);
  return 1;
}

// Changes the heights themselves, since the height factor stays; Min and Max are not refreshed.
// The product is formed in 64 bits and the division truncates toward zero, so 155 and -155 scaled
// by 1/10 give 15 and -15.
void KvtHMesh::ScaleValues(int numerator, int denominator) {
  if (!HasCells() || denominator == 0) return;
  const size_t n = static_cast<size_t>(m_nWidth) * m_nHeight;
  for (size_t i = 0; i < n; ++i)
    if (!HMeshIsMarker(m_pCells[i]))
      m_pCells[i] = static_cast<int32_t>(static_cast<int64_t>(numerator) * m_pCells[i] / denominator);
}
