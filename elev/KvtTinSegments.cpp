// The contour tracer's segment list: the cut of one triangle by a level,
// de-duplicated segments, and one polyline chained at a time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "elev/KvtTin.h"
#include "elev/TinPredicates.h"
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"
#include "util/HxProgress.h"

namespace {

// The key is the raw bytes of both x, y pairs, so only bit-identical ends match and z plays no
// part. The order of the ends matters, which is why AddSegment files each segment under two keys.
std::string EndsKey(const _FPOINT& a, const _FPOINT& b) {
  std::string key(32, '\0');
  std::memcpy(key.data(), &a.x, 8);
  std::memcpy(key.data() + 8, &a.y, 8);
  std::memcpy(key.data() + 16, &b.x, 8);
  std::memcpy(key.data() + 24, &b.y, 8);
  return key;
}

}  // namespace

// Flags the triangles whose height range reaches the level within the tolerance, ends included:
// one from 10 to 20 is flagged at 10, 15 and 20 but not at 25. TriangleLevelLine relies on these
// flags.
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

// Collects the points where the level meets the triangle, in stored coordinates. The caller uses a
// result of 2 as a segment and ignores other counts.
int KvtTin::TriangleLevelLine(int index, double level, std::vector<_FPOINT>* points) {
  points->clear();
  if (index < 1 || index > m_nTri) return 0;
  _TINTRI& t = m_pTri[index];
  if (t.flag != 1) return 0;
  // Clearing the flag lets each triangle give its line once per marking.
  t.flag = 0;
  for (int c : t.corner)
    if (c < 1 || c > m_nPoint) return 0;
  _FPOINT v[3], stored[3];
  for (int k = 0; k < 3; ++k) {
    stored[k] = m_pPoint[t.corner[k]];
    v[k] = stored[k];
    // In a degree frame the crossings are worked out in metric coordinates and converted back
    // before they are stored. The stored z is put back, so the conversion has no say in the
    // height.
    if (IsDeg()) DegToMetric(stored[k], v[k], nullptr);
    v[k].z = stored[k].z;
  }
  if (TinSamePoint(this, v[0], v[1], 0) || TinSamePoint(this, v[1], v[2], 0) || TinSamePoint(this, v[0], v[2], 0))
    return 0;
  int on = 0;
  for (int k = 0; k < 3; ++k) on += TinCompare(this, v[k].z, level, 0) == 0;
  // A triangle lying flat at the level has no single line. Its outline still comes from neighbours
  // that have just the common side on the level.
  if (on == 3) return 0;
  // The level runs along a whole side. The triangle across that side can report it too, and
  // AddSegment drops the repeat.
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
    // Only crossings strictly inside a side count. A corner on the level was already added above,
    // and accepting 0 or 1 would add it again for each side that meets there.
    if (TinCompare(this, r, 0, 0) > 0 && TinCompare(this, r, 1, 0) < 0) {
      _FPOINT back = x;
      if (IsDeg()) MetricToDeg(x, back, nullptr);
      back.z = x.z;
      points->push_back(back);
    }
  }
  return static_cast<int>(points->size());
}

// Running out of memory is recorded in bit 4 of m_nFlags and reported as 0, so the exception does
// not leave this method.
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

// A segment already on the list counts as success and is not stored twice.
int KvtTin::AddSegment(const _FPOINT& a, const _FPOINT& b) {
  if (m_SegmentKeys.count(EndsKey(a, b))) return 1;
  if (!ReserveSegments(1)) return 0;
  try {
    m_SegmentKeys.insert(EndsKey(a, b));
    // The reverse key catches the same side when a neighbouring triangle gives its ends the other
    // way round.
    m_SegmentKeys.insert(EndsKey(b, a));
    m_Segments.push_back({1, a, b});
  } catch (const std::bad_alloc&) {
    m_nFlags |= 4;
    return 0;
  }
  return 1;
}

// Takes the first unused segment with an end at p, within the tolerance, and returns its far end.
// Clearing the flag means a segment is used once, so the chains in TakeContourLine come to an end.
// Where several lines meet, the one added earliest is followed.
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

// Starts from the first unused segment, follows the chain from a, then from b. For segments 2-3,
// 1-2, 3-4 the start is 2-3, the first walk finds 1, the second finds 4, and the line is 1, 2, 3,
// 4. A closed contour is used up by the first walk and comes out with b at both ends.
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
  // The points found from a were gathered moving away from it, so they are reversed to lead up to
  // a.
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

int KvtTin::ContoursToLayer(KvtLayer* layer, double interval, double from, double to, HxProgress* progress) {
  if (!layer || m_nPoint <= 0 || m_nTri <= 0 || !(interval > 0)) return 0;
  m_pProgress = progress;
  static_cast<CoordInfo*>(layer)->SetData(GetCoordInfo());
  double zmin = 0, zmax = 0;
  GetZRange(&zmin, &zmax);
  // A bound of -1 stands for the lowest or highest point of the network.
  const double start = from == -1 ? zmin : from, end = to == -1 ? zmax : to;
  if (start > end) return 0;
  m_nPasses = 1;
  m_nPass = 0;
  // The start level is counted too: 0 to 100 at an interval of 25 gives 5 levels.
  const double levels = std::trunc((end - start) / interval + 1);
  m_nProgressTotal = static_cast<int>(std::min(levels * m_nTri, 2147483647.0));
  m_nProgressMask = progress ? static_cast<int>(HxProgress::GetStepMask(m_nProgressTotal)) : 0;
  long long step = 0;
  // Clears the triangle flags, the segment list and the progress pointer, so a cancelled run
  // leaves no marks for the next one.
  auto finish = [this](int result) {
    for (int i = 1; i <= m_nTri; ++i) m_pTri[i].flag = 0;
    m_Segments.clear();
    m_SegmentKeys.clear();
    m_pProgress = nullptr;
    return result;
  };
  std::vector<_FPOINT> cut, line;
  for (double k = 0; k < levels; ++k) {
    // Each level is computed from its number rather than by repeated adding, so rounding errors do
    // not build up.
    const double h = start + k * interval;
    m_Segments.clear();
    m_SegmentKeys.clear();
    // Levels below the surface are skipped, as later ones may reach it. Once a level is above the
    // highest point the loop can end, because the levels only rise.
    if (zmin > h) continue;
    if (h > zmax) break;
    if (!MarkTrianglesAtLevel(h)) continue;
    for (int i = 1; i <= m_nTri; ++i) {
      ++step;
      if (progress && (step & m_nProgressMask) == 1 &&
          progress->Step(static_cast<int>(std::min<long long>(step, INT32_MAX)), m_nProgressTotal))
        return finish(0);
      if (TriangleLevelLine(i, h, &cut) == 2) AddSegment(cut[0], cut[1]);
    }
    while (TakeContourLine(&line)) {
      bool spread = false;
      // A chain whose points all share one x and y has no extent and is not added.
      for (const _FPOINT& p : line) spread = spread || p.x != line[0].x || p.y != line[0].y;
      if (line.size() >= 2 && spread) AppendContourArc(layer, line);
    }
  }
  layer->BuildNodeHash(0, nullptr);
  return finish(1);
}

// Goes through the triangles and writes the grid nodes that each one covers, with row 0 at y0 and
// each row stored as a block. Nodes outside the network keep what the caller put there. The result
// counts writes, so a node written by two triangles counts twice.
int KvtTin::SampleGrid(double x0, double y0, double dx, double dy, int columns, int rows, double* values,
                       HxProgress* progress) {
  if (!values || columns <= 0 || rows <= 0 || !(dx != 0) || !(dy != 0)) return 0;
  const int total = m_nTri;
  const int mask = progress ? static_cast<int>(HxProgress::GetStepMask(total)) : 0;
  auto index = [](double q) {
    return q >= -2147483648.0 && q <= 2147483647.0 ? static_cast<int>(q) : INT32_MIN;
  };
  int count = 0;
  for (int t = 1; t <= total; ++t) {
    if (progress && (t & mask) == 1 && progress->Step(t, total)) break;
    const _TINTRI& tri = m_pTri[t];
    if (tri.key < 0) continue;
    // One extra column on each side guards against rounding. With x0 = 0 and dx = 10, a triangle
    // from 23 to 41 gives columns 1 to 6, and the box test below leaves 3 and 4.
    const int c0 = std::max(0, index(std::floor((tri.x1 - x0) / dx)) - 1);
    const int c1 = std::min(columns - 1, index(std::ceil((tri.x2 - x0) / dx)) + 1);
    const int r0 = std::max(0, index(std::floor((tri.y1 - y0) / dy)) - 1);
    const int r1 = std::min(rows - 1, index(std::ceil((tri.y2 - y0) / dy)) + 1);
    const _FRECT box(tri.x1, tri.y1, tri.x2, tri.y2);
    for (int j = c0; j <= c1; ++j)
      for (int k = r0; k <= r1; ++k) {
        const _FPOINT node(x0 + dx * j, y0 + dy * k, 0);
        if (PointOutcode(node, box) != 0) continue;
        const int in = TinPointInTriangle3(node, m_pPoint[tri.corner[0]], m_pPoint[tri.corner[1]],
                                           m_pPoint[tri.corner[2]], GetEpsilon());
        double& value = values[static_cast<size_t>(j) + static_cast<size_t>(columns) * static_cast<size_t>(k)];
        // A result of 2 fills a node only while its value is below -9999, so it does not replace a
        // height already there. The caller must preset the array below that for such nodes to be
        // filled.
        if (in == 1 || (in == 2 && value < -9999)) {
          TriangleHeight(node, tri, &value);
          ++count;
        }
      }
  }
  return count;
}
