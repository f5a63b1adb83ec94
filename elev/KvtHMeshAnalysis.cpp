// Grids derived from a mesh: a resized copy, the difference of two meshes and
// the viewshed of an observer (rays of cells to every border cell, each cell
// seen when its elevation angle is at least the best one before it).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "coord/TmParams.h"
#include "elev/HMeshNumeric.h"
#include "elev/KvtHMesh.h"
#include "util/HxProgress.h"

struct HMeshSight {
  uint8_t* out = nullptr;
  double cellWidth = 0, cellHeight = 0;
  double curvature = 0;       // twice the earth radius, 0 for a flat earth
  double nearRadius = 0;
  double east = 0, north = 0; // the observer, metres from the south-west corner
  double height = 0;          // the observer's height
  int col = 0, row = 0;       // the observer's cell
};

KvtHMesh* KvtHMesh::Resize(int columns, int rows, int interpolate) {
  if (!HasCells() || columns <= 0 || rows <= 0) return nullptr;
  auto mesh = std::make_unique<KvtHMesh>();
  if (!mesh->Create(m_nCoordType, m_Extent, m_fHeightFactor, m_fUPP * m_nWidth / columns, nullptr, columns, rows,
                    nullptr))
    return nullptr;
  const double dx = (m_Extent.x2 - m_Extent.x1) / columns, dy = (m_Extent.y2 - m_Extent.y1) / rows;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      const double u = (dx / 2 + dx * j) / (m_Extent.x2 - m_Extent.x1);
      const double v = (dy / 2 + dy * i) / (m_Extent.y2 - m_Extent.y1);
      const double fx = u * m_nWidth, fy = v * m_nHeight;
      const int32_t source = Cell(std::min(static_cast<int>(fx), m_nWidth - 1), std::min(static_cast<int>(fy), m_nHeight - 1));
      int32_t& cell = mesh->m_pCells[static_cast<size_t>(i) * columns + j];
      if (!interpolate || HMeshIsMarker(source)) {
        cell = source;
        continue;
      }
      const int c0 = static_cast<int>(std::floor(fx)), c1 = std::min(static_cast<int>(std::ceil(fx)), m_nWidth - 1);
      const int r0 = static_cast<int>(std::floor(fy)), r1 = std::min(static_cast<int>(std::ceil(fy)), m_nHeight - 1);
      const int cols[4] = {c0, c0, c1, c1}, rowsAt[4] = {r0, r1, r1, r0};
      double value[4] = {0, 0, 0, 0};
      bool valid[4];
      for (int k = 0; k < 4; ++k) valid[k] = GetCellHeight(_LPOINT(cols[k], rowsAt[k]), &value[k]) != 0;
      const double tx = c1 == c0 ? 0.0 : (fx - c0) / (c1 - c0), ty = r1 == r0 ? 0.0 : (fy - r0) / (r1 - r0);
      int lastValid = -1;
      for (int k = 0; k < 4; ++k)
        if (valid[k]) lastValid = k;
      double h;
      if (FillCorners4(value, valid))
        h = Bilinear4(tx, ty, value[0], value[1], value[2], value[3]);
      else
        h = lastValid >= 0 ? value[lastValid] : source * m_fHeightFactor;
      const double units = h / m_fHeightFactor;
      cell = std::isfinite(units) && std::fabs(units) < 2.1e9 ? static_cast<int32_t>(units) : kHMeshNoData;
      if (HMeshIsMarker(cell)) cell = kHMeshNoData;
    }
  }
  mesh->UpdateMinMax();
  return mesh.release();
}

int KvtHMesh::Subtract(KvtHMesh* other) {
  if (!other || !HasCells() || !other->HasCells() || !(other->m_fHeightFactor != 0)) return 0;
  int count = 0;
  const double dx = (m_Extent.x2 - m_Extent.x1) / m_nWidth, dy = (m_Extent.y2 - m_Extent.y1) / m_nHeight;
  for (int r = 0; r < m_nHeight; ++r)
    for (int c = 0; c < m_nWidth; ++c) {
      int32_t& cell = m_pCells[static_cast<size_t>(r) * m_nWidth + c];
      if (HMeshIsMarker(cell)) continue;
      double h = 0;
      const _FPOINT centre(m_Extent.x1 + dx * (c + 0.5), m_Extent.y1 + dy * (r + 0.5));
      if (other->GetHeightAt(centre, &h, 1) <= 0) {
        cell = kHMeshAbsent;
      } else {
        const double units = cell - h / other->m_fHeightFactor;
        cell = std::fabs(units) < 2.1e9 ? static_cast<int32_t>(units) : kHMeshNoData;
        if (HMeshIsMarker(cell)) cell = kHMeshNoData;
      }
      ++count;
    }
  UpdateMinMax();
  return count;
}

// ---- viewshed ----------------------------------------------------------------------------

double KvtHMesh::SightGround(int col, int row) const {
  if (col < 0 || row < 0 || col >= m_nWidth || row >= m_nHeight) return std::nan("");
  const int32_t cell = Cell(col, row);
  return HMeshIsMarker(cell) ? 0.0 : cell * m_fHeightFactor;
}

// The ground between the observer and the cell is sampled wherever the
// sight line crosses a line through cell centres (a column's or a row's),
// each sample the straight mean of the two centres either side on that
// line; the cell is seen when no sample rises above the line from the eye
// to the cell's own ground (heights lowered by the curvature of the earth).
bool KvtHMesh::SightClear(const HMeshSight& s, int col, int row) const {
  const double tx = (col + 0.5) * s.cellWidth, ty = (row + 0.5) * s.cellHeight;
  const double dx = tx - s.east, dy = ty - s.north, reach = std::hypot(dx, dy);
  auto lowered = [&](double h, double d) { return s.curvature > 0 ? h - d * d / s.curvature : h; };
  const double slope = (lowered(SightGround(col, row), reach) - s.height) / reach;
  // Along x (the column lines) and then along y (the row lines).
  for (const bool alongX : {true, false}) {
    const double cu = alongX ? s.cellWidth : s.cellHeight, cv = alongX ? s.cellHeight : s.cellWidth;
    const double du = alongX ? dx : dy, dv = alongX ? dy : dx;
    if (du == 0) continue;
    const double u0 = (alongX ? s.east : s.north) / cu - 0.5, v0 = (alongX ? s.north : s.east) / cv - 0.5;
    const int target = alongX ? col : row, step = du > 0 ? 1 : -1;
    for (int k = step > 0 ? static_cast<int>(std::floor(u0)) + 1 : static_cast<int>(std::ceil(u0)) - 1; k != target;
         k += step) {
      const double t = (k - u0) * cu / du;
      if (!(t > 0 && t < 1)) continue;
      const double v = v0 + t * dv / cv, below = std::floor(v), f = v - below;
      const int r0 = static_cast<int>(below);
      const double h0 = alongX ? SightGround(k, r0) : SightGround(r0, k);
      const double h1 = alongX ? SightGround(k, r0 + 1) : SightGround(r0 + 1, k);
      const double h = std::isnan(h0) ? h1 : std::isnan(h1) ? h0 : h0 + f * (h1 - h0);
      if (std::isnan(h)) continue;
      if ((lowered(h, t * reach) - s.height) / (t * reach) > slope) return false;
    }
  }
  return true;
}

int KvtHMesh::Viewshed(const _FPOINT& observer, double radius, uint8_t* output, double nearRadius,
                       HxProgress* progress) {
  if (!HasCells() || !output) return 0;
  const double w = m_Extent.x2 - m_Extent.x1, h = m_Extent.y2 - m_Extent.y1;
  if (!(w > 0) || !(h > 0)) return 0;
  double eastMetres = w, northMetres = h;
  const double fx = (observer.x - m_Extent.x1) / w, fy = (observer.y - m_Extent.y1) / h;
  if (m_nCoordType == 2) {
    TmParams tm;
    const _FPOINT centre((m_Extent.x1 + m_Extent.x2) / 2, (m_Extent.y1 + m_Extent.y2) / 2);
    double de = 0, dn = 0;
    UtmDeltaAt(tm, centre.x, centre.y, 0.001, &de, &dn, &centre);
    eastMetres = de * w * 1000;
    northMetres = dn * h * 1000;
  }
  HMeshSight s;
  s.out = output;
  s.cellWidth = eastMetres / m_nWidth;
  s.cellHeight = northMetres / m_nHeight;
  s.curvature = 2 * radius;
  s.nearRadius = nearRadius;
  s.east = eastMetres * fx;
  s.north = northMetres * fy;
  s.height = observer.z;
  std::memset(output, 0, static_cast<size_t>(m_nWidth) * m_nHeight);
  if (!(s.cellWidth > 0) || !(s.cellHeight > 0)) return 0;
  const double oc = std::floor(s.east / s.cellWidth), orow = std::floor(s.north / s.cellHeight);
  // An observer farther outside than the grid is wide and tall is refused:
  // its rays would run long for the few cells they cross.
  const double reach = static_cast<double>(m_nWidth) + m_nHeight;
  if (!(oc >= -reach && oc <= 2 * reach && orow >= -reach && orow <= 2 * reach)) return 0;
  s.col = static_cast<int>(oc);
  s.row = static_cast<int>(orow);
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(m_nHeight));
  for (int r = 0; r < m_nHeight; ++r) {
    if (progress && (static_cast<unsigned>(r) & mask) == 1 && progress->Step(r, m_nHeight)) return 0;
    for (int c = 0; c < m_nWidth; ++c) {
      uint8_t& out = output[static_cast<size_t>(r) * m_nWidth + c];
      const double ex = (c + 0.5) * s.cellWidth - s.east, ny = (r + 0.5) * s.cellHeight - s.north;
      if ((c == s.col && r == s.row) || std::hypot(ex, ny) <= s.nearRadius) out = 8;
      else out = SightClear(s, c, r) ? 1 : 4;
    }
  }
  return 1;
}
