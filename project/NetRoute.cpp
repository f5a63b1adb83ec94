// The route search object: builds the working network for a box from the
// slot set's layer files, snaps the two points onto it, searches the route
// and widens the area while no route is found, as long as widening brings
// in further slot entries and the arc budget allows.
#include "project/NetRoute.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "coord/FrameConvert.h"
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"
#include "layer/route/NetSlotSet.h"
#include "project/KvtMgr.h"
#include "util/HxConf.h"
#include "util/HxFileTemp.h"
#include "util/HxProgress.h"

namespace {

// The route searches and the round trips tie a point within 0.1 mm on the
// map sheet of the working network.
constexpr double kPrepareMm = 0.1;

int RectHolds(const _FRECT& outer, const _FRECT& inner) {
  return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2 ? 1 : 0;
}

}  // namespace

NetRoute::NetRoute() {
  MaxArc = HxConfGetInt(u"NetRoute", u"MaxArc", 100000);
  MaxMesh = HxConfGetInt(u"NetRoute", u"MaxMesh", 1024);
  m_strSlotSet = HxConfGetString(u"NetRoute", u"Wvec", u"@NetRoute@");
}

NetRoute::~NetRoute() { DropNetwork(); }

// Forgets the network whether it is owned or borrowed; only an owned one is freed. The counts go
// with it because the widening in Search compares against them.
void NetRoute::DropNetwork() {
  m_pNetwork = nullptr;
  m_pOwnedNetwork.reset();
  m_nRunningArcs = 0;
  m_nMergedEntries = 0;
}

int NetRoute::Open(KvtMgr* project, const std::u16string& slotSetName, const std::u16string& layerName,
                   int bindMode) {
  if (!project) return 0;
  m_pMgr = project;
  KvtLayer* layer = layerName.empty() ? nullptr : project->FindLayerByName(layerName.c_str());
  if (layer) {
    if (layer->GetLoadState() != KvtLoadNormal) layer->LoadDeferred(0, nullptr);
    DropNetwork();
    m_nMode = bindMode | 1;
    // Modes 0 and 1 become 1, and 2 and 3 become 3. Setting the low bit keeps mode 0 for networks
    // built from slots, the only ones that are dropped and rebuilt as requests move; SplitArcAt
    // knows the project's own layer by mode 3.
    if (bindMode < 2) m_pOwnedNetwork.reset(layer->Dup(KvtLayer::kDupWhole));
    m_pNetwork = bindMode < 2 ? m_pOwnedNetwork.get() : layer;
    if (!m_pNetwork) return 0;
    m_nCoordKind = m_pNetwork->GetType();
    if (m_nCoordKind == 3) return 0;
    m_strLayer = layerName;
    return 1;
  }
  if (!slotSetName.empty()) m_strSlotSet = slotSetName;
  if (!FindSlotSet()) return 0;
  m_nCoordKind = GetCoordKind();
  return m_nCoordKind == 3 ? 0 : 1;
}

// A set given through SetSlotSet wins over the project's set of the stored name. A set without
// entries counts as none, so callers need test only for null.
NetSlotSet* NetRoute::FindSlotSet() {
  NetSlotSet* set = m_pSlotSet ? m_pSlotSet : (m_pMgr ? m_pMgr->FindSlotSet(m_strSlotSet) : nullptr);
  return set && set->GetEntryCount() > 0 ? set : nullptr;
}

KvtLayer* NetRoute::GetSlotLayer(int index) {
  NetSlotSet* set = FindSlotSet();
  return set ? set->LoadLayer(index) : nullptr;
}

// Without a network the first slot entry speaks for the whole set, and asking may load its layer.
// The result is 0 when that layer cannot be had.
int NetRoute::GetCoordKind() {
  if (m_pNetwork) return m_pNetwork->GetType();
  KvtLayer* first = GetSlotLayer(0);
  return first ? first->GetType() : 0;
}

int NetRoute::ListSlotsInBox(const _FRECT& box, HxArray<int>& out, int& arcSum) {
  return ListNetSlotsInBox(FindSlotSet(), m_nCoordKind, box, out, arcSum);
}

int NetRoute::BuildNetwork(const _FRECT& box, int forSearch, HxProgress* progress) {
  HxArray<int> entries;
  int arcSum = 0;
  const int listed = ListSlotsInBox(box, entries, arcSum);
  // Both budgets must be exceeded to refuse. With the defaults, 150000 arcs in 400 entries are
  // still built, while the same arcs in 2000 entries give -1.
  if (forSearch && arcSum > MaxArc && listed > MaxMesh) return -1;
  auto layer = std::make_unique<KvtLayer>();
  SetNetworkFrame(*layer, m_nCoordKind, box);
  CoordInfo extent;
  extent.Assign(*layer);
  // The arcs of the slot layers merged into this layer: the widening of a
  // search goes by them.
  int mergedArcs = 0;
  for (int k = 0; k < entries.GetSize(); ++k) {
    if (progress && progress->Step(k, entries.GetSize())) break;
    KvtLayer* slot = GetSlotLayer(entries[k]);
    if (!slot) continue;
    if (forSearch) {
      slot->RefreshTables(0xffff);
      // Counted from the slot's refreshed table before merging. A build for CheckPos skips this
      // and leaves the running count at 0.
      mergedArcs += slot->GetTableCount(KIND_ARC);
      layer->MergeLayer(slot, 1, nullptr);
      layer->RefreshTables(0xffff);
    } else {
      layer->MergeLayer(slot, 0x10000001, nullptr);
    }
    extent.UnionExtent(slot->GetCoordInfo());
  }
  if (progress && progress->IsCancelled()) return 0;
  if (forSearch) layer->BuildNodeHash(1, nullptr);
  double tolerance = 0;
  layer->MmToWorldLength(kPrepareMm, 1, tolerance);
  layer->PrepareNetwork(0, tolerance, 0, 0, nullptr, progress);
  if (progress && progress->IsCancelled()) return 0;
  // The members change only from here on, after the last cancel check; a stopped build just frees
  // its partial layer.
  DropNetwork();
  m_nMode = 0;
  m_nRunningArcs = mergedArcs;
  extent.GetBounds(m_NetworkExtent);
  m_pOwnedNetwork = std::move(layer);
  m_pNetwork = m_pOwnedNetwork.get();
  if (m_pMgr)
    if (KvtLayer* base = m_pMgr->GetBaseLayer()) m_pNetwork->SetJgd(base->GetDatum());
  // This is the number of entries listed, including those whose layer did not load, so that Search
  // can compare it with another listing.
  m_nMergedEntries = listed;
  return 1;
}

// The narrowest tolerance that hits wins: with a half-width of 5 the tries use 5, 10 and 20, and a
// wider try is made only when the one before found nothing.
int NetRoute::FindSnapHit(KvtLayer* network, const _FPOINT& p, int& arc, int& vertex, _FPOINT& at) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const double f = attempt == 0 ? 1 : (attempt == 1 ? 2 : 4);
    const double tol[3] = {m_SnapTolerance.x * f, m_SnapTolerance.y * f, 0};
    const int r = network->SearchNearPoint(p, 0x8003, tol, &arc, &vertex, 0, &at, nullptr, 0, 0, 0, 0);
    if (r) return r;
  }
  return 0;
}

// A hit of kind 1 lies on a vertex: the first or last one yields the arc's existing node and
// nothing is split. Kind 2 passes the point itself, for a split between vertices.
int NetRoute::SplitArcAt(KvtLayer* network, int arc, int vertex, const _FPOINT& p, int kind) {
  const _ARC* a = network->GetArc(arc, 0);
  if (!a) return 0;
  if (kind == 1 && vertex == 0) return a->N1;
  if (kind == 1 && vertex == a->nAP - 1) return a->N2;
  if (m_nMode != 3) return network->SplitArc(arc, vertex, kind == 2 ? &p : nullptr, nullptr, 0);
  // The project's own layer is never edited: the end nearer along the arc.
  double before = 0, after = 0;
  // Sums the length along the arc on both sides of the hit. For vertices at 0, 10 and 30 on a line
  // and a hit at 12 behind vertex 1, before is 10 + 2 = 12 and after is 18, so N1 is taken; a tie
  // also gives N1.
  for (int i = 0; i < vertex && i + 1 < a->nAP; ++i) before += std::hypot(a->AP[i + 1].x - a->AP[i].x, a->AP[i + 1].y - a->AP[i].y);
  const _FPOINT& from = a->AP[vertex];
  before += std::hypot(p.x - from.x, p.y - from.y);
  // The index is clamped because a hit on the last vertex has no next one.
  const _FPOINT& next = a->AP[std::min(vertex + 1, a->nAP - 1)];
  after += std::hypot(next.x - p.x, next.y - p.y);
  for (int i = vertex + 1; i + 1 < a->nAP; ++i) after += std::hypot(a->AP[i + 1].x - a->AP[i].x, a->AP[i + 1].y - a->AP[i].y);
  return after >= before ? a->N1 : a->N2;
}

int NetRoute::SnapPoint(KvtLayer* network, const _FPOINT& p, int& arc, int& vertex, int& kind, int& node,
                        HxArray<int>& arcs) {
  _FPOINT at = p;
  kind = FindSnapHit(network, p, arc, vertex, at);
  if (!kind) return 0;
  arcs.Add(arc);
  node = SplitArcAt(network, arc, vertex, at, kind);
  return node > 0 ? 1 : 0;
}

int NetRoute::CheckPos(const _FPOINT& point, HxProgress* progress) {
  KvtLayer* base = m_pMgr ? m_pMgr->GetBaseLayer() : nullptr;
  _FPOINT p = point;
  KvtLayer* frame = m_pNetwork ? m_pNetwork : GetSlotLayer(0);
  if (!frame && !m_pNetwork) return 0;  // no frame to take the point into
  if (base && frame) ConvertPointBetweenFrames(p, *frame, *base, 0);
  const double half = m_nCoordKind == 2 ? 1.0 / 360 : 100;
  const _FRECT box(p.x - half, p.y - half, p.x + half, p.y + half);
  // Only a network built from slots is dropped when the point leaves its extent; a project layer
  // stays bound, and the point is simply looked for there.
  if (m_nMode == 0 && m_pNetwork && PointOutcode(p, m_NetworkExtent) != 0) DropNetwork();
  if (!m_pNetwork && BuildNetwork(box, 0, progress) != 1) return 0;
  int arc = 0, vertex = 0;
  _FPOINT at;
  return FindSnapHit(m_pNetwork, p, arc, vertex, at) ? 1 : 0;
}

_FRECT NetRoute::SearchBox(const _FPOINT& a, const _FPOINT& b, int step) const {
  const _FRECT points(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  return NetSearchBox(points, m_nCoordKind, step);
}

// The sign of an arc ID gives its direction of travel, so a negative one is reversed before
// joining. Arcs running A-B-C and C-D give A, B, C, D, as a point equal to the last one is
// skipped.
void NetRoute::AssembleRoute(const HxArray<int>& arcs, double* length) {
  HxArray<_FPOINT> line, part;
  for (int k = 0; k < arcs.GetSize(); ++k) {
    part.RemoveAll();
    m_pNetwork->AppendArcPoints(std::abs(arcs[k]), part);
    if (arcs[k] < 0) part.Reverse();
    for (int i = 0; i < part.GetSize(); ++i)
      if (line.GetSize() == 0 || !m_pNetwork->IsSamePoint(line[line.GetSize() - 1], part[i])) line.Add(part[i]);
  }
  KvtLayer* base = m_pMgr ? m_pMgr->GetBaseLayer() : nullptr;
  if (base && line.GetSize() > 0) ConvertPoints(*m_pNetwork, line.GetData(), *base, line.GetData(), line.GetSize());
  // Points are appended, so successive searches form one polyline until ClearRoutePoints, whereas
  // the arc list holds the latest route only. The length, too, covers only this route, measured
  // after conversion to the base frame.
  m_RoutePoints.Append(line);
  m_RouteArcs = arcs;
  if (length) {
    double total = 0;
    if (line.GetSize() >= 2) PolylineLength(base ? static_cast<const CoordInfo&>(*base) : *m_pNetwork, line, total, nullptr, 1);
    *length = total;
  }
}

int NetRoute::Search(const _FPOINT& startIn, const _FPOINT& endIn, double* length, const RouteCostFunction* fn,
                     HxProgress* progress) {
  _FPOINT start = startIn, end = endIn;
  KvtLayer* base = m_pMgr ? m_pMgr->GetBaseLayer() : nullptr;
  if (m_pNetwork && base) {
    ConvertPointBetweenFrames(start, *m_pNetwork, *base, 0);
    ConvertPointBetweenFrames(end, *m_pNetwork, *base, 0);
  }
  int step = 0;
  // A network kept from an earlier call counts as having no arcs until this search rebuilds it.
  if (m_nMode == 0) m_nRunningArcs = 0;
  for (;;) {
    const _FRECT box = SearchBox(start, end, step);
    if (m_nMode == 0) {
      if (m_pNetwork && !RectHolds(m_NetworkExtent, box)) DropNetwork();
      if (!m_pNetwork) {
        const int built = BuildNetwork(box, 1, progress);
        if (built != 1) return built;
      }
    }
    if (!m_pNetwork) return -4;
    HxArray<int> hitArcs;
    int arc = 0, vertex = 0, kind = 0, from = 0, to = 0;
    // Both points are snapped anew in each round, because arc and node IDs of a dropped network
    // mean nothing in the rebuilt one.
    if (!SnapPoint(m_pNetwork, start, arc, vertex, kind, from, hitArcs)) return -2;
    if (!SnapPoint(m_pNetwork, end, arc, vertex, kind, to, hitArcs)) return -3;
    std::unique_ptr<HxProgress> child(progress ? progress->CreateChild() : nullptr);
    HxArray<int> nodes, arcs;
    const int found = m_pNetwork->FindRoute(from, to, nodes, nullptr, m_Route.costField, m_Route.costMode,
                                            m_Route.arcRule, m_Route.nodeRule, m_Route.direction, 0, fn,
                                            child.get(), &arcs);
    if (found) {
      AssembleRoute(arcs, length);
      return 1;
    }
    // A bound layer cannot be widened, so the first failed search is final.
    if (m_nMode != 0) {
      if (HxConfGetInt(u"SvApp", u"DebugLevel", 0) > 999) {
        const std::u16string path = HxMakeTempFile(u"NetRoute-", u".nav");
        if (!path.empty()) m_pNetwork->Save(path);
      }
      return -4;
    }
    // With MaxArc at 100000, the first widening goes to step 2 below 10000 arcs and to step 1
    // otherwise. Later ones multiply by 4 below 20000 arcs, by 2 below 100000, and give up from
    // there. Builds of 3000, 15000 and 60000 arcs thus take the step from 0 to 2, 8 and 16.
    if (step == 0)
      step = m_nRunningArcs < MaxArc / 10 ? 2 : 1;
    else if (m_nRunningArcs < MaxArc / 5)
      step *= 4;
    else if (m_nRunningArcs < MaxArc)
      step *= 2;
    else
      return -4;
    // Widening that brings in no further slot entry would rebuild the same network.
    HxArray<int> wider;
    int arcSum = 0;
    // If 6 entries were listed for the current network, the wider box must list at least 7 for
    // another round.
    if (ListSlotsInBox(SearchBox(start, end, step), wider, arcSum) <= m_nMergedEntries) return -4;
  }
}
