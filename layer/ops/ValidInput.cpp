#include "layer/ops/ValidInput.h"

#include <cmath>
#include <cstdio>
#include <list>

#include "geom/PolygonValidity.h"
#include "layer/KvtLayer.h"
#include "layer/topology/Rings.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"

namespace valid_input {

thread_local std::string t_lastRefusal;

std::string PointText(const _FPOINT& p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.17g %.17g)", p.x, p.y);
  return buf;
}

bool Pass() {
  t_lastRefusal.clear();
  return true;
}

bool Refuse(const char* operation, const KvtLayer* layer, const std::string& what) {
  t_lastRefusal = std::string(operation) + ": ";
  if (layer) t_lastRefusal += "layer \"" + HxUtf8FromU16(layer->GetTitle()) + "\", ";
  t_lastRefusal += what + "; the operation is not run (repair the input first)";
  HxLogWriteNarrow(t_lastRefusal.c_str());
  return false;
}

std::string FaultText(const PolygonFaultReport& r) {
  std::string s = PolygonFaultText(r.fault);
  if (r.ring > 0) s += " in hole " + std::to_string(r.ring);
  return s + " at " + PointText(r.at);
}

bool Finite(const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace valid_input


bool AcceptPolygonInput(const char* operation, const KvtLayer& layer, bool selectedOnly) {
  const int count = layer.GetTableCount(KIND_POL);
  for (int id = 1; id <= count; ++id) {
    const _POL* pol = layer.GetPol(id, 1);
    if (!pol || pol->Status != 1 || (pol->Flag & ELEM_EXCLUDED)) continue;
    if (selectedOnly && !(pol->Flag & ELEM_SELECTED)) continue;
    PolygonRings rings;
    // A boundary that does not close is the ring reading's own case (the
    // operations step over such a polygon).
    if (!GetPolPointList(layer, id, rings.shell, 0)) continue;
    std::list<std::vector<_FPOINT>> holes;
    GetHoleRingList(layer, id, holes, 0);
    rings.holes.assign(holes.begin(), holes.end());
    const PolygonFaultReport r = CheckPolygonValidity(rings);
    if (!r.Valid()) return valid_input::Refuse(operation, &layer, "polygon " + std::to_string(id) + ": " + valid_input::FaultText(r));
  }
  return valid_input::Pass();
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
