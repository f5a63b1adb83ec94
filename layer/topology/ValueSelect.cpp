// Selection by value ranges.
#include "layer/flags/ElementFlags.h"
#include "layer/measure/Areas.h"
#include "layer/topology/ValueSelect.h"

#include "layer/KvtLayer.h"

namespace {

struct MeasureInfo {
  int kind;
  bool skipExcluded;
};

// The default takes in the remaining polygon measures, which pass over excluded polygons. A new
// measure of another kind needs its own case here, since the kind decides which table
// SelectByMeasure runs through.
MeasureInfo InfoOf(LayerMeasure m) {
  switch (m) {
    case LayerMeasure::kArcTime:
    case LayerMeasure::kArcVertices:
    case LayerMeasure::kArcLength: return {KIND_ARC, false};
    case LayerMeasure::kNodeTime:
    case LayerMeasure::kNodeArcs: return {KIND_NODE, false};
    case LayerMeasure::kPntTime: return {KIND_PNT, false};
    case LayerMeasure::kPolVertices: return {KIND_POL, false};
    default: return {KIND_POL, true};
  }
}

// The element's value; false when it cannot be had.
bool ValueOf(const KvtLayer& layer, LayerMeasure m, int id, double& v) {
  switch (m) {
    case LayerMeasure::kArcTime:
    case LayerMeasure::kNodeTime:
    case LayerMeasure::kPolTime:
    case LayerMeasure::kPntTime:
      // The cast makes times unsigned like the bounds of the time selectors: a stored -1 counts as
      // 4294967295, not as a value below every bound. A double holds each 32-bit value exactly.
      v = static_cast<double>(static_cast<uint32_t>(layer.GetTime(InfoOf(m).kind, id)));
      return true;
    // The element pointers are used unchecked here and in the cases below, so the caller must have
    // found the element live first, as SelectByMeasure does.
    case LayerMeasure::kArcVertices: v = layer.GetArc(id)->nAP; return true;
    case LayerMeasure::kNodeArcs: v = layer.GetNode(id)->nA; return true;
    case LayerMeasure::kPolArcs: v = layer.GetPol(id)->nPBA; return true;
    case LayerMeasure::kPolChildren: v = layer.GetPol(id)->nPCH; return true;
    case LayerMeasure::kPolVertices: {
      const _POL* p = layer.GetPol(id);
      // Neighbouring arcs share an end vertex, so each adds one less than it has, and the 1 stands
      // for the closing point. Arcs of 5, 3 and 4 vertices give 1 + 4 + 2 + 3 = 10. An entry of 0
      // or beyond the arc table adds nothing.
      double n = 1;
      for (int i = 0; i < p->nPBA && p->PBA; ++i) {
        const int a = ArcNumber(p->PBA[i]);
        const _ARC* arc = a >= 1 && a <= layer.GetTableCount(KIND_ARC) ? layer.GetArc(a, 1) : nullptr;
        if (arc) n += arc->nAP - 1;
      }
      v = n;
      return true;
    }
    case LayerMeasure::kArcLength: return GetArcLength(layer, id, v, nullptr) != 0;
    case LayerMeasure::kPolPerimeter: return GetPolPerimeter(layer, id, v) != 0;
    case LayerMeasure::kPolArea: return GetPolArea(layer, id, v, 1, 0) != 0;
  }
  return false;
}

}  // namespace

int SelectByMeasure(KvtLayer& layer, LayerMeasure measure, double low, double high, int narrow) {
  const MeasureInfo info = InfoOf(measure);
  const int n = layer.GetTableCount(info.kind);
  int changed = 0;
  for (int id = 1; id <= n; ++id) {
    if (!layer.IsLive(info.kind, id, 0)) continue;
    const uint32_t flag = layer.GetFlag(info.kind, id);
    if (info.skipExcluded && (flag & ELEM_EXCLUDED)) continue;
    const bool selected = (flag & ELEM_SELECTED) != 0;
    if (narrow && !selected) continue;
    double v = 0;
    // An element without a value keeps its selection, even when narrowing; only a value that was
    // obtained can deselect it.
    if (!ValueOf(layer, measure, id, v)) continue;
    // With low above high nothing is inside: a plain call then changes nothing, while narrow
    // deselects each element that has a value.
    const bool inside = low <= v && v <= high;  // NaN is outside
    // For areas 2, 5 and 9 and the range 3 to 6, a plain call selects the 5 and leaves the others
    // as they were; with narrow, a selected 2 or 9 is deselected and the 5 stays.
    if (inside && !narrow && !selected) {
      ChangeFlags(layer, info.kind, id, 0, ELEM_SELECTED);
      ++changed;
    } else if (!inside && narrow) {
      ChangeFlags(layer, info.kind, id, ELEM_SELECTED, 0);
      ++changed;
    }
  }
  return changed ? 1 : 0;
}

// The selectors from here on only fix the measure. Their integer bounds turn into doubles without
// loss, so the comparison at both ends stays exact.
int SelectArcsByTime(KvtLayer& l, uint32_t a, uint32_t b, int n) { return SelectByMeasure(l, LayerMeasure::kArcTime, a, b, n); }
int SelectNodesByTime(KvtLayer& l, uint32_t a, uint32_t b, int n) { return SelectByMeasure(l, LayerMeasure::kNodeTime, a, b, n); }
int SelectPolsByTime(KvtLayer& l, uint32_t a, uint32_t b, int n) { return SelectByMeasure(l, LayerMeasure::kPolTime, a, b, n); }
int SelectPntsByTime(KvtLayer& l, uint32_t a, uint32_t b, int n) { return SelectByMeasure(l, LayerMeasure::kPntTime, a, b, n); }
int SelectArcsByVertexCount(KvtLayer& l, int a, int b, int n) { return SelectByMeasure(l, LayerMeasure::kArcVertices, a, b, n); }
int SelectPolsByVertexCount(KvtLayer& l, int a, int b, int n) { return SelectByMeasure(l, LayerMeasure::kPolVertices, a, b, n); }
int SelectNodesByArcCount(KvtLayer& l, int a, int b, int n) { return SelectByMeasure(l, LayerMeasure::kNodeArcs, a, b, n); }
int SelectPolsByArcCount(KvtLayer& l, int a, int b, int n) { return SelectByMeasure(l, LayerMeasure::kPolArcs, a, b, n); }
int SelectPolsByChildCount(KvtLayer& l, int a, int b, int n) { return SelectByMeasure(l, LayerMeasure::kPolChildren, a, b, n); }
int SelectArcsByLength(KvtLayer& l, double a, double b, int n) { return SelectByMeasure(l, LayerMeasure::kArcLength, a, b, n); }
int SelectPolsByPerimeter(KvtLayer& l, double a, double b, int n) { return SelectByMeasure(l, LayerMeasure::kPolPerimeter, a, b, n); }
int SelectPolsByArea(KvtLayer& l, double a, double b, int n) { return SelectByMeasure(l, LayerMeasure::kPolArea, a, b, n); }
