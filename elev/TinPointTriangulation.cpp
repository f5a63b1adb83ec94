/*
 * Runs loose points through the layer-based network builder and translates its triangles back to
 * indexes of the input. Each point's number travels as its z, which links a network corner to the
 * caller's array whatever order the network holds its points in.
 */
#include "elev/TinPointTriangulation.h"

#include <cmath>
#include <memory>

#include "db/KvtDb.h"
#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"

int KvtTinTriangulatePoints(const std::vector<_FPOINT>& points, std::vector<int>& corners) {
  corners.clear();
  const int n = static_cast<int>(points.size());
  if (n < 3) return 0;
  for (const _FPOINT& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return 0;
  // A point layer in a plane frame whose points carry their number as z.
  auto layer = std::make_unique<KvtLayer>();
  _COORDINFO block = layer->GetCoordInfo();
  block.CoordType = 1;
  static_cast<CoordInfo*>(layer.get())->SetData(block);
  layer->ReservePnts(n + 1);
  layer->SetTableCount(KIND_PNT, n);
  if (KvtDb* db = layer->GetDb(KIND_PNT)) db->SetRecordCount(n);
  for (int i = 0; i < n; ++i) {
    _PNT* p = layer->GetPnt(i + 1, 1);
    if (!p) return 0;
    p->Status = 1;
    // Numbers run from 1 as the records do; the loop below subtracts 1 again.
    p->SetP(_FPOINT(points[static_cast<size_t>(i)].x, points[static_cast<size_t>(i)].y, i + 1));
  }
  KvtTin tin;
  if (tin.BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr) != 1 || tin.m_nTri <= 0) return 0;
  for (int t = 1; t <= tin.m_nTri; ++t) {
    const _TINTRI& tri = tin.m_pTri[t];
    // Records without a positive key are not taken as triangles.
    if (tri.key <= 0) continue;
    int v[3];
    bool ok = true;
    for (int k = 0; k < 3 && ok; ++k) {
      const int c = tri.corner[k];
      ok = c >= 1 && c <= tin.m_nPoint;
      if (ok) v[k] = HxRound(tin.m_pPoint[c].z) - 1;
      ok = ok && v[k] >= 0 && v[k] < n;
    }
    // One corner out of range drops the whole triangle, so corners always grows by three.
    if (!ok) continue;
    corners.insert(corners.end(), v, v + 3);
  }
  return corners.empty() ? 0 : 1;
}
