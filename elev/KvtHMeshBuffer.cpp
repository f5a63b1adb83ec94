#include "elev/KvtHMeshBuffer.h"

#include <algorithm>
#include <new>

#include "db/KvtDb.h"
#include "elev/KvtHMesh.h"

KvtHMeshBuffer::KvtHMeshBuffer() = default;
KvtHMeshBuffer::~KvtHMeshBuffer() = default;

uint64_t KvtHMeshBuffer::CellCapacity(int width, int height) {
  return 4ull * ((static_cast<uint64_t>(width) + 2) * (static_cast<uint64_t>(height) + 2) + 16);
}

int KvtHMeshBuffer::Init(int width, int height, const _FRECT& area, double heightFactor, KvtDb* table) {
  m_nWidth = width;
  m_nHeight = height;
  m_Area = area;
  m_fHeightFactor = heightFactor;
  m_pCells.reset();
  m_pDb.reset();
  if (width < 0 || height < 0) return 0;
  const uint64_t n = CellCapacity(width, height);
  if (n > kHMeshMaxCells) return 0;
  m_pCells.reset(new (std::nothrow) int32_t[n]);
  if (!m_pCells) return 0;
  std::fill(m_pCells.get(), m_pCells.get() + n, kHMeshNotSet);
  if (table) {
    m_pDb.reset(table->Dup(KvtDb::kDupStructure));  // the fields; the records come with the cells
    if (m_pDb) m_pDb->SetRecordCount(static_cast<int>(n));
  }
  return 1;
}
