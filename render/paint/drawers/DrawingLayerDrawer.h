// The project's drawing layers over the map: CJShape layers (icon points,
// texts, lines, polygons, circles) and DKShape layers (icon points with
// labels, lines, multi-lines with casing, polygons), with pens and brushes
// made on the fly from each element's own style. Registered for
// PaintOp::kDrawingLayers: arg 0 draws every visible CJShape layer, arg 1
// every visible DKShape layer with `other` as the flags (value 2: point
// labels); both from the last layer to the first.
#pragma once

class CJShape;
class DKShape;
class KvtPaint;
class PaintDrawers;

// One layer each; nothing when the paint is cancelled, the layer is null or
// has no live element, or the project has no current layer. DK flags value
// 2 adds the point labels.
void DrawCJShape(KvtPaint& painter, CJShape* layer);
void DrawDKShape(KvtPaint& painter, DKShape* layer, int flags);

void RegisterDrawingLayerDrawers(PaintDrawers& table);
