#include "layer/ops/ValidInput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <list>
#include <map>

#include "geom/PolygonValidity.h"
#include "geom/RayCrossingCounter.h"
#include "layer/EntryCheckSlot.h"
#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"
#include "layer/ops/NodeInsert.h"
#include "layer/ops/Planarise.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"

namespace valid_input {

thread_local std::string t_lastRefusal;
thread_local int t_quiet = 0;

std::string PointText(const _FPOINT& p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.17g %.17g)", p.x, p.y);
  return buf;
}

bool Pass() { return true; }

bool Refuse(const char* operation, const KvtLayer* layer, const std::string& what,
            const char* outcome = "the operation is not run (repair the input first)") {
  if (t_quiet > 0) return false;
  t_lastRefusal = std::string(operation) + ": ";
  if (layer) t_lastRefusal += "layer \"" + HxUtf8FromU16(layer->GetTitle()) + "\", ";
  t_lastRefusal += what + "; " + outcome;
  HxLogWriteNarrow(t_lastRefusal.c_str());
  return false;
}

std::string FaultText(const PolygonFaultReport& r) {
  std::string s = PolygonFaultText(r.fault);
  if (r.ring > 0) s += " in hole " + std::to_string(r.ring);
  return s + " at " + PointText(r.at);
}

bool Finite(const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The polygon's shell and holes; false when its boundary does not close.
bool ReadRings(const KvtLayer& layer, int id, PolygonRings& rings) {
  if (!GetPolPointList(layer, id, rings.shell, 0)) return false;
  std::list<std::vector<_FPOINT>> holes;
  GetHoleRingList(layer, id, holes, 0);
  rings.holes.assign(holes.begin(), holes.end());
  return true;
}

// The repair: the rings' arcs noded where they cross or touch, the faces
// built, and the faces inside an odd number of the rings kept, each a
// valid polygon (the area GEOS's MakeValid gives, in its linework method).
std::vector<PolygonRings> OddParityFaces(const KvtLayer& layer, const PolygonRings& rings) {
  std::vector<PolygonRings> pieces;
  std::vector<const std::vector<_FPOINT>*> all{&rings.shell};
  for (const auto& h : rings.holes) all.push_back(&h);
  for (const auto* r : all)
    for (const _FPOINT& q : *r)
      if (!Finite(q)) return pieces;
  // A bare layer in the same frame (an empty copy would write the whole layer first).
  auto work = std::make_unique<KvtLayer>();
  LayerEditSteps::SetCoordInfo(*work, layer.Info());
  // Rings in runs of at most 64 sides, so that the crossing search pairs
  // only runs whose boxes meet.
  constexpr size_t kRun = 64;
  for (const auto* r : all)
    for (size_t k = 0; k + 1 < r->size(); k += kRun)
      LayerEditSteps::AddArc(*work, r->data() + k, static_cast<int>(std::min(kRun + 1, r->size() - k)), 0);
  AutoCross(work.get(), 0, 0, nullptr, nullptr);
  // A spike's run out and back leaves one copy of it hanging in the face.
  RemoveDanglingArcs(*work);
  _POLBUILDSTAT st{};
  BuildPolygons(*work, 0, 1, 1, &st, 0x40000001u, nullptr);
  for (int f = 1; f <= work->GetTableCount(KIND_POL); ++f) {
    const _POL* pol = work->GetPol(f, 0);
    if (!pol || (pol->Flag & ELEM_EXCLUDED)) continue;
    PolygonRings face;
    _FPOINT inner;
    if (!ReadRings(*work, f, face) || !GetPolInnerPoint(*work, f, inner, 0, 0)) continue;
    // The parity is read at a point of the face off every ring: the inner
    // point may lie on a spike of a ring that runs into the face and back.
    auto onARing = [&](const _FPOINT& q) {
      for (const auto* r : all)
        if (r->size() >= 4 && LocatePointInRing(q, r->data(), r->size()) == 0) return true;
      return false;
    };
    auto inFace = [&](const _FPOINT& q) {
      if (LocatePointInRing(q, face.shell.data(), face.shell.size()) <= 0) return false;
      for (const auto& h : face.holes)
        if (h.size() >= 4 && LocatePointInRing(q, h.data(), h.size()) >= 0) return false;
      return true;
    };
    const size_t corners = face.shell.size() > 1 ? face.shell.size() - 1 : 0;
    const size_t step = std::max<size_t>(1, corners / 64);
    for (size_t k = 0; k < corners && onARing(inner); k += step) {
      const _FPOINT q((inner.x + face.shell[k].x) / 2, (inner.y + face.shell[k].y) / 2);
      if (inFace(q) && !onARing(q)) inner = q;
    }
    int inside = 0;
    for (const auto* r : all)
      if (r->size() >= 4 && LocatePointInRing(inner, r->data(), r->size()) > 0) ++inside;
    if ((inside & 1) && CheckPolygonValidity(face).Valid()) pieces.push_back(std::move(face));
  }
  return pieces;
}

// The pieces as new polygons (holes excluded under them) with the row of
// polygon `row`; by piece, the polygon made (0 for none).
std::vector<int> AddPieces(KvtLayer& layer, const std::vector<PolygonRings>& pieces, int row) {
  std::vector<int> made;
  // The pieces of a selected polygon stay selected, for the operations on the selection.
  const _POL* source = layer.GetPol(row, 0);
  const bool selected = source && (source->Flag & ELEM_SELECTED);
  for (const PolygonRings& piece : pieces) {
    const int arc = LayerEditSteps::AddArc(layer, piece.shell.data(), static_cast<int>(piece.shell.size()), 0);
    const int pol = arc > 0 ? LayerTopologySteps::AddPol(layer, &arc, 1, row, 0) : 0;
    made.push_back(std::max(pol, 0));
    if (pol <= 0) continue;
    if (_POL* p = selected ? layer.GetPol(pol, 0) : nullptr) p->Flag |= ELEM_SELECTED;
    for (const auto& h : piece.holes) {
      const int harc = LayerEditSteps::AddArc(layer, h.data(), static_cast<int>(h.size()), 0);
      const int hole = harc > 0 ? LayerTopologySteps::AddPol(layer, &harc, 1, row, pol) : 0;
      if (_POL* hp = hole > 0 ? layer.GetPol(hole, 0) : nullptr) hp->Flag |= ELEM_EXCLUDED;
    }
  }
  return made;
}

}  // namespace valid_input


// ---- what the check keeps with the layer ----------------------------------------------------

// The pieces of one invalid polygon: as the repair made them, and as
// polygons of a layer of their own in the polygon's frame, read back from
// their arcs as an operation reads them.
struct RepairedPolygon {
  std::vector<PolygonRings> pieces;
  std::unique_ptr<KvtLayer> layer;
  std::vector<int> made;  // by piece: its polygon in `layer` (0 none)
  std::vector<char> kept; // by piece: it reads back from its arcs as a valid polygon
};

// A whole copy of the layer with the polygons `repaired` (ascending)
// repaired, used by one operation at a time.
struct RepairedCopy {
  std::unique_ptr<KvtLayer> layer;
  std::vector<int> repaired;
  std::mutex use;
};

namespace valid_input {

// The state of the layer a finding describes: its change serial (every
// edit takes a new one) and its tables' sizes.
struct LayerState {
  int64_t serial = 0;
  int arcs = 0, nodes = 0, pols = 0, pnts = 0;
  bool operator==(const LayerState&) const = default;
};

}  // namespace valid_input

struct EntryCheckMemo {
  valid_input::LayerState state;
  std::mutex mutex;  // guards what follows
  // By polygon ID: 0 not read yet, 1 valid, 2 invalid, 3 not read as a
  // polygon (its boundary does not close).
  std::vector<uint8_t> verdict;
  std::map<int, std::string> fault;  // of the invalid ones
  std::map<int, std::shared_ptr<const RepairedPolygon>> repaired;
  std::shared_ptr<RepairedCopy> copy;
};

namespace valid_input {

thread_local int64_t t_checked = 0;

LayerState StateOf(const KvtLayer& layer) {
  return {layer.GetChangeSerial64(), layer.GetTableCount(KIND_ARC), layer.GetTableCount(KIND_NODE),
          layer.GetTableCount(KIND_POL), layer.GetTableCount(KIND_PNT)};
}

// The finding kept for the layer as it is now; a fresh one (kept from now
// on) when the layer has changed since, or when it holds no verdict for
// polygon `last` (the layer changed while it was looked at).
std::shared_ptr<EntryCheckMemo> MemoFor(const KvtLayer& layer, int last = 0) {
  EntryCheckSlot& slot = layer.GetEntryCheckSlot();
  const LayerState now = StateOf(layer);
  std::shared_ptr<EntryCheckMemo> memo = slot.Get();
  if (memo && memo->state == now && static_cast<size_t>(last) < memo->verdict.size()) return memo;
  memo = std::make_shared<EntryCheckMemo>();
  memo->state = now;
  memo->verdict.assign(static_cast<size_t>(std::max(now.pols, last)) + 1, 0);
  slot.Set(memo);
  return memo;
}

// The polygons that take part: live, not holes, selected with
// selectedOnly, their box meeting `within` when given.
std::vector<int> TakingPart(const KvtLayer& layer, bool selectedOnly, const _FRECT* within) {
  std::vector<int> ids;
  const int count = layer.GetTableCount(KIND_POL);
  for (int id = 1; id <= count; ++id) {
    const _POL* pol = layer.GetPol(id, 1);
    if (!pol || pol->Status != 1 || (pol->Flag & ELEM_EXCLUDED)) continue;
    if (selectedOnly && !(pol->Flag & ELEM_SELECTED)) continue;
    if (within && (pol->Box.x2 < within->x1 || pol->Box.x1 > within->x2 || pol->Box.y2 < within->y1 ||
                   pol->Box.y1 > within->y2))
      continue;
    ids.push_back(id);
  }
  return ids;
}

// The repaired pieces of the invalid polygon `id`, made once for the layer's state.
std::shared_ptr<const RepairedPolygon> RepairOf(EntryCheckMemo& memo, const KvtLayer& layer, int id) {
  {
    std::lock_guard<std::mutex> hold(memo.mutex);
    if (auto it = memo.repaired.find(id); it != memo.repaired.end()) return it->second;
  }
  auto made = std::make_shared<RepairedPolygon>();
  PolygonRings rings;
  ReadRings(layer, id, rings);
  made->pieces = OddParityFaces(layer, rings);
  made->layer = std::make_unique<KvtLayer>();
  made->layer->SetCoordInfo(layer.Info());
  made->layer->SetPolType(layer.GetPolType());
  made->made = AddPieces(*made->layer, made->pieces, 0);
  // A piece that reads back from its arcs other than it was made would be
  // repaired again by the operation: it is left out.
  for (const int pol : made->made) {
    PolygonRings back;
    made->kept.push_back(pol > 0 && ReadRings(*made->layer, pol, back) && CheckPolygonValidity(back).Valid());
  }
  std::lock_guard<std::mutex> hold(memo.mutex);
  return memo.repaired.emplace(id, std::move(made)).first->second;
}

}  // namespace valid_input

std::vector<int> InvalidPolygons(const char* operation, const KvtLayer& layer, bool selectedOnly,
                                 const _FRECT* within) {
  std::shared_ptr<EntryCheckMemo> memo = valid_input::MemoFor(layer);
  const std::vector<int> ids = valid_input::TakingPart(layer, selectedOnly, within);
  if (!ids.empty() && static_cast<size_t>(ids.back()) >= memo->verdict.size())
    memo = valid_input::MemoFor(layer, ids.back());
  std::vector<int> unread;
  {
    std::lock_guard<std::mutex> hold(memo->mutex);
    for (const int id : ids)
      if (static_cast<size_t>(id) < memo->verdict.size() && memo->verdict[static_cast<size_t>(id)] == 0)
        unread.push_back(id);
  }
  // The check runs outside the lock; another thread checking the same
  // polygon meanwhile comes to the same verdict.
  std::vector<std::pair<uint8_t, std::string>> found(unread.size());
  for (size_t k = 0; k < unread.size(); ++k) {
    PolygonRings rings;
    // A boundary that does not close is the ring reading's own case (the
    // operations step over such a polygon).
    if (!valid_input::ReadRings(layer, unread[k], rings)) {
      found[k].first = 3;
      continue;
    }
    const PolygonFaultReport r = CheckPolygonValidity(rings);
    found[k] = r.Valid() ? std::pair<uint8_t, std::string>{1, ""} : std::pair{uint8_t{2}, valid_input::FaultText(r)};
  }
  valid_input::t_checked += static_cast<int64_t>(unread.size());
  std::vector<int> bad;
  std::string reasons;
  {
    std::lock_guard<std::mutex> hold(memo->mutex);
    for (size_t k = 0; k < unread.size(); ++k) {
      memo->verdict[static_cast<size_t>(unread[k])] = found[k].first;
      if (found[k].first == 2) memo->fault[unread[k]] = std::move(found[k].second);
    }
    for (const int id : ids) {
      if (static_cast<size_t>(id) >= memo->verdict.size() || memo->verdict[static_cast<size_t>(id)] != 2) continue;
      bad.push_back(id);
      if (bad.size() <= 20)
        reasons += (bad.size() > 1 ? "; polygon " : "polygon ") + std::to_string(id) + ": " + memo->fault[id];
    }
  }
  if (bad.empty() || !operation) return bad;
  if (bad.size() > 20) reasons += "; and " + std::to_string(bad.size() - 20) + " more";
  valid_input::Refuse(operation, &layer, reasons,
                      "each is repaired into the faces of its noded rings that lie inside an odd number of them");
  return bad;
}

int64_t PolygonsCheckedAtEntry() { return valid_input::t_checked; }

namespace valid_input {

// The polygons deleted with their holes, and every arc of theirs that no
// remaining polygon bounds.
void RemovePolygons(KvtLayer& layer, const std::vector<int>& ids) {
  std::vector<int> arcs, pols;
  for (int id : ids) {
    pols.push_back(id);
    const _POL* pol = layer.GetPol(id, 0);
    for (int k = 0; pol && pol->PCH && k < pol->nPCH; ++k)
      if (const _POL* c = layer.GetPol(pol->PCH[k], 0); c && (c->Flag & ELEM_EXCLUDED)) pols.push_back(pol->PCH[k]);
  }
  for (int id : pols)
    if (const _POL* pol = layer.GetPol(id, 0))
      for (int k = 0; pol->PBA && k < pol->nPBA; ++k) arcs.push_back(std::abs(pol->PBA[k]));
  for (int id : pols) LayerTopologySteps::DeletePol(layer, id);
  std::vector<uint8_t> used(static_cast<size_t>(layer.GetTableCount(KIND_ARC)) + 1, 0);
  for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id)
    if (const _POL* pol = layer.GetPol(id, 0))
      for (int k = 0; pol->PBA && k < pol->nPBA; ++k) {
        const size_t a = static_cast<size_t>(std::abs(pol->PBA[k]));
        if (a < used.size()) used[a] = 1;
      }
  for (int a : arcs)
    if (static_cast<size_t>(a) < used.size() && !used[static_cast<size_t>(a)] && layer.GetArc(a, 0)) {
      used[static_cast<size_t>(a)] = 1;
      LayerEditSteps::DeleteArc(layer, a);
    }
}

// The polygons `bad` (found invalid) replaced by their repaired pieces;
// with `repairs` (by bad polygon) the pieces made before, else made here.
int RepairPolygons(const char* operation, KvtLayer& layer, const std::vector<int>& bad,
                   const std::vector<std::shared_ptr<const RepairedPolygon>>* repairs = nullptr,
                   std::vector<int>* keptPieces = nullptr) {
  if (bad.empty()) return 0;
  // The pieces come in with the polygon's row before the polygon goes.
  std::string unrepaired;
  std::vector<int> unreadable, keptHere;
  std::vector<int>& kept = keptPieces ? *keptPieces : keptHere;
  for (size_t k = 0; k < bad.size(); ++k) {
    const int id = bad[k];
    std::vector<PolygonRings> own;
    if (!repairs) {
      PolygonRings rings;
      valid_input::ReadRings(layer, id, rings);
      own = valid_input::OddParityFaces(layer, rings);
    }
    const std::vector<PolygonRings>& pieces = repairs ? (*repairs)[k]->pieces : own;
    if (pieces.empty()) unrepaired += (unrepaired.empty() ? "" : ", ") + std::to_string(id);
    const std::vector<int> made = valid_input::AddPieces(layer, pieces, id);
    for (size_t p = 0; repairs && p < made.size(); ++p)
      if (made[p] > 0) ((*repairs)[k]->kept[p] ? kept : unreadable).push_back(made[p]);
  }
  valid_input::RemovePolygons(layer, bad);
  if (!unreadable.empty()) valid_input::RemovePolygons(layer, unreadable);
  if (operation && !unrepaired.empty() && valid_input::t_quiet == 0) {
    valid_input::t_lastRefusal += "; nothing of polygon " + unrepaired + " is left (no face of positive area)";
    HxLogWriteNarrow(valid_input::t_lastRefusal.c_str());
  }
  return static_cast<int>(bad.size());
}

// The repaired pieces of each of the polygons `bad` of the layer.
std::vector<std::shared_ptr<const RepairedPolygon>> RepairsOf(EntryCheckMemo& memo, const KvtLayer& layer,
                                                              const std::vector<int>& bad) {
  std::vector<std::shared_ptr<const RepairedPolygon>> repairs;
  for (const int id : bad) repairs.push_back(RepairOf(memo, layer, id));
  return repairs;
}

// A whole copy of the layer with the polygons `bad` repaired (the pieces
// made once for the layer's state). A whole copy keeps every element's ID,
// so the polygons found are repaired in it without checking it again.
std::unique_ptr<KvtLayer> RepairedWholeCopy(EntryCheckMemo& memo, const KvtLayer& layer,
                                            const std::vector<int>& bad) {
  const std::vector<std::shared_ptr<const RepairedPolygon>> repairs = RepairsOf(memo, layer, bad);
  std::unique_ptr<KvtLayer> copy(const_cast<KvtLayer&>(layer).Dup(KvtLayer::kDupWhole));
  if (!copy) return nullptr;
  copy->SetTitle(layer.GetTitle());
  std::vector<int> pieces;
  RepairPolygons(nullptr, *copy, bad, &repairs, &pieces);
  // What the check found holds for the copy: the valid polygons keep their
  // verdicts, and the pieces kept read back valid.
  const std::shared_ptr<EntryCheckMemo> own = MemoFor(*copy);
  std::scoped_lock held(memo.mutex, own->mutex);
  const size_t n = std::min(own->verdict.size(), memo.verdict.size());
  for (size_t id = 1; id < n; ++id)
    if (memo.verdict[id] == 1) own->verdict[id] = 1;
  for (const int id : pieces)
    if (static_cast<size_t>(id) < own->verdict.size()) own->verdict[static_cast<size_t>(id)] = 1;
  return copy;
}

}  // namespace valid_input

int RepairInvalidPolygons(const char* operation, KvtLayer& layer, bool selectedOnly, const _FRECT* within) {
  return valid_input::RepairPolygons(operation, layer, InvalidPolygons(operation, layer, selectedOnly, within));
}

std::unique_ptr<KvtLayer> CopyWithInvalidPolygonsRepaired(const char* operation, const KvtLayer& layer,
                                                          bool selectedOnly, const _FRECT* within) {
  const std::vector<int> bad = InvalidPolygons(operation, layer, selectedOnly, within);
  if (bad.empty()) return nullptr;
  return valid_input::RepairedWholeCopy(*valid_input::MemoFor(layer), layer, bad);
}

bool RepairedPolygons::Replaces(int id) const {
  return std::binary_search(m_entries.begin(), m_entries.end(), Entry{id, nullptr, {}},
                            [](const Entry& a, const Entry& b) { return a.id < b.id; });
}

RepairedPolygons RepairedPolygonsOf(const char* operation, const KvtLayer& layer, bool selectedOnly,
                                    const _FRECT* within) {
  RepairedPolygons view;
  const std::vector<int> bad = InvalidPolygons(operation, layer, selectedOnly, within);
  if (bad.empty()) return view;
  view.m_held = valid_input::RepairsOf(*valid_input::MemoFor(layer), layer, bad);
  for (size_t k = 0; k < bad.size(); ++k) {
    RepairedPolygons::Entry e{bad[k], view.m_held[k]->layer.get(), {}};
    for (size_t p = 0; p < view.m_held[k]->made.size(); ++p)
      if (view.m_held[k]->made[p] > 0 && view.m_held[k]->kept[p]) e.pieceIds.push_back(view.m_held[k]->made[p]);
    view.m_entries.push_back(std::move(e));
  }
  return view;
}

RepairedLayerUse::RepairedLayerUse(std::shared_ptr<RepairedCopy> copy)
    : m_copy(std::move(copy)), m_use(m_copy->use) {}

RepairedLayerUse::~RepairedLayerUse() = default;

KvtLayer& RepairedLayerUse::operator*() const { return *m_copy->layer; }

RepairedLayerUse UseRepairedCopy(const char* operation, const KvtLayer& layer, const _FRECT* within) {
  const std::vector<int> bad = InvalidPolygons(operation, layer, false, within);
  if (bad.empty()) return {};
  const std::shared_ptr<EntryCheckMemo> memo = valid_input::MemoFor(layer);
  std::vector<int> need = bad;
  {
    std::lock_guard<std::mutex> hold(memo->mutex);
    if (memo->copy) {
      const std::vector<int>& have = memo->copy->repaired;
      if (std::includes(have.begin(), have.end(), bad.begin(), bad.end())) return RepairedLayerUse(memo->copy);
      // A copy repairing what the kept one did and these polygons serves
      // both: a polygon repaired that an operation does not read changes
      // nothing it makes.
      std::vector<int> both;
      std::set_union(have.begin(), have.end(), bad.begin(), bad.end(), std::back_inserter(both));
      need = std::move(both);
    }
  }
  auto made = std::make_shared<RepairedCopy>();
  made->layer = valid_input::RepairedWholeCopy(*memo, layer, need);
  if (!made->layer) return {};
  made->repaired = std::move(need);
  std::lock_guard<std::mutex> hold(memo->mutex);
  memo->copy = made;
  return RepairedLayerUse(std::move(made));
}

std::vector<PolygonRings> ValidFacesOfRings(const KvtLayer& frame, const PolygonRings& rings) {
  return valid_input::OddParityFaces(frame, rings);
}

bool AcceptFiniteInput(const char* operation, const KvtLayer& layer) {
  const int arcs = layer.GetTableCount(KIND_ARC);
  for (int id = 1; id <= arcs; ++id) {
    const _ARC* arc = layer.GetArc(id, 1);
    if (!arc || arc->Status != 1 || !arc->AP) continue;
    for (int k = 0; k < arc->nAP; ++k)
      if (!valid_input::Finite(arc->AP[k]))
        return valid_input::Refuse(operation, &layer, "arc " + std::to_string(id) + ": Invalid Coordinate at vertex " +
                                             std::to_string(k));
  }
  const int points = layer.GetTableCount(KIND_PNT);
  for (int id = 1; id <= points; ++id) {
    const _PNT* pnt = layer.GetPnt(id, 1);
    if (pnt && pnt->Status == 1 && !valid_input::Finite(pnt->GetP()))
      return valid_input::Refuse(operation, &layer, "point " + std::to_string(id) + ": Invalid Coordinate");
  }
  return valid_input::Pass();
}

bool AcceptAreaRing(const char* operation, const std::vector<_FPOINT>& ring) {
  PolygonRings area;
  area.shell = ring;
  if (!ring.empty() && !(ring.front() == ring.back())) area.shell.push_back(ring.front());
  const PolygonFaultReport r = CheckPolygonValidity(area);
  if (!r.Valid()) return valid_input::Refuse(operation, nullptr, "the area ring: " + valid_input::FaultText(r));
  return valid_input::Pass();
}

const std::string& LastInputRefusal() { return valid_input::t_lastRefusal; }

QuietInputChecks::QuietInputChecks() { ++valid_input::t_quiet; }
QuietInputChecks::~QuietInputChecks() { --valid_input::t_quiet; }

void ClearInputRefusal() { valid_input::t_lastRefusal.clear(); }
