// The part of the view plane that a bird's-eye picture of the project covers.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "elev/H3DCamera.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"

int KvtHMeshMgr::GetBirdsEyeBounds(const H3DCamera& camera, _FRECT* rect) const {
  if (!rect || m_nMesh <= 0) return 0;
  _FRECT E;
  if (!GetExtent(&E)) return 0;
  if (camera.Distance > 0) {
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
