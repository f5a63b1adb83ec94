// Closed rings out of sets of arcs (the outlines of groups of adjacent
// holes) and the points and signed areas of rings of signed arc IDs.
#include <algorithm>
#include <set>

#include "geom/PolygonArea.h"
#include "layer/topology/ArcSet.h"
#include "layer/topology/TraceRing.h"
#include "layer/KvtLayer.h"
#include "layer/PointArrays.h"

namespace {

// Hands `take` the ring's points as CollectRingPoints gathers them (each
// arc without its last vertex, either way round); 0 when an arc is missing.
template <class Take>
int WalkRingPoints(const KvtLayer& layer, const int* arcs, int count, Take&& take) {
  int ok = 1;
  for (int i = 0; i < count; ++i) {
    const _ARC* arc = layer.GetArc(ArcNumber(arcs[i]), 0);
    if (!arc || !arc->AP) {
      ok = 0;
      continue;
    }
    // An arc of four vertices gives 0, 1, 2 for +a and 3, 2, 1 for -a. The vertex left out is
    // where the next arc of the ring begins, so no joint comes twice.
    if (arcs[i] > 0)
      for (int k = 0; k <= arc->nAP - 2; ++k) take(arc->AP[k]);
    else
      for (int k = arc->nAP - 1; k >= 1; --k) take(arc->AP[k]);
  }
  return ok;
}

}  // namespace

int CollectRingPoints(const KvtLayer& layer, const int* arcs, int count, HxArray<_FPOINT>& points, int* broken) {
  int64_t total = 0;
  for (int i = 0; i < count; ++i)
    if (const _ARC* arc = layer.GetArc(ArcNumber(arcs[i]), 0)) total += arc->nAP;
  // The sum counts the last vertices too, which the walk leaves out, so it is an upper bound; the
  // extra one is room for the closing point of GetRingPoints.
  ReserveMorePoints(points, total + 1);
  const int ok = WalkRingPoints(layer, arcs, count, [&](const _FPOINT& p) { points.Add(p); });
  if (broken) *broken = !ok;
  return ok;
}

int GetRingPoints(const KvtLayer& layer, const int* arcs, int count, HxArray<_FPOINT>& points) {
  const int ok = CollectRingPoints(layer, arcs, count, points, nullptr);
  // Points are appended, so points[0] is this ring's start only if the array came in empty. The
  // copy keeps Add from reading a reference into storage it may have to grow.
  if (points.GetSize() > 0) points.Add(_FPOINT(points[0]));
  return ok;
}

// The area as PolygonAreaArray gives it for GetRingPoints' points (the same
// sums in the same order), walked along the arcs without gathering them.
int CalcRingArea(const KvtLayer& layer, const int* ring, int n, double* area) {
  int64_t count = 0;
  _FPOINT first(0, 0, 0), last(0, 0, 0);
  double sum = 0.0;
  auto take = [&](const _FPOINT& p) {
    if (count == 0) {
      first = p;
    } else if (count >= 2) {
      // Twice the signed area of the triangle first, last, p, positive when clockwise with y
      // upwards. The square (0,0), (0,1), (1,1), (1,0) adds 1 and 1, then 0 for the closing point:
      // area 1.
      const double ax = last.x - first.x, ay = last.y - first.y, bx = p.x - first.x, by = p.y - first.y;
      sum += bx * ay - ax * by;
    }
    last = p;
    ++count;
  };
  const int ok = WalkRingPoints(layer, ring, n, take);
  if (count > 0) take(_FPOINT(first));
  if (area) *area = count < 3 ? 0.0 : sum / 2;
  return ok;
}

int TraceRingVector(const KvtLayer& layer, const std::vector<int>& arcs, std::vector<int>& ring) {
  ArcSet set(arcs);
  return set.Trace(layer, ring);
}

int TraceRing(const KvtLayer& layer, const HxArray<int>& arcs, HxArray<int>& ring) {
  // The input is copied before ring is resized, so both may be the same array.
  std::vector<int> in(arcs.GetData(), arcs.GetData() + arcs.GetSize()), out;
  const int r = TraceRingVector(layer, in, out);
  ring.SetSize(static_cast<int64_t>(out.size()));
  std::copy(out.begin(), out.end(), ring.GetData());
  return r;
}

int TraceRingList(const KvtLayer& layer, const std::map<int, int>& counts, std::vector<int>& ring) {
  const int arcCount = layer.GetTableCount(KIND_ARC);
  auto usedOnce = [&](int a) {
    auto it = counts.find(a);
    return it != counts.end() && it->second == 1;
  };
  for (const auto& [start, count] : counts) {
    if (count != 1) continue;
    // The walk takes the first usable arc at each node and never steps back; a dead end drops the
    // attempt, and the opposite direction or the next arc counted once is tried.
    for (int d : {start, -start}) {
      ring.assign(1, d);
      std::set<int> visited;
      int current = d;
      bool nextDirection = false;
      while (!nextDirection) {
        const int x = ArcNumber(current);
        if (!visited.insert(x).second) break;
        const _ARC* arc = x <= arcCount ? layer.GetArc(x, 0) : nullptr;
        if (!arc) return 0;
        if (ring.size() == 1 && arc->N1 == arc->N2) return 1;
        const _NODE* v = layer.GetNode(EndNode(*arc, current), 0);
        if (!v) return 0;
        int f = 0;
        for (int i = 0; i < v->nA && v->A; ++i) {
          const int a = ArcNumber(v->A[i]);
          // With counts {1:1, 2:1, 3:2, 4:1} a walk from arc 1 can go on along 2 or 4, never along
          // 3.
          if (a != x && usedOnce(a) && !visited.count(a)) {
            f = v->A[i];
            break;
          }
        }
        if (f == 0) break;
        ring.push_back(f);
        const _ARC* fa = ArcNumber(f) <= arcCount ? layer.GetArc(ArcNumber(f), 0) : nullptr;
        const _NODE* reached = fa ? layer.GetNode(EndNode(*fa, f), 0) : nullptr;
        if (!reached) {
          nextDirection = true;
          continue;
        }
        // Closed once the node at the far end of the new arc lists the first arc, with the sign it
        // was walked in.
        if (NodeLists(*reached, ring.front())) {
          OrientRing(layer, ring);
          return 1;
        }
        current = f;
      }
    }
  }
  ring.clear();
  return 0;
}
