// Cells (and their records) between a mesh and an elevation buffer. Mesh
// cell index k has record k + 1, buffer element e record e + 1.
#include <cstring>
#include <vector>

#include "db/KvtDb.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshBuffer.h"
#include "util/HxProgress.h"

namespace {

// The window lies inside the mesh and its rows land inside the buffer's cells.
bool WindowFits(const _LRECT& w, int meshWidth, int meshHeight, const KvtHMeshBuffer* b, int dx, int dy) {
  // x2 and y2 are the last column and row themselves, hence >= against the mesh size.
  if (!b || !b->m_pCells || w.x1 < 0 || w.y1 < 0 || w.x2 < w.x1 || w.y2 < w.y1 || w.x2 >= meshWidth ||
      w.y2 >= meshHeight || dx < 0 || dy < 0 || b->m_nWidth <= 0)
    return false;
  // The element the window's last cell lands on. It is held against the capacity, not width x
  // height, so rows may run into the slack: in a 10 x 5 buffer element 50 is past the grid but
  // below 400.
  const uint64_t last = static_cast<uint64_t>(dx) + static_cast<uint64_t>(dy + w.y2 - w.y1) * b->m_nWidth +
                        static_cast<uint64_t>(w.x2 - w.x1);
  return last < KvtHMeshBuffer::CellCapacity(b->m_nWidth, b->m_nHeight);
}

}  // namespace

int KvtHMesh::CopyToBuffer(const _LRECT& window, KvtHMeshBuffer* buffer, int dx, int dy, HxProgress* progress) {
  if (!m_pCells || !WindowFits(window, m_nWidth, m_nHeight, buffer, dx, dy)) return 0;
  std::vector<int> map;
  // Records are copied when both sides have a table and the field map can be built; otherwise the
  // cells go alone.
  const bool records = m_pDb && buffer->m_pDb && buffer->m_pDb->BuildFieldMap(m_pDb.get(), map) >= 0;
  const int n = window.x2 - window.x1 + 1;
  for (int r = window.y1; r <= window.y2; ++r) {
    // Asked once in 32 rows. A stop returns 0 with the rows before it already copied.
    if (progress && (r & 31) == 1 && progress->Step(r - window.y1, window.y2 - window.y1)) return 0;
    const size_t from = static_cast<size_t>(r) * m_nWidth + window.x1;
    const size_t to = static_cast<size_t>(dx) + static_cast<size_t>(r + dy - window.y1) * buffer->m_nWidth;
    // Whole rows, markers included, so the buffer's old contents in the window are replaced.
    std::memcpy(buffer->m_pCells.get() + to, m_pCells.get() + from, static_cast<size_t>(n) * 4);
    if (records)
      for (int c = 0; c < n; ++c)
        buffer->m_pDb->CopyRecordMapped(static_cast<int>(to + c + 1), static_cast<int>(from + c + 1), m_pDb.get(), map);
  }
  return 1;
}

int KvtHMesh::CopyFromBuffer(const _LRECT& window, const KvtHMeshBuffer* buffer, int dx, int dy) {
  if (!m_pCells || !WindowFits(window, m_nWidth, m_nHeight, buffer, dx, dy)) return 0;
  std::vector<int> map;
  const bool records = m_pDb && buffer->m_pDb && m_pDb->BuildFieldMap(buffer->m_pDb.get(), map) >= 0;
  for (int r = window.y1; r <= window.y2; ++r) {
    size_t e = static_cast<size_t>(dx) + static_cast<size_t>(dy + r - window.y1) * buffer->m_nWidth;
    for (int c = window.x1; c <= window.x2; ++c, ++e) {
      const int32_t v = buffer->m_pCells[e];
      // Unlike CopyToBuffer, this skips cells nobody filled, so the mesh keeps its own value and
      // record there.
      if (v == kHMeshNotSet) continue;
      const size_t k = static_cast<size_t>(r) * m_nWidth + c;
      m_pCells[k] = v;
      if (records)
        m_pDb->CopyRecordMapped(static_cast<int>(k + 1), static_cast<int>(e + 1), buffer->m_pDb.get(), map);
    }
  }
  return 1;
}
