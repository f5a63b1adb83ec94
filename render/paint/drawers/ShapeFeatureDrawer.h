// ShapeFeatureDrawer: one feature of a shape document drawn from what its
// source hands out (draw/FeatureShapeStyle.h): a line with its pens in
// order and its arrow heads, an area (a ring, a rectangle, a circle) with
// its brush and outline, an icon at a point. The quick shapes and the
// drawing layers draw their lines, areas and icons through it; their
// texts, patterns and markers stay their own. Areas and icons go on to
// the area and point-symbol drawers a layer's polygons and symbols use
// (AreaSymbolDrawers.h), one figure at a time.
#pragma once

#include <functional>
#include <string>

#include "doc/StyleBlock.h"
#include "platform/gdi/GdiTypes.h"
#include "render/paint/drawers/LineDrawer.h"

class KvtPaint;
struct FeatureView;

// How one document's features are drawn.
struct ShapeDrawing {
  int dpi = 96;
  // The map scale ratio of the sizes a style keeps on the map.
  double ratio = 1.0;
  // Rings go through the painter's polygon buffer (clipped and thinned as
  // a layer's polygons) rather than each vertex to its device point.
  bool polygonBuffer = false;
  // Arrow heads end at the line's end (the line shortened under them).
  bool arrowFix = true;
  // The document's icon of a name.
  std::function<StyleBlock(const std::u16string&)> icon;
  // Degrees added to a point pattern's angle (the view's turn where the
  // settings turn symbols with it).
  double symbolTurn = 0;
};

// Draws the feature's line, area or icon (a feature of kFeatureGeometry |
// kFeatureShapeStyle); false when it draws nothing: the feature is none of
// these (a text is its document's own), has too few points, or its icon
// cannot be loaded or is too big. A style of render parameter entries (the
// editing shapes') is drawn as ShapeEntryKinds.h tells.
bool DrawShapeFeature(KvtPaint& p, const FeatureView& f, const ShapeDrawing& how);

// The feature's line (kFeatureGeometry | kFeatureShapeStyle) through the
// line drawer, its pens held with `look`: the points walked as the
// painter's polyline takes them; false without a pen or a point.
bool DrawShapeLine(KvtPaint& p, const FeatureView& f, const ShapeDrawing& how, HeldPenLook look);

// Moves a device end point toward the other point by `length`, the new
// coordinates truncated toward zero; nothing for a length not above 0 or
// coinciding points.
void ShortenSegmentEnd(POINT& end, POINT other, double length);
