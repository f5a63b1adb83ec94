/*
 * Collects search hits as records and hands them out by index, as a whole copy or as element
 * references. Both ways of adding go through Append, which numbers a record with the count before
 * it; Sort uses that number to keep equal distances in the order found. The reading methods take
 * the records in their current order.
 */
#include "layer/search/HitList.h"

#include <algorithm>

namespace {

bool SameElement(const _HITITEM& h, const _ITEMID& item, int source) {
  return h.ID == item.ID && h.LayerID == item.LayerID && h.Kind == item.Type && h.Source == source;
}

// Relative band within which two distances count as equally near.
constexpr double kNearBand = 0.001;

}  // namespace

void HitList::Append(const _ITEMID& item, double dist, const _FPOINT& pos, int source) {
  _HITITEM h;
  h.ID = item.ID;
  h.LayerID = item.LayerID;
  h.Kind = item.Type;
  h.Source = source;
  h.Sequence = static_cast<int32_t>(m_Hits.size());
  h.Dist = dist;
  h.Pos = pos;
  m_Hits.push_back(h);
}

void HitList::Add(const _ITEMID& item, double dist, const _FPOINT& pos, int source) {
  if (!m_Hits.empty() && SameElement(m_Hits.back(), item, source)) {
    _HITITEM& last = m_Hits.back();
    // An equal distance passes, so the later point wins. Only the last record is compared: hits on
    // one element must follow each other to merge.
    if (dist > last.Dist) return;
    last.Dist = dist;
    last.Pos = pos;
    return;
  }
  Append(item, dist, pos, source);
}

int HitList::AddNearest(const _ITEMID& item, double dist, const _FPOINT& pos, int source) {
  const double d0 = m_Hits.empty() ? 1.0e30 : m_Hits.front().Dist;
  if (!m_Hits.empty() && dist > d0 + d0 * kNearBand) return 0;
  // With the first record at 10.0, a hit at 10.02 was refused above, one at 9.995 joins the list
  // and one at 9.98 clears it first.
  if (d0 > dist + dist * kNearBand) m_Hits.clear();
  if (!m_Hits.empty() && std::all_of(m_Hits.begin(), m_Hits.end(), [&](const _HITITEM& h) {
        return SameElement(h, item, source) && h.Pos == pos;
      }))
    return 0;
  Append(item, dist, pos, source);
  return 1;
}

void HitList::Sort() {
  if (m_Hits.size() < 2) return;
  std::stable_sort(m_Hits.begin(), m_Hits.end(), [](const _HITITEM& a, const _HITITEM& b) {
    if (a.Dist != b.Dist) return a.Dist < b.Dist;
    return a.Sequence < b.Sequence;
  });
}

int HitList::GetHit(int index, _ITEMID& item, double* dist, _FPOINT* pos, int* source) const {
  if (index < 0 || index >= GetCount()) return 0;
  const _HITITEM& h = m_Hits[static_cast<size_t>(index)];
  item = _ITEMID(h.LayerID, h.Kind, h.ID);
  if (dist) *dist = h.Dist;
  if (pos) *pos = h.Pos;
  if (source) *source = h.Source;
  return 1;
}

int HitList::CopyTo(std::vector<_HITITEM>& out) const {
  out = m_Hits;
  return GetCount();
}

int HitList::CopyItems(std::vector<_ITEMID>& out, int all) const {
  int n = 0;
  for (const _HITITEM& h : m_Hits) {
    // Stops at the first record out of the band, so near records behind it are found only in a
    // sorted list.
    if (!all && h.Dist > m_Hits.front().Dist * (1 + kNearBand)) break;
    out.push_back(_ITEMID(h.LayerID, h.Kind, h.ID));
    ++n;
  }
  return n;
}
