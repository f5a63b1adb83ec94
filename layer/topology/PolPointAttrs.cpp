// Polygon and point attribute transfer.
#include "layer/flags/ElementFlags.h"
#include "layer/edit/EditSteps.h"
#include "layer/io/LayerFiles.h"
#include "layer/topology/PolPointAttrs.h"

#include <cstring>
#include <string>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "geom/KvtLayerCover.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/topology/Topology.h"
#include "util/HxProgress.h"

// Copies attribute rows between the polygon and point tables through a field map, where entry f is
// the target field for source field f, or -1 for none. The map is built once per transfer, before
// any row is copied, because building it may append fields to the target. Towards points,
// AddLabelPoints creates a point for each usable label position and fills its row from the
// polygon. Towards polygons, a spatial cover finds the polygon under each point, and the hit
// counts then decide which polygons end up selected.
std::vector<int> MapFieldsByName(KvtDb& source, KvtDb& target) {
  std::vector<int> map(static_cast<size_t>(source.GetFieldCount()), -1);
  for (int f = 0; f < source.GetFieldCount(); ++f) {
    const KvtDbField* s = source.GetField(f);
    if (!s) continue;
    for (int g = 0; g < target.GetFieldCount() && map[static_cast<size_t>(f)] < 0; ++g) {
      const KvtDbField* t = target.GetField(g);
      // The first match wins and the name comparison is case-sensitive. With source fields A
      // (number), B (text) and a target holding only B, A is appended as field 1 and B matches
      // field 0, so the map is {1, 0}.
      if (t && t->Type == s->Type && std::u16string_view(t->Name) == std::u16string_view(s->Name))
        map[static_cast<size_t>(f)] = g;
    }
    // An appended field is the last one, hence count - 1. If the append fails the entry stays -1
    // and CopyMapped skips that field.
    if (map[static_cast<size_t>(f)] < 0 && target.AddFieldCopy(s)) map[static_cast<size_t>(f)] = target.GetFieldCount() - 1;
  }
  return map;
}

namespace {

// The values of row `from` into row `to` through the map; with onlySet
// only the values the source has.
void CopyMapped(KvtDb& src, int from, KvtDb& dst, int to, const std::vector<int>& map, bool onlySet) {
  // The map is indexed by source field, so it must have been built for this pair of tables in this
  // direction.
  for (int f = 0; f < static_cast<int>(map.size()); ++f) {
    const int g = map[static_cast<size_t>(f)];
    if (g < 0) continue;
    const void* v = src.GetRawValue(f, from, 0);
    if (!v) {
      if (onlySet) continue;
      // A text without a value becomes an empty text; a number stays.
      if (src.GetField(f)->GetBaseType() == 0) dst.SetText(g, to, u"");
      continue;
    }
    // The raw value is copied without conversion, which relies on mapped fields having the same
    // type.
    dst.SetRawValue(g, to, v);
  }
}

// The new layer of the new-layer forms: an empty copy whose point table is a
// copy of the polygon table.
std::unique_ptr<KvtLayer> NewPointLayer(KvtLayer& layer) {
  std::unique_ptr<KvtLayer> made(Dup(layer, KvtLayer::kDupEmpty));
  if (!made) return nullptr;
  if (KvtDb* pols = layer.GetDb(KIND_POL)) {
    if (KvtDb* copy = pols->Dup(KvtDb::kDupStructure)) made->SetDb(KIND_PNT, copy, 3);
  }
  return made;
}

// Fits a point table duplicated from the polygon table, where both have the same fields in the
// same order. A null table gives an empty map, so nothing is copied.
std::vector<int> Identity(const KvtDb* db) {
  std::vector<int> map(static_cast<size_t>(db ? db->GetFieldCount() : 0));
  for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<int>(i);
  return map;
}

// Points from the label points into `target`; polled when asked.
void AddLabelPoints(KvtLayer& layer, KvtLayer& target, const std::vector<int>& map, int selectedOnly, int position,
                    int level, HxProgress* progress, bool poll, bool onlySet) {
  HxArray<_PNT> labels;
  GetPolLabelPnts(layer, labels, position, level, selectedOnly, progress);
  if (KvtDb* db = target.GetDb(KIND_PNT)) db->SetTitle(u"");
  target.ReservePnts(layer.GetTableCount(KIND_POL));
  const int size = static_cast<int>(labels.GetSize());
  const unsigned mask = poll && progress ? HxProgress::GetStepMask(static_cast<unsigned>(size)) : 0;
  if (poll && progress) progress->SetPos(0);
  KvtDb* pols = layer.GetDb(KIND_POL);
  // Labels are indexed by polygon ID, so i is also the polygon's row; slot 0 is no polygon.
  for (int i = 1; i < size; ++i) {
    // Stopping here keeps the points already made, and the callers finish as after a full run.
    if (poll && progress && (static_cast<unsigned>(i) & mask) == 1 && HxProgressStep(progress, i, size)) break;
    if (labels[i].Status != 1) continue;
    const _FPOINT p = labels[i].GetP();
    const int id = LayerEditSteps::NewPnt(target, 1, &p, -999);
    KvtDb* pnts = target.GetDb(KIND_PNT);
    // A new point has no row of its own yet: values a deleted point left in
    // the table's storage (all points freed in mode 1) must not come back.
    if (id && pnts) pnts->ClearRecord(id);
    if (id && pols && pnts) CopyMapped(*pols, i, *pnts, id, map, onlySet);
  }
}

}  // namespace

int PolygonsToPoints(KvtLayer& layer, int targetMode, int selectedOnly, int position, int level, HxProgress* progress,
                     std::unique_ptr<KvtLayer>* made) {
  if (!layer.AnyPolygon()) return 0;
  std::unique_ptr<KvtLayer> fresh;
  KvtLayer* target = &layer;
  std::vector<int> map;
  if (targetMode == 0 || targetMode == 1) {
    // Comes after the polygon check, so a layer without polygons keeps its points.
    if (targetMode == 1) layer.FreePoints();
    // If either table is missing the map stays empty and the points are created without values.
    if (layer.GetDb(KIND_POL) && layer.GetDb(KIND_PNT)) map = MapFieldsByName(*layer.GetDb(KIND_POL), *layer.GetDb(KIND_PNT));
  } else {
    fresh = NewPointLayer(layer);
    if (!fresh) return 0;
    target = fresh.get();
    map = Identity(target->GetDb(KIND_PNT));
  }
  AddLabelPoints(layer, *target, map, selectedOnly, position, level, progress, true, true);
  if (KvtDb* db = target->GetDb(KIND_PNT)) db->Refresh(0xFFFF);
  target->SetModified(TRUE);
  // Ownership passes only when the project accepts the layer; otherwise `fresh` still owns it and
  // it goes to `made` below.
  if (fresh && layer.GetMgr() && KvtLayerGetServices().AddLayerToProject(layer.GetMgr(), fresh.get())) {
    fresh.release();  // the project owns it now
  }
  if (fresh && made) *made = std::move(fresh);
  return 1;
}

int PolygonsToPointsDefault(KvtLayer& layer, int targetMode, int selectedOnly, int position, HxProgress* progress) {
  return PolygonsToPoints(layer, targetMode, selectedOnly, position, 0, progress);
}

// Differs from PolygonsToPoints in that the project is never involved, the point loop does not
// poll progress, and a polygon text without a value is written as an empty text.
std::unique_ptr<KvtLayer> PolygonsToNewPointLayer(KvtLayer& layer, int selectedOnly, int position, int level,
                                                  HxProgress* progress) {
  if (!layer.AnyPolygon()) return nullptr;
  std::unique_ptr<KvtLayer> made = NewPointLayer(layer);
  if (!made) return nullptr;
  AddLabelPoints(layer, *made, Identity(made->GetDb(KIND_PNT)), selectedOnly, position, level, progress, false,
                 false);
  made->SetModified(TRUE);
  return made;
}

int PointAttrsToPolygonsFrom(KvtLayer& layer, KvtLayer* source, int flags, HxProgress* progress) {
  if (!source || !layer.AnyPolygon() || !source->AnyPoint()) return 0;
  KvtDb* pnts = source->GetDb(KIND_PNT);
  KvtDb* pols = layer.GetDb(KIND_POL);
  // Without both tables no values move, but points are still located and the selection is still
  // updated.
  const std::vector<int> map = pnts && pols ? MapFieldsByName(*pnts, *pols) : std::vector<int>();
  const int n = source->GetTableCount(KIND_PNT);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(n)) : 0;
  // One extra slot because polygon IDs start at 1.
  std::vector<int> counts(static_cast<size_t>(layer.GetTableCount(KIND_POL)) + 1, 0);
  // Declared before the cover that is built from it, so it is destroyed after it.
  LayerCoverAdapter adapter(layer);
  KvtLayerCoverQuad cover;
  cover.BuildPolygons(&adapter, 0);
  for (int i = 1; i <= n; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && HxProgressStep(progress, i, n)) break;
    if (!source->IsLive(KIND_PNT, i, 0)) continue;
    if ((flags & 1) && !source->TestPointFlags(i, ELEM_SELECTED)) continue;
    const int p = cover.SearchPoint(source->GetPnt(i)->GetP(), 0);
    if (p > 0 && p < static_cast<int>(counts.size())) {
      // Counted even when bit 1 keeps the polygon from being written, so the final selection
      // reflects every point located.
      ++counts[static_cast<size_t>(p)];
      // Reads the polygon selection as the caller left it, so the reset of that selection has to
      // wait until after the loop. When several points share a polygon, a later point without a
      // text value blanks the earlier text, while one without a number leaves the earlier number.
      if ((!(flags & 2) || layer.TestPolygonFlags(p, ELEM_SELECTED)) && pnts && pols)
        CopyMapped(*pnts, i, *pols, p, map, false);
    } else if (!(flags & 1)) {
      ChangeFlags(*source, KIND_PNT, i, 0, ELEM_SELECTED);
    }
  }
  layer.SetModified(TRUE);
  // Only polygon flags are cleared, so points selected in the loop stay selected even when source
  // and target are the same layer.
  ChangeKindFlags(layer, KIND_POL, ELEM_SELECTED, 0);
  // With counts 0, 1 and 2 for polygons 1 to 3, polygons 1 and 3 get selected. Points skipped by
  // bit 0 or not reached after a stop are not counted, so a polygon holding only such points
  // counts as empty.
  for (int id = 1; id < static_cast<int>(counts.size()); ++id)
    if (layer.IsLive(KIND_POL, id, 1) && counts[static_cast<size_t>(id)] != 1)
      ChangeFlags(layer, KIND_POL, id, 0, ELEM_SELECTED);
  return 1;
}

int PointAttrsToPolygons(KvtLayer& layer, int flags, HxProgress* progress) {
  return PointAttrsToPolygonsFrom(layer, &layer, flags, progress);
}

int PointAttrsToPolygons(KvtLayer& layer, HxProgress* progress) { return PointAttrsToPolygonsFrom(layer, &layer, 0, progress); }

int PointAttrsToPolygonsFrom(KvtLayer& layer, KvtLayer* source, HxProgress* progress) {
  return PointAttrsToPolygonsFrom(layer, source, 0, progress);
}
