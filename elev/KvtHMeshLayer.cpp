// A mesh as a point layer: one point at every cell centre.
#include <memory>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "elev/KvtHMesh.h"
#include "layer/KvtLayer.h"

KvtLayer* KvtHMesh::ToPointLayer(int flags) {
  if (!HasCells()) return nullptr;
  auto layer = std::make_unique<KvtLayer>();
  if (!m_strTitle.empty()) layer->SetTitle(m_strTitle);
  PutFrame(layer.get(), false);
  KvtDb* points = layer->GetDb(KIND_PNT);
  if (!points) {
    points = new KvtDb;
    if (!layer->SetDb(KIND_PNT, points, 0)) {
      delete points;
      return nullptr;
    }
    points = layer->GetDb(KIND_PNT);
  }
  const int field = points && points->AddFieldNamed(kFtInteger, u"Status", 0, 1) ? points->FindField(u"Status") : -1;
  const double dx = (m_Extent.x2 - m_Extent.x1) / m_nWidth, dy = (m_Extent.y2 - m_Extent.y1) / m_nHeight;
  for (int r = 0; r < m_nHeight; ++r)
    for (int c = 0; c < m_nWidth; ++c) {
      const int index = r * m_nWidth + c;
      const int32_t cell = Cell(c, r);
      int status = m_pDb ? m_pDb->GetInt(0, index + 1) : 1;
      double z = cell * m_fHeightFactor;
      if (cell == kHMeshAbsent) {
        if (!(flags & 1)) continue;
        z = 0;
        status = -1111;
      } else if (HMeshIsMarker(cell)) {
        z = 0;
        status = -9999;
      }
      const _FPOINT p(m_Extent.x1 + dx * (c + 0.5), m_Extent.y1 + dy * (r + 0.5), z);
      const int id = layer->NewPnt(1, &p, -1);
      if (!id) return nullptr;
      if (field >= 0) points->SetInt(field, id, status);
    }
  return layer.release();
}
