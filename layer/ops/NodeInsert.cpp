/*
 * Edits the arcs and nodes of a layer and keeps polygon boundary lists in step with the cuts and
 * with the removal of doubled and folded arcs. A search finds the arcs near a point, a split puts
 * a node there, a merge joins two nodes, and removal passes then delete arcs that are doubled,
 * folded or dangling. The ArcPolygonMap tells which boundaries to rewrite and must be built before
 * the edits that take it; ArcPieceGrids must be told of each split through Cut. Boundary
 * references are signed: a negative one runs along the arc backwards.
 */
#include "layer/ops/NodeInsert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "geom/Outcode.h"
#include "geom/SegmentBoxGrid.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerNetworkViews.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/EditSteps.h"
#include "util/HxProgress.h"

namespace {

// The range test comes before the lookup, so zero, negative and too large IDs all give null, as
// does an arc that is no longer live.
_ARC* LiveArcAt(const KvtLayer& layer, int id) {
  _ARC* a = (id >= 1 && id <= layer.GetTableCount(KIND_ARC)) ? layer.GetArc(id) : nullptr;
  return (a && a->Status == 1) ? a : nullptr;
}

_NODE* LiveNodeAt(const KvtLayer& layer, int id) {
  _NODE* n = (id >= 1 && id <= layer.GetTableCount(KIND_NODE)) ? layer.GetNode(id) : nullptr;
  return (n && n->Status == 1) ? n : nullptr;
}

// Inserts `ref` into the polygon's boundary at position `at`.
bool InsertBoundaryRef(KvtLayer& layer, _POL& p, int at, int ref) {
  const int bytes = static_cast<int>(sizeof(int32_t)) * p.nPBA;
  // The polygon is changed only once the larger block is there, so a failure leaves its list as it
  // was. The block may move: callers must read PBA again afterwards.
  auto* grown = static_cast<int32_t*>(layer.ReallocMem(p.PBA, bytes, bytes + static_cast<int>(sizeof(int32_t))));
  if (!grown) return false;
  // Inserting 9 at position 1 of {5, 8} shifts the 8 up and gives {5, 9, 8}.
  std::memmove(grown + at + 1, grown + at, sizeof(int32_t) * static_cast<size_t>(p.nPBA - at));
  grown[at] = ref;
  p.PBA = grown;
  ++p.nPBA;
  return true;
}

}  // namespace

void BuildArcPolygonMap(const KvtLayer& layer, ArcPolygonMap& map) {
  map.clear();
  const int n = layer.GetTableCount(KIND_POL);
  for (int id = 1; id <= n; ++id) {
    const _POL* p = layer.GetPol(id);
    if (!p || p->Status != 1 || !p->PBA) continue;
    for (int k = 0; k < p->nPBA; ++k) map.emplace(ArcNumber(p->PBA[k]), id);
  }
}

ArcPieceGrids::ArcPieceGrids(const KvtLayer& layer, int minVertices) {
  const int count = layer.GetTableCount(KIND_ARC);
  // The vector is indexed by arc ID; IDs start at 1, so slot 0 stays unused.
  pieces.resize(static_cast<size_t>(std::max(count, 0)) + 1);
  for (int id = 1; id <= count; ++id) {
    const _ARC* a = LiveArcAt(layer, id);
    if (!a || !a->AP || a->nAP < std::max(minVertices, 2)) continue;
    pieces[static_cast<size_t>(id)].grid = static_cast<int>(grids.size());
    grids.push_back(std::make_unique<SegmentBoxGrid>(a->AP, a->nAP));
  }
}

ArcPieceGrids::~ArcPieceGrids() = default;

// The tail's vertex k is vertex offset + k of the arc the grid was built from. Cutting a gridded
// arc at 40 gives its tail offset 40, and cutting that tail at 10 gives the next one 50. The arc
// itself keeps its entry, since its leading vertices stay in place. The tail of an arc without a
// grid gets an empty entry and is read whole.
void ArcPieceGrids::Cut(int arc, int index, int tail) {
  if (tail < 1) return;
  if (pieces.size() <= static_cast<size_t>(tail)) pieces.resize(static_cast<size_t>(tail) + 1);
  Piece to;
  if (arc >= 1 && static_cast<size_t>(arc) < pieces.size() && pieces[static_cast<size_t>(arc)].grid >= 0)
    to = Piece{pieces[static_cast<size_t>(arc)].grid, pieces[static_cast<size_t>(arc)].offset + index};
  pieces[static_cast<size_t>(tail)] = to;
}

void ArcPieceGrids::Forget(int arc) {
  if (arc >= 1 && static_cast<size_t>(arc) < pieces.size()) pieces[static_cast<size_t>(arc)] = Piece{};
}

bool ArcPieceGrids::VerticesToRead(int arc, const _ARC& a, const _FRECT& box, std::vector<int>& out) const {
  if (arc < 1 || static_cast<size_t>(arc) >= pieces.size() || !a.AP) return false;
  const Piece& piece = pieces[static_cast<size_t>(arc)];
  const int n = a.nAP;
  if (piece.grid < 0 || n < 2 || piece.offset < 0) return false;
  const SegmentBoxGrid& grid = *grids[static_cast<size_t>(piece.grid)];
  // A piece with more segments than the grid holds past its offset cannot be matched to it and is
  // read whole.
  if (piece.offset + n - 1 > grid.SegmentCount()) return false;
  // The member buffer `found` is overwritten by each call, so one object must not be queried by
  // two threads at once, although the method is const.
  grid.Candidates(_FPOINT(box.x1, box.y1), _FPOINT(box.x2, box.y2), found);
  out.clear();
  // The first segment and both ends, which merges may have moved, and
  // the inner segments the grid finds.
  out.push_back(0);
  for (const int s : found) {
    const int j = s - piece.offset;
    // The range leaves out 0, n - 2 and n - 1, which are added separately, so no index appears
    // twice. With n 6, offset 40 and segments 41, 43, 44 found, j is 1, 3, 4; the 4 is dropped
    // here and comes back as n - 2, giving 0, 1, 3, 4, 5.
    if (j >= 1 && j <= n - 3) out.push_back(j);
  }
  if (n - 2 > 0) out.push_back(n - 2);
  out.push_back(n - 1);
  return true;
}

int SearchArcsInBox(const KvtLayer& layer, const _FRECT& box, const std::vector<int>& candidates, int skipMarked,
                    int selectedOnly, std::vector<_ITEMID>& out) {
  return SearchArcsInBox(layer, box, candidates, skipMarked, selectedOnly, out, nullptr);
}

int SearchArcsInBox(const KvtLayer& layer, const _FRECT& box, const std::vector<int>& candidates, int skipMarked,
                    int selectedOnly, std::vector<_ITEMID>& out, const ArcPieceGrids* grids) {
  // Buffers kept between the calls of one thread: the probe runs once per
  // crossing point.
  thread_local std::vector<_ITEMID> vertices, segments;
  thread_local std::vector<int> metNodes, toRead;
  vertices.clear();
  segments.clear();
  metNodes.clear();
  const int layerId = layer.GetId();
  for (int id : candidates) {
    const _ARC* a = LiveArcAt(layer, id);
    if (!a || !a->AP || (skipMarked && a->reserved[0] == 1)) continue;
    if (selectedOnly && !(a->Flag & ELEM_SELECTED)) continue;
    if (RectOutcode(a->Box, box)) continue;
    const bool some = grids && grids->VerticesToRead(id, *a, box, toRead);
    const int reads = some ? static_cast<int>(toRead.size()) : a->nAP;
    for (int r = 0; r < reads; ++r) {
      const int j = some ? toRead[static_cast<size_t>(r)] : r;
      _ITEMID hit(layerId, KIND_ARC, id);
      hit.Index = j;
      if (PointOutcode(a->AP[j], box) == 0) {
        vertices.push_back(hit);
      } else if (j + 1 < a->nAP && SegmentOutcode(a->AP[j], a->AP[j + 1], box) == 0) {
        _FPOINT nearest;
        SegmentNearestToRectCentre(a->AP[j], a->AP[j + 1], box, &nearest);
        if (PointOutcode(nearest, box) == 0) {
          hit.Sub = 1;
          segments.push_back(hit);
        }
      }
    }
  }
  // Of the arc ends at one node only the last in list order stays.
  for (int k = static_cast<int>(vertices.size()) - 1; k >= 0; --k) {
    const _ARC* a = layer.GetArc(vertices[static_cast<size_t>(k)].ID);
    const int j = vertices[static_cast<size_t>(k)].Index;
    const int node = j == 0 ? a->N1 : (j == a->nAP - 1 ? a->N2 : 0);
    if (j != 0 && j != a->nAP - 1) continue;
    if (std::find(metNodes.begin(), metNodes.end(), node) != metNodes.end()) vertices.erase(vertices.begin() + k);
    else metNodes.push_back(node);
  }
  out.assign(vertices.begin(), vertices.end());
  out.insert(out.end(), segments.begin(), segments.end());
  return static_cast<int>(out.size());
}

int SplitArcKeepPolygons(KvtLayer& layer, int arc, int index, const _FPOINT* point, int* newArc, int options,
                         ArcPolygonMap* map) {
  const _ARC* a0 = LiveArcAt(layer, arc);
  if (!a0 || !a0->AP) return 0;
  const int n = a0->nAP;
  if (point ? (index < 0 || index > n - 2) : (index < 1 || index > n - 2)) return 0;
  _FPOINT s = a0->AP[index];
  if (point) s = _FPOINT(point->x, point->y, (options & 2) ? point->z : a0->AP[index].z);
  // The cut position belongs to both parts. Of six vertices, a cut at vertex 2 keeps three and
  // gives the tail four; a point on segment 2 keeps vertices 0 to 2 plus the point, and the tail
  // is the point plus vertices 3 to 5.
  const int kept = point ? index + 2 : index + 1, tailCount = n - index;
  auto* keptVertices = static_cast<_FPOINT*>(std::malloc(sizeof(_FPOINT) * static_cast<size_t>(kept)));
  if (!keptVertices) return 0;
  const int oldTo = a0->N2;
  // Everything that can fail, the buffer, the tail and the node, is obtained before the arc is
  // touched, so each early return has only its own additions to undo.
  const int tail = LayerEditSteps::NewArc(layer, 1, tailCount, 0, oldTo, arc);
  if (!tail) {
    std::free(keptVertices);
    return 0;
  }
  const int node = LayerEditSteps::NewNode(layer, 1, 2, &s, 0);
  if (!node) {
    std::free(keptVertices);
    ArcView(layer).Delete(tail);
    return 0;
  }
  // References are taken only after the tail and node exist, so a table that grows while they are
  // made cannot leave them stale.
  _ARC& a = *layer.GetArc(arc);
  _ARC& t = *layer.GetArc(tail);
  t.AP[0] = s;
  for (int k = 1; k < tailCount; ++k) t.AP[k] = a.AP[index + k];
  t.Flag = a.Flag;
  t.RA = a.RA;
  t.LA = a.LA;
  // A label point past the cut moves to the tail, its z shifted like the vertex indexes: with z 5
  // and index 2 the tail gets 3 and the arc's z becomes 0.
  if (a.CP.z - 1 > index) {
    t.CP = a.CP;
    t.CP.z -= index;
    a.CP.z = 0;
  }
  std::memcpy(keptVertices, a.AP, sizeof(_FPOINT) * static_cast<size_t>(kept - 1));
  keptVertices[kept - 1] = s;
  layer.FreeMem(a.AP);
  a.AP = keptVertices;
  a.nAP = kept;
  a.TM = t.TM;
  const int32_t stamp = layer.GetNode(node)->TM;
  ArcView(layer).Split(arc, tail, node, [&](int kind, int id) {
    if (kind == KIND_NODE && id == oldTo && LiveNodeAt(layer, oldTo)) ElementTables(layer).StampNode(id, stamp);
  });
  // Both boxes must follow the new vertices, because SearchArcsInBox passes over an arc by its
  // stored box before reading any vertex.
  layer.UpdateArcBounds(&a);
  layer.UpdateArcBounds(&t);
  if (map && !map->empty()) {
    // Each map entry pairs with its own reference, so that a polygon using
    // the arc both ways gets the tail beside each reference once.
    std::map<int, int> entries;
    auto range = map->equal_range(arc);
    for (auto it = range.first; it != range.second; ++it) ++entries[it->second];
    const int polCount = layer.GetTableCount(KIND_POL);
    for (auto [pol, count] : entries) {
      if (pol < 1 || pol > polCount) continue;
      _POL* p = layer.GetPol(pol);
      if (!p || !p->PBA) continue;
      for (int k = 0; k < p->nPBA && count > 0; ++k) {
        // The tail follows the arc in a forward reference and precedes it in a backward one, so
        // the ring stays connected. With arc 5 and tail 12, {3, 5, -8} becomes {3, 5, 12, -8}, and
        // a reference -5 becomes -12, -5.
        if (p->PBA[k] == arc) {
          if (!InsertBoundaryRef(layer, *p, k + 1, tail)) break;
          ++k;
        } else if (p->PBA[k] == -arc) {
          if (!InsertBoundaryRef(layer, *p, k, -tail)) break;
          // The insertion pushed -arc one place up; this step lands on it, so the loop does not
          // meet the same reference again.
          ++k;
        } else {
          continue;
        }
        --count;
        map->emplace(tail, pol);
      }
    }
  }
  layer.SetModified(TRUE);
  if (newArc) *newArc = tail;
  return node;
}

int MergeNodeAt(KvtLayer& layer, int keep, int merged, const _FPOINT& p) {
  const LayerNodeView nodes = NodeView(layer);
  if (!nodes.Absorb(keep, merged)) return -1;
  // Two-vertex loops on the merged node have no length left.
  for (bool found = true; found && nodes.Live(keep);) {
    found = false;
    // A deletion changes the list being walked, so the scan leaves it at once and starts over
    // until it finds no such loop.
    for (const int ref : nodes.Arcs(keep)) {
      const int id = ArcNumber(ref);
      const _ARC* a = LiveArcAt(layer, id);
      if (!a || a->nAP != 2 || a->N1 != a->N2) continue;
      ArcView(layer).Delete(id);
      found = true;
      break;
    }
  }
  const _NODE* k = nodes.Live(keep);
  // The kept node is looked up again because it may not have outlived the deletion of its loops;
  // then there is nothing to move.
  if (k) LayerEditSteps::MoveNode(layer, keep, p, 6);
  layer.SetModified(TRUE);
  return 0;
}

namespace {

// The distinct polygons whose boundaries hold the arc, taken out of the map.
std::vector<int> TakeArcPolygons(ArcPolygonMap& map, int arc) {
  std::vector<int> pols;
  auto range = map.equal_range(arc);
  for (auto it = range.first; it != range.second; ++it) pols.push_back(it->second);
  // The old entries go before the callers rewrite the boundaries, so the dropped arc's number
  // leads to no polygon afterwards.
  map.erase(arc);
  std::sort(pols.begin(), pols.end());
  pols.erase(std::unique(pols.begin(), pols.end()), pols.end());
  return pols;
}

}  // namespace

int RemoveDoubledArcs(KvtLayer& layer, ArcPolygonMap* map, int preferSelected, HxProgress* progress) {
  const int nodes = layer.GetTableCount(KIND_NODE);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(nodes / 10 + 1)) : 0;
  // A pair joining two different nodes turns up at both of them, and the set keeps it once. Higher
  // ID first also orders the work: in the default case an arc serves as keeper before a still
  // higher one can replace it.
  std::set<std::pair<int, int>> pairs;
  bool stop = false;
  for (int id = 1; id <= nodes; ++id) {
    if (progress && (static_cast<unsigned>(id) & mask) == 1 && progress->Step(id, nodes)) stop = true;
    const _NODE* n = LiveNodeAt(layer, id);
    if (!n || !n->A) continue;
    // Gives the node at the other end of the arc, which the reference's sign tells apart from this
    // one, or -1 for an arc not live.
    auto far = [&](int ref) {
      const _ARC* a = LiveArcAt(layer, ArcNumber(ref));
      return a ? (ref < 0 ? a->N1 : a->N2) : -1;
    };
    for (int k = 0; k < n->nA; ++k)
      for (int m = k + 1; m < n->nA; ++m) {
        const int ak = ArcNumber(n->A[k]), am = ArcNumber(n->A[m]);
        if (ak == am) continue;
        const _ARC* x = LiveArcAt(layer, ak);
        const _ARC* y = LiveArcAt(layer, am);
        if (!x || !y || far(n->A[k]) < 0 || far(n->A[k]) != far(n->A[m]) || x->nAP != y->nAP) continue;
        pairs.emplace(std::max(ak, am), std::min(ak, am));
      }
    if (stop) break;
  }
  std::vector<std::pair<int, int>> found;
  for (auto [high, low] : pairs) {
    const _ARC* h = LiveArcAt(layer, high);
    const _ARC* l = LiveArcAt(layer, low);
    if (!h || !l || !h->AP || !l->AP || h->nAP != l->nAP) continue;
    const int n = h->nAP;
    bool same = true, reversed = false;
    for (int k = 0; k < n && same; ++k) same = layer.IsSamePoint(l->AP[k], h->AP[k]) != 0;
    // Reverse order is tried only when forward order fails; a negative low ID then records that
    // the two run against each other.
    if (!same) {
      same = reversed = true;
      for (int k = 0; k < n && same; ++k) same = layer.IsSamePoint(l->AP[k], h->AP[n - 1 - k]) != 0;
    }
    if (same) found.emplace_back(high, reversed ? -low : low);
  }
  // Where each dropped arc went (+dropped = the signed survivor), so that a
  // chain of repeats re-points onto the arc kept in the end.
  std::map<int, int> forward;
  // Follows the chain of dropped arcs and turns the sign at each reversed link: with forward[7] =
  // -4, resolve(-7) gives 4. The guard bounds the walk at 64 links.
  auto resolve = [&](int ref) {
    for (int guard = 0; guard < 64; ++guard) {
      auto it = forward.find(ArcNumber(ref));
      if (it == forward.end()) break;
      ref = ref < 0 ? -it->second : it->second;
    }
    return ref;
  };
  for (auto [keepRef, dropRef] : found) {
    if (preferSelected) {
      const _ARC* ka = layer.GetArc(ArcNumber(keepRef));
      const _ARC* da = layer.GetArc(ArcNumber(dropRef));
      if (!ka || !da) continue;
      // The swap carries the signs along, which is enough because only their difference counts:
      // (9, -5) becomes (-5, 9), still reversed.
      if (!(ka->Flag & ELEM_SELECTED) && (da->Flag & ELEM_SELECTED)) std::swap(keepRef, dropRef);
    }
    const int drop = ArcNumber(dropRef);
    _ARC* d = LiveArcAt(layer, drop);
    // An earlier pair may already have dropped this arc. For like arcs 3, 5 and 9, pair (5, 3)
    // drops 3, (9, 3) is passed over here, and (9, 5) moves the references on from 5 to 9.
    if (!d) continue;
    // +drop runs as keep (same order) or against it (reversed).
    const int sign = (keepRef < 0) != (dropRef < 0) ? -1 : 1;
    const int target = resolve(sign * ArcNumber(keepRef));
    LayerEditSteps::DropArc(layer, drop);
    forward[drop] = target;
    if (!map) continue;
    for (int pol : TakeArcPolygons(*map, drop)) {
      _POL* p = (pol >= 1 && pol <= layer.GetTableCount(KIND_POL)) ? layer.GetPol(pol) : nullptr;
      if (!p || !p->PBA) continue;
      for (int k = 0; k < p->nPBA; ++k)
        if (ArcNumber(p->PBA[k]) == drop) {
          // A backward reference flips the target: -3 with target -5 becomes 5.
          p->PBA[k] = p->PBA[k] > 0 ? target : -target;
          map->emplace(ArcNumber(target), pol);
        }
    }
  }
  if (!found.empty()) layer.SetModified(TRUE);
  // Pairs are counted, not deletions: three like arcs make three pairs but lose only two arcs.
  return static_cast<int>(found.size());
}

int RemoveFoldedLoops(KvtLayer& layer, ArcPolygonMap* map) {
  int removed = 0;
  const int arcs = layer.GetTableCount(KIND_ARC);
  for (int id = 1; id <= arcs; ++id) {
    const _ARC* a = LiveArcAt(layer, id);
    if (!a || !a->AP || a->N1 != a->N2 || a->nAP > 3) continue;
    LayerEditSteps::DropArc(layer, id);
    ++removed;
    if (!map) continue;
    // The loop starts and ends at one node: the ring closes without it.
    for (int pol : TakeArcPolygons(*map, id)) {
      _POL* p = (pol >= 1 && pol <= layer.GetTableCount(KIND_POL)) ? layer.GetPol(pol) : nullptr;
      if (!p || !p->PBA) continue;
      int kept = 0;
      // Compacts the list in place, the write position never passing the read position: without
      // arc 6, {4, 6, 9} becomes {4, 9}.
      for (int k = 0; k < p->nPBA; ++k)
        if (ArcNumber(p->PBA[k]) != id) p->PBA[kept++] = p->PBA[k];
      p->nPBA = kept;
    }
  }
  if (removed) layer.SetModified(TRUE);
  return removed;
}

int RemoveDanglingArcs(KvtLayer& layer) {
  const ConstLayerNodeView nodes = NodeView(std::as_const(layer));
  auto ends = [&](int node) {
    const _NODE* n = nodes.Live(node);
    return n ? n->nA : 0;
  };
  int removed = 0;
  // Works as a stack that may hold an arc more than once; a repeat whose arc is already gone is
  // skipped by the live test. Arcs are added again only after a deletion, so the loop ends.
  std::vector<int> todo;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) todo.push_back(id);
  // A deleted arc can leave its other end dangling: that end's arcs are
  // looked at again.
  while (!todo.empty()) {
    const int id = todo.back();
    todo.pop_back();
    const _ARC* a = LiveArcAt(layer, id);
    if (!a || a->N1 == a->N2 || (ends(a->N1) > 1 && ends(a->N2) > 1)) continue;
    // The end nodes are copied first because the arc's record is not to be read once it is
    // dropped. In a chain A-B-C with A free, dropping A-B leaves B with one end, so B-C is pushed
    // again and goes too.
    const int n1 = a->N1, n2 = a->N2;
    LayerEditSteps::DropArc(layer, id);
    ++removed;
    for (const int n : {n1, n2})
      if (nodes.Live(n))
        for (const int ref : nodes.Arcs(n)) todo.push_back(ArcNumber(ref));
  }
  if (removed) layer.SetModified(TRUE);
  return removed;
}
