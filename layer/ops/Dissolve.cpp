// Polygon merge and dissolve by attributes.
#include "layer/io/LayerFiles.h"
#include "layer/LayerBounds.h"
#include "layer/ops/Dissolve.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "geom/Bounds.h"
#include "geom/HxCover.h"
#include "geom/PointInPolygon.h"
#include "geom/PolygonArea.h"
#include "geom/RayCrossingCounter.h"
#include "geom/SegmentBoxGrid.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/edit/UnionsByKey.h"
#include "layer/ops/ValidInput.h"
#include "layer/topology/ArcSet.h"
#include "layer/topology/FaceWalk.h"
#include "layer/topology/Rings.h"
#include "layer/topology/SegNetwork.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxConf.h"
#include "util/HxProgress.h"

namespace dissolve_ops {

constexpr unsigned kMergeBuild = 0x48000005u;
constexpr char16_t kKeySeparator = u'\x1B';

bool LivePol(const KvtLayer& layer, int id) {
  const _POL* p = id >= 1 && id <= layer.GetTableCount(KIND_POL) ? layer.GetPol(id) : nullptr;
  return p && p->Status == 1;
}

bool Excluded(const KvtLayer& layer, int id) {
  const _POL* p = layer.GetPol(id);
  return p && (p->Flag & ELEM_EXCLUDED);
}

std::u16string FieldText(KvtDb& db, int field, int row, int capacity) {
  std::u16string buf(static_cast<size_t>(capacity) + 1, u'\0');
  db.GetText(field, row, buf.data(), capacity, 0);
  buf.resize(std::char_traits<char16_t>::length(buf.c_str()));
  return buf;
}

// 0 text, 1 number, -1 neither (or linked, or calculated): the fields that
// are summed or joined.
int SumKind(KvtDb& db, int field) {
  if (field < 0 || field >= db.GetFieldCount() || db.GetFieldLinkMode(field) || db.GetFieldLinkModeInactive(field) ||
      db.IsCalcField(field))
    return -1;
  const int base = db.GetField(field)->GetBaseType();
  if (base == kFtString) return 0;
  return base == kFtInteger || base == kFtInteger64 || base == kFtReal ? 1 : -1;
}

void AddValue(KvtDb& dst, int field, int to, KvtDb& src, int from) {
  switch (dst.GetField(field)->GetBaseType()) {
    case kFtInteger: dst.SetInt(field, to, dst.GetInt(field, to) + src.GetInt(field, from)); break;
    case kFtInteger64: dst.SetInt64(field, to, dst.GetInt64(field, to) + src.GetInt64(field, from)); break;
    default: dst.SetDouble(field, to, dst.GetDouble(field, to) + src.GetDouble(field, from)); break;
  }
}

// A closed arc along the ring and a polygon of that one arc; the polygon's ID or 0.
int AddRingPolygon(KvtLayer& layer, const HxArray<_FPOINT>& ring, int srcRow, int parent) {
  const int arc = LayerEditSteps::AddArcFromArray(layer, ring, srcRow);
  if (arc <= 0) return 0;
  return LayerTopologySteps::AddPol(layer, &arc, 1, srcRow, parent);
}

int AddRingPolygon(KvtLayer& layer, const std::vector<_FPOINT>& ring, int srcRow, int parent) {
  HxArray<_FPOINT> pts;
  for (const _FPOINT& p : ring) pts.Add(p);
  return AddRingPolygon(layer, pts, srcRow, parent);
}

// The arc row of a polygon's boundary arc takes the polygon's values, field by name.
void CopyRowToArc(KvtLayer& layer, int arc, int pol) {
  KvtDb* arcs = layer.GetDb(KIND_ARC);
  KvtDb* pols = layer.GetDb(KIND_POL);
  if (!arcs || !pols || arcs->GetFieldCount() == 0) return;
  std::vector<int> map;
  if (arcs->BuildFieldMap(pols, map)) arcs->CopyRecordMapped(arc, pol, pols, map);
}

int FirstArc(const KvtLayer& layer, int pol) {
  const _POL* p = layer.GetPol(pol);
  return p && p->nPBA > 0 ? ArcNumber(p->PBA[0]) : 0;
}

// The merge tolerance in the layer's units: "PolMergeTh" (metres, taken
// along x in a frame of degrees), but never below 2^-44 of the magnitude of
// the layer's coordinates (256 units in the last place there): a border and
// its copy that differ by the rounding of the doubles at their coordinates
// still count as shared, also with a setting of 0 or at coordinates so large
// that the setting falls below that rounding. Elsewhere the setting holds.
double RoundingFloor(const KvtLayer& layer) {
  _FRECT box{};
  double magnitude = 0;
  if (GetExtent(layer, 0, 0, 0, box))
    magnitude = std::max({std::fabs(box.x1), std::fabs(box.x2), std::fabs(box.y1), std::fabs(box.y2)});
  return std::isfinite(magnitude) ? std::ldexp(magnitude, -44) : 0;
}

double MergeTolerance(const KvtLayer& layer) {
  const double metres = HxConfGetDouble(u"KvtLayerImpl", u"PolMergeTh", 0.025);
  double x = metres, y = metres;
  const double tolerance = layer.MetersToDegLength(metres, &x, &y, nullptr) ? x : metres;
  const double floor = RoundingFloor(layer);
  return std::isfinite(tolerance) ? std::max(tolerance, floor) : floor;
}

// The tolerance for one cluster of rings: the merge tolerance, but never
// more than a quarter of the shortest side among the rings (sides no longer
// than the rounding floor left aside), so that every vertex stays: a part
// smaller than the tolerance (a micro-part of 2 cm by 1 cm under the 2.5 cm
// default) keeps its corners apart instead of closing up into a point, and
// vertices centimetres apart stay. Borders of different rings closer than
// the tolerance are still shared.
double ClusterTolerance(const std::vector<std::vector<_FPOINT>>& rings, double tolerance, double floor) {
  double shortest = tolerance * 4;
  for (const std::vector<_FPOINT>& r : rings)
    for (size_t k = 1; k < r.size(); ++k) {
      const double side = std::hypot(r[k].x - r[k - 1].x, r[k].y - r[k - 1].y);
      if (side > floor && side < shortest) shortest = side;
    }
  return std::max(std::min(tolerance, shortest / 4), floor);
}

// Where two rings of the group cross inside segments (polygons of the
// group that overlap), the crossing point becomes a vertex of both: the
// segment network joins segments only at their ends and at points lying on
// them, so overlapping polygons are cut along each other's outlines there
// and their overlap dissolves with the rest. Rings are paired by their
// boxes; each segment of the smaller ring inside the other's box is met
// with the candidates of the other's segment grid.
void NodeCrossings(std::vector<std::vector<_FPOINT>>& rings) {
  const size_t n = rings.size();
  if (n < 2) return;
  std::vector<_FRECT> boxes(n);
  std::vector<size_t> order;
  for (size_t i = 0; i < n; ++i) {
    if (rings[i].size() < 2) continue;
    _FRECT b;
    GetPointsBounds(rings[i], b);
    if (!std::isfinite(b.x1) || !std::isfinite(b.y1) || !std::isfinite(b.x2) || !std::isfinite(b.y2)) continue;
    boxes[i] = b;
    order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[a].x1 < boxes[b].x1; });
  // The cuts of each ring: (segment, point).
  std::vector<std::vector<std::pair<size_t, _FPOINT>>> cuts(n);
  std::vector<std::unique_ptr<SegmentBoxGrid>> grids(n);
  std::vector<int> candidates;
  for (size_t oa = 0; oa < order.size(); ++oa) {
    for (size_t ob = oa + 1; ob < order.size(); ++ob) {
      size_t a = order[oa], b = order[ob];
      if (boxes[b].x1 > boxes[a].x2) break;
      if (boxes[b].y1 > boxes[a].y2 || boxes[b].y2 < boxes[a].y1) continue;
      if (rings[a].size() > rings[b].size()) std::swap(a, b);  // a's segments against b's grid
      const _FRECT& bb = boxes[b];
      if (!grids[b]) grids[b] = std::make_unique<SegmentBoxGrid>(rings[b].data(), static_cast<int>(rings[b].size()));
      const std::vector<_FPOINT>& ra = rings[a];
      const std::vector<_FPOINT>& rb = rings[b];
      for (size_t k = 0; k + 1 < ra.size(); ++k) {
        const _FPOINT &p = ra[k], &q = ra[k + 1];
        if (std::max(p.x, q.x) < bb.x1 || std::min(p.x, q.x) > bb.x2 || std::max(p.y, q.y) < bb.y1 ||
            std::min(p.y, q.y) > bb.y2)
          continue;
        grids[b]->Candidates(p, q, candidates);
        for (int j : candidates) {
          const SegmentIntersection x = IntersectSegments(p, q, rb[static_cast<size_t>(j)], rb[static_cast<size_t>(j) + 1]);
          if (x.meeting != SegmentMeeting::kCrossing) continue;
          cuts[a].emplace_back(k, x.p);
          cuts[b].emplace_back(static_cast<size_t>(j), x.p);
        }
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (cuts[i].empty()) continue;
    const std::vector<_FPOINT>& r = rings[i];
    auto along = [&](const std::pair<size_t, _FPOINT>& c) {
      const _FPOINT& s = r[c.first];
      return std::fabs(c.second.x - s.x) + std::fabs(c.second.y - s.y);
    };
    std::sort(cuts[i].begin(), cuts[i].end(), [&](const auto& u, const auto& v) {
      return u.first != v.first ? u.first < v.first : along(u) < along(v);
    });
    std::vector<_FPOINT> out;
    out.reserve(r.size() + cuts[i].size());
    size_t c = 0;
    for (size_t k = 0; k < r.size(); ++k) {
      out.push_back(r[k]);
      for (; c < cuts[i].size() && cuts[i][c].first == k; ++c) {
        const _FPOINT& p = cuts[i][c].second;
        const _FPOINT& last = out.back();
        const bool atEnd = (p.x == last.x && p.y == last.y) || (k + 1 < r.size() && p.x == r[k + 1].x && p.y == r[k + 1].y);
        if (!atEnd) out.emplace_back(p.x, p.y, r[k].z);
      }
    }
    rings[i] = std::move(out);
  }
}

double SignedArea(const std::vector<_FPOINT>& ring) {
  return PolygonAreaArray(ring.data(), static_cast<int>(ring.size()));
}

// A traced ring that passes through one node twice (pieces meeting at a
// corner) split there into simple closed rings; the loops that turn the
// other way (gaps touching the outline) are left out, the gaps come back
// as holes.
std::vector<std::vector<_FPOINT>> SimpleRings(std::vector<_FPOINT> ring) {
  std::vector<std::vector<_FPOINT>> out;
  if (ring.size() < 3) return out;
  if (ring.front().x != ring.back().x || ring.front().y != ring.back().y) ring.push_back(ring.front());
  const double whole = SignedArea(ring);
  std::vector<_FPOINT> path;
  std::map<std::pair<double, double>, size_t> seen;
  for (const _FPOINT& p : ring) {
    const auto at = seen.find({p.x, p.y});
    if (at == seen.end()) {
      seen.emplace(std::make_pair(p.x, p.y), path.size());
      path.push_back(p);
      continue;
    }
    const size_t from = at->second;
    std::vector<_FPOINT> loop(path.begin() + static_cast<std::ptrdiff_t>(from), path.end());
    loop.push_back(p);
    for (size_t k = from + 1; k < path.size(); ++k) seen.erase({path[k].x, path[k].y});
    path.resize(from + 1);
    const double area = SignedArea(loop);
    if (loop.size() >= 4 && area != 0 && (area > 0) == (whole > 0)) out.push_back(std::move(loop));
  }
  return out;
}

std::vector<std::vector<_FPOINT>> SimpleRings(const HxArray<_FPOINT>& traced) {
  return SimpleRings(std::vector<_FPOINT>(traced.GetData(), traced.GetData() + traced.GetSize()));
}

// The group's rings, each with the polygon it bounds and whether it is a hole.
struct GroupRings {
  std::vector<std::vector<_FPOINT>> rings;
  std::vector<int> owner;
  std::vector<char> hole;
};

// Whether points lie in a polygon of the group: inside one of its shells
// and none of that polygon's holes, judged on the group's own rings (other
// polygons of the layer that overlap the group do not hide it).
class GroupCover {
public:
  explicit GroupCover(const GroupRings& g) : group(g), boxes(g.rings.size()), grids(g.rings.size()) {
    _FRECT all{};
    bool first = true;
    for (size_t i = 0; i < g.rings.size(); ++i) {
      GetPointsBounds(g.rings[i], boxes[i]);
      const _FRECT& b = boxes[i];
      if (!(std::isfinite(b.x1) && std::isfinite(b.y1) && std::isfinite(b.x2) && std::isfinite(b.y2))) continue;
      if (first) all = b;
      all = _FRECT(std::min(all.x1, b.x1), std::min(all.y1, b.y1), std::max(all.x2, b.x2), std::max(all.y2, b.y2));
      first = false;
    }
    // The rings listed in the cells their boxes cover; rings without a
    // finite box are asked at every point.
    cells.Build(all, static_cast<int>(std::max<size_t>(g.rings.size(), 1)), 256);
    for (size_t i = 0; i < g.rings.size(); ++i) {
      const _FRECT& b = boxes[i];
      if (std::isfinite(b.x1) && std::isfinite(b.y1) && std::isfinite(b.x2) && std::isfinite(b.y2))
        cells.AddRect(static_cast<int32_t>(i), b);
      else
        everywhere.push_back(static_cast<int32_t>(i));
    }
  }
  bool Covers(const _FPOINT& p) { return Owner(p) != 0; }
  // The polygon covering p (the lowest ID when several do), 0 for none.
  int Owner(const _FPOINT& p) {
    inside.clear();
    auto ask = [&](int32_t k) {
      const size_t i = static_cast<size_t>(k);
      const _FRECT& b = boxes[i];
      if (!(b.x1 <= p.x && p.x <= b.x2 && b.y1 <= p.y && p.y <= b.y2)) return;
      const std::vector<_FPOINT>& r = group.rings[i];
      const int n = static_cast<int>(r.size());
      int in = 0;
      if (n >= 32) {
        if (!grids[i]) grids[i] = std::make_unique<SegmentBoxGrid>(r.data(), n);
        in = ClassifyPointInPolygonNear(p, r.data(), n, *grids[i], scratch);
      } else {
        in = ClassifyPointInPolygonArray(p, r.data(), n);
      }
      if (in != 1) return;
      auto& [shell, holed] = inside[group.owner[i]];
      (group.hole[i] ? holed : shell) = true;
    };
    if (cells.Cols() > 0 && std::isfinite(p.x) && std::isfinite(p.y))
      if (const std::vector<int32_t>* list = cells.CellList(cells.CellOf(p)))
        for (const int32_t k : *list) ask(k);
    for (const int32_t k : everywhere) ask(k);
    for (const auto& [owner, state] : inside)
      if (state.first && !state.second) return owner;
    return 0;
  }

private:
  const GroupRings& group;
  std::vector<_FRECT> boxes;
  std::vector<std::unique_ptr<SegmentBoxGrid>> grids;
  HxCover cells;
  std::vector<int32_t> everywhere;
  std::map<int, std::pair<bool, bool>> inside;  // polygon: in its shell, in one of its holes
  std::vector<int> scratch;
};

// Whether a face of the rebuilt rings lies in a polygon of the group: its
// label point, or when that misses (a face may close a gap narrower than
// the tolerance, where its middle lies), any of the nine scan positions.
bool InGroup(GroupCover& cover, const KvtLayer& pieces, int id) {
  if (cover.Covers(pieces.GetPol(id)->CP)) return true;
  for (int position = 1; position <= 9; ++position) {
    _FPOINT q;
    if (GetPolInnerPoint(pieces, id, q, position, 0) && cover.Covers(q)) return true;
  }
  return false;
}

bool Stopped(HxProgress* progress) { return progress && progress->IsCancelled(); }

// Keeps only the aggregate fields of the polygon table.
void KeepOnlySums(KvtLayer& layer, const std::vector<int>& sums) {
  KvtDb* db = layer.GetDb(KIND_POL);
  if (!db) return;
  const std::set<int> keep(sums.begin(), sums.end());
  for (int f = db->GetFieldCount() - 1; f >= 0; --f)
    if (!keep.count(f)) db->DeleteField(f);
}

void MakeUnions(KvtLayer& layer, const std::vector<int>& keys) {
  HxArray<int> keyFields, values;
  for (int k : keys) keyFields.Add(k);
  BuildUnionsByKey(layer, KIND_POL, keyFields, 1, values, 0, -1, nullptr);
}

// The merged polygons leave the copy, and with them the holes nested in
// them and the arcs that bound nothing else; a neighbour that was not
// merged keeps its boundary.
void RemoveMerged(KvtLayer& layer, const std::set<int>& merged) {
  std::set<int> gone;
  for (int id : merged) {
    if (!LivePol(layer, id)) continue;
    gone.insert(id);
    const _POL* p = layer.GetPol(id);
    for (int c = 0; c < p->nPCH; ++c) {
      const int child = p->PCH[c];
      if (LivePol(layer, child) && Excluded(layer, child)) gone.insert(child);
    }
  }
  LayerTopologySteps::UpdateArcSides(layer, 0);
  std::vector<int> arcs;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    const _ARC* a = layer.GetArc(id);
    if (!a || a->Status != 1) continue;
    const bool right = a->RA > 0 && gone.count(a->RA), left = a->LA > 0 && gone.count(a->LA);
    if ((right || left) && (right || a->RA <= 0) && (left || a->LA <= 0)) arcs.push_back(id);
  }
  for (int id : gone) {
    LogPolChange(layer, id);
    LayerTopologySteps::DeletePol(layer, id);
  }
  for (int id : arcs) LayerEditSteps::DeleteArc(layer, id);
}

// The live, not excluded polygons of the target from `first` on, added to
// the layer with their records and their holes.
void AddMergedPolygons(KvtLayer& layer, KvtLayer& target, int first) {
  KvtDb* to = layer.GetDb(KIND_POL);
  KvtDb* from = target.GetDb(KIND_POL);
  for (int m = first; m <= target.GetTableCount(KIND_POL); ++m) {
    if (!LivePol(target, m) || Excluded(target, m)) continue;
    HxArray<_FPOINT> ring;
    if (!GetPolPoints(target, m, ring, 0, 0)) continue;
    const int pol = AddRingPolygon(layer, ring, 0, 0);
    if (pol <= 0) continue;
    LogPolAdd(layer, pol);
    if (to && from) to->CopyRecord(pol, m, from);
    CopyRowToArc(layer, FirstArc(layer, pol), pol);
    std::list<std::vector<_FPOINT>> holes;
    GetHoleRingList(target, m, holes, 0);
    for (const auto& traced : holes)
      for (const std::vector<_FPOINT>& h : SimpleRings(traced))
        if (const int hole = AddRingPolygon(layer, h, pol, pol); hole > 0) layer.GetPol(hole)->Flag |= ELEM_EXCLUDED;
  }
}

// The ring's points sorted (the closing repeat left out), to compare rings
// whatever their start and direction.
std::vector<std::pair<double, double>> SortedRing(const KvtLayer& layer, int pol) {
  std::vector<_FPOINT> ring;
  std::vector<std::pair<double, double>> out;
  if (!GetPolPointList(layer, pol, ring, 0) || ring.size() < 2) return out;
  for (size_t i = 0; i + 1 < ring.size(); ++i) out.emplace_back(ring[i].x, ring[i].y);
  std::sort(out.begin(), out.end());
  return out;
}

// An island whose outline is the outline of a hole of its parent lies in
// that hole: the nesting, finding each ring inside the other, may hang it
// under the polygon with the hole instead (then the island counts as a
// second hole there). Such islands move under the hole. The number moved.
int IslandsIntoEqualHoles(KvtLayer& layer) {
  int moved = 0;
  const int count = layer.GetTableCount(KIND_POL);
  for (int id = 1; id <= count; ++id) {
    _POL* island = LivePol(layer, id) && !Excluded(layer, id) ? layer.GetPol(id, 1) : nullptr;
    if (!island || island->PAR < 1 || !LivePol(layer, island->PAR) || Excluded(layer, island->PAR)) continue;
    _POL* parent = layer.GetPol(island->PAR, 1);
    std::vector<std::pair<double, double>> own;
    for (int k = 0; k < parent->nPCH && parent->PCH; ++k) {
      const int hole = parent->PCH[k];
      if (hole == id || !LivePol(layer, hole) || !Excluded(layer, hole)) continue;
      const _POL* h = layer.GetPol(hole);
      if (h->Box.x1 != island->Box.x1 || h->Box.y1 != island->Box.y1 || h->Box.x2 != island->Box.x2 ||
          h->Box.y2 != island->Box.y2)
        continue;
      if (own.empty()) own = SortedRing(layer, id);
      if (own.empty() || SortedRing(layer, hole) != own) continue;
      // Out of the parent's children, into the hole's.
      int* children = parent->PCH;
      std::remove(children, children + parent->nPCH, id);
      --parent->nPCH;
      _POL* into = layer.GetPol(hole, 1);
      into->PCH = static_cast<int32_t*>(layer.ReallocMem(into->PCH, into->nPCH * 4, (into->nPCH + 1) * 4));
      into->PCH[into->nPCH++] = id;
      layer.GetPol(id, 1)->PAR = hole;
      ++moved;
      break;
    }
  }
  return moved;
}

// The rings of the children of every live polygon that has children and
// is not in `leaving`, by polygon ID: the nesting as it was.
std::map<int, std::vector<std::vector<_FPOINT>>> ChildRings(const KvtLayer& layer, const std::set<int>& leaving) {
  std::map<int, std::vector<std::vector<_FPOINT>>> out;
  for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
    const _POL* q = LivePol(layer, id) && !leaving.count(id) ? layer.GetPol(id) : nullptr;
    for (int c = 0; q && q->PCH && c < q->nPCH; ++c) {
      std::vector<_FPOINT> ring;
      if (GetPolPointList(layer, q->PCH[c], ring, 0) && ring.size() >= 4) out[id].push_back(std::move(ring));
    }
  }
  return out;
}

// The nesting rebuilt over a layer whose polygons overlap (copies of
// borders, faces over countries) hangs a polygon under another whose area
// it shares; the children of a polygon are its holes, so the parent would
// lose that area and its ring would touch or cross its holes. A merged
// polygon (from ID `firstMerged` on) has every gap it encloses as a hole
// of its own, so a polygon hung straight under it overlaps it; a merged
// polygon hung under one that was not merged belongs there only when it
// lies in one of the rings that polygon's children had before (`before`).
// Such a polygon moves up beside its parent. The number moved.
int LiftOverlappingChildren(KvtLayer& layer, const std::map<int, std::vector<std::vector<_FPOINT>>>& before,
                            int firstMerged) {
  auto inChildRing = [&](int pol, const _FPOINT& p) {
    const auto at = before.find(pol);
    if (at == before.end()) return false;
    for (const std::vector<_FPOINT>& ring : at->second)
      if (LocatePointInRing(p, ring.data(), ring.size()) > 0) return true;
    return false;
  };
  int moved = 0;
  const int count = layer.GetTableCount(KIND_POL);
  for (bool again = true; again && moved <= count;) {
    again = false;
    for (int id = 1; id <= count; ++id) {
      if (!LivePol(layer, id) || Excluded(layer, id)) continue;
      const int up = layer.GetPol(id)->PAR;
      if (up < 1 || !LivePol(layer, up) || Excluded(layer, up)) continue;
      if (up < firstMerged) {
        _FPOINT q;
        if (id < firstMerged || !GetPolInnerPoint(layer, id, q, 0, 0) || inChildRing(up, q)) continue;
      }
      _POL* parent = layer.GetPol(up, 1);
      int* children = parent->PCH;
      if (!children || std::find(children, children + parent->nPCH, id) == children + parent->nPCH) continue;
      std::remove(children, children + parent->nPCH, id);
      --parent->nPCH;
      const int above = parent->PAR >= 1 && LivePol(layer, parent->PAR) ? parent->PAR : 0;
      _POL* into = layer.GetPol(above, 1);
      into->PCH = static_cast<int32_t*>(layer.ReallocMem(into->PCH, into->nPCH * 4, (into->nPCH + 1) * 4));
      into->PCH[into->nPCH++] = id;
      layer.GetPol(id, 1)->PAR = above;
      ++moved;
      again = true;
    }
  }
  return moved;
}

// The rings in clusters whose boxes, widened by the tolerance, meet
// directly or through other rings of the cluster, each cluster in ring
// order; rings of fewer than four points are left out. Rings of different
// clusters share no border, no point and no nesting, so each cluster
// merges on its own, in a segment network over its own extent.
std::vector<std::vector<size_t>> RingClusters(const std::vector<std::vector<_FPOINT>>& rings, double margin) {
  const size_t n = rings.size();
  std::vector<_FRECT> boxes(n);
  std::vector<size_t> order, parent(n);
  for (size_t i = 0; i < n; ++i) {
    parent[i] = i;
    if (rings[i].size() < 4) continue;  // no ring: left out
    _FRECT b;
    GetPointsBounds(rings[i], b);
    boxes[i] = _FRECT(b.x1 - margin, b.y1 - margin, b.x2 + margin, b.y2 + margin);
    order.push_back(i);
  }
  auto root = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  // Boxes that are not finite put everything into one cluster.
  bool finite = true;
  for (size_t i : order)
    finite = finite && std::isfinite(boxes[i].x1) && std::isfinite(boxes[i].x2) && std::isfinite(boxes[i].y1) &&
             std::isfinite(boxes[i].y2);
  if (!finite)
    for (size_t i = 0; i < n; ++i) parent[i] = 0;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[a].x1 < boxes[b].x1; });
  for (size_t oa = 0; finite && oa < order.size(); ++oa)
    for (size_t ob = oa + 1; ob < order.size(); ++ob) {
      const _FRECT &a = boxes[order[oa]], &b = boxes[order[ob]];
      if (b.x1 > a.x2) break;
      if (b.y1 > a.y2 || b.y2 < a.y1) continue;
      const size_t ra = root(order[oa]), rb = root(order[ob]);
      if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
    }
  std::vector<std::vector<size_t>> out;
  std::map<size_t, size_t> slot;
  for (size_t i = 0; i < n; ++i) {
    if (rings[i].size() < 4) continue;
    const auto [at, fresh] = slot.emplace(root(i), out.size());
    if (fresh) out.emplace_back();
    out[at->second].push_back(i);
  }
  return out;
}

// The clusters gathered into batches by the cell of a 16 x 16 grid over
// the first points of their first rings that holds that point: one
// segment network for each batch, over the batch's extent, instead of one
// for each of the many small islands. The ring numbers of each batch in
// ascending order.
std::vector<std::vector<size_t>> ClusterBatches(const std::vector<std::vector<_FPOINT>>& rings,
                                                const std::vector<std::vector<size_t>>& clusters) {
  std::vector<_FPOINT> firsts;
  for (const auto& cluster : clusters) firsts.push_back(rings[cluster.front()].front());
  _FRECT box;
  GetPointsBounds(firsts, box);
  const double x0 = box.x1, y0 = box.y1, x1 = box.x2, y1 = box.y2;
  auto cellOf = [](double v, double lo, double hi) {
    const double f = hi > lo ? (v - lo) / (hi - lo) * 16 : 0;
    return f >= 1 ? std::min(15, static_cast<int>(f)) : 0;  // not finite: 0
  };
  std::map<int, std::vector<size_t>> byCell;
  for (const auto& cluster : clusters) {
    const _FPOINT& p = rings[cluster.front()].front();
    auto& batch = byCell[cellOf(p.y, y0, y1) * 16 + cellOf(p.x, x0, x1)];
    batch.insert(batch.end(), cluster.begin(), cluster.end());
  }
  std::vector<std::vector<size_t>> out;
  for (auto& [cell, batch] : byCell) {
    std::sort(batch.begin(), batch.end());
    out.push_back(std::move(batch));
  }
  return out;
}

// The polygon whose record a merged polygon takes, and the fields emptied
// for the sums.
struct MergeRecord {
  int first;
  const std::vector<int>* sums;
};

// The rings composed through one segment network into the arcs of the
// work layer (an empty copy of the source, emptied again first): borders
// closer than the tolerance become one arc, every meeting of lines a node.
// False when the network stopped.
bool ComposeRings(KvtLayer& work, const std::vector<std::vector<_FPOINT>>& rings, double tolerance) {
  work.FreeArcs();
  work.FreeNodes();
  work.FreePolygons();
  for (int kind : {KIND_ARC, KIND_NODE, KIND_POL}) work.ClearUnions(kind);
  // Points count as one within the tolerance, not within a coarser
  // resolution the layer was read at (a grid the group's rings may have
  // left, as repaired pieces do).
  if (tolerance > 0 && !(work.GetEpsilon() <= tolerance)) work.SetEpsilon(tolerance);
  KvtSegNetwork net;
  net.SetLayer(&work, tolerance, 1);
  net.SetTol(tolerance);
  size_t points = 0;
  for (const std::vector<_FPOINT>& ring : rings) points += ring.size();
  net.Reserve(static_cast<int>(std::min<size_t>(points, INT32_MAX / 4)));
  for (const std::vector<_FPOINT>& ring : rings) net.AddLine(ring.data(), static_cast<int>(ring.size()), 0);
  return net.ComposeSegments(0x100, nullptr) >= 0;
}

// One polygon of the merge: its shell and its holes, each a closed ring.
struct MergedOutline {
  std::vector<_FPOINT> shell;
  std::vector<std::vector<_FPOINT>> holes;
};

// The outlines of the union of the faces marked in `in` (by polygon ID of
// the built layer), as valid polygons by the simple-feature rules. The
// arcs with a marked face on one side only are the boundary; each is
// walked with the marked face on its right, turning at every node to the
// next boundary arc in angle order (the node lists are sorted by the
// polygon build), and each walk is cut into simple loops where it passes
// a node again. Faces joined across arcs form one polygon: its loop
// turning clockwise is the shell, those turning the other way are its
// holes, so rings touching at a node stay apart (a hole touching the shell,
// two parts meeting at corners) and no interior is cut in two. False when
// a walk breaks off (a network that is not planar).
bool UnionOutlines(KvtLayer& built, const std::vector<char>& in, std::vector<MergedOutline>& out) {
  const int pols = built.GetTableCount(KIND_POL), arcs = built.GetTableCount(KIND_ARC);
  auto marked = [&](int face) { return face >= 1 && face <= pols && in[static_cast<size_t>(face)]; };
  std::vector<int> parent(static_cast<size_t>(pols) + 1);
  for (int i = 0; i <= pols; ++i) parent[static_cast<size_t>(i)] = i;
  auto root = [&](int i) {
    while (parent[static_cast<size_t>(i)] != i) i = parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    return i;
  };
  // The boundary arc's direction with the marked face on its right, 0 for other arcs.
  std::vector<int> along(static_cast<size_t>(arcs) + 1, 0);
  for (int id = 1; id <= arcs; ++id) {
    _ARC* a = built.GetArc(id, 1);
    if (!a || a->Status != 1) continue;
    a->Flag &= ~ELEM_SELECTED;
    const bool right = marked(a->RA), left = marked(a->LA);
    if (right && left) {
      const int r = root(a->RA), l = root(a->LA);
      if (r != l) parent[static_cast<size_t>(std::max(r, l))] = std::min(r, l);
    } else if (right || left) {
      along[static_cast<size_t>(id)] = right ? id : -id;
      a->Flag |= ELEM_SELECTED;
    }
  }
  std::map<int, size_t> slot;  // joined faces to their outline
  std::vector<std::vector<std::vector<_FPOINT>>> shells;
  std::vector<char> walked(static_cast<size_t>(arcs) + 1, 0);
  std::vector<int> walk, loop;
  std::map<int, size_t> at;  // node of the walk not yet cut off to the place of the arc leaving it
  for (int id = 1; id <= arcs; ++id) {
    if (!along[static_cast<size_t>(id)] || walked[static_cast<size_t>(id)]) continue;
    const int first = along[static_cast<size_t>(id)];
    const _ARC* a0 = built.GetArc(id);
    const int face = root(first > 0 ? a0->RA : a0->LA);
    const auto found = slot.emplace(face, out.size());
    if (found.second) {
      out.emplace_back();
      shells.emplace_back();
    }
    const size_t mine = found.first->second;
    walk.clear();
    at.clear();
    auto cut = [&](size_t from) {
      std::vector<_FPOINT> ring;
      for (size_t k = from; k < walk.size(); ++k) {
        if (!ring.empty()) ring.pop_back();
        AppendArcPointList(built, walk[k], ring);
      }
      for (size_t k = from; k < walk.size(); ++k) {
        const _ARC* w = built.GetArc(ArcNumber(walk[k]));
        at.erase(walk[k] > 0 ? w->N1 : w->N2);
      }
      walk.resize(from);
      const double area = ring.size() >= 4 ? SignedArea(ring) : 0;
      if (area > 0) shells[mine].push_back(std::move(ring));
      else if (area < 0) out[mine].holes.push_back(std::move(ring));
    };
    for (int e = first;;) {
      walked[static_cast<size_t>(ArcNumber(e))] = 1;
      const _ARC* arc = built.GetArc(ArcNumber(e));
      const int from = e > 0 ? arc->N1 : arc->N2;
      if (const auto again = at.find(from); again != at.end()) cut(again->second);
      at[from] = walk.size();
      walk.push_back(e);
      const int next = NextArcAtNode(built, EndNode(*arc, e), -e, 1);
      if (next == first) break;
      if (next == 0 || next != along[static_cast<size_t>(ArcNumber(next))] || walked[static_cast<size_t>(ArcNumber(next))])
        return false;
      e = next;
    }
    cut(0);
  }
  for (size_t k = 0; k < out.size(); ++k) {
    std::vector<std::vector<_FPOINT>>& found = shells[k];
    if (found.empty()) {
      out[k].holes.clear();
      continue;
    }
    out[k].shell = std::move(found.front());
    if (found.size() == 1) continue;
    // More than one shell among faces joined across arcs: each further
    // shell stands as an outline of its own, and every hole goes to the
    // smallest shell it lies in.
    std::vector<std::vector<_FPOINT>> holes = std::move(out[k].holes);
    out[k].holes.clear();
    const size_t base = out.size();
    for (size_t j = 1; j < found.size(); ++j) out.push_back({std::move(found[j]), {}});
    for (std::vector<_FPOINT>& h : holes) {
      size_t best = k;
      double smallest = -1;
      for (size_t j = 0; j < found.size(); ++j) {
        const std::vector<_FPOINT>& shell = j == 0 ? out[k].shell : out[base + j - 1].shell;
        int where = 0;
        for (const _FPOINT& p : h)
          if ((where = LocatePointInRing(p, shell.data(), shell.size())) != 0) break;
        const double area = SignedArea(shell);
        if (where > 0 && (smallest < 0 || area < smallest)) {
          smallest = area;
          best = j == 0 ? k : base + j - 1;
        }
      }
      out[best].holes.push_back(std::move(h));
    }
  }
  out.erase(std::remove_if(out.begin(), out.end(), [](const MergedOutline& o) { return o.shell.empty(); }), out.end());
  return true;
}

// One cluster of the group's rings merged into new polygons of the
// target, with the holes that no polygon of the group covers; false when
// the rings gave no layer.
bool MergeCluster(KvtLayer& source, KvtLayer& work, GroupRings group, double tolerance, const MergeRecord& record,
                  KvtLayer& target, GroupRings& made) {
  NodeCrossings(group.rings);
  if (!ComposeRings(work, group.rings, tolerance)) return false;
  KvtLayer* r = &work;
  GroupCover cover(group);
  BuildPolygons(*r, 0, 1, 1, nullptr, kMergeBuild, nullptr);
  // The faces that lie in a polygon of the group.
  std::vector<char> in(static_cast<size_t>(r->GetTableCount(KIND_POL)) + 1, 0);
  for (int id = 1; id <= r->GetTableCount(KIND_POL); ++id)
    in[static_cast<size_t>(id)] = LivePol(*r, id) && InGroup(cover, *r, id) ? 1 : 0;
  std::vector<MergedOutline> outlines;
  if (!UnionOutlines(*r, in, outlines)) return false;

  KvtDb* to = target.GetDb(KIND_POL);
  KvtDb* from = source.GetDb(KIND_POL);
  for (const MergedOutline& o : outlines) {
    const int t = AddRingPolygon(target, o.shell, 0, 0);
    if (t <= 0) continue;
    if (to && from) {
      to->CopyRecord(t, record.first, from);
      for (int f : *record.sums)
        if (f >= 0 && f < to->GetFieldCount()) to->SetText(f, t, u"");
    }
    CopyRowToArc(target, FirstArc(target, t), t);
    made.rings.push_back(o.shell);
    made.owner.push_back(t);
    made.hole.push_back(0);
    for (const std::vector<_FPOINT>& h : o.holes) {
      const int id = AddRingPolygon(target, h, t, t);
      if (id <= 0) continue;
      target.GetPol(id)->Flag |= ELEM_EXCLUDED;
      made.rings.push_back(h);
      made.owner.push_back(t);
      made.hole.push_back(1);
    }
  }
  return true;
}

// The polygons of the layer from `first` on leave it, with their arcs.
void DropPolygonsFrom(KvtLayer& layer, int first) {
  std::vector<int> arcs;
  for (int id = first; id <= layer.GetTableCount(KIND_POL); ++id) {
    if (!LivePol(layer, id)) continue;
    const _POL* p = layer.GetPol(id);
    for (int a = 0; a < p->nPBA && p->PBA; ++a) arcs.push_back(ArcNumber(p->PBA[a]));
    LayerTopologySteps::DeletePol(layer, id);
  }
  for (int a : arcs) LayerEditSteps::DeleteArc(layer, a);
}

}  // namespace dissolve_ops

int MergePolygons(const KvtLayer& source, const std::vector<int>& group, const std::vector<int>& sums,
                  KvtLayer& target) {
  using namespace dissolve_ops;
  KvtLayer& src = const_cast<KvtLayer&>(source);
  const double tolerance = MergeTolerance(source);
  if (group.empty()) return 0;
  const double floor = RoundingFloor(source);
  std::set<int> members;
  GroupRings all;
  std::vector<std::vector<_FPOINT>>& rings = all.rings;
  for (int id : group) {
    if (!LivePol(source, id)) continue;
    members.insert(id);
    HxArray<_FPOINT> ring;
    if (GetPolPoints(source, id, ring, 0, 0)) {
      rings.emplace_back(ring.GetData(), ring.GetData() + ring.GetSize());
      all.owner.push_back(id);
      all.hole.push_back(0);
    }
    std::list<std::vector<_FPOINT>> holes;
    GetHoleRingList(source, id, holes, 0);
    for (auto& h : holes) {
      rings.push_back(std::move(h));
      all.owner.push_back(id);
      all.hole.push_back(1);
    }
  }
  KvtDb* to = target.GetDb(KIND_POL);
  KvtDb* from = src.GetDb(KIND_POL);
  const int k = target.GetTableCount(KIND_POL);
  const MergeRecord record{group.front(), &sums};
  // The work layer every cluster is composed in: an empty copy of the source.
  std::unique_ptr<KvtLayer> work(Dup(src, KvtLayer::kDupEmpty));
  if (!work) return 0;
  GroupRings made;  // the new polygons' rings
  for (const std::vector<size_t>& batch : ClusterBatches(rings, RingClusters(rings, tolerance))) {
    GroupRings part;
    part.rings.reserve(batch.size());
    for (size_t i : batch) {
      part.rings.push_back(std::move(rings[i]));
      part.owner.push_back(all.owner[i]);
      part.hole.push_back(all.hole[i]);
    }
    const double own = ClusterTolerance(part.rings, tolerance, floor);
    if (!MergeCluster(src, *work, std::move(part), own, record, target, made)) {
      DropPolygonsFrom(target, k + 1);
      return 0;
    }
  }

  // Aggregation over the group in list order. The new polygon at a
  // member's label point is looked for among the new polygons only: the
  // target's earlier ones may overlap them (groups of a layer whose
  // polygons overlap).
  std::set<int> remembered;
  GroupCover placed(made);
  for (int g : group) {
    if (!members.count(g)) continue;
    _FPOINT q;
    if (!GetPolInnerPoint(source, g, q, 0, 0)) continue;
    const int u = placed.Owner(q);
    if (u <= k) continue;
    remembered.insert(u);
    if (!to || !from) continue;
    for (int f : sums) {
      const int kind = f < to->GetFieldCount() ? SumKind(*to, f) : -1;
      if (kind < 0) continue;
      if (kind == 0) {
        std::u16string text = FieldText(*to, f, u, 4095);
        const std::u16string v = FieldText(*from, f, g, 4095);
        if (!text.empty()) text += u' ';
        text += v;
        to->SetText(f, u, text.c_str());
      } else {
        AddValue(*to, f, u, *from, g);
      }
    }
  }
  for (int t = k + 1; t <= target.GetTableCount(KIND_POL); ++t) {
    if (!LivePol(target, t)) continue;
    if (!remembered.count(t)) target.GetPol(t)->Flag |= ELEM_EXCLUDED;
    else CopyRowToArc(target, FirstArc(target, t), t);
  }
  return target.GetTableCount(KIND_POL);
}

namespace dissolve_ops {

// The dissolve of the layer; `own`, when given, holds the layer itself (a
// copy made for this run), which then becomes the result's source instead
// of a second whole copy.
KvtLayer* DissolveGroups(KvtLayer& layer, std::unique_ptr<KvtLayer> own, const std::vector<int>& keys,
                         const std::vector<int>& sums, int options, HxProgress* progress) {
  KvtDb* db = layer.GetDb(KIND_POL);
  if (!db) return nullptr;
  const int count = layer.GetTableCount(KIND_POL);
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(count));
  std::multimap<std::u16string, int> byKey;
  for (int i = 1; i <= count; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, count)) break;
    if (!LivePol(layer, i) || Excluded(layer, i)) continue;
    if ((options & DISSOLVE_SELECTED_ONLY) && !(layer.GetPol(i)->Flag & ELEM_SELECTED)) continue;
    std::u16string key;
    for (int f : keys) {
      key += FieldText(*db, f, i, 4096);
      key += kKeySeparator;
    }
    byKey.emplace(std::move(key), i);
  }
  if (Stopped(progress) || byKey.empty()) return nullptr;

  if (options & DISSOLVE_SELECT) {
    HxArray<int> chosen;
    for (auto it = byKey.begin(); it != byKey.end();) {
      const auto end = byKey.upper_bound(it->first);
      if (std::next(it) != end)
        for (; it != end; ++it) chosen.Add(it->second);
      it = end;
    }
    if (chosen.GetSize() == 0) return nullptr;
    ChangeKindFlags(layer, KIND_POL, ELEM_SELECTED, 0);
    ChangeFlagsByList(layer, KIND_POL, chosen, 0, ELEM_SELECTED);
    return nullptr;
  }

  std::unique_ptr<KvtLayer> target(Dup(layer, KvtLayer::kDupEmpty));
  std::unique_ptr<KvtLayer> source = own ? std::move(own) : std::unique_ptr<KvtLayer>(Dup(layer, KvtLayer::kDupWhole));
  if (!target || !source) return nullptr;
  if (progress) progress->SetPos(0);
  int taken = 0, singles = 0, failed = 0, total = 0;
  std::set<int> merged;
  const int size = static_cast<int>(byKey.size());
  for (auto it = byKey.begin(); it != byKey.end();) {
    if (progress && progress->Step(taken, size)) break;
    const auto end = byKey.upper_bound(it->first);
    std::vector<int> run;
    for (; it != end; ++it) run.push_back(it->second);
    taken += static_cast<int>(run.size());
    if (run.size() == 1) {
      ++singles;
      continue;
    }
    const int n = MergePolygons(*source, run, sums, *target);
    if (n <= 0) {
      ++failed;
      continue;
    }
    total += n;
    merged.insert(run.begin(), run.end());
  }
  if (Stopped(progress) || total <= 0) return nullptr;
  if (progress) progress->SetPos(0);

  // Only merged polygons are in the target: when nothing else is to be
  // carried over, it is the result.
  if (singles == 0 && failed == 0 && !(options & DISSOLVE_SELECTED_ONLY)) {
    if (options & DISSOLVE_UNIONS) MakeUnions(*target, keys);
    if (options & DISSOLVE_SUMS_ONLY) KeepOnlySums(*target, sums);
    LayerEditSteps::Pack(*target);
    return target.release();
  }
  const auto before = ChildRings(*source, merged);
  RemoveMerged(*source, merged);
  const int firstMerged = source->GetTableCount(KIND_POL) + 1;
  AddMergedPolygons(*source, *target, 1);
  if (progress) progress->SetPos(0);
  UpdatePolNesting(*source, progress);
  IslandsIntoEqualHoles(*source);
  LiftOverlappingChildren(*source, before, firstMerged);
  target.reset();
  if (options & DISSOLVE_UNIONS) MakeUnions(*source, keys);
  if (options & DISSOLVE_SUMS_ONLY) KeepOnlySums(*source, sums);
  return source.release();
}

}  // namespace dissolve_ops

KvtLayer* DissolveLayerByFields(KvtLayer& layer, const std::vector<int>& keys, const std::vector<int>& sums,
                                int options, HxProgress* progress) {
  using namespace dissolve_ops;
  if (!layer.GetDb(KIND_POL)) return nullptr;
  if (!(options & DISSOLVE_SELECT))
    if (auto valid = CopyWithInvalidPolygonsRepaired("DissolveLayerByFields", layer, options & DISSOLVE_SELECTED_ONLY)) {
      KvtLayer& copy = *valid;
      return DissolveGroups(copy, std::move(valid), keys, sums, options, progress);
    }
  return DissolveGroups(layer, nullptr, keys, sums, options, progress);
}
