// Node splits, arc ends snapped onto nodes, moves of one segment or vertex,
// and listed arcs and points moved or copied (see BatchEdits.h).
#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBounds.h"
#include "layer/LayerNetworkViews.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/BatchEdits.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

namespace {

int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

// The listed IDs of this layer's elements of the kind.
std::vector<int> Listed(const KvtLayer& layer, const std::vector<_ITEMID>& items, int kind) {
  // Order and duplicates of the list are kept.
  std::vector<int> ids;
  for (const _ITEMID& it : items)
    if (it.LayerID == layer.GetId() && it.Type == kind) ids.push_back(it.ID);
  return ids;
}

// After the arc's vertices moved: label point, extent, stamp, modified.
void ArcMoved(KvtLayer& layer, int id) {
  // The arc has to be live here; callers check that before they move its vertices.
  layer.GetArc(id)->TM = Now();
  UpdateArcPoint(layer, id);
  UpdateArc(layer, id, 1);
  layer.SetModified(TRUE);
}

}  // namespace

int ExplodeNodes(KvtLayer& layer, int selectedOnly) {
  // Nodes created below lie beyond this count and are not visited again.
  const int count = layer.GetTableCount(KIND_NODE);
  KvtDb* rows = layer.GetDb(KIND_NODE);
  int split = 0;
  for (int id = 1; id <= count; ++id) {
    const _NODE* n = layer.GetNode(id);
    if (!n || n->nA < 2 || !n->A || (selectedOnly && !(n->Flag & ELEM_SELECTED))) continue;
    LogNodeChange(layer, id);
    // Entries and position are copied because Attach changes the old node's list and NewNode may
    // move the node table.
    const std::vector<int32_t> entries(n->A, n->A + n->nA);
    const _FPOINT p = n->P;
    // Every entry with a live arc gets its own node, so three arc ends give three new nodes but
    // add 1 to the result. A closed arc is listed twice and ends up with two separate nodes.
    for (const int32_t e : entries) {
      const int a = ArcNumber(e);
      if (!layer.GetArc(a)) continue;
      LogArcChange(layer, a);
      const int fresh = LayerEditSteps::NewNode(layer, 1, 0, &p, -999);
      if (!fresh) continue;
      // The end leaves the old node for its own.
      ArcView(layer).Attach(e, fresh);
      LogNodeAdd(layer, fresh);
      if (rows) {
        rows->CopyRecordEx(fresh, id, 0);
        rows->NumberRecord(fresh);
      }
    }
    // Emptied, the old node died; an entry left on it (of a dead arc) goes with it.
    if (layer.GetNode(id)) NodeView(layer).Kill(id);
    ++split;
  }
  return split;
}

int SnapArcEndsToNodes(KvtLayer& layer, int options, HxProgress* progress) {
  const int count = layer.GetTableCount(KIND_NODE);
  const int arcs = layer.GetTableCount(KIND_ARC);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(std::max(count, 0))) : 0;
  int changed = 0;
  for (int id = 1; id <= count; ++id) {
    if (progress && (static_cast<unsigned>(id) & mask) == 1 && progress->Step(id, count)) break;
    const _NODE* n = layer.GetNode(id);
    if (!n || !n->A) continue;
    for (int k = 0; k < n->nA; ++k) {
      const int e = n->A[k], a = ArcNumber(e);
      // The number comes from the node's list, so it is checked against the table before use; dead
      // arcs and those without vertices are skipped.
      _ARC* arc = a >= 1 && a <= arcs ? layer.GetArc(a) : nullptr;
      if (!arc || !arc->AP || arc->nAP < 1) continue;
      _FPOINT& end = e > 0 ? arc->AP[0] : arc->AP[arc->nAP - 1];
      // A difference in z alone counts only with option 4. Without it the arc's own z is kept and
      // such an end is neither logged nor stamped.
      const bool differs = end.x != n->P.x || end.y != n->P.y || ((options & 4) && end.z != n->P.z);
      if (differs) {
        if (options & 2) LogArcChange(layer, a);
        // Fetched again after the hook, before the record is written.
        arc = layer.GetArc(a);
        arc->TM = Now();
        changed = 1;
      }
      _FPOINT& at = e > 0 ? arc->AP[0] : arc->AP[arc->nAP - 1];
      at.x = n->P.x;
      at.y = n->P.y;
      if (options & 4) at.z = n->P.z;
      if (differs && (options & 1)) UpdateArc(layer, a, 1);
    }
  }
  if (changed) layer.SetModified(TRUE);
  return changed;
}

int MoveArcSegment(KvtLayer& layer, int id, int s, double dx, double dy) {
  if (id < 1 || id > layer.GetTableCount(KIND_ARC)) return 0;
  _ARC* a = layer.GetArc(id);
  // Four vertices make segments 0 to 2; an arc of fewer than two has none and is refused.
  if (!a || !a->AP || s < 0 || s > a->nAP - 2) return 0;
  LogArcChange(layer, id);
  a = layer.GetArc(id);
  for (const int k : {s, s + 1}) {
    a->AP[k].x += dx;
    a->AP[k].y += dy;
  }
  // End positions and node numbers are copied out before MoveNode runs, so the second call does
  // not depend on the arc's record after the first.
  const _FPOINT first = a->AP[0], last = a->AP[a->nAP - 1];
  const int n1 = a->N1, n2 = a->N2;
  // The segment reaches the last vertex: with 4 vertices that is s = 2. An arc of a single segment
  // moves both its nodes.
  const bool moveEnd = a->nAP == s + 2;
  if (s == 0) LayerEditSteps::MoveNode(layer, n1, first, 4);
  if (moveEnd) LayerEditSteps::MoveNode(layer, n2, last, 4);
  ArcMoved(layer, id);
  return 1;
}

int MoveArcVertex(KvtLayer& layer, int id, int i, const _FPOINT& p) {
  if (id < 1 || id > layer.GetTableCount(KIND_ARC)) return 0;
  _ARC* a = layer.GetArc(id);
  if (!a || !a->AP || i < 0 || i > a->nAP - 1) return 0;
  LogArcChange(layer, id);
  a = layer.GetArc(id);
  // Taken before any node moves, so that the test for the end vertex does not depend on a later
  // state of the arc.
  const int last = a->nAP - 1;
  if (i == 0) LayerEditSteps::MoveNode(layer, a->N1, p, 4);
  a = layer.GetArc(id);
  if (i == last) LayerEditSteps::MoveNode(layer, a->N2, p, 4);
  a = layer.GetArc(id);
  // Written after the node moves, so the vertex holds exactly p, z included, whatever MoveNode did
  // to the arc's end.
  a->AP[i] = p;
  ArcMoved(layer, id);
  return 1;
}

int CopyArcMoved(KvtLayer& layer, int id, double dx, double dy) {
  const _ARC* a = layer.GetArc(id);
  if (!a || !a->AP || a->nAP < 2) return 0;
  HxArray<_FPOINT> moved;
  for (int k = 0; k < a->nAP; ++k) moved.Add(_FPOINT(a->AP[k].x + dx, a->AP[k].y + dy, a->AP[k].z));
  SplineFitMap* fits = layer.GetSplineFits();
  SplineFit shape;
  // An outdated shape is dropped rather than copied. The copy is taken now, while the source arc's
  // stamp is at hand.
  const bool current = fits && fits->DropIfOlder(id, static_cast<uint32_t>(a->TM)) &&
                       fits->CopyOut(id, shape, static_cast<uint32_t>(a->TM));
  // Adding an arc may move the arc table, so what is still needed from the source is copied first
  // and the old pointer is not used again.
  const _FPOINT cp = a->CP;
  const int n1 = a->N1, n2 = a->N2;
  const int fresh = LayerEditSteps::AddArcFromArray(layer, moved, 0);
  if (!fresh) return 0;
  _ARC* c = layer.GetArc(fresh);
  // A set label point (z above 0) goes along, wherever it lies.
  if (cp.z > 0) c->CP = _FPOINT(cp.x + dx, cp.y + dy, cp.z);
  if (KvtDb* rows = layer.GetDb(KIND_ARC)) rows->CopyRecordEx(fresh, id, 0);
  if (KvtDb* nodes = layer.GetDb(KIND_NODE)) {
    // The new arc has its own end nodes; they take over the attribute rows of the source's start
    // and end node respectively.
    nodes->CopyRecordEx(c->N1, n1, 0);
    nodes->CopyRecordEx(c->N2, n2, 0);
  }
  if (current) {
    // The copied shape still names the source arc, so it is renumbered before it is stored.
    // Translate then shifts it and gives it the new arc's stamp, which makes it current for the
    // copy.
    auto copy = std::make_unique<SplineFit>(shape);
    copy->arc = fresh;
    fits->Set(fresh, std::move(copy));
    fits->Translate(fresh, dx, dy, static_cast<uint32_t>(layer.GetArc(fresh)->TM));
  }
  return fresh;
}

int MoveListedArcs(KvtLayer& layer, const std::vector<_ITEMID>& items, double dx, double dy) {
  std::vector<int> moved;
  for (const int id : Listed(layer, items, KIND_ARC))
    if (LayerEditSteps::MoveArc(layer, id, dx, dy)) moved.push_back(id);
  if (moved.empty()) return 0;
  // Merging waits until all listed arcs have moved, so that ends are compared at their final
  // places.
  LayerTopologySteps::MergeCoincidentNodes(layer, &moved, 0, 0);
  return 1;
}

int CopyListedArcs(KvtLayer& layer, const std::vector<_ITEMID>& items, double dx, double dy) {
  std::vector<int> made;
  for (const int id : Listed(layer, items, KIND_ARC))
    if (const int fresh = CopyArcMoved(layer, id, dx, dy)) made.push_back(fresh);
  if (made.empty()) return 0;
  // Each copy arrives with separate end nodes. Two arcs that met at a node give four nodes at
  // first, and merging the two that coincide leaves three, so the copies are connected like their
  // originals.
  LayerTopologySteps::MergeCoincidentNodes(layer, &made, 0, 0);
  return 1;
}

namespace {

// fn(id, shifted position) for every live listed point of this layer; 1 when any answered non-zero.
template <class Fn>
int ForListedPnts(KvtLayer& layer, const std::vector<_ITEMID>& items, double dx, double dy, Fn fn) {
  int any = 0;
  for (const int id : Listed(layer, items, KIND_PNT)) {
    const _PNT* p = layer.GetPnt(id);
    if (!p) continue;
    // The position is taken by value before fn runs, since fn may add points and move the table. z
    // is passed on unchanged.
    const _FPOINT at = p->GetP();
    if (fn(id, _FPOINT(at.x + dx, at.y + dy, at.z))) any = 1;
  }
  return any;
}

}  // namespace

int MoveListedPnts(KvtLayer& layer, const std::vector<_ITEMID>& items, double dx, double dy) {
  return ForListedPnts(layer, items, dx, dy,
                       [&](int id, const _FPOINT& to) { return LayerEditSteps::MovePnt(layer, id, to); });
}

int CopyListedPnts(KvtLayer& layer, const std::vector<_ITEMID>& items, double dx, double dy) {
  return ForListedPnts(layer, items, dx, dy, [&](int id, const _FPOINT& to) {
    const int fresh = LayerEditSteps::NewPnt(layer, 1, &to, id);
    // The addition is logged once the point exists; a failed creation logs nothing and does not
    // count as a change.
    if (fresh) LogPntAdd(layer, fresh);
    return fresh;
  });
}
