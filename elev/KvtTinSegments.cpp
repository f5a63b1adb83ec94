// The contour tracer's segment list: the cut of one triangle by a level,
// de-duplicated segments, and one polyline chained at a time.
#include <cstring>
#include <new>

#include "elev/KvtTin.h"
#include "elev/TinPredicates.h"

namespace {

std::string EndsKey(const _FPOINT& a, const _FPOINT& b) {
  std::string key(32, '\0');
  std::memcpy(key.data(), &a.x, 8);
  std::memcpy(key.data() + 8, &a.y, 8);
  std::memcpy(key.data() + 16, &b.x, 8);
  std::memcpy(key.data() + 24, &b.y, 8);
  return key;
}

}  // namespace

int KvtTin::MarkTrianglesAtLevel(double level) {
  int any = 0;
  for (int i = 1; i <= m_nTri; ++i) {
    _TINTRI& t = m_pTri[i];
    const bool cut = !(TinCompare(this, t.zmin, level, 0) > 0 || TinCompare(this, t.zmax, level, 0) < 0);
    t.flag = cut ? 1 : 0;
    any |= cut ? 1 : 0;
  }
  return any;
}

int KvtTin::TriangleLevelLine(int index, double level, std::vector<_FPOINT>* points) {
  points->clear();
  if (index < 1 || index > m_nTri) return 0;
  _TINTRI& t = m_pTri[index];
  if (t.flag != 1) return 0;
  t.flag = 0;
  for (int c : t.corner)
    if (c < 1 || c > m_nPoint) return 0;
  _FPOINT v[3], stored[3];
  for (int k = 0; k < 3; ++k) {
    stored[k] = m_pPoint[t.corner[k]];
    v[k] = stored[k];
    if (IsDeg()) DegToMetric(stored[k], v[k], nullptr);
    v[k].z = stored[k].z;
  }
  if (TinSamePoint(this, v[0], v[1], 0) || TinSamePoint(this, v[1], v[2], 0) || TinSamePoint(this, v[0], v[2], 0))
    return 0;
  int on = 0;
  for (int k = 0; k < 3; ++k) on += TinCompare(this, v[k].z, level, 0) == 0;
  if (on == 3) return 0;
  if (on == 2) {
    for (int k = 0; k < 3; ++k)
      if (TinCompare(this, v[k].z, level, 0) == 0) points->push_back(stored[k]);
    return 2;
  }
  if (on == 1)
    for (int k = 0; k < 3; ++k)
      if (TinCompare(this, v[k].z, level, 0) == 0) points->push_back(stored[k]);
  static const int kSides[3][2] = {{0, 1}, {1, 2}, {0, 2}};
  for (const auto& side : kSides) {
    _FPOINT x;
    const double r = TinPointAlong(v[side[0]], v[side[1]], &x, level, 3);
    if (TinCompare(this, r, 0, 0) > 0 && TinCompare(this, r, 1, 0) < 0) {
      _FPOINT back = x;
      if (IsDeg()) MetricToDeg(x, back, nullptr);
      back.z = x.z;
      points->push_back(back);
    }
  }
  return static_cast<int>(points->size());
}

int KvtTin::ReserveSegments(int n) {
  try {
    if (m_Segments.size() + static_cast<size_t>(n) > m_Segments.capacity())
      m_Segments.reserve(static_cast<size_t>(TinGrowCapacity(static_cast<int>(m_Segments.capacity()), n)));
    return 1;
  } catch (const std::bad_alloc&) {
    m_nFlags |= 4;
    return 0;
  }
}

int KvtTin::AddSegment(const _FPOINT& a, const _FPOINT& b) {
  if (m_SegmentKeys.count(EndsKey(a, b))) return 1;
  if (!ReserveSegments(1)) return 0;
  try {
    m_SegmentKeys.insert(EndsKey(a, b));
    m_SegmentKeys.insert(EndsKey(b, a));
    m_Segments.push_back({1, a, b});
  } catch (const std::bad_alloc&) {
    m_nFlags |= 4;
    return 0;
  }
  return 1;
}

int KvtTin::TakeSegmentAt(const _FPOINT& p, _FPOINT* other) {
  for (TinSegment& s : m_Segments) {
    if (s.flag != 1) continue;
    if (TinSamePoint(this, s.a, p, 0)) *other = s.b;
    else if (TinSamePoint(this, s.b, p, 0)) *other = s.a;
    else continue;
    s.flag = 0;
    return 1;
  }
  return 0;
}

int KvtTin::TakeContourLine(std::vector<_FPOINT>* line) {
  line->clear();
  TinSegment* first = nullptr;
  for (TinSegment& s : m_Segments)
    if (s.flag == 1) {
      first = &s;
      break;
    }
  if (!first) return 0;
  first->flag = 0;
  const _FPOINT a = first->a, b = first->b;
  std::vector<_FPOINT> back;
  _FPOINT cur = a, q;
  while (TakeSegmentAt(cur, &q)) {
    back.push_back(q);
    cur = q;
  }
  line->assign(back.rbegin(), back.rend());
  line->push_back(a);
  line->push_back(b);
  cur = b;
  while (TakeSegmentAt(cur, &q)) {
    line->push_back(q);
    cur = q;
  }
  return 1;
}
