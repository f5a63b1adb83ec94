#include "layer/ops/ValidInput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <list>

#include "geom/PolygonValidity.h"
#include "geom/RayCrossingCounter.h"
#include "layer/KvtLayer.h"
#include "layer/ops/NodeInsert.h"
#include "layer/ops/Planarise.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"

namespace valid_input {

thread_local std::string t_lastRefusal;

std::string PointText(const _FPOINT& p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.17g %.17g)", p.x, p.y);
  return buf;
}

bool Pass() { return true; }

bool Refuse(const char* operation, const KvtLayer* layer, const std::string& what,
            const char* outcome = "the operation is not run (repair the input first)") {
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
  work->SetCoordInfo(layer.Info());
  // Rings in runs of at most 64 sides, so that the crossing search pairs
  // only runs whose boxes meet.
  constexpr size_t kRun = 64;
  for (const auto* r : all)
    for (size_t k = 0; k + 1 < r->size(); k += kRun)
      work->AddArc(r->data() + k, static_cast<int>(std::min(kRun + 1, r->size() - k)), 0);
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
    int inside = 0;
    for (const auto* r : all)
      if (r->size() >= 4 && LocatePointInRing(inner, r->data(), r->size()) > 0) ++inside;
    if ((inside & 1) && CheckPolygonValidity(face).Valid()) pieces.push_back(std::move(face));
  }
  return pieces;
}

// The pieces as new polygons (holes excluded under them) with the row of polygon `row`.
void AddPieces(KvtLayer& layer, const std::vector<PolygonRings>& pieces, int row) {
  // The pieces of a selected polygon stay selected, for the operations on the selection.
  const _POL* source = layer.GetPol(row, 0);
  const bool selected = source && (source->Flag & ELEM_SELECTED);
  for (const PolygonRings& piece : pieces) {
    const int arc = layer.AddArc(piece.shell.data(), static_cast<int>(piece.shell.size()), 0);
    const int pol = arc > 0 ? layer.AddPol(&arc, 1, row, 0) : 0;
    if (pol <= 0) continue;
    if (_POL* made = selected ? layer.GetPol(pol, 0) : nullptr) made->Flag |= ELEM_SELECTED;
    for (const auto& h : piece.holes) {
      const int harc = layer.AddArc(h.data(), static_cast<int>(h.size()), 0);
      const int hole = harc > 0 ? layer.AddPol(&harc, 1, row, pol) : 0;
      if (_POL* hp = hole > 0 ? layer.GetPol(hole, 0) : nullptr) hp->Flag |= ELEM_EXCLUDED;
    }
  }
}

}  // namespace valid_input


std::vector<int> InvalidPolygons(const char* operation, const KvtLayer& layer, bool selectedOnly,
                                 const _FRECT* within) {
  std::vector<int> bad;
  std::string reasons;
  const int count = layer.GetTableCount(KIND_POL);
  for (int id = 1; id <= count; ++id) {
    const _POL* pol = layer.GetPol(id, 1);
    if (!pol || pol->Status != 1 || (pol->Flag & ELEM_EXCLUDED)) continue;
    if (selectedOnly && !(pol->Flag & ELEM_SELECTED)) continue;
    if (within && (pol->Box.x2 < within->x1 || pol->Box.x1 > within->x2 || pol->Box.y2 < within->y1 ||
                   pol->Box.y1 > within->y2))
      continue;
    PolygonRings rings;
    // A boundary that does not close is the ring reading's own case (the
    // operations step over such a polygon).
    if (!valid_input::ReadRings(layer, id, rings)) continue;
    const PolygonFaultReport r = CheckPolygonValidity(rings);
    if (r.Valid()) continue;
    bad.push_back(id);
    if (bad.size() <= 20) reasons += (bad.size() > 1 ? "; polygon " : "polygon ") + std::to_string(id) + ": " +
                                     valid_input::FaultText(r);
  }
  if (bad.empty() || !operation) return bad;
  if (bad.size() > 20) reasons += "; and " + std::to_string(bad.size() - 20) + " more";
  valid_input::Refuse(operation, &layer, reasons,
                      "each is repaired into the faces of its noded rings that lie inside an odd number of them");
  return bad;
}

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
  for (int id : pols) layer.DeletePol(id);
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
      layer.DeleteArc(a);
    }
}

}  // namespace valid_input

namespace valid_input {

// The polygons `bad` (found invalid) replaced by their repaired pieces.
int RepairPolygons(const char* operation, KvtLayer& layer, const std::vector<int>& bad) {
  if (bad.empty()) return 0;
  // The pieces come in with the polygon's row before the polygon goes.
  std::string unrepaired;
  for (int id : bad) {
    PolygonRings rings;
    valid_input::ReadRings(layer, id, rings);
    const std::vector<PolygonRings> pieces = valid_input::OddParityFaces(layer, rings);
    if (pieces.empty()) unrepaired += (unrepaired.empty() ? "" : ", ") + std::to_string(id);
    valid_input::AddPieces(layer, pieces, id);
  }
  valid_input::RemovePolygons(layer, bad);
  if (operation && !unrepaired.empty()) {
    valid_input::t_lastRefusal += "; nothing of polygon " + unrepaired + " is left (no face of positive area)";
    HxLogWriteNarrow(valid_input::t_lastRefusal.c_str());
  }
  return static_cast<int>(bad.size());
}

}  // namespace valid_input

int RepairInvalidPolygons(const char* operation, KvtLayer& layer, bool selectedOnly, const _FRECT* within) {
  return valid_input::RepairPolygons(operation, layer, InvalidPolygons(operation, layer, selectedOnly, within));
}

std::unique_ptr<KvtLayer> CopyWithInvalidPolygonsRepaired(const char* operation, const KvtLayer& layer,
                                                          bool selectedOnly, const _FRECT* within) {
  const std::vector<int> bad = InvalidPolygons(operation, layer, selectedOnly, within);
  if (bad.empty()) return nullptr;
  // A whole copy keeps every element's ID, so the polygons just found are
  // repaired in it without checking the layer a second time.
  std::unique_ptr<KvtLayer> copy(const_cast<KvtLayer&>(layer).Dup(KvtLayer::kDupWhole));
  if (!copy) return nullptr;
  copy->SetTitle(layer.GetTitle());
  valid_input::RepairPolygons(nullptr, *copy, bad);
  // A piece that reads back from its arcs other than it was made would be
  // repaired again by the operation run on the copy: it goes instead.
  const std::vector<int> left = InvalidPolygons(nullptr, *copy, selectedOnly, within);
  if (!left.empty()) valid_input::RemovePolygons(*copy, left);
  return copy;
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

void ClearInputRefusal() { valid_input::t_lastRefusal.clear(); }
