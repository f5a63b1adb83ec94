// Tagging arcs and points by the polygons of another layer: the boundary
// arcs of the counted polygons cut this layer's arcs, the middle of every
// piece (and every point) is located among the polygons, and the tagged
// elements receive the action asked for.
#include "layer/ops/TagByPolygons.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "geom/Outcode.h"
#include "geom/SegmentBoxGrid.h"
#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/LayerFiles.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/ArcLabelPoints.h"
#include "util/HxProgress.h"

namespace tag_by_polygons {

// The polygon layer worked with: the caller's, or a copy of it (its
// selection, or the whole of it when it is the tagged layer itself).
struct PolygonSource {
  std::unique_ptr<KvtLayer> copy;
  const KvtLayer* layer = nullptr;
};

PolygonSource UsePolygons(const KvtLayer& tagged, const KvtLayer& other, int selectedOnly) {
  PolygonSource s;
  if (selectedOnly)
    s.copy.reset(LayerEditSteps::CopyCompact(other));
  else if (&other == &tagged)
    s.copy.reset(Dup(other, KvtLayer::kDupWhole));
  s.layer = s.copy ? s.copy.get() : (selectedOnly || &other == &tagged ? nullptr : &other);
  return s;
}

// A polygon counts when live and not excluded, and (outside depth mode) at
// an odd nesting depth.
bool Counts(const KvtLayer& o, int id, int depthMode) {
  const _POL* p = o.GetPol(id, 0);
  if (!p || (p->Flag & ELEM_EXCLUDED)) return false;
  return depthMode || GetPolDepth(o, id, 0) % 2 == 1;
}

// One byte per arc ID of the polygon layer: 1 on the boundary arcs of the
// counted polygons and of their live children.
std::vector<uint8_t> BoundaryMarks(const KvtLayer& o, int depthMode) {
  const int arcs = std::max(0, o.GetTableCount(KIND_ARC));
  std::vector<uint8_t> marks(static_cast<size_t>(arcs) + 1, 0);
  auto mark = [&](const _POL* p) {
    for (int k = 0; p && p->PBA && k < p->nPBA; ++k) {
      const int a = p->PBA[k] < 0 ? -p->PBA[k] : p->PBA[k];
      if (a > 0 && a <= arcs) marks[static_cast<size_t>(a)] = 1;
    }
  };
  for (int i = 1; i <= o.GetTableCount(KIND_POL); ++i) {
    if (!Counts(o, i, depthMode)) continue;
    const _POL* p = o.GetPol(i, 0);
    mark(p);
    for (int c = 0; p->PCH && c < p->nPCH; ++c) mark(o.GetPol(p->PCH[c], 0));
  }
  return marks;
}

// A marked boundary arc with its segment grid and split tolerance, made once.
struct Cutter {
  int id = 0;
  _FRECT box;
  const _FPOINT* points = nullptr;
  int count = 0;
  std::unique_ptr<SegmentBoxGrid> grid;
  double tol = 0;
};

std::vector<Cutter> MakeCutters(const KvtLayer& tagged, const KvtLayer& o, const std::vector<uint8_t>& marks) {
  std::vector<Cutter> out;
  for (size_t i = 1; i < marks.size(); ++i) {
    const _ARC* a = marks[i] ? o.GetArc(static_cast<int>(i), 0) : nullptr;
    if (!a || !a->AP || a->nAP < 2) continue;
    Cutter c;
    c.id = static_cast<int>(i);
    c.box = a->Box;
    c.points = a->AP;
    c.count = a->nAP;
    c.grid = std::make_unique<SegmentBoxGrid>(a->AP, a->nAP);
    c.tol = SplitTolerance(tagged, a->AP, a->nAP);
    out.push_back(std::move(c));
  }
  return out;
}

bool Splittable(const KvtLayer& layer, int m, int selectedOnly) {
  const _ARC* a = layer.GetArc(m, 0);
  if (!a || !a->AP || a->nAP < 2) return false;
  if (selectedOnly && !(a->Flag & ELEM_SELECTED)) return false;
  return a->nAP > 2 || a->N1 != a->N2;
}

// The split pass: every arc cut at each boundary arc whose box meets its
// own, again from the first boundary arc after each cut (the remainder is a
// new arc at the end of the table, reached in its turn).
void SplitPass(KvtLayer& layer, const std::vector<Cutter>& cutters, int selectedOnly, HxProgress* progress,
               int total, unsigned mask) {
  // A bound on the cuts of one arc: each cut leaves a shorter piece, so it
  // is never reached by a sound arc.
  constexpr int kMaxCutsPerArc = 100000;
  for (int m = 1; m <= layer.GetTableCount(KIND_ARC); ++m) {
    if (progress && (static_cast<unsigned>(m) & mask) == 1 && progress->Step(m, total)) return;
    for (int cuts = 0; cuts < kMaxCutsPerArc && Splittable(layer, m, selectedOnly); ++cuts) {
      bool cut = false;
      for (const Cutter& c : cutters) {
        const _ARC* a = layer.GetArc(m, 0);
        if (RectOutcode(a->Box, c.box)) continue;  // the boxes are apart
        if (SplitArcAtPolyline(layer, m, c.points, c.count, *c.grid, c.tol)) {
          cut = true;
          break;
        }
      }
      if (!cut) break;
    }
  }
}

// Inside at p: the holding polygon (depth mode: 1 at an odd depth, the
// polygon left 0); 0 outside.
bool Inside(const KvtLayer& o, const _FPOINT& p, int depthMode, int& pol) {
  pol = 0;
  if (depthMode) {
    const int d = o.GetPolDepthAtPoint(p, 0, 0);
    return d > 0 && d % 2 == 1;
  }
  pol = o.FindPolAtPoint(p, 0, 0);
  return pol > 0;
}

uint8_t* MarkByte(KvtLayer& layer, int kind, int id) {
  if (kind == KIND_ARC) {
    _ARC* a = layer.GetArc(id, 1);
    return a ? &a->reserved[0] : nullptr;
  }
  _PNT* p = layer.GetPnt(id, 1);
  return p ? &p->reserved[0] : nullptr;
}

// The tag pass of one kind: mark bytes and polygon entries cleared, the
// elements inside marked. The number tagged.
int TagPass(KvtLayer& layer, int kind, const KvtLayer& o, const PolygonTagging& how, std::vector<int>& polOf,
            HxProgress* progress, int base, int total) {
  const int n = layer.GetTableCount(kind);
  const int selectedOnly = kind == KIND_ARC ? how.selectedArcs : how.selectedPoints;
  polOf.assign(static_cast<size_t>(std::max(0, n)) + 1, 0);
  int tagged = 0;
  for (int m = 1; m <= n; ++m) {
    if (progress && progress->Step(base + m, total)) break;
    if (!layer.IsLive(kind, m, 0)) continue;
    uint8_t* mark = MarkByte(layer, kind, m);
    *mark = 0;
    if (selectedOnly && !layer.TestElementFlags(kind, m, ELEM_SELECTED)) continue;
    _FPOINT at(0, 0, 0);
    if (kind == KIND_ARC ? !GetArcMidPoint(layer, m, &at, nullptr, nullptr, 0) : false) continue;
    if (kind == KIND_PNT) at = layer.GetPnt(m, 0)->GetP();
    int pol = 0;
    if (!Inside(o, at, how.depthMode, pol)) continue;
    polOf[static_cast<size_t>(m)] = pol;
    *mark = 1;
    ++tagged;
  }
  return tagged;
}

// The (polygon field, element field) pairs of the copy action; missing
// fields are added to the element table as copies.
std::vector<std::pair<int, int>> FieldPairs(KvtDb& to, KvtDb& from, const std::vector<int>& fields) {
  std::vector<std::pair<int, int>> pairs;
  const int n = std::min(from.GetFieldCount(), static_cast<int>(fields.size()));
  for (int i = 0; i < n; ++i) {
    if (!fields[static_cast<size_t>(i)]) continue;
    int j = to.FindField(from.GetFieldName(i));
    if (j < 0 && to.AddFieldCopy(from.GetField(i))) j = to.GetFieldCount() - 1;
    if (j >= 0) pairs.emplace_back(i, j);
  }
  return pairs;
}

// The action on every element of the kind with mark byte 1 (the byte cleared).
void Act(KvtLayer& layer, int kind, const KvtLayer& o, const PolygonTagging& how, const std::vector<int>& polOf) {
  KvtDb* table = layer.GetDb(kind);
  KvtDb* pols = o.GetDb(KIND_POL);
  std::vector<std::pair<int, int>> pairs;
  if (how.type == kTagCopyPolygon && table && pols) pairs = FieldPairs(*table, *pols, how.fields);
  if (how.type == kTagSelectOnly) ChangeKindFlags(layer, kind, ELEM_SELECTED, 0);
  const int field = kind == KIND_ARC ? how.arcField : how.pointField;
  const std::u16string& text = kind == KIND_ARC ? how.arcText : how.pointText;
  std::vector<char16_t> buf(4097);
  for (int m = 1; m < static_cast<int>(polOf.size()); ++m) {
    uint8_t* mark = MarkByte(layer, kind, m);
    if (!mark || *mark != 1) continue;
    *mark = 0;
    if (how.type == kTagSelectOnly)
      ChangeFlags(layer, kind, m, 0, ELEM_SELECTED);
    else if (how.type == kTagUnselect)
      ChangeFlags(layer, kind, m, ELEM_SELECTED, 0);
    else if (how.type == kTagSetText && table && field >= 0 && field < table->GetFieldCount())
      table->SetText(field, m, text.c_str());
    else if (how.type == kTagCopyPolygon && polOf[static_cast<size_t>(m)] > 0)
      for (const auto& [i, j] : pairs) {
        buf[0] = 0;
        pols->GetText(i, polOf[static_cast<size_t>(m)], buf.data(), static_cast<int>(buf.size()), 0);
        buf.back() = 0;
        table->SetText(j, m, buf.data());
      }
  }
}

}  // namespace tag_by_polygons

int TagByPolygons(KvtLayer& layer, const KvtLayer* other, const PolygonTagging& how, int* count,
                  HxProgress* progress) {
  using namespace tag_by_polygons;
  if (count) *count = 0;
  if (!other) return 0;
  const PolygonSource source = UsePolygons(layer, *other, how.selectedPolygons);
  if (!source.layer) return 0;
  const KvtLayer& o = *source.layer;
  const int arcs0 = std::max(0, layer.GetTableCount(KIND_ARC));
  const int total = 2 * arcs0 + std::max(0, layer.GetTableCount(KIND_PNT));
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(total));
  int tagged = 0;
  std::vector<int> polOf;
  if (how.doArcs) {
    const std::vector<Cutter> cutters = MakeCutters(layer, o, BoundaryMarks(o, how.depthMode));
    SplitPass(layer, cutters, how.selectedArcs, progress, total, mask);
    const int n = TagPass(layer, KIND_ARC, o, how, polOf, progress, arcs0, total);
    if (n > 0 && how.type >= 0) Act(layer, KIND_ARC, o, how, polOf);
    tagged += n;
  }
  if (how.doPoints) {
    const int n = TagPass(layer, KIND_PNT, o, how, polOf, progress, 2 * arcs0, total);
    if (n > 0 && how.type >= 0) Act(layer, KIND_PNT, o, how, polOf);
    tagged += n;
  }
  if (count) *count = tagged;
  return tagged > 0 ? 1 : 0;
}
