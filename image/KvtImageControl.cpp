// The control-point list of an image: 76-byte records, the first four the
// sheet corners, grown by extra + 2 x capacity + 256 records at a time.
#include <cmath>
#include <cstring>

#include "image/KvtImage.h"

// The larger of the recorded capacity and the real count, so the growth test in
// ReserveControlPoints never works from a figure below what the list already holds.
int KvtImage::GetControlPointCapacity() const {
  return std::max(m_nCpCapacity, GetControlPointCount());
}

// Returns 1 when there is room for `extra` more records and 0 when the list would pass 1 << 24
// records or memory runs out. On failure the list and the recorded capacity stay as they were.
int KvtImage::ReserveControlPoints(int extra) {
  if (extra < 0) extra = 0;
  const int64_t capacity = GetControlPointCapacity();
  if (GetControlPointCount() + int64_t(extra) + 1 < capacity) return 1;
  // From an empty list with extra 1 this gives 1 + 0 + 256 = 257; the next growth comes at 255
  // records, since 255 + 1 + 1 < 257 is false, and gives 1 + 514 + 256 = 771.
  const int64_t grown = extra + 2 * capacity + 256;
  if (grown > (1 << 24)) return 0;
  try {
    m_ControlPoints.reserve(static_cast<size_t>(grown));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  m_nCpCapacity = static_cast<int>(grown);
  return 1;
}

// Not a pure lookup, since it can append. With one record in the list, index 3 creates and returns
// slot 1, not slot 3. The pointer goes stale once the list grows or a record before it is removed.
_BPOS* KvtImage::GetControlPoint(int index) {
  const int count = GetControlPointCount();
  if (index >= 0 && index < count) return &m_ControlPoints[static_cast<size_t>(index)];
  if (index >= count && index > 3) return nullptr;
  // A negative index, or one of the four corner slots not yet there: a new empty record at the end.
  if (!ReserveControlPoints(1)) return nullptr;
  _BPOS record;
  std::memset(&record, 0, sizeof record);
  record.W = 1.0;
  m_ControlPoints.push_back(record);
  return &m_ControlPoints.back();
}

int KvtImage::SetControlPoint(int index, const _BPOS& record) {
  if (index < 0 || index >= GetControlPointCount()) return 0;
  std::memcpy(&m_ControlPoints[static_cast<size_t>(index)], &record, sizeof record);
  return 1;
}

int KvtImage::AppendControlPoint(const _BPOS& record) {
  if (!ReserveControlPoints(1)) return 0;
  m_ControlPoints.push_back(record);
  m_ControlPoints.back().Used = 1;
  return 1;
}

// The corners at 0 to 3 are refused because other code here finds them by position. Records behind
// the removed one move down by one index.
int KvtImage::RemoveControlPoint(int index) {
  if (index <= 3 || index >= GetControlPointCount()) return 0;
  m_ControlPoints.erase(m_ControlPoints.begin() + index);
  return 1;
}

int KvtImage::CountUsedControlPoints() const {
  int n = 0;
  for (const _BPOS& r : m_ControlPoints) n += r.Used == 1;
  return n;
}

int KvtImage::FindNearestControlPoint(const double point[2], const double halfSize[2], int skipCorners) const {
  double best = 1e10;
  int found = -1;
  for (int i = skipCorners ? 4 : 0; i < GetControlPointCount(); ++i) {
    const _BPOS& r = m_ControlPoints[static_cast<size_t>(i)];
    // Empty slots made by GetControlPoint have Used 0 and are passed over.
    if (r.Used != 1) continue;
    const _FPOINT p = PackedPointGet(&r.P);
    if (p.x < point[0] - halfSize[0] || p.x > point[0] + halfSize[0] || p.y < point[1] - halfSize[1] ||
        p.y > point[1] + halfSize[1])
      continue;
    const double d = std::hypot(p.x - point[0], p.y - point[1]);
    // The strict comparison lets the lowest index win between equally near points.
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

int KvtImage::GetControlPoints(std::vector<_BPOS>& out) {
  out.clear();
  // Ends at the first null. On an empty list, indices 0 to 3 each append an empty corner and index
  // 4 yields null, so four records come back and the image's own list has grown too.
  for (int i = 0;; ++i) {
    const _BPOS* r = GetControlPoint(i);
    if (!r) break;
    out.push_back(*r);
  }
  return static_cast<int>(out.size());
}

// Used is stored as given, unlike in AppendControlPoint. If room runs out the list is cut short,
// so compare the returned count with records.size().
int KvtImage::SetControlPoints(const std::vector<_BPOS>& records) {
  m_ControlPoints.clear();
  for (const _BPOS& r : records) {
    if (!ReserveControlPoints(1)) break;
    m_ControlPoints.push_back(r);
  }
  return GetControlPointCount();
}
