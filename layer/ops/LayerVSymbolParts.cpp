/*
 * Turns a layer's live polygons or arcs, whichever the kind asks for, into parts of a vector
 * symbol, one part per element; for other kinds it adds nothing and returns 0.
 */
#include "layer/ops/LayerVSymbolParts.h"

#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "layer/topology/Rings.h"
#include "style/VSymbol.h"
#include "style/VSymbolBuilder.h"

int AppendLayerVSymbolParts(const KvtLayer& layer, int kind, const VSymbolPointMap& toMm, const _VPATPEN& pen,
                            const _VPATBRUSH& brush, VSymbolBuilder& out) {
  int added = 0;
  std::vector<_FPOINT> points;
  // Maps the points in place without resizing the vector, so the data pointer passed beside this
  // call stays valid whichever argument is evaluated first.
  auto mapped = [&]() {
    for (_FPOINT& p : points) p = toMm(p);
    return static_cast<int>(points.size());
  };
  if (kind == kVPatPolygon) {
    for (int id = 1; id <= layer.GetStoredPolCount(); ++id) {
      points.clear();
      if (!layer.IsLive(KIND_POL, id, 0) || !GetPolPointList(layer, id, points, 0) || points.size() < 3) continue;
      if (!out.AddPolygon(brush, points.data(), mapped())) return -1;
      ++added;
    }
  } else if (kind == kVPatLine) {
    for (int id = 1; id <= layer.GetStoredArcCount(); ++id) {
      points.clear();
      if (!layer.IsLive(KIND_ARC, id, 0) || !AppendArcPointList(layer, id, points) || points.size() < 2) continue;
      if (!out.AddLine(pen, points.data(), mapped())) return -1;
      ++added;
    }
  }
  return added;
}
