// Polygon restructuring.
#include "layer/io/LayerFiles.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/Restructure.h"

#include <cstdlib>
#include <ctime>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/topology/Topology.h"
#include "util/HxProgress.h"

// Works on the polygon tree of a layer in two ways. Promotion unlinks a polygon from its parent's
// child list and appends it to the list one level up, keeping PAR and PCH in step. The conversion
// builds a separate layer: it sets up the arc fields, adds one arc per polygon outline with its
// row, and then makes loop polygons from those arcs. Promotion edits the given layer in place,
// while the conversion fills its own copy and can finally hand that to the project.
int PromotePol(KvtLayer& layer, int id, int /*unused*/) {
  const int count = layer.GetTableCount(KIND_POL);
  if (id < 1 || id > count || !layer.IsLive(KIND_POL, id, 0)) return 0;
  const int q = layer.GetPol(id)->PAR;
  if (q <= 0 || q > count || !layer.IsLive(KIND_POL, q, 0)) return 0;
  _POL* parent = layer.GetPol(q);
  int at = -1;
  // Searches from the back, so if the list repeats the ID, the last entry is the one removed.
  for (int i = parent->nPCH - 1; i >= 0 && parent->PCH && at < 0; --i)
    if (parent->PCH[i] == id) at = i;
  if (at < 0) return 0;
  // Closes the gap in place: removing 7 from 4, 7, 9 gives 4, 9, 9, and the lower count then hides
  // the last entry.
  for (int i = at; i + 1 < parent->nPCH; ++i) parent->PCH[i] = parent->PCH[i + 1];
  --parent->nPCH;
  const int32_t now = static_cast<int32_t>(std::time(nullptr));
  layer.SetTime(KIND_POL, q, now);
  // A parent number outside the table counts as 0, the root.
  const int g = parent->PAR >= 0 && parent->PAR <= count ? parent->PAR : 0;
  layer.GetPol(id)->PAR = g;
  _POL* grand = layer.GetPol(g, 1);
  grand->TM = now;
  auto* grown = static_cast<int32_t*>(layer.ReallocMem(grand->PCH, grand->nPCH * 4, (grand->nPCH + 1) * 4));
  if (grown) {
    grand->PCH = grown;
    grand->PCH[grand->nPCH++] = id;
  }
  layer.SetModified(TRUE);
  layer.GetPol(id)->TM = now;
  return 1;
}

int PromoteSelectedPols(KvtLayer& layer, int unused) {
  const int count = layer.GetTableCount(KIND_POL);
  std::vector<int> chosen;
  for (int id = 1; id <= count; ++id)
    if (layer.IsLive(KIND_POL, id, 0) && layer.TestPolygonFlags(id, ELEM_SELECTED) && layer.GetPol(id)->PAR > 0)
      chosen.push_back(id);
  int moved = 0;
  // Moves run in ID order and each sees the earlier ones. With 5 inside 3 inside 2, 3 goes to the
  // root first and 5 follows it there; if the inner polygon had the lower number, it would stop
  // inside 2.
  for (int id : chosen) moved += PromotePol(layer, id, unused) ? 1 : 0;
  return moved;
}

std::unique_ptr<KvtLayer> PolygonsToArcLayer(KvtLayer& layer, int options, HxProgress* progress, int* replaced) {
  if (replaced) *replaced = 0;
  if (!layer.AnyPolygon() || layer.GetPolType() != 0) return nullptr;
  std::unique_ptr<KvtLayer> r(Dup(layer, KvtLayer::kDupEmpty));
  if (!r) return nullptr;
  r->SetPathName(u"");
  KvtDb* A = layer.GetDb(KIND_ARC);
  KvtDb* P = layer.GetDb(KIND_POL);
  KvtDb* R = r->GetDb(KIND_ARC);
  if (!A || !P || !R) return nullptr;
  std::vector<int> arcMap, polMap, renderKeys;
  R->BuildFieldMap(A, arcMap);
  if (options & 0x1) {
    while (R->GetFieldCount() > 0) R->DeleteField(0);
    for (int n = 0; n < P->GetFieldCount(); ++n) R->AddFieldCopy(P->GetField(n));
  } else {
    // One entry per field of R: three arc fields and two plain polygon fields give 0, 0, 0, 1, 2.
    // Sources count from 1, leaving 0 for fields without one.
    polMap.assign(static_cast<size_t>(R->GetFieldCount()), 0);
    for (int n = 0; n < P->GetFieldCount(); ++n) {
      KvtDbField copy(*P->GetField(n));
      if (copy.RenderMainKey) {
        renderKeys.push_back(R->GetFieldCount());
        copy.RenderMainKey = 0;
      }
      R->AddFieldCopy(&copy);
      polMap.push_back(P->GetFieldLinkMode(n) || P->IsCalcField(n) ? 0 : n + 1);
    }
  }
  const int count = layer.GetTableCount(KIND_POL);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(count)) : 0;
  for (int p = 1; p <= count; ++p) {
    if (progress && (static_cast<unsigned>(p) & mask) == 1 && HxProgressStep(progress, p, count)) return nullptr;
    if (!layer.IsLive(KIND_POL, p, 1)) continue;
    HxArray<_FPOINT> points;
    if (!GetPolPointsWithHoles(layer, p, points, (options & 0x4) ? 0 : 1, 0, nullptr)) continue;
    const int arc = LayerEditSteps::AddArcFromArray(*r, points, 0);
    if (!arc) continue;
    R = r->GetDb(KIND_ARC);
    if (options & 0x1) {
      R->CopyRecord(arc, p, P);
    } else {
      R->CopyRecordMapped(arc, p, P, polMap);
      const _POL* pol = layer.GetPol(p);
      // Boundary references are signed by direction, so -12 reads row 12.
      if (pol->nPBA > 0 && pol->PBA) R->CopyRecordMapped(arc, std::abs(pol->PBA[0]), A, arcMap);
    }
  }
  MakeLoopPolygons(*r, 0, progress);
  if (progress && progress->IsCancelled()) return nullptr;
  if (!renderKeys.empty()) {
    if (KvtDb* rp = r->GetDb(KIND_POL)) {
      for (int f = 0; f < rp->GetFieldCount(); ++f) rp->GetField(f)->RenderMainKey = 0;
      for (int f : renderKeys)
        if (f < rp->GetFieldCount()) rp->GetField(f)->RenderMainKey = 1;
    }
  }
  // The copy takes the layer's place only now that it is complete.
  if ((options & 0x2) && layer.GetMgr()) {
    r->SetTitle(layer.GetTitle());
    if (KvtLayerGetServices().ReplaceLayerInProject(layer.GetMgr(), layer.GetId(), r.get(), 1)) {
      // Ownership is given up only after the replacement succeeded; otherwise the caller still
      // receives the layer.
      r.release();
      if (replaced) *replaced = 1;
      return nullptr;
    }
  }
  return r;
}
