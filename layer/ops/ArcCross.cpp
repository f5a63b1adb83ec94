#include "layer/ops/ArcCross.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geom/PointInPolygon.h"
#include "geom/SegmentBoxGrid.h"
#include "util/HxNudgeDouble.h"

namespace {

double CrossXY(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }
bool SameXY(const _FPOINT& p, const _FPOINT& q) { return p.x == q.x && p.y == q.y; }
double ZeroBelow(double v, double eps) { return std::fabs(v) < eps ? 0.0 : v; }

enum class MeetEvent { Ordinary, WholeSegment, Coincidence };

struct MeetPair {
  _FPOINT pts[2];
  int count = 0;
  MeetEvent kind = MeetEvent::Ordinary;
  void Add(const _FPOINT& p, double z) { pts[count++] = _FPOINT(p.x, p.y, z); }
};

// Parallel segments P1-P2 and Q1-Q2 already known to be collinear.
void CollinearMeet(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& q1, const _FPOINT& q2, double eps,
                   MeetPair& m) {
  if (std::fabs(p1.x - q1.x) < eps && std::fabs(p1.y - q1.y) < eps && std::fabs(p2.x - q2.x) < eps &&
      std::fabs(p2.y - q2.y) < eps) {
    m.Add(p1, kArcMeetShared), m.Add(p2, kArcMeetShared), m.kind = MeetEvent::WholeSegment;
    return;
  }
  if (std::fabs(p1.x - q2.x) < eps && std::fabs(p1.y - q2.y) < eps && std::fabs(p2.x - q1.x) < eps &&
      std::fabs(p2.y - q1.y) < eps) {
    m.Add(p1, kArcMeetShared), m.Add(p2, kArcMeetShared), m.kind = MeetEvent::WholeSegment;
    return;
  }
  if (SameXY(p2, q1) || SameXY(p1, q2)) return;  // end to end only
  const bool alongX = std::fabs(p2.x - p1.x) > std::fabs(p2.y - p1.y);
  auto c = [alongX](const _FPOINT& p) { return alongX ? p.x : p.y; };
  const _FPOINT *r1 = &p1, *r2 = &p2, *m1 = &q1, *m2 = &q2;
  if (std::fabs(c(q2) - c(q1)) > std::fabs(c(p2) - c(p1))) std::swap(r1, m1), std::swap(r2, m2);
  const double len = c(*r2) - c(*r1);
  if (len == 0) return;
  double t1 = (c(*m1) - c(*r1)) / len, t2 = (c(*m2) - c(*r1)) / len;
  if (t1 > t2) std::swap(t1, t2);
  // The overlap on the reference segment; a partial overlap gives its two
  // ends like a contained one, so that both arcs are cut where it starts
  // and ends.
  double lo = std::max(t1, 0.0), hi = std::min(t2, 1.0);
  if (!(hi > lo) || hi - lo <= eps) return;
  if (lo - eps <= 0) lo = 0;
  if (hi + eps >= 1) hi = 1;
  auto at = [&](double t) {
    if (t == 0) return *r1;
    if (t == 1) return *r2;
    return _FPOINT(r1->x + t * (r2->x - r1->x), r1->y + t * (r2->y - r1->y));
  };
  m.Add(at(lo), kArcMeetOverlap), m.Add(at(hi), kArcMeetOverlap);
  m.kind = (lo == 0 && hi == 1) ? MeetEvent::WholeSegment : MeetEvent::Ordinary;
}

}  // namespace

int ArcCrossPoints(_ARC& a, _ARC& b, double eps, int options, const HxArray<_FPOINT>* clip,
                   HxArray<_FPOINT>& out) {
  return ArcCrossPoints(a, b, eps, options, clip, out, nullptr, nullptr);
}

int ArcCrossPoints(_ARC& a, _ARC& b, double eps, int /*options*/, const HxArray<_FPOINT>* clip,
                   HxArray<_FPOINT>& out, const SegmentBoxGrid* gridA, const SegmentBoxGrid* gridB) {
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
      const double dpx = p2.x - p1.x, dpy = p2.y - p1.y, dqx = q2.x - q1.x, dqy = q2.y - q1.y;
      const double wx = q2.x - p1.x, wy = q2.y - p1.y;
      const double na = ZeroBelow(CrossXY(wx, wy, dqx, dqy), eps);
      const double nb = ZeroBelow(CrossXY(dpx, dpy, wx, wy), eps);
      const double d = ZeroBelow(CrossXY(dpx, dpy, dqx, dqy), eps);
      MeetPair m;
      if (d == 0) {
        if (na != 0 || nb != 0) continue;
        CollinearMeet(p1, p2, q1, q2, eps, m);
      } else {
        const double s = na / d, u = nb / d;
        const bool endTouch =
            !self && ((std::fabs(na - nb) <= eps && std::fabs(nb - d) <= eps) ||
                      (std::fabs(s) < eps && std::fabs(u - 1) < eps) || (std::fabs(s - 1) < eps && std::fabs(u) < eps));
        const _FPOINT* v = nullptr;
        bool shareNode = false;
        if (SameXY(p2, q1)) v = &p2, shareNode = i == nA - 2 && j == 0;
        else if (SameXY(p1, q2)) v = &p1, shareNode = i == 0 && j == nB - 2;
        else if (SameXY(p2, q2)) v = &p2, shareNode = i == nA - 2 && j == nB - 2;
        else if (SameXY(p1, q1)) v = &p1, shareNode = i == 0 && j == 0;
        if (v) {
          const bool excluded = self ? (std::abs(i - j) < 2 || (i == 0 && j == nA - 2)) : shareNode;
          if (excluded) continue;
          m.Add(*v, endTouch ? kArcMeetVertexEnd : kArcMeetVertex);
          m.kind = MeetEvent::Coincidence;
        } else {
          const double sn = NudgeDouble(s), un = NudgeDouble(u);
          if ((na != 0 && (sn < 0 || sn > 1)) || (nb != 0 && (un < 0 || un > 1))) continue;
          m.Add(_FPOINT(p1.x + sn * dpx, p1.y + sn * dpy), kArcMeetCross);
        }
      }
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
      a.Flag |= ELEM_ERROR;
      b.Flag |= ELEM_ERROR;
    }
  }
  return events;
}
