/*
 * Turns the project's combined frame into a symbol box in millimetres and appends the visible
 * layers' parts through the same mapping, so box and parts agree. The layers are walked twice,
 * polygons first and lines second, which draws the lines over the fills. An empty result stands
 * for every failure as well as for a symbol without segments.
 */
#include "project/ops/VSymbolFromProject.h"

#include "coord/CoordInfo.h"
#include "layer/KvtLayer.h"
#include "layer/ops/LayerVSymbolParts.h"
#include "project/KvtMgr.h"
#include "style/StyleRecords.h"
#include "style/VSymbol.h"
#include "style/VSymbolBuilder.h"

std::vector<uint8_t> MakeVSymbolFromProject(KvtMgr* project) {
  if (!project || !project->GetBaseLayer()) return {};
  _COORDINFO block;
  if (!project->GetAllCoordInfo(block)) return {};
  CoordInfo frame;
  frame.SetData(block);
  _FRECT world;
  if (!frame.GetBounds(world)) return {};
  _FPOINT low, high;
  frame.WorldToMm(_FPOINT(world.x1, world.y1, 0), low);
  frame.WorldToMm(_FPOINT(world.x2, world.y2, 0), high);
  VSymbolBuilder symbol(_FRECT(low.x, low.y, high.x, high.y), 0.0f);
  const VSymbolPointMap toMm = [&frame](const _FPOINT& p) {
    _FPOINT mm;
    frame.WorldToMm(p, mm);
    return mm;
  };
  _VPATPEN pen{};
  pen.Style = kPenSolid;
  pen.Width = 0.1f;
  _VPATBRUSH brush{};
  brush.Color = 0x808080;
  const int count = project->GetLayerCount();
  for (const int kind : {int{kVPatPolygon}, int{kVPatLine}})
    for (int i = 0; i < count; ++i) {
      const KvtLayer* layer = project->GetLayer(i, 1);
      if (!layer || !layer->IsVisible()) continue;
      const bool polygons = layer->GetStoredPolCount() > 0;
      // Each layer belongs to one pass only: with stored polygons it is taken in the first,
      // without them in the second.
      if (polygons != (kind == kVPatPolygon)) continue;
      // A negative result abandons the whole symbol, including parts already appended.
      if (AppendLayerVSymbolParts(*layer, kind, toMm, pen, brush, symbol) < 0) return {};
    }
  if (symbol.SegmentCount() == 0) return {};
  return symbol.Take();
}
