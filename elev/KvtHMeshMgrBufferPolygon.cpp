/*
 * Cuts a height buffer to a polygon and works out the rectangle a camera view covers. The polygon
 * path takes the bounding box, has GetBuffer fill a grid over it, then blanks the cells whose
 * centres lie outside. The camera path needs no buffer: it sizes a box around the projected target
 * or, without a positive distance, bounds the eight projected corners of the project's extent.
 * Both paths hand the rectangle back through the caller's pointer.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "elev/H3DCamera.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshBuffer.h"
#include "elev/KvtHMeshMgr.h"
#include "geom/PointInPolygon.h"
#include "util/HxProgress.h"

std::unique_ptr<KvtHMeshBuffer> KvtHMeshMgr::GetBufferInPolygon(const HxArray<_FPOINT>& polygon, _FRECT* rect,
                                                                HxProgress* progress) {
  const int n = static_cast<int>(polygon.GetSize());
  if (!rect || n < 1) return nullptr;
  _FRECT b(polygon[0].x, polygon[0].y, polygon[0].x, polygon[0].y);
  std::vector<_FPOINT> ring;
  ring.reserve(static_cast<size_t>(n) + 1);
  for (int i = 0; i < n; ++i) {
    const _FPOINT& p = polygon[i];
    b.x1 = std::min(b.x1, p.x), b.y1 = std::min(b.y1, p.y), b.x2 = std::max(b.x2, p.x), b.y2 = std::max(b.y2, p.y);
    ring.push_back(p);
  }
  // The ring ends on its first point: a triangle given as three points becomes four, one already
  // closed stays as it is.
  if (ring.front().x != ring.back().x || ring.front().y != ring.back().y) ring.push_back(ring.front());
  *rect = b;
  std::unique_ptr<KvtHMeshBuffer> buffer = GetBuffer(rect, 0, progress);
  if (!buffer || !buffer->m_pCells) return buffer;
  const _FRECT& r = *rect;
  const int W = buffer->m_nWidth, H = buffer->m_nHeight;
  // Centres sit half a cell in: four cells over x 0 to 8 are 2 wide, with centres at 1, 3, 5 and
  // 7.
  const double cw = (r.x2 - r.x1) / W, ch = (r.y2 - r.y1) / H;
  for (int j = 0; j < H; ++j) {
    if (progress && progress->Step(j, H)) break;
    for (int i = 0; i < W; ++i) {
      const _FPOINT centre(r.x1 + cw * (i + 0.5), r.y1 + ch * (j + 0.5));
      if (ClassifyPointInPolygonArray(centre, ring.data(), static_cast<int>(ring.size())) < 0)
        buffer->m_pCells[static_cast<size_t>(j) * W + i] = kHMeshNotSet;
    }
  }
  return buffer;
}

int KvtHMeshMgr::GetBirdsEyeBounds(const H3DCamera& camera, _FRECT* rect) const {
  if (!rect || m_nMesh <= 0) return 0;
  _FRECT E;
  if (!GetExtent(&E)) return 0;
  if (camera.Distance > 0) {
    // fabs keeps x1 below x2 when the tangent is negative; a distance of 100 and a tangent of 1
    // give a half width of 100.
    const double w = std::fabs(camera.Distance * std::tan(camera.HalfAngleX));
    const double h = std::fabs(camera.Distance * std::tan(camera.HalfAngleY));
    _FPOINT p;
    camera.Project(camera.Target, &p);
    *rect = _FRECT(p.x - w, p.y - h, p.x + w, p.y + h);
    return 1;
  }
  const double lo = GetMinHeight(), hi = GetMaxHeight();
  const _FPOINT corners[8] = {{E.x1, E.y1, lo}, {E.x1, E.y2, lo}, {E.x2, E.y2, lo}, {E.x2, E.y1, lo},
                              {E.x1, E.y1, hi}, {E.x1, E.y2, hi}, {E.x2, E.y2, hi}, {E.x2, E.y1, hi}};
  for (int k = 0; k < 8; ++k) {
    _FPOINT p;
    camera.Project(corners[k], &p);
    if (k == 0) *rect = _FRECT(p.x, p.y, p.x, p.y);
    rect->x1 = std::min(rect->x1, p.x), rect->y1 = std::min(rect->y1, p.y);
    rect->x2 = std::max(rect->x2, p.x), rect->y2 = std::max(rect->y2, p.y);
  }
  return 1;
}
