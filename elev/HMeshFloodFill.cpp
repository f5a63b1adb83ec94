// The seed fill over elevation grids: cell values, the border test, barrier
// lines drawn into a monochrome bitmap, and the mask and class images.
#include "elev/HMeshFloodFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "coord/CoordInfo.h"
#include "coord/TmParams.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "platform/gdi/Gdi.h"

namespace {

// A fraction of the extent times a count, truncated towards zero, kept in
// int range (points far outside give a pixel far outside).
int FloodCellIndex(double value, double origin, double span, int count) {
  const double f = (value - origin) / span * count;
  // Only NaN differs from itself, for example 0 / 0 from an empty extent. Converting it to int is
  // undefined, so it becomes -1, which lies off the grid.
  if (!(f == f)) return -1;
  return static_cast<int>(std::clamp(f, -1e9, 1e9));
}

// Stored rows j and rows - 1 - j swapped for all j.
void FlipImageRows(KvtImage* image, int rows) {
  BYTE* bits = KvtImage::GetBits(image);
  const size_t stride = static_cast<size_t>(KvtImage::GetRowBytes(image));
  std::vector<BYTE> tmp(stride);
  // Going only to half the rows swaps each pair once; the middle row of an odd count stays where
  // it is.
  for (int j = 0; j < rows / 2; ++j) {
    BYTE* a = bits + stride * j;
    BYTE* b = bits + stride * (rows - 1 - j);
    std::memcpy(tmp.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, tmp.data(), stride);
  }
}

}  // namespace

_HMeshFloodFill::_HMeshFloodFill() { m_nStackSize = 100000; }

_HMeshFloodFill::~_HMeshFloodFill() { DropBarriers(); }

// Releases whatever part of the barrier drawing exists, and may be called repeatedly or after a
// half-failed creation. The old bitmap goes back into the DC first, because GDI does not delete a
// bitmap that is still selected.
void _HMeshFloodFill::DropBarriers() {
  if (m_hBarrierDc) {
    SelectObject(m_hBarrierDc, m_hOldBitmap);
    DeleteDC(m_hBarrierDc);
  }
  if (m_hBarrier) DeleteObject(m_hBarrier);
  m_hBarrierDc = nullptr;
  m_hBarrier = nullptr;
  m_hOldBitmap = nullptr;
  m_bBarrierActive = false;
}

// ---- set-up -----------------------------------------------------------------------

void _HMeshFloodFill::SetGrid(const _FRECT& extent, int columns, int rows, int jgd, int coordType) {
  DropBarriers();  // barrier pixels belong to the grid they were drawn on
  m_Extent = extent;
  m_nColumns = columns;
  m_nRows = rows;
  m_nJgd = jgd;
  m_nCoordType = coordType;
  m_fExtentWidth = extent.x2 - extent.x1;
  m_fExtentHeight = extent.y2 - extent.y1;
  m_fMetresPerDegX = m_fMetresPerDegY = 0;
  // Only type 2 has coordinates in degrees. For the others the scales stay 0 and the radius test
  // does not use them.
  if (coordType != 2) return;
  // The scale of a degree at the extent's centre, in the UTM zone of its longitude.
  const double lon = (extent.x1 + extent.x2) / 2, lat = (extent.y1 + extent.y2) / 2;
  // The step is small enough for the projection to be taken as linear across it, about 0.11 m
  // northwards.
  constexpr double kStep = 1e-6;
  TmParams tm;
  double e0 = 0, n0 = 0, e1 = 0, n1 = 0;
  TmForward(tm, lon, lat, &e0, &n0, 1, jgd ? 1 : 0);
  TmForward(tm, lon + kStep, lat + kStep, &e1, &n1, 1, jgd ? 1 : 0);
  // The metres moved, divided by the step, give metres per degree: 0.111 m over 0.000001 degrees
  // is about 111000. This one scale then serves the whole grid.
  m_fMetresPerDegX = std::fabs(e1 - e0) / kStep;
  m_fMetresPerDegY = std::fabs(n1 - n0) / kStep;
}

// The empty mesh list is what makes the other methods read the cell array directly. On failure the
// cell pointer is null as well, so every lookup answers kHMeshOutside.
int _HMeshFloodFill::SetMesh(KvtHMesh* mesh) {
  m_Meshes.clear();
  m_pCells = nullptr;
  if (!mesh || !mesh->HasCells()) return 0;
  SetGrid(mesh->Extent(), mesh->GetWidth(), mesh->GetHeight(), mesh->GetDatum(), mesh->GetCoordType());
  // The cells are borrowed, not copied, so the mesh must outlive its use here.
  m_pCells = mesh->GetData();
  return 1;
}

int _HMeshFloodFill::SetMeshes(const std::vector<KvtHMesh*>& meshes, const CoordInfo& frame) {
  m_Meshes.clear();
  m_pCells = nullptr;
  // The grid size is cleared first, so that after any failure below the barrier and image methods
  // refuse to work instead of using the previous grid.
  m_nColumns = m_nRows = 0;
  for (KvtHMesh* mesh : meshes)
    if (mesh && mesh->HasCells()) m_Meshes.push_back(mesh);
  if (m_Meshes.empty()) return 0;
  // Coarsest cell first, so the finer meshes drawn later win.
  std::vector<std::pair<double, KvtHMesh*>> keyed;
  for (KvtHMesh* mesh : m_Meshes) keyed.emplace_back(mesh->GetCellSize(), mesh);
  // The sort is stable: of two meshes with equal cell size, the one later in the list stays later
  // and so wins where they overlap.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) m_Meshes[i] = keyed[i].second;

  _FRECT extent;
  frame.GetBounds(extent);
  const KvtHMesh* finest = m_Meshes.back();
  const double fw = finest->Extent().x2 - finest->Extent().x1, fh = finest->Extent().y2 - finest->Extent().y1;
  // The frame's extent is measured in cells of the finest mesh. A frame 3000 wide over a mesh 1000
  // wide with 500 columns gives 1500.5, which the cast below cuts to 1500; the added half makes
  // that cut a rounding.
  const double cols = (extent.x2 - extent.x1) / fw * finest->GetWidth() + 0.5;
  const double rows = (extent.y2 - extent.y1) / fh * finest->GetHeight() + 0.5;
  // The comparison is negated so that NaN, from a mesh of no extent, fails as well. The product is
  // formed in double, where it cannot overflow as int would.
  if (!(cols >= 1 && rows >= 1) || cols * rows > static_cast<double>(kHMeshMaxCells)) {
    m_Meshes.clear();
    return 0;
  }
  SetGrid(extent, static_cast<int>(cols), static_cast<int>(rows), frame.GetDatum(), frame.GetType());
  return 1;
}

int _HMeshFloodFill::SetProject(KvtHMeshMgr* project) {
  if (!project || project->GetMeshCount() <= 0) {
    m_Meshes.clear();
    m_pCells = nullptr;
    m_nColumns = m_nRows = 0;
    return 0;
  }
  // This reorders the project's own list. SetMeshes sorts again by cell size, so the project's
  // order remains decisive only among meshes of equal cell size.
  project->SortMeshes(nullptr);
  std::vector<KvtHMesh*> meshes;
  for (int i = 0; i < project->GetMeshCount(); ++i) meshes.push_back(project->GetMesh(i));
  return SetMeshes(meshes, *project);
}

// ---- cell values and the border test ----------------------------------------------

int _HMeshFloodFill::GetPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= m_nColumns || y >= m_nRows) return kHMeshOutside;
  // With a single mesh the grid and the mesh have the same cells, so the index is direct. With
  // several, the cell is turned into a position and looked up in each mesh.
  if (m_Meshes.empty()) return m_pCells ? m_pCells[static_cast<size_t>(y) * m_nColumns + x] : kHMeshOutside;
  // The position is the cell's lower-left corner, not its centre: column 10 of 50 over an extent
  // from 0 to 100 is 20.
  const double px = m_Extent.x1 + static_cast<double>(x) / m_nColumns * m_fExtentWidth;
  const double py = m_Extent.y1 + static_cast<double>(y) / m_nRows * m_fExtentHeight;
  auto lookUp = [&](int index, int32_t* value) {
    const KvtHMesh* mesh = m_Meshes[static_cast<size_t>(index)];
    const _FRECT& e = mesh->Extent();
    const double fx = (px - e.x1) / (e.x2 - e.x1), fy = (py - e.y1) / (e.y2 - e.y1);
    // The upper bounds are exclusive, so a point on the border between two adjoining meshes
    // belongs to the one that starts there. NaN fails the test too.
    if (!(fx >= 0 && fx < 1 && fy >= 0 && fy < 1)) return false;
    // A fraction just below 1 can round up to the full width when multiplied; the limit keeps the
    // index on the last cell.
    const int c = std::min(static_cast<int>(fx * mesh->GetWidth()), mesh->GetWidth() - 1);
    const int r = std::min(static_cast<int>(fy * mesh->GetHeight()), mesh->GetHeight() - 1);
    *value = mesh->Cell(c, r);
    return true;
  };
  // The latest (finest) mesh holding the point answers, wherever meshes
  // overlap; asking the last answering mesh first would let a coarse mesh
  // hide a finer one depending on the order cells are visited.
  int32_t v = kHMeshOutside;
  for (int i = static_cast<int>(m_Meshes.size()) - 1; i >= 0; --i) {
    // The first mesh holding the point decides even if its cell is a marker; a coarser mesh does
    // not fill the gap.
    if (lookUp(i, &v)) return v;
  }
  return kHMeshOutside;
}

bool _HMeshFloodFill::IsBlocked(int32_t v, int level) const {
  // Markers are sorted out before any height is compared, as their stored numbers are not heights.
  // A cell exactly at the level does not block.
  if (!HMeshIsMarker(v)) return v > level;
  if (v == kHMeshNoData) return !m_bPassNoData;
  if (v == kHMeshAbsent) return !m_bPassAbsent;
  // Any other marker blocks, whatever the pass flags say.
  return true;
}

// Barrier pixels are black on white and use the grid's own column and row, without a flip, just as
// AddBarriers draws them. A cell off the bitmap has no barrier.
bool _HMeshFloodFill::IsBarrier(int col, int row) const {
  if (!m_bBarrierActive || !m_hBarrier || col < 0 || row < 0 || col >= m_hBarrier->Width() ||
      row >= m_hBarrier->Height())
    return false;
  return m_hBarrier->Decode(m_hBarrier->GetPixel(col, row)) == 0;
}

// The fill's test for each cell it considers. The distance part relies on m_Seed, which
// MakeRegionMask sets before it starts the fill.
int _HMeshFloodFill::IsBorder(int x, int y, int value) {
  if (IsBlocked(GetPixel(x, y), value) || IsBarrier(x, y)) return 1;
  if (!m_bDistance) return 0;
  double dx = m_Extent.x1 + static_cast<double>(x) / m_nColumns * m_fExtentWidth - m_Seed.x;
  double dy = m_Extent.y1 + static_cast<double>(y) / m_nRows * m_fExtentHeight - m_Seed.y;
  // Degrees become metres before the distance is formed, as the radius is in metres. At 111000
  // metres a degree, an offset of 0.01 is 1110 m.
  if (m_nCoordType == 2) {
    dx *= m_fMetresPerDegX;
    dy *= m_fMetresPerDegY;
  }
  // A cell exactly at the radius still belongs to the area.
  return std::sqrt(dx * dx + dy * dy) > m_fRadius ? 1 : 0;
}

// ---- barriers ---------------------------------------------------------------------

int _HMeshFloodFill::AddBarriers(const KvtLayer* layer) {
  // The grid must be set first, as the lines are drawn in its cells. Repeated calls add to the
  // same bitmap until a new grid drops it.
  if (!layer || m_nColumns <= 0 || m_nRows <= 0 || !(m_fExtentWidth != 0) || !(m_fExtentHeight != 0)) return 0;
  int drawn = 0;
  std::vector<POINT> points;
  const int count = layer->GetTableCount(KIND_ARC);
  for (int id = 1; id <= count; ++id) {
    const _ARC* arc = layer->GetArc(id);
    if (!arc || arc->Status != 1 || !(arc->Flag & 1) || !arc->AP || arc->nAP < 1) continue;
    // The bitmap is made when the first usable arc turns up, so a layer without one costs nothing.
    // Later arcs and later calls find the DC already there.
    if (!m_hBarrierDc) {
      m_hBarrier = CreateBitmap(m_nColumns, m_nRows, 1, 1, nullptr);
      m_hBarrierDc = m_hBarrier ? CreateCompatibleDC(nullptr) : nullptr;
      if (!m_hBarrierDc) {
        DropBarriers();
        return drawn;
      }
      // The DC's first bitmap is kept because DropBarriers has to put it back.
      m_hOldBitmap = SelectObject(m_hBarrierDc, m_hBarrier);
      // White means no barrier, so the new bitmap must be cleared before the black lines are
      // drawn.
      PatBlt(m_hBarrierDc, 0, 0, m_nColumns, m_nRows, WHITENESS);
      SelectObject(m_hBarrierDc, GetStockObject(BLACK_PEN));
    }
    points.resize(static_cast<size_t>(arc->nAP));
    for (int i = 0; i < arc->nAP; ++i) {
      // Vertices outside the grid are kept, so that a line crossing the grid between two outer
      // points is still drawn; the bitmap clips the rest.
      points[i].x = FloodCellIndex(arc->AP[i].x, m_Extent.x1, m_fExtentWidth, m_nColumns);
      points[i].y = FloodCellIndex(arc->AP[i].y, m_Extent.y1, m_fExtentHeight, m_nRows);
    }
    Polyline(m_hBarrierDc, points.data(), arc->nAP);
    ++drawn;
  }
  if (drawn) m_bBarrierActive = true;
  return drawn;
}

// ---- images -----------------------------------------------------------------------

KvtImage* _HMeshFloodFill::MakeRegionMask(const _FPOINT* seed, int level) {
  if (!seed || m_nColumns <= 0 || m_nRows <= 0 || !(m_fExtentWidth != 0) || !(m_fExtentHeight != 0)) return nullptr;
  // The seed is kept in map coordinates for the radius test, while the fill itself starts from its
  // cell.
  m_Seed = *seed;
  const int col = FloodCellIndex(seed->x, m_Extent.x1, m_fExtentWidth, m_nColumns);
  const int row = FloodCellIndex(seed->y, m_Extent.y1, m_fExtentHeight, m_nRows);
  if (col < 0 || row < 0 || col >= m_nColumns || row >= m_nRows) return nullptr;
  static const RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  auto mask = std::make_unique<KvtImage>();
  if (!KvtImage::Create(mask.get(), m_nColumns, m_nRows, 1, 2, kBlackWhite, 0)) return nullptr;
  SetBorderValue(level);
  SetTarget(KvtImage::GetDib(mask.get()), 0, 0, 0);
  RECT bounds{};
  // The clip's right and bottom are the last cell, not one past it.
  const RECT clip{0, 0, m_nColumns - 1, m_nRows - 1};
  if (Fill(col, row, clip, &bounds, 1) <= 0) return nullptr;
  // The fill leaves its rows in the opposite order to the grid. After the flip, stored row r is
  // grid row r, which MakeFloodImage relies on.
  FlipImageRows(mask.get(), m_nRows);
  // The caller owns the image from here; on the failing returns above it is freed automatically.
  return mask.release();
}

int _HMeshFloodFill::ClassOf(int32_t v, const int* thresholds, int count, const int* referenceLevel) const {
  if (HMeshIsMarker(v)) return 0;
  if (referenceLevel) {
    // The difference is taken in 64 bits, so extreme levels and heights cannot overflow.
    const int64_t depth = int64_t(*referenceLevel) - v;
    // The deepest class is tried first. With thresholds 0, 50, 100 and level 300, height 230 has
    // depth 70 and gets class 2; height 350 has depth -50 and gets class 0.
    for (int i = count - 1; i >= 0; --i) {
      // After the first entry, a threshold of 0 or less counts as unset and is passed over.
      if (i > 0 && thresholds[i] <= 0) continue;
      if (depth >= thresholds[i]) return i + 1;
    }
    return 0;
  }
  // Here the thresholds are upper bounds and must ascend, since the first that fits wins. With 100
  // and 200, height 150 is class 2 and height 250 is class 0.
  for (int i = 0; i < count; ++i)
    if (v <= thresholds[i]) return i + 1;
  return 0;
}

KvtImage* _HMeshFloodFill::MakeClassImage(const int* thresholds, int count, const int* colours,
                                          const int* referenceLevel) {
  if (m_nColumns <= 0 || m_nRows <= 0) return nullptr;
  // Without thresholds every cell falls into class 0, and the image comes out white.
  if (!thresholds) count = 0;
  count = std::max(count, 0);
  RGBQUAD palette[16];
  palette[0] = RGBQUAD{255, 255, 255, 0};
  for (int i = 1; i < 16; ++i) {
    const int c = i <= count && colours ? colours[i - 1] : 0xFFFFFF;
    // The colour has red in its low byte but RGBQUAD begins with blue, so 0x0000FF gives a red
    // entry.
    palette[i] = RGBQUAD{static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), 0};
  }
  auto image = std::make_unique<KvtImage>();
  if (!KvtImage::Create(image.get(), m_nColumns, m_nRows, 8, 16, palette, 0)) return nullptr;
  BYTE* bits = KvtImage::GetBits(image.get());
  const size_t stride = static_cast<size_t>(KvtImage::GetRowBytes(image.get()));
  // Cells that no mesh covers are never written below, so they need class 0 from the start.
  std::memset(bits, 0, stride * static_cast<size_t>(m_nRows));
  auto put = [&](int col, int row, int32_t v) {
    const int cls = ClassOf(v, thresholds, count, referenceLevel);
    bits[stride * static_cast<size_t>(row) + static_cast<size_t>(col)] = static_cast<BYTE>(std::min(cls, 255));
  };
  if (m_Meshes.empty()) {
    if (!m_pCells) return nullptr;
    for (int r = 0; r < m_nRows; ++r)
      for (int c = 0; c < m_nColumns; ++c) put(c, r, m_pCells[static_cast<size_t>(r) * m_nColumns + c]);
    return image.release();
  }
  // Each mesh at its own cells from its lower-left corner; cells beyond the image are left out.
  for (const KvtHMesh* mesh : m_Meshes) {
    const int col0 = HxRound((mesh->Extent().x1 - m_Extent.x1) / m_fExtentWidth * m_nColumns);
    const int row0 = HxRound((mesh->Extent().y1 - m_Extent.y1) / m_fExtentHeight * m_nRows);
    // These limits cut the mesh to the image. With col0 = -3 its first three columns are left out;
    // with col0 = 90 in 100 columns, a mesh 20 wide gives only its first 10.
    const int c0 = std::max(0, -col0), c1 = std::min(mesh->GetWidth(), m_nColumns - col0);
    const int r0 = std::max(0, -row0), r1 = std::min(mesh->GetHeight(), m_nRows - row0);
    // A later mesh overwrites the earlier ones completely: its marker cells write class 0 over a
    // coarser mesh's class.
    for (int r = r0; r < r1; ++r)
      for (int c = c0; c < c1; ++c) put(col0 + c, row0 + r, mesh->Cell(c, r));
  }
  return image.release();
}

KvtImage* _HMeshFloodFill::MakeFloodImage(const int* thresholds, int count, const int* colours, const _FPOINT* seed,
                                          int level, int depthMode) {
  if (seed) m_Seed = *seed;
  // In depth mode the water level doubles as the reference, so the classes are depths below it;
  // otherwise they are heights.
  std::unique_ptr<KvtImage> image(MakeClassImage(thresholds, count, colours, depthMode ? &level : nullptr));
  if (!image) return nullptr;
  std::unique_ptr<KvtImage> mask(MakeRegionMask(seed, level));
  // Without a mask, for instance for a null seed or one off the grid, the class image is returned
  // uncut.
  if (!mask) return image.release();
  BYTE* bits = KvtImage::GetBits(image.get());
  const size_t stride = static_cast<size_t>(KvtImage::GetRowBytes(image.get()));
  const BYTE* maskBits = KvtImage::GetBits(mask.get());
  const size_t maskStride = static_cast<size_t>(KvtImage::GetRowBytes(mask.get()));
  // Both images hold grid row r in stored row r. Mask pixels run from the high bit down, so column
  // 10 is byte 1 shifted by 5. A set bit is white, a cell not reached, and its class is cleared.
  for (int r = 0; r < m_nRows; ++r) {
    const BYTE* m = maskBits + maskStride * r;
    for (int c = 0; c < m_nColumns; ++c)
      if ((m[c / 8] >> (7 - c % 8)) & 1) bits[stride * r + c] = 0;
  }
  return image.release();
}
