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
  double best = 0;            // the best elevation angle of the current ray
  double cellWidth = 0, cellHeight = 0;
  double curvature = 0;       // twice the earth radius, 0 for a flat earth
  double nearRadius = 0;
  double east = 0, north = 0; // the observer, metres from the south-west corner
  double height = 0;          // the observer's height
  double refX = 0, refY = 0;  // the reference point of the current ray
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

double KvtHMesh::SightAngle(const HMeshSight& s, int col, int row) const {
  const int32_t cell = Cell(col, row);
  double h = HMeshIsMarker(cell) ? 0.0 : cell * m_fHeightFactor;
  const double x = col * s.cellWidth, y = row * s.cellHeight;
  if (s.curvature > 0) {
    const double ex = x - s.east, ny = y - s.north;
    h -= (ex * ex + ny * ny) / s.curvature;
  }
  return std::atan2(h - s.height, std::hypot(x - s.refX, y - s.refY));
}

void KvtHMesh::SightStep(HMeshSight& s, int col, int row) {
  if (col < 0 || row < 0 || col >= m_nWidth || row >= m_nHeight) return;
  const double angle = SightAngle(s, col, row);
  uint8_t& out = s.out[static_cast<size_t>(row) * m_nWidth + col];
  if (angle >= s.best) {
    out |= 1;
    s.best = angle;
  } else {
    out |= 4;
  }
}

void KvtHMesh::SightRay(HMeshSight& s, int tc, int tr) {
  if (tc == s.col && tr == s.row) return;
  s.best = -M_PI;
  const int dx = std::abs(tc - s.col), dy = std::abs(tr - s.row);
  const int sx = tc > s.col ? 1 : -1, sy = tr > s.row ? 1 : -1;
  const int longer = std::max(dx, dy);
  const bool alongX = dx >= dy;
  const double length = std::hypot(dx * s.cellWidth, dy * s.cellHeight);
  // Steps within the near radius along the ray.
  const double nearSteps = length > 0 ? s.nearRadius / length * longer : 0;
  const int near = nearSteps >= longer ? longer : static_cast<int>(nearSteps);
  int c = s.col, r = s.row, error = longer / 2;
  auto inside = [this](int col, int row) { return col >= 0 && row >= 0 && col < m_nWidth && row < m_nHeight; };
  for (int step = 1; step <= longer; ++step) {
    // Bresenham: one cell along the longer axis a step.
    if (alongX) {
      c += sx;
      error -= dy;
      if (error < 0) {
        r += sy;
        error += dx;
      }
    } else {
      r += sy;
      error -= dx;
      if (error < 0) {
        c += sx;
        error += dy;
      }
    }
    if (step <= near) {
      if (inside(c, r)) s.out[static_cast<size_t>(r) * m_nWidth + c] |= 8;
    } else if (step == near + 1) {
      if (inside(c, r)) s.out[static_cast<size_t>(r) * m_nWidth + c] |= 1;
      s.refX = c * s.cellWidth;
      s.refY = r * s.cellHeight;
    } else {
      SightStep(s, c, r);
    }
  }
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
  if (s.col >= 0 && s.row >= 0 && s.col < m_nWidth && s.row < m_nHeight)
    output[static_cast<size_t>(s.row) * m_nWidth + s.col] = 8;
  const int total = m_nWidth + m_nHeight;
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(total));
  for (int i = 0; i < m_nHeight; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, total)) return 0;
    SightRay(s, 0, i);
    SightRay(s, m_nWidth - 1, i);
  }
  for (int j = 0; j < m_nWidth; ++j) {
    if (progress && (static_cast<unsigned>(j + m_nHeight) & mask) == 1 && progress->Step(j + m_nHeight, total))
      return 0;
    SightRay(s, j, 0);
    SightRay(s, j, m_nHeight - 1);
  }
  return 1;
}
