// ShapePointDrawer: the point features of a shape document that are not
// icons, drawn from what their source hands out (draw/FeatureShapeStyle.h):
// a quick text with its placement and effects, the point pattern of a
// style key, a marker figure. The quick shapes draw their texts, patterns
// and markers through it; their lines, areas and icons go through
// DrawShapeFeature (ShapeFeatureDrawer.h).
#pragma once

#include "platform/gdi/GdiTypes.h"

class KvtPaint;
class RenderParams;
struct FeatureView;
struct PaintSysSettings;
struct ShapeDrawing;

// What the project and the document add to the texts and patterns.
struct ShapePointDrawing {
  // The face of the texts; each text sets its height and its turn.
  LOGFONTW font{};
  // The limits of a text's height (the painter's system settings; null:
  // none), and whether texts and symbols turn with the map.
  const PaintSysSettings* limits = nullptr;
  bool turnText = false, turnSymbols = false;
  // The point patterns of the style keys; null: none is drawn.
  RenderParams* patterns = nullptr;
};

// Each draws the feature (kFeatureGeometry | kFeatureShapeStyle) when its
// point is inside the view and it is of its kind (a text with words, a
// pattern whose key the render parameters hold, a marker figure); false
// when it draws nothing.
bool DrawShapeText(KvtPaint& p, const FeatureView& f, const ShapeDrawing& how, const ShapePointDrawing& with);
bool DrawShapePattern(KvtPaint& p, const FeatureView& f, const ShapeDrawing& how, const ShapePointDrawing& with);
bool DrawShapeMarker(KvtPaint& p, const FeatureView& f, const ShapeDrawing& how);
