/*
 * Reverses, joins, splits and generalises arcs, singly or over a whole layer. The layer-wide
 * functions choose live arcs or nodes by selection or filter and hand each one to a single-element
 * function, which leaves the topology work to ArcView and LayerEditSteps. Changes made directly
 * here follow a fixed order: log the old state, alter the record, then stamp it and mark the layer
 * modified. The stamp also decides whether an arc's spline shape record is still current, so the
 * two have to be updated together.
 */
#include "layer/edit/BatchEdits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "db/KvtDb.h"
#include "geom/GeomArrays.h"
#include "geom/Simplify.h"
#include "geom/Spline.h"
#include "layer/CurveFit.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBounds.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerNetworkViews.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/ArcLabelPoints.h"
#include "util/HxProgress.h"

namespace {

int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

// true: stop.
bool Poll(HxProgress* progress, unsigned mask, int done, int total) {
  // With a mask of 15 the progress object is asked at 1, 17, 33 and so on; with a mask of 0 it is
  // not asked at all.
  return progress && (static_cast<unsigned>(done) & mask) == 1 && progress->Step(done, total) != 0;
}

// fn over every live arc that existed at the start (selected ones only),
// polling the progress object; a non-zero answer ends the loop.
template <class Fn>
void ForEachArc(KvtLayer& layer, int selectedOnly, HxProgress* progress, Fn fn) {
  // The count is fixed before the loop, so arcs that fn adds, for example by splitting, are not
  // visited in the same run.
  const int count = layer.GetTableCount(KIND_ARC);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(std::max(count, 0))) : 0;
  for (int id = 1; id <= count; ++id) {
    if (Poll(progress, mask, id, count)) break;
    const _ARC* a = layer.GetArc(id);
    if (a && (!selectedOnly || (a->Flag & ELEM_SELECTED))) fn(id);
  }
}

// The filters combine: a node has to pass each one that is set, and with none set every live node
// passes.
bool NodePasses(KvtLayer& layer, int id, const JoinNodeFilter& f) {
  const _NODE* n = layer.GetNode(id);
  if (!n) return false;
  if (f.selectedNodesOnly && !(n->Flag & ELEM_SELECTED)) return false;
  if (f.selectedArcsOnly)
    for (int k = 0; k < n->nA && n->A; ++k) {
      // Entries whose arc is dead do not count against the node.
      const _ARC* a = layer.GetArc(ArcNumber(n->A[k]));
      if (a && !(a->Flag & ELEM_SELECTED)) return false;
    }
  // Only a positive answer counts as inside.
  if (f.area && PointInPolygon(n->P, *f.area) <= 0) return false;
  return true;
}

// Vertices installed on the arc in place of its own.
bool InstallVertices(KvtLayer& layer, int id, const std::vector<_FPOINT>& v) {
  _ARC* a = layer.GetArc(id);
  if (!a || v.size() < 1) return false;
  // The new list is allocated before the old one is freed, so a failed allocation leaves the arc
  // as it was. Extents are left to the caller.
  auto* list = static_cast<_FPOINT*>(layer.ReallocMem(nullptr, 0, static_cast<int>(v.size() * sizeof(_FPOINT))));
  if (!list) return false;
  std::memcpy(list, v.data(), v.size() * sizeof(_FPOINT));
  layer.FreeMem(a->AP);
  a->AP = list;
  a->nAP = static_cast<int32_t>(v.size());
  return true;
}

// True for a line without length: fewer than two vertices, or two at the same x and y. A closed
// arc reduced to its ends gives this; z is not compared.
bool Degenerate(const std::vector<_FPOINT>& v) {
  return v.size() < 2 || (v.size() == 2 && v[0].x == v[1].x && v[0].y == v[1].y);
}

}  // namespace

int ReverseArc(KvtLayer& layer, int id) {
  if (id < 1 || id > layer.GetTableCount(KIND_ARC)) return 0;
  _ARC* a = layer.GetArc(id);
  if (!a) return 0;
  const int32_t now = Now();
  // The callback logs the arc and the nodes concerned, and stamps the nodes. The arc's own stamp
  // waits until its shape record has been checked.
  ArcView(layer).Reverse(id, [&](int kind, int record) {
    if (kind == KIND_ARC) {
      LogArcChange(layer, record);
      return;
    }
    LogNodeChange(layer, record);
    ElementTables(layer).StampNode(record, now);
  });
  // Right and left change places when the direction turns.
  std::swap(a->RA, a->LA);
  SplineFitMap* fits = layer.GetSplineFits();
  // The shape record has to be tested against the old stamp. Once StampArc has run, a current
  // record would look outdated; it is therefore reversed afterwards and given the new stamp.
  const bool current = fits && fits->DropIfOlder(id, static_cast<uint32_t>(a->TM));
  ElementTables(layer).StampArc(id, now);
  if (current) fits->Reverse(id, static_cast<uint32_t>(a->TM));
  for (int p = 1; p <= layer.GetTableCount(KIND_POL); ++p) {
    _POL* pol = layer.GetPol(p);
    if (!pol || !pol->PBA) continue;
    bool plus = false, minus = false;
    // Each entry keeps its place and changes sign, so 3, -7, 9 becomes 3, 7, 9 for arc 7. A
    // boundary that runs along both sides of the arc holds 7 and -7; both are turned, and the scan
    // ends once both signs have been met.
    for (int k = 0; k < pol->nPBA && !(plus && minus); ++k) {
      if (pol->PBA[k] == id) {
        pol->PBA[k] = -id;
        plus = true;
      } else if (pol->PBA[k] == -id) {
        pol->PBA[k] = id;
        minus = true;
      }
    }
  }
  layer.SetModified(TRUE);
  return 1;
}

int ReverseSelectedArcs(KvtLayer& layer, HxArray<int>* reversed) {
  int n = 0;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    const _ARC* a = layer.GetArc(id);
    if (!a || !(a->Flag & ELEM_SELECTED) || !ReverseArc(layer, id)) continue;
    ++n;
    if (reversed) reversed->Add(id);
  }
  return n;
}

int JoinArcsAtDegree2Nodes(KvtLayer& layer, const JoinNodeFilter& filter, int level, int polygonFlag,
                           const std::vector<int>* compare, const std::vector<int>* text) {
  int joins = 0;
  for (int id = 1; id <= layer.GetTableCount(KIND_NODE); ++id) {
    const _NODE* n = layer.GetNode(id);
    // The cheap test for two different arcs comes before the filter, which may have to search a
    // polygon.
    if (!n || n->nA != 2 || !n->A || n->A[0] + n->A[1] == 0) continue;
    if (!NodePasses(layer, id, filter)) continue;
    if (LayerEditSteps::JoinArcs(layer, id, level, polygonFlag, compare, text) > 0) ++joins;
  }
  return joins;
}

int JoinArcsAtNode(KvtLayer& layer, int id, const std::vector<int>* compare, const std::vector<int>* text,
                   int options) {
  if (id < 1 || id > layer.GetTableCount(KIND_NODE) || !layer.GetNode(id)) return 0;
  const int arcCount = layer.GetTableCount(KIND_ARC);
  KvtDb* rows = layer.GetDb(KIND_ARC);
  static const std::vector<int> kNoFields;
  int joins = 0;
  // Pairs entry i with the later ones, last first. A join takes both entries off the node, so the
  // node is fetched again and i stays: with 4 entries, joining 0 and 3 leaves 2, which are then
  // tried as 0 and 1. The loop ends when the node has died or entry i has no partner left.
  for (int i = 0;;) {
    _NODE* n = layer.GetNode(id);
    if (!n || i >= n->nA - 1) break;
    bool joined = false;
    for (int j = n->nA - 1; j > i && !joined; --j) {
      const int ei = n->A[i], ej = n->A[j];
      const int c = ArcNumber(ei), b = ArcNumber(ej);
      if (c < 1 || c > arcCount || b < 1 || b > arcCount) return 0;
      if (c == b || !layer.GetArc(c) || !layer.GetArc(b)) continue;
      if (rows && rows->RecordsDifferOn(c, b, compare ? *compare : kNoFields)) continue;
      // The node's other entries stay on it.
      if (LayerEditSteps::JoinArcPair(layer, id, ei, ej, 2, options & 1, nullptr,
                                      text && !text->empty() ? text : nullptr) <= 0)
        continue;
      ++joins;
      joined = true;
    }
    if (!joined) ++i;  // a join restarts the scan at the same entry
  }
  return joins;
}

void JoinArcsEx(KvtLayer& layer, int mode, const JoinNodeFilter& filter, int level, int polygonFlag,
                const std::vector<int>* compare, const std::vector<int>* text) {
  if (mode == 0 || !compare || compare->empty()) {
    JoinArcsAtDegree2Nodes(layer, filter, level, polygonFlag, compare, text);
    return;
  }
  if (polygonFlag) mode |= 4;
  // Null and an empty list come to the same thing, as JoinArcsAtNode passes null on for both.
  static const std::vector<int> kNoText;
  for (int id = 1; id <= layer.GetTableCount(KIND_NODE); ++id)
    if (NodePasses(layer, id, filter)) JoinArcsAtNode(layer, id, compare, text ? text : &kNoText, mode);
}

int SplitArcAtAllVertices(KvtLayer& layer, int mode, int id) {
  const _ARC* a = layer.GetArc(id);
  if (!a) return 0;
  KvtDb* nodes = layer.GetDb(KIND_NODE);
  // The node numbers are read before the first split, because the arc's end node may change with
  // it.
  const int source = mode == 1 ? a->N1 : mode == 2 ? a->N2 : 0;
  int splits = 0;
  // Going from the back keeps the remaining vertex numbers valid on the shortened arc. Five
  // vertices are split at 3, 2 and 1; an arc of two has no interior vertex and gives 0.
  for (int v = a->nAP - 2; v >= 1; --v) {
    const int node = LayerEditSteps::SplitArc(layer, id, v, nullptr, nullptr, 1);
    if (!node) continue;
    ++splits;
    if (nodes && source > 0) nodes->CopyRecordEx(node, source, 0);
  }
  return splits;
}

int SplitArcsAtAllVertices(KvtLayer& layer, int mode, int selectedOnly, HxProgress* progress) {
  int total = 0;
  ForEachArc(layer, selectedOnly, progress, [&](int id) { total += SplitArcAtAllVertices(layer, mode, id); });
  return total;
}

int GeneralizeArcByMethod(KvtLayer& layer, int id, int method, double t, int smoothing) {
  // Written as !(t > 0) so that a NaN tolerance is refused too.
  if (id < 1 || id > layer.GetTableCount(KIND_ARC) || !(t > 0) || method < 0 || method > 5) return 0;
  const _ARC* a = layer.GetArc(id);
  // Method 5 also takes arcs of two vertices, since it may collapse them; the others need an
  // interior vertex to remove.
  if (!a || !a->AP || a->nAP < (method == 5 ? 2 : 3)) return 0;
  // The original vertices are kept aside for restoring the ends, comparing the count and storing
  // the shape record.
  const std::vector<_FPOINT> input(a->AP, a->AP + a->nAP);
  std::vector<_FPOINT> v = input;
  // Smoothing first.
  if (smoothing && input.size() > 3) {
    bool done = false;
    if (smoothing == 1) {
      HxArray<_FPOINT> in, out;
      for (const _FPOINT& p : input) in.Add(p);
      if (CurveFitArray(in, out, t / 2, 20) && out.GetSize() >= 2) {
        v.assign(out.GetData(), out.GetData() + out.GetSize());
        done = true;
      }
    } else if (smoothing == 2) {
      std::vector<_FPOINT> out;
      if (SplinePolyline(input.data(), static_cast<int>(input.size()), out, 0, 20) && out.size() >= 2) {
        v = out;
        done = true;
      }
    }
    // Failed smoothing falls back to the original vertices and counts as none, so the tests at the
    // end treat the arc as unsmoothed.
    if (!done) {
      v = input;
      smoothing = 0;
    }
  } else {
    smoothing = 0;
  }
  // Sized after smoothing, which may have added vertices.
  std::vector<_FPOINT> work(v.size() + 2);
  if (method == 1 || method == 2) {
    const int n = ReducePolyline(v.data(), static_cast<int>(v.size()), 0.6 * t, work.data());
    if (n < 2) return 0;
    v.assign(work.begin(), work.begin() + n);
    // The ends are put back exactly, because the arc's nodes lie there.
    v.front() = input.front();
    v.back() = input.back();
    if (Degenerate(v)) return 0;
  }
  if (method == 0 || method == 2) {
    const int n = SimplifyPolyline(v.data(), static_cast<int>(v.size()), t, work.data());
    if (n < 2) return 0;
    v.assign(work.begin(), work.begin() + n);
    if (Degenerate(v)) return 0;
  }
  if (method == 4) {
    const int n = SimplifyPolylineDP(v.data(), static_cast<int>(v.size()), t, work.data());
    if (n < 2) return 0;
    v.assign(work.begin(), work.begin() + n);
    if (Degenerate(v)) return 0;
  }
  if (method == 3 || method == 5) {
    const double t2 = t * t;
    // Passes repeat until one removes nothing. Of a close pair the earlier vertex goes, except at
    // k = 1, where vertex 1 goes, so the first vertex stays, and the last one while more than two
    // remain. On a line at 0, 1, 5, 6 with t = 2, the vertices at 5 and 1 go, leaving 0 and 6. A
    // distance of exactly t is kept.
    for (bool removed = true; removed && !(method == 3 && v.size() <= 2);) {
      removed = false;
      for (size_t k = v.size() - 1; k >= 1 && k < v.size(); --k) {
        if (method == 3 && v.size() <= 2) break;
        if (PointDistanceSq(v[k], v[k - 1]) < t2) {
          v.erase(v.begin() + static_cast<long>(k == 1 ? k : k - 1));
          removed = true;
        }
        if (v.size() <= 1) break;
      }
      if (v.size() <= 1) break;
    }
    if (v.size() <= 1) {
      if (method == 3) return 0;
      // The node numbers are copied first, as the arc's record cannot be relied on after the
      // deletion. A closed arc has one node and nothing to merge.
      const int n1 = a->N1, n2 = a->N2;
      LayerEditSteps::DeleteArc(layer, id);
      if (n1 != n2 && layer.GetNode(n1) && layer.GetNode(n2)) LayerEditSteps::MergeNodes(layer, n1, n2, 0, 2);
      return 1;
    }
  }
  // Without smoothing, a result with no fewer vertices counts as no change, and nothing is logged
  // or stamped.
  if (v.size() >= input.size() && !smoothing) return 0;
  LogArcChange(layer, id);
  if (!InstallVertices(layer, id, v)) return 0;
  UpdateArc(layer, id, 1);
  _ARC* changed = layer.GetArc(id);
  changed->TM = Now();
  // The record keeps the vertices from before the smoothing and carries the arc's new stamp, so it
  // counts as current.
  if (smoothing == 1)
    if (SplineFitMap* fits = layer.GetSplineFits())
      fits->SetShape(id, input, 1, static_cast<uint32_t>(changed->TM));
  layer.SetModified(TRUE);
  return 1;
}

int GeneralizeArcsByMethod(KvtLayer& layer, int method, double t, int smoothing, int selectedOnly,
                           HxProgress* progress) {
  int any = 0;
  ForEachArc(layer, selectedOnly, progress, [&](int id) { any |= GeneralizeArcByMethod(layer, id, method, t, smoothing); });
  return any;
}
