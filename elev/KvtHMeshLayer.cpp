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
    auto table = std::make_unique<KvtDb>();
    if (!layer->SetDb(KIND_PNT, table.get(), 0)) return nullptr;
    table.release();  // the layer's now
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

KvtLayer* KvtHMesh::ToMeshCellLayer(int flags) {
  if (!HasCells()) return nullptr;
  const int64_t n64 = int64_t(m_nWidth) * m_nHeight;
  if (n64 >= 0x7FFFFFFF) return nullptr;
  const int n = static_cast<int>(n64);
  auto layer = std::make_unique<KvtLayer>();
  if (!m_strTitle.empty()) layer->SetTitle(m_strTitle);
  PutFrame(layer.get(), false);
  // The cells' table: a copy of the mesh's (records by cell index + 1) and the height.
  // Each cell keeps its attribute record: the copy holds the records with the fields.
  std::unique_ptr<KvtDb> table(m_pDb ? m_pDb->Dup(KvtDb::kDupWhole) : new KvtDb);
  if (!table || !table->AddFieldNamed(kFtReal, u"標高値", 0, 1)) return nullptr;
  const int heightField = table->FindField(u"標高値");
  if (!layer->SetDb(KIND_MESH, table.get(), 1)) return nullptr;  // the empty table it had is deleted
  table.release();
  KvtDb* db = layer->GetDb(KIND_MESH);
  if (!db || !layer->ReserveMeshCells(n + 1) || !layer->SetTableCount(KIND_MESH, n) || !db->SetRecordCount(n))
    return nullptr;
  layer->SetMeshGrid(m_nWidth, m_nHeight);
  for (int index = 0; index < n; ++index) {
    _MESHCELL* cell = layer->GetMeshCell(index + 1);
    if (!cell) return nullptr;
    cell->column = index % m_nWidth;
    cell->row = index / m_nWidth;
    const int32_t v = m_pCells[index];
    if (v == kHMeshAbsent && !(flags & 1)) {
      cell->column = -1;  // dropped by the packing below
      continue;
    }
    db->SetDouble(heightField, index + 1, HMeshIsMarker(v) ? -9999.0 : v * m_fHeightFactor);
  }
  layer->PackMeshCells(nullptr);
  return layer.release();
}
