// Joining the loose ends of contour lines: ends at one place first, then
// ends of one height within a distance whose joining segment crosses no
// other line near that height; the chains of joined arcs become single
// polylines of a new layer.
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "elev/KvtHMeshMgr.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "util/HxProgress.h"

namespace {

// One loose end of an arc. The partner is an index into the same list, -1 while the end is free,
// and pairing is mutual: both ends are set together.
struct JoinEnd {
  _FPOINT p;  // z: the height of the arc
  int arc = 0;
  bool atStart = false;
  int partner = -1;
};

// The two segments cross at a point inside both (touching ends do not count).
bool SegmentsCross(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) {
  return IntersectSegments(a, b, c, d).meeting == SegmentMeeting::kCrossing;
}

bool SegmentCrossesArc(const _FPOINT& a, const _FPOINT& b, const _ARC& arc) {
  const double x1 = std::min(a.x, b.x), x2 = std::max(a.x, b.x), y1 = std::min(a.y, b.y), y2 = std::max(a.y, b.y);
  // Cheap test first: segments are tried only when the two boxes touch or overlap.
  if (x2 < arc.Box.x1 || x1 > arc.Box.x2 || y2 < arc.Box.y1 || y1 > arc.Box.y2) return false;
  for (int k = 0; k + 1 < arc.nAP; ++k)
    if (SegmentsCross(a, b, arc.AP[k], arc.AP[k + 1])) return true;
  return false;
}

// Exact and in plan only; z is ignored, so the first pass joins coinciding ends even when their
// heights differ.
bool SamePlace(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }

// Ends indexed by square cells of the search distance.
class EndGrid {
public:
  // Starts at 1 because position 0 of the list is a placeholder. A cell size of 0 would divide by
  // zero in Coord, hence the fallback to 1.
  EndGrid(const std::vector<JoinEnd>& ends, double cell) : m_cell(cell > 0 ? cell : 1) {
    for (size_t i = 1; i < ends.size(); ++i) m_cells[Key(ends[i].p)].push_back(static_cast<int>(i));
  }
  // Visits whole cells, so it also delivers ends beyond the radius and the caller has to measure.
  // A radius of 0 searches one cell, a radius of one cell size searches 3 by 3. The visitor can't
  // stop the loop.
  template <class Visit>
  void Near(const _FPOINT& p, double radius, Visit visit) const {
    const long long cx = Coord(p.x), cy = Coord(p.y);
    const long long reach = static_cast<long long>(std::ceil(radius / m_cell));
    for (long long x = cx - reach; x <= cx + reach; ++x)
      for (long long y = cy - reach; y <= cy + reach; ++y)
        if (auto it = m_cells.find({x, y}); it != m_cells.end())
          for (int i : it->second) visit(i);
  }

private:
  // floor rather than truncation: with cells of 10, -3 falls in cell -1 and 3 in cell 0, where
  // truncation would put both in 0.
  long long Coord(double v) const { return static_cast<long long>(std::floor(v / m_cell)); }
  std::pair<long long, long long> Key(const _FPOINT& p) const { return {Coord(p.x), Coord(p.y)}; }
  double m_cell;
  std::map<std::pair<long long, long long>, std::vector<int>> m_cells;
};

}  // namespace

// Pairs the loose ends, follows the pairs into chains and builds a new layer that the caller owns.
// The source layer is only read. Null means bad arguments, a failed duplicate or a stop through
// progress; the negated comparison also rejects a NaN distance.
KvtLayer* KvtHMeshMgr::JoinContourEnds(KvtLayer* layer, double distance, double interval, HxProgress* progress) {
  if (!layer || !(distance >= 0) || !std::isfinite(distance)) return nullptr;
  // The loose ends: live nodes with exactly one arc; list position 0 unused.
  std::vector<JoinEnd> ends(1);
  const int nodes = layer->GetTableCount(KIND_NODE), arcs = layer->GetTableCount(KIND_ARC);
  for (int n = 1; n <= nodes; ++n) {
    const _NODE* node = layer->GetNode(n);
    if (!node || !layer->IsLive(KIND_NODE, n, 0) || node->nA != 1 || !node->A) continue;
    const int ref = node->A[0];
    const _ARC* arc = layer->GetArc(std::abs(ref));
    if (!arc || arc->nAP < 2 || !arc->AP) continue;
    JoinEnd e;
    e.arc = std::abs(ref);
    // The sign of the reference tells the direction: positive when the arc starts at this node,
    // negative when it finishes there.
    e.atStart = ref > 0;
    // The height comes from the arc's first point even for its finish, so both ends of an arc
    // compare with the same z.
    e.p = _FPOINT(node->P.x, node->P.y, arc->AP[0].z);
    ends.push_back(e);
  }
  const int n = static_cast<int>(ends.size()) - 1;
  const EndGrid grid(ends, distance > 0 ? distance : 1);
  auto other = [&](const JoinEnd& e) {
    const _ARC* arc = layer->GetArc(e.arc);
    return e.atStart ? arc->AP[arc->nAP - 1] : arc->AP[0];
  };
  // Ends at one place.
  for (int i = 1; i <= n; ++i) {
    if (ends[static_cast<size_t>(i)].partner >= 0) continue;
    // Radius 0 is enough, since equal coordinates always fall in the same cell.
    grid.Near(ends[static_cast<size_t>(i)].p, 0, [&](int j) {
      JoinEnd& a = ends[static_cast<size_t>(i)];
      JoinEnd& b = ends[static_cast<size_t>(j)];
      // The check on a.partner is repeated for each visit because the search goes on after a
      // match. An arc is not paired with itself here.
      if (a.partner >= 0 || j == i || b.partner >= 0 || b.arc == a.arc || !SamePlace(a.p, b.p)) return;
      a.partner = j;
      b.partner = i;
    });
  }
  // Ends of one height within the distance.
  std::vector<std::pair<_FPOINT, _FPOINT>> joins;
  // Segments accepted earlier count as lines too, so two new joins can't cross each other.
  auto crossesJoins = [&](const _FPOINT& a, const _FPOINT& b) {
    for (const auto& s : joins)
      if (SegmentsCross(a, b, s.first, s.second)) return true;
    return false;
  };
  auto crossesLines = [&](const _FPOINT& a, const _FPOINT& b, double height) {
    for (int k = 1; k <= arcs; ++k) {
      const _ARC* arc = layer->GetArc(k);
      if (!arc || !layer->IsLive(KIND_ARC, k, 0) || arc->nAP < 2 || !arc->AP) continue;
      const double z = arc->AP[0].z;
      // Lines at the same height are no obstacle, nor are those more than three intervals away: at
      // height 100 with interval 5, only lines from 85 to 115 other than 100 can block.
      if (z == height || std::fabs(z - height) > 3 * interval) continue;
      if (SegmentCrossesArc(a, b, *arc)) return true;
    }
    return false;
  };
  for (int i = 1; i <= n; ++i) {
    if (progress && progress->Step(3 * n + i, 6 * n)) return nullptr;
    if (ends[static_cast<size_t>(i)].partner >= 0) continue;
    const JoinEnd E = ends[static_cast<size_t>(i)];
    const _FPOINT O = other(E);
    // True when the arc's own ends are less than twice the distance apart, so that one candidate
    // may be within reach of both.
    const bool isShort = 2 * distance > std::hypot(E.p.x - O.x, E.p.y - O.y);
    int remembered = -1;
    bool matched = false;
    grid.Near(E.p, distance, [&](int j) {
      if (matched) return;
      const JoinEnd& C = ends[static_cast<size_t>(j)];
      if (j == i || std::hypot(C.p.x - E.p.x, C.p.y - E.p.y) > distance) return;
      if (SamePlace(C.p, E.p) || C.p.z != E.p.z) return;
      // A candidate nearer the far end is left to that end. With ends at x 0 and 12, distance 10
      // and a candidate at 8, the end at 0 refuses it because 4 is less than 8.
      if (isShort && !SamePlace(C.p, O) &&
          std::hypot(C.p.x - O.x, C.p.y - O.y) < std::hypot(C.p.x - E.p.x, C.p.y - E.p.y))
        return;
      if (crossesLines(E.p, C.p, C.p.z) || crossesJoins(E.p, C.p) ||
          SegmentCrossesArc(E.p, C.p, *layer->GetArc(E.arc)))
        return;
      if (C.partner >= 0) return;
      // Another arc is taken at once, the first that passes and not the nearest; the arc's own far
      // end is only remembered for when no other arc fits.
      if (C.arc != E.arc) {
        ends[static_cast<size_t>(i)].partner = j;
        ends[static_cast<size_t>(j)].partner = i;
        joins.emplace_back(E.p, C.p);
        matched = true;
      } else if (remembered < 0 && !SegmentCrossesArc(E.p, C.p, *layer->GetArc(C.arc))) {
        remembered = j;
      }
    });
    if (!matched && remembered >= 0) {
      ends[static_cast<size_t>(i)].partner = remembered;
      ends[static_cast<size_t>(remembered)].partner = i;
      joins.emplace_back(E.p, ends[static_cast<size_t>(remembered)].p);
    }
  }
  bool any = false;
  for (int i = 1; i <= n; ++i) any = any || ends[static_cast<size_t>(i)].partner >= 0;
  // Without any pair the result is a whole duplicate, so the caller still gets a new layer.
  if (!any) return layer->Dup(KvtLayer::kDupWhole);

  std::unique_ptr<KvtLayer> result(layer->Dup(KvtLayer::kDupEmpty));
  if (!result) return nullptr;
  // The end of each arc at its start and at its finish.
  std::map<std::pair<int, bool>, int> endOf;
  for (int i = 1; i <= n; ++i) endOf[{ends[static_cast<size_t>(i)].arc, ends[static_cast<size_t>(i)].atStart}] = i;
  // Arc numbers start at 1, hence the extra element.
  std::vector<char> used(static_cast<size_t>(arcs) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    if (progress && progress->Step(4 * n + 4 + i, 6 * n + 6)) return nullptr;
    if (ends[static_cast<size_t>(i)].partner < 0 || used[static_cast<size_t>(ends[static_cast<size_t>(i)].arc)]) continue;
    // Walk back to the chain's first arc (an arc is passed from its in-side
    // to the other), then forward along the chain.
    auto partnerAt = [&](int a, bool side) -> const JoinEnd* {
      auto it = endOf.find({a, side});
      if (it == endOf.end() || ends[static_cast<size_t>(it->second)].partner < 0) return nullptr;
      return &ends[static_cast<size_t>(ends[static_cast<size_t>(it->second)].partner)];
    };
    const int seed = ends[static_cast<size_t>(i)].arc;
    int arc = seed;
    bool inSide = true;
    // In a ring the walk stops before it returns to the seed; the guard bounds it by the number of
    // arcs in any case.
    for (int guard = 0; guard <= arcs; ++guard) {
      const JoinEnd* p = partnerAt(arc, inSide);
      if (!p || p->arc == seed) break;
      arc = p->arc;
      // The arc was reached through one side, so the walk back goes on from the opposite one. If
      // the seed's start meets the finish of arc 3, the next lookup is at the start of arc 3.
      inSide = !p->atStart;
    }
    std::vector<std::pair<int, bool>> chain;  // arc, passed from its start
    const int first = arc;
    bool closed = false;
    for (int guard = 0; guard <= arcs; ++guard) {
      if (used[static_cast<size_t>(arc)]) break;
      used[static_cast<size_t>(arc)] = 1;
      chain.emplace_back(arc, inSide);
      // Going forward, an arc is left on the side opposite its entry, and the next one is entered
      // at the end it was joined by.
      const JoinEnd* p = partnerAt(arc, !inSide);
      if (!p) break;
      if (p->arc == first) {
        closed = true;
        break;
      }
      arc = p->arc;
      inSide = p->atStart;
    }
    // A single arc makes no new polyline; clearing its mark lets the last loop copy it unchanged.
    if (chain.size() < 2) {
      for (const auto& c : chain) used[static_cast<size_t>(c.first)] = 0;
      continue;
    }
    HxArray<_FPOINT> line;
    // A negative number asks for the arc against its own direction, so the points run on along the
    // chain.
    for (const auto& [id, fromStart] : chain) layer->AppendArcPoints(fromStart ? id : -id, line);
    // A closed chain repeats its first point at the end, unless the points already meet.
    if (closed && line.GetSize() > 0 && !SamePlace(line[0], line[line.GetSize() - 1])) line.Add(line[0]);
    if (line.GetSize() > 1) result->AddArcFromArray(line, -999);
  }
  for (int k = 1; k <= arcs; ++k) {
    if (progress && progress->Step(k + 5 * arcs + 5, 6 * arcs + 6)) return nullptr;
    // Arcs merged into a chain are left out, since their polyline replaces them; the other live
    // arcs are copied.
    if (!used[static_cast<size_t>(k)] && layer->IsLive(KIND_ARC, k, 0)) result->CopyArcFrom(layer, k);
  }
  return result.release();
}
