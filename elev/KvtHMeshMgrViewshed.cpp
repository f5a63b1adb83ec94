// The viewsheds of an elevation project: its current mesh seen from an
// observer, as a picture over the colour map's gradient or as a 1-bit mask.
#include "elev/H3DCamera.h"
#include "elev/HColorMap.h"
#include "elev/HMeshRelief.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"

int KvtHMeshMgr::DrawViewshed(BITMAPINFOHEADER* picture, HColorMap* colours, double earthRadius, double nearRadius,
                              const _FPOINT& observer, int interval, HxProgress* progress) {
  KvtHMesh* mesh = GetCurrentMesh();
  if (!mesh) return 0;
  HColorMap* cm = colours ? colours : GetColorMap(0);
  if (!cm) return 0;
  HMeshPaintGradient(picture, cm->ColorTop, cm->ColorBottom, true);
  H3DCamera camera;
  mesh->DrawViewshed(picture, &camera, *cm, earthRadius, nearRadius, observer, this, interval, progress);
  return 1;
}

int KvtHMeshMgr::DrawViewshedMask(BITMAPINFOHEADER* picture, double earthRadius, double nearRadius,
                                  const _FPOINT& observer, int flags, HxProgress* progress) {
  KvtHMesh* mesh = GetCurrentMesh();
  if (!mesh) return 0;
  mesh->DrawViewshedMask(picture, earthRadius, nearRadius, observer, this, flags, progress);
  return 1;
}
