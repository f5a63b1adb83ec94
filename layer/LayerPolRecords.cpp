// Adding a polygon record from a ring of signed arc IDs.
#include <algorithm>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"

// Appends a ring as a new polygon and returns its ID, counted from 1, or 0 on failure. Storage and
// arc list are obtained before the count is raised; bounds, table row and parent link follow.
int KvtLayer::AddPol(const int* ring, int n, int srcRow, int parent) {
  if (!ring || n <= 0) return 0;
  if (parent > m_Pols.count) return 0;  // the parent must exist (the root at least)
  if (!m_Pols.rec || m_Pols.capacity < 1) {
    if (!ReservePols(1)) return 0;
  }
  double area = 0;
  CalcRingArea(ring, n, &area);
  if (!ReservePols(1)) return 0;
  auto* list = static_cast<int32_t*>(ReallocMem(nullptr, 0, n * 4));
  if (!list) return 0;
  // Unless the area is positive, the ring is reversed and negated: 5, -7, 9 becomes -9, 7, -5.
  for (int i = 0; i < n; ++i) list[i] = area > 0 ? ring[i] : -ring[n - 1 - i];
  const int id = m_Pols.count + 1;
  _POL& p = m_Pols.rec[id];
  p = _POL{};
  p.Status = 1;
  p.nPBA = n;
  p.PBA = list;
  p.PAR = parent;
  m_Pols.count = id;
  UpdatePolBounds(&p);
  TouchRecord(&p, 0);
  if (KvtDb* table = GetDb(KIND_POL)) {
    table->SetRecordCount(id);
    table->InitRecord(id, srcRow, 1);
  }
  // A negative parent stays in PAR but gets no child entry.
  if (parent >= 0) {
    _POL& up = m_Pols.rec[parent];
    auto* grown = static_cast<int32_t*>(ReallocMem(up.PCH, up.nPCH * 4, (up.nPCH + 1) * 4));
    if (grown) {
      up.PCH = grown;
      up.PCH[up.nPCH++] = id;
    }
  }
  return id;
}
