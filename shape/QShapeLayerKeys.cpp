// The render keys the layer form of a quick-shape set gives its arcs and
// polygons: the pen of a line style and the brush of a fill pattern and
// opacity, appended to the render parameters when they have none.
#include <algorithm>

#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"

int GetPenKeyForLineType(RenderParams* params, int lineType) {
  if (!params) return lineType;
  int largest = 0;
  for (int i = 0; i < params->GetArcPenCount(); ++i) {
    const _ARCPEN* pen = RenderParams::FindArcPen(params, i, 0);
    if (!pen) continue;
    if (static_cast<int>(pen->Style & kPenStyleMask) == lineType) return pen->Range0;
    largest = std::max(largest, pen->Range1);
  }
  _ARCPEN added;
  added.Style = static_cast<uint32_t>(lineType);
  added.Range0 = added.Range1 = largest + 1;
  params->AddArcPens(&added, 1, 1);
  return largest + 1;
}

int GetBrushKeyForFill(RenderParams* params, int fillType, uint8_t alpha) {
  if (fillType < 0) fillType = kPatternHollow;
  if (!params) return fillType;
  int largest = 1000;
  const _POLBRUSH* sameFill = nullptr;
  for (int i = 0; i < params->GetPolBrushCount(); ++i) {
    const _POLBRUSH* brush = RenderParams::FindPolBrush(params, i, 0);
    if (!brush) continue;
    if (brush->Pattern == fillType) {
      if (brush->Alpha == alpha) return brush->Range0;
      sameFill = brush;
    }
    largest = std::max(largest, brush->Range1);
  }
  _POLBRUSH added;
  if (sameFill) {
    added = *sameFill;
  } else {
    added.ColorTP = 0xFFFFFF;
    added.Mode = 1;
  }
  added.Pattern = static_cast<uint8_t>(fillType);
  added.Alpha = alpha;
  added.Range0 = added.Range1 = largest + 1;
  params->AddPolBrushes(&added, 1, 1);
  return largest + 1;
}
