// Small whole-layer operations: longitude shifts across the date line,
// direction comparison, merge chains, the point at a distance along an arc,
// separating polygons into rings of their own, and the crossing check.
#include <cmath>
#include <list>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBounds.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/LayerFiles.h"
#include "layer/ops/ArcGrid.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/Rings.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

// Each operation here stands on its own over a KvtLayer or bare points, and the two longitude
// corrections share one path. ShiftLongitudes and NormalizeLongitudes hand a per-point function to
// ForLongitudes, which adds up its 0 or 1 results; a sum above zero makes FitFrameToExtent rebuild
// the bounds and the frame. SeparatePolygons builds a new layer and leaves the source geometry
// alone, while MakePolTableFromArcs replaces a table inside the layer it is given. Both take
// attributes from a polygon's first boundary arc. Element IDs run from 1, and the loops skip IDs
// whose getter returns null.
int ShiftPointLongitude(_FPOINT& p, int towardEast) {
  if (towardEast) {
    // Longitudes from -90 to 90 stay put in both directions, so a shift east turns -170 into 190
    // but leaves -80 as it is.
    if (p.x < -90) {
      p.x += 360;
      return 1;
    }
  } else if (p.x > 90) {
    p.x -= 360;
    return 1;
  }
  return 0;
}

// Moves by one turn at most: 190 becomes -170, while 600 becomes 240 and is still out of range.
// Exactly 180 and -180 are both kept, so a point on the date line does not change sides.
int WrapPointLongitude(_FPOINT& p) {
  if (p.x > 180) {
    p.x -= 360;
    return 1;
  }
  if (p.x < -180) {
    p.x += 360;
    return 1;
  }
  return 0;
}

// The absolute value makes opposite directions equal: (1, 0) against (-2, 0) gives |-2| / (1 * 2)
// = 1, and perpendicular ones give 0. The negated length tests also catch NaN lengths.
double DirectionCosine(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) {
  const double ux = b.x - a.x, uy = b.y - a.y, vx = d.x - c.x, vy = d.y - c.y;
  const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  if (!(lu > 0) || !(lv > 0)) return 0;  // no direction: callers read it as a mismatch
  return std::fabs(ux * vx + uy * vy) / (lu * lv);
}

// An ID absent from the map is its own result. With 5 -> 3 and 3 -> 2, ID 5 ends at 2.
int FollowMergeChain(int id, const std::map<int, int>& merged) {
  // The map is kept free of cycles by its writer; the bound only guards a
  // map that was written otherwise.
  size_t steps = 0;
  for (auto it = merged.find(id); it != merged.end() && steps <= merged.size(); it = merged.find(id), ++steps)
    id = it->second;
  return id;
}

// The distance is measured in the units GetUnitMeters scales to, with one pair of factors for the
// whole arc. Returns 0 and leaves out untouched when the distance exceeds the arc's length.
int PointAtArcDistance(const KvtLayer& layer, int arc, double distance, _FPOINT& out) {
  const _ARC* a = layer.GetArc(arc, 0);
  if (!a || !a->AP) return 0;
  double ux = 1, uy = 1;
  layer.GetUnitMeters(&ux, &uy);
  double sum = 0;
  for (int i = 0; i + 1 < a->nAP; ++i) {
    const _FPOINT& p = a->AP[i];
    const _FPOINT& q = a->AP[i + 1];
    const double len = std::hypot((p.x - q.x) * ux, (p.y - q.y) * uy);
    if (!(len > 0)) continue;  // a segment of no length holds no distance
    sum += len;
    if (distance <= sum) {
      // Share of this segment already covered, counted back from its end. With segments of 10 and
      // 5 and a distance of 12, sum is 15 and f = 1 - 3 / 5 = 0.4. The interpolation uses stored
      // coordinates, so the scale factors drop out.
      const double f = 1 - (sum - distance) / len;
      out.x = p.x + (q.x - p.x) * f;
      out.y = p.y + (q.y - p.y) * f;
      return 1;
    }
  }
  return 0;
}

// Every polygon gets arcs of its own, so a border shared by two neighbours appears twice in the
// result. A stop still returns the layer with the polygons made so far; null means that no output
// layer could be created.
std::unique_ptr<KvtLayer> SeparatePolygons(KvtLayer& layer, int /*unused*/, HxProgress* progress) {
  std::unique_ptr<KvtLayer> out(Dup(layer, KvtLayer::kDupEmpty));
  if (!out) return nullptr;
  out->SetPathName(u"");
  KvtDb* srcArcs = layer.GetDb(KIND_ARC);
  KvtDb* srcPols = layer.GetDb(KIND_POL);
  const int n = layer.GetTableCount(KIND_POL);
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(std::max(n, 0)));
  auto copyArcRow = [&](int arc, int from) {
    if (KvtDb* db = out->GetDb(KIND_ARC); db && srcArcs && from > 0) db->CopyRecord(arc, from, srcArcs);
  };
  for (int i = 1; i <= n; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, n)) break;
    const _POL* pol = layer.GetPol(i, 0);
    // Excluded polygons are not copied by themselves: holes come in below through the ring list of
    // the polygon around them.
    if (!pol || (pol->Flag & ELEM_EXCLUDED) || pol->nPBA <= 0 || !pol->PBA) continue;
    std::vector<_FPOINT> ring;
    if (!GetPolPointList(layer, i, ring, 0) || ring.size() < 2) continue;
    const int firstArc = ArcNumber(pol->PBA[0]);
    const int arc = LayerEditSteps::AddArc(*out, ring.data(), static_cast<int>(ring.size()), 0);
    if (!arc) continue;
    // A ring may join several source arcs but has one row, so the row of the first boundary arc
    // stands for all of them. Hole arcs receive that same row.
    copyArcRow(arc, firstArc);
    const int ref = arc;
    const int made = LayerTopologySteps::AddPol(*out, &ref, 1, 0, 0);
    if (!made) continue;
    std::list<std::vector<_FPOINT>> holes;
    GetHoleRingList(layer, i, holes, 0);
    for (const auto& h : holes) {
      if (h.size() <= 1) continue;
      const int harc = LayerEditSteps::AddArc(*out, h.data(), static_cast<int>(h.size()), 0);
      if (!harc) continue;
      copyArcRow(harc, firstArc);
      const int href = harc;
      if (const int hp = LayerTopologySteps::AddPol(*out, &href, 1, 0, made))
        ChangeFlags(*out, KIND_POL, hp, 0, ELEM_EXCLUDED);
    }
    // The source row goes to the outer polygon; the hole polygons made above get no row copied
    // from the source.
    if (KvtDb* db = out->GetDb(KIND_POL); db && srcPols) db->CopyRecord(made, i, srcPols);
  }
  out->UpdateAllBounds();
  return out;
}

namespace {

// Applies f to the coordinates the longitude corrections move: live node
// positions, live arc vertices, set label points of arcs and polygons, and
// live points. The number changed.
template <class F>
int ForLongitudes(KvtLayer& layer, F&& f) {
  int changed = 0;
  for (int i = 1; i <= layer.GetTableCount(KIND_NODE); ++i)
    if (_NODE* n = layer.GetNode(i, 0)) changed += f(n->P);
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    _ARC* a = layer.GetArc(i, 0);
    if (!a) continue;
    for (int k = 0; k < a->nAP && a->AP; ++k) changed += f(a->AP[k]);
    // A label point counts as set when its z is above 0; an unset one must not be moved or
    // counted.
    if (a->CP.z > 0) changed += f(a->CP);
  }
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
    _POL* p = layer.GetPol(i, 0);
    if (p && p->CP.z > 0) changed += f(p->CP);
  }
  for (int i = 1; i <= layer.GetTableCount(KIND_PNT); ++i) {
    if (_PNT* p = layer.GetPnt(i, 0)) {
      // The coordinate is changed in a local copy, so it has to be written back with SetP.
      _FPOINT q = p->GetP();
      changed += f(q);
      p->SetP(q);
    }
  }
  return changed;
}

// Bounds come first because the boxes date from before the coordinates moved. Without an extent
// the frame and the modified flag are left alone.
void FitFrameToExtent(KvtLayer& layer) {
  layer.UpdateAllBounds();
  _FRECT box(0, 0, 0, 0);
  if (!GetExtent(layer, 0, 0, 0, box)) return;
  layer.SetRotRect(HxRotRect(box));
  layer.SetModified(TRUE);
}

}  // namespace

// Mode -1 picks the direction from the data; for other modes an even value shifts east and an odd
// one west. Returns the number of coordinates moved, 0 for a layer not in degrees.
int ShiftLongitudes(KvtLayer& layer, int mode) {
  if (!layer.IsDeg()) return 0;
  LoadDeferred(layer, 0, nullptr);
  int east;
  if (mode == -1) {
    long long pos = 0, neg = 0;
    // Both limits start at 0, so the span always includes the zero meridian. Longitudes 179 and
    // -179 span 358 and lead to a shift; a layer lying between 100 and 120 spans 120 and is left
    // alone.
    double lo = 0, hi = 0;
    auto count = [&](const _FPOINT& p) {
      (p.x >= 0 ? pos : neg)++;
      lo = std::min(lo, p.x);
      hi = std::max(hi, p.x);
    };
    for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i)
      if (const _ARC* a = layer.GetArc(i, 0))
        for (int k = 0; k < a->nAP && a->AP; ++k) count(a->AP[k]);
    for (int i = 1; i <= layer.GetTableCount(KIND_PNT); ++i)
      if (const _PNT* p = layer.GetPnt(i, 0)) count(p->GetP());
    if (hi - lo <= 180) return 0;
    // The side with more vertices and points stays in place and the other joins it; a tie goes
    // east.
    east = pos >= neg;
  } else {
    east = (mode & 1) == 0;
  }
  const int changed = ForLongitudes(layer, [&](_FPOINT& p) { return ShiftPointLongitude(p, east); });
  if (changed) FitFrameToExtent(layer);
  return changed;
}

int NormalizeLongitudes(KvtLayer& layer, int on) {
  if (!layer.IsDeg() || !on) return 0;
  LoadDeferred(layer, 0, nullptr);
  const int changed = ForLongitudes(layer, [](_FPOINT& p) { return WrapPointLongitude(p); });
  if (changed) FitFrameToExtent(layer);
  return changed;
}

int FindLayerCrossings(KvtLayer& layer, HxArray<_FPOINT>& points, int& count, HxProgress* progress) {
  // A check that cannot run leaves no stale results behind.
  points.RemoveAll();
  count = 0;
  return CheckLayerCrossings(&layer, points, &count, progress);
}

// Row i of the new polygon table is the row of polygon i's first boundary arc. The result counts
// the rows copied, so it can be 0 although the table was replaced.
int MakePolTableFromArcs(KvtLayer& layer) {
  KvtDb* arcs = layer.GetDb(KIND_ARC);
  if (!arcs) return 0;
  std::unique_ptr<KvtDb> table(arcs->Dup(KvtDb::kDupStructure));
  if (!table) return 0;
  const int n = std::max(layer.GetTableCount(KIND_POL), 0);
  table->SetTitle(u"");
  table->SetRecordCount(n);
  table->CopyRecord(0, 0, arcs);
  int made = 0;
  for (int i = 1; i <= n; ++i) {
    const _POL* p = layer.GetPol(i, 0);
    if (!p || !p->PBA || p->nPBA <= 0) continue;
    if (table->CopyRecord(i, ArcNumber(p->PBA[0]), arcs)) ++made;
  }
  // Only integer and colour fields stay render keys of the polygons.
  for (int f = 0; f < table->GetFieldCount(); ++f)
    if (KvtDbField* field = table->GetField(f); field && field->RenderMainKey)
      if (field->GetBaseType() != 1 && field->GetBaseType() != 12) field->RenderMainKey = 0;
  // The layer takes the table over here, and the local pointer is null afterwards, so all edits to
  // the table must come before this.
  layer.SetDb(KIND_POL, table.release(), 3);
  return made;
}
