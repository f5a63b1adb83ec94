#include "layer/ops/ArcCross.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "geom/Orientation.h"
#include "geom/PointInPolygon.h"
#include "geom/SegmentBoxGrid.h"
#include "geom/SegmentCross.h"

namespace {

bool SameXY(const _FPOINT& p, const _FPOINT& q) { return p.x == q.x && p.y == q.y; }

enum class MeetEvent { Ordinary, WholeSegment, Coincidence };

struct MeetPair {
  _FPOINT pts[2];
  int count = 0;
  MeetEvent kind = MeetEvent::Ordinary;
  void Add(const _FPOINT& p, double z) { pts[count++] = _FPOINT(p.x, p.y, z); }
};

// How segment P1-P2 of one arc and Q1-Q2 of the other (both of positive
// length) meet, every decision taken by the exact orientation predicate:
// the same segment (either way round) gives both its ends; a collinear
// overlap of positive length the two ends of the common part (vertices of
// the inputs, never interpolated); collinear segments that only touch end
// to end nothing; a vertex of one on a vertex of the other that vertex
// (unless `excluded` says the two share it as a node or as neighbours
// along one arc); a touch or crossing elsewhere its point, an end vertex
// where one segment ends on the other.
template <class Excluded>
void SegmentMeet(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& q1, const _FPOINT& q2, bool self,
                 const Excluded& excluded, MeetPair& m) {
  const SegmentIntersection r = IntersectSegments(p1, p2, q1, q2);
  if (r.meeting == SegmentMeeting::kApart) return;
  if (r.meeting == SegmentMeeting::kOverlapping) {
    if ((SameXY(p1, q1) && SameXY(p2, q2)) || (SameXY(p1, q2) && SameXY(p2, q1))) {
      m.Add(p1, kArcMeetShared), m.Add(p2, kArcMeetShared), m.kind = MeetEvent::WholeSegment;
      return;
    }
    m.Add(r.p, kArcMeetOverlap), m.Add(r.q, kArcMeetOverlap);
    return;
  }
  // A vertex of one on a vertex of the other, in this order.
  const _FPOINT* v = nullptr;
  int which = 0;
  if (SameXY(p2, q1)) v = &p2, which = 1;
  else if (SameXY(p1, q2)) v = &p1, which = 2;
  else if (SameXY(p2, q2)) v = &p2, which = 3;
  else if (SameXY(p1, q1)) v = &p1, which = 4;
  if (v) {
    // Collinear segments meeting end to end.
    if (OrientationSign(p1, p2, q1) == 0 && OrientationSign(p1, p2, q2) == 0) return;
    if (excluded(which)) return;
    // Between two arcs the touch of segment ends counts apart, but for
    // the start of one on the end of the other.
    m.Add(*v, !self && which != 2 ? kArcMeetVertexEnd : kArcMeetVertex);
    m.kind = MeetEvent::Coincidence;
    return;
  }
  m.Add(r.p, kArcMeetCross);
}

}  // namespace

int ArcCrossPoints(const _ARC& a, const _ARC& b, const HxArray<_FPOINT>* clip, HxArray<_FPOINT>& out) {
  return ArcCrossPoints(a, b, clip, out, nullptr, nullptr);
}

int ArcCrossPoints(const _ARC& a, const _ARC& b, const HxArray<_FPOINT>* clip, HxArray<_FPOINT>& out,
                   const SegmentBoxGrid* gridA, const SegmentBoxGrid* gridB) {
  const bool self = &a == &b;
  const int nA = a.AP ? a.nAP : 0, nB = b.AP ? b.nAP : 0;
  if (nA < 2 || nB < 2) return 0;
  if (self) gridA = nullptr;
  if (gridA && gridA->SegmentCount() != nA - 1) gridA = nullptr;
  if (gridB && gridB->SegmentCount() != nB - 1) gridB = nullptr;
  std::vector<_FPOINT> ring;
  if (clip) ring.assign(clip->GetData(), clip->GetData() + clip->GetSize());
  // The segments of a that may meet b at all, and for each the segments of
  // b that may meet it, both ascending: the same pairs in the same order as
  // reading every pair, less those whose boxes are apart.
  std::vector<int> rows, columns;
  if (gridA) {
    _FPOINT lo = b.AP[0], hi = b.AP[0];
    for (int j = 1; j < nB; ++j)
      lo.x = std::min(lo.x, b.AP[j].x), lo.y = std::min(lo.y, b.AP[j].y), hi.x = std::max(hi.x, b.AP[j].x),
      hi.y = std::max(hi.y, b.AP[j].y);
    gridA->Candidates(lo, hi, rows);
  }
  const int rowCount = gridA ? static_cast<int>(rows.size()) : nA - 1;
  const int start = out.GetSize();
  bool run = false;
  int lastI = 0, lastJ = 0, events = 0;
  for (int r = 0; r < rowCount; ++r) {
    const int i = gridA ? rows[static_cast<size_t>(r)] : r;
    const _FPOINT p1 = a.AP[i], p2 = a.AP[i + 1];
    if (SameXY(p1, p2)) continue;
    const double bx1 = std::min(p1.x, p2.x), bx2 = std::max(p1.x, p2.x);
    const double by1 = std::min(p1.y, p2.y), by2 = std::max(p1.y, p2.y);
    if (gridB) gridB->Candidates(p1, p2, columns);
    const int first = self ? i + 1 : 0;
    const size_t columnCount = gridB ? columns.size() : static_cast<size_t>(std::max(nB - 1 - first, 0));
    const size_t from = gridB ? static_cast<size_t>(std::lower_bound(columns.begin(), columns.end(), first) -
                                                    columns.begin())
                              : 0;
    for (size_t c = from; c < columnCount; ++c) {
      const int j = gridB ? columns[c] : first + static_cast<int>(c);
      const _FPOINT q1 = b.AP[j], q2 = b.AP[j + 1];
      if ((q1.x < bx1 && q2.x < bx1) || (q1.x > bx2 && q2.x > bx2) || (q1.y < by1 && q2.y < by1) ||
          (q1.y > by2 && q2.y > by2) || SameXY(q1, q2))
        continue;
      // Which shared vertices are no meeting: in one arc its neighbouring
      // segments and the closure of a ring, between two arcs a node both
      // end at.
      auto excluded = [&](int which) {
        if (self) return std::abs(i - j) < 2 || (i == 0 && j == nA - 2);
        switch (which) {
          case 1: return i == nA - 2 && j == 0;
          case 2: return i == 0 && j == nB - 2;
          case 3: return i == nA - 2 && j == nB - 2;
          default: return i == 0 && j == 0;
        }
      };
      MeetPair m;
      SegmentMeet(p1, p2, q1, q2, self, excluded, m);
      if (m.count == 0) continue;
      if (clip) {
        if (m.count == 2 && !PointInPolygon(m.pts[0], ring)) m.pts[0] = m.pts[1], m.count = 1;
        if (m.count == 1 && !PointInPolygon(m.pts[0], ring)) m.count = 0;
        if (m.count == 0) continue;
      }
      ++events;
      const bool runKind =
          m.kind == MeetEvent::WholeSegment || (m.kind == MeetEvent::Coincidence && out.GetSize() > start);
      if (runKind) {
        if (run && (i == lastI + 1 || j == lastJ + 1) && out.GetSize() > start)
          out[out.GetSize() - 1] = m.pts[m.count - 1];
        else
          for (int k = 0; k < m.count; ++k) out.Add(m.pts[k]);
        run = true, lastI = i, lastJ = j;
      } else {
        for (int k = 0; k < m.count; ++k) out.Add(m.pts[k]);
        run = false;
      }
    }
  }
  return events;
}
