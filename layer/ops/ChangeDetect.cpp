/*
 * Selects each element of a layer that has no equal in a reference layer. For points, arcs and
 * polygons in turn, DetectChanges calls MarkKind with two small functions, one giving an element's
 * box and one comparing geometry; MarkKind asks an index of the reference for candidates near the
 * box, then compares geometry and, last, attributes. The search runs one way, so elements found
 * only in the reference are not reported.
 */
#include "layer/ops/ChangeDetect.h"

#include <algorithm>
#include <vector>

#include "db/KvtDb.h"
#include "geom/KvtLayerCover.h"
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/flags/ElementFlags.h"
#include "layer/ops/UnionCarry.h"
#include "layer/topology/Rings.h"
#include "util/HxProgress.h"

namespace {

constexpr double kSamePlace = 1e-10;

bool Near(const _FPOINT& p, const _FPOINT& q) {
  return std::fabs(p.x - q.x) <= kSamePlace && std::fabs(p.y - q.y) <= kSamePlace;
}

// Order counts: the same line stored backwards is a different run. A null array matches nothing,
// not even another null.
bool SameRun(const _FPOINT* a, int na, const _FPOINT* b, int nb) {
  if (na != nb || !a || !b) return false;
  for (int k = 0; k < na; ++k)
    if (!Near(a[k], b[k])) return false;
  return true;
}

_FRECT Around(const _FRECT& box) {
  return _FRECT(box.x1 - kSamePlace, box.y1 - kSamePlace, box.x2 + kSamePlace, box.y2 + kSamePlace);
}

// Selects the live elements of the kind for which `same` finds no
// reference element (among the candidates of the reference index) with
// equal attributes. -1 on a stop, else the count.
template <typename Box, typename Same>
int MarkKind(KvtLayer& layer, KvtLayer* ref, int kind, const std::set<std::u16string>* excluded,
             HxProgress* progress, Box box, Same same) {
  KvtDb* table = layer.GetDb(kind);
  KvtDb* refTable = ref ? ref->GetDb(kind) : nullptr;
  std::vector<int> map;
  if (table && refTable) MatchFieldIndexes(*table, *refTable, excluded, map);
  std::unique_ptr<LayerCoverAdapter> view;
  KvtLayerCoverQuad index;
  if (ref) {
    view = std::make_unique<LayerCoverAdapter>(*ref);
    index.Build(view.get(), kind == KIND_ARC ? COVER_ARCS : kind == KIND_POL ? COVER_POLYGONS : COVER_POINTS, 0);
  }
  const int count = layer.GetTableCount(kind);
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(count));
  if (progress) progress->SetPos(0);
  std::vector<int> near;
  int changed = 0;
  for (int i = 1; i <= count; ++i) {
    // A stop returns -1 but keeps the selections made so far.
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, count)) return -1;
    if (!layer.IsLive(kind, i, 0)) continue;
    bool found = false;
    if (ref) {
      near.clear();
      index.SearchRect(Around(box(layer, i)), near);
      // Repeated candidates go, so that no reference element is compared twice.
      std::sort(near.begin(), near.end());
      near.erase(std::unique(near.begin(), near.end()), near.end());
      for (int j : near) {
        if (!ref->IsLive(kind, j, 0) || !same(i, j)) continue;
        // Attributes are compared only if both layers have a table for the kind; otherwise equal
        // geometry is enough.
        if (table && refTable && CompareMappedRecords(i, *table, j, *refTable, map) != 0) continue;
        // The match is not used up: two identical elements in the layer can both match one
        // reference element, and neither is selected.
        found = true;
        break;
      }
    }
    if (!found) {
      ChangeFlags(layer, kind, i, 0, ELEM_SELECTED);
      ++changed;
    }
  }
  return changed;
}

}  // namespace

int DetectChanges(KvtLayer& layer, KvtLayer* reference, int /*ignored*/, const std::set<std::u16string>* excluded,
                  HxProgress* progress) {
  ChangeAllFlags(layer, ELEM_SELECTED, 0);
  int total = 0;
  if (layer.AnyPoint()) {
    const int n = MarkKind(
        layer, reference, KIND_PNT, excluded, progress,
        [](const KvtLayer& L, int i) {
          const _FPOINT p = L.GetPnt(i)->GetP();
          return _FRECT(p.x, p.y, p.x, p.y);
        },
        [&](int i, int j) { return Near(layer.GetPnt(i)->GetP(), reference->GetPnt(j)->GetP()); });
    if (n < 0) return -1;
    total += n;
  }
  if (layer.AnyArc()) {
    const int n = MarkKind(
        layer, reference, KIND_ARC, excluded, progress, [](const KvtLayer& L, int i) { return L.GetArc(i)->Box; },
        [&](int i, int j) {
          const _ARC* a = layer.GetArc(i);
          const _ARC* b = reference->GetArc(j);
          // The box test is the cheap one and comes first; b's box is grown by kSamePlace so that
          // small differences SameRun accepts do not fail it.
          return RectOutcode(a->Box, Around(b->Box)) == 0 && SameRun(a->AP, a->nAP, b->AP, b->nAP);
        });
    if (n < 0) return -1;
    total += n;
  }
  if (layer.AnyPolygon()) {
    const int n = MarkKind(
        layer, reference, KIND_POL, excluded, progress, [](const KvtLayer& L, int i) { return L.GetPol(i)->Box; },
        [&](int i, int j) {
          HxArray<_FPOINT> a, b;
          // A polygon whose ring cannot be read matches nothing and so counts as changed.
          if (!GetPolPoints(layer, i, a, 0, 0) || !GetPolPoints(*reference, j, b, 0, 0)) return false;
          return SameRun(a.GetData(), a.GetSize(), b.GetData(), b.GetSize());
        });
    if (n < 0) return -1;
    total += n;
  }
  return total;
}
