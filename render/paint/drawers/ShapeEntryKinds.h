// ShapeEntryKinds: the shape features whose pens, brush and point pattern
// are entries of a render parameter table (the editing shapes), drawn as
// the entries' kinds ask (draw/FeatureShapeStyle.h). A line's stroke and
// line symbol go through the line drawer (DrawShapeLine, the entry's held
// pen look), its vector pattern or aurora band along every device point,
// its arrow heads after it; a ring or a turned ellipse through the
// painter's polygon fill, then its figure through the area drawer; an
// axis-aligned ellipse through the area drawer; a point pattern entry.
// DrawShapeFeature hands such a feature here.
#pragma once

#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "util/HxRecords.h"

class KvtPaint;
class PaintCanvas;
struct FeatureShapeStyle;
struct FeatureView;
struct ShapeDrawing;

// Whether the style is drawn here.
bool IsEntryShapeStyle(const FeatureShapeStyle& s);
// Draws a feature of such a style; false when it draws nothing: too few
// points, no pen for a line, neither pen nor brush for an area, a ring that
// collapses on the device, a point pattern too small or off the picture.
bool DrawEntryShapeFeature(KvtPaint& p, const FeatureView& f, const ShapeDrawing& how);
// The points a line of such a style is drawn through: its own, the ends
// under triangle heads pulled back half a head's size.
std::vector<_FPOINT> EntryShapeLinePoints(KvtPaint& p, const FeatureView& f);

// Arrowheads from `from` towards `tip` (device pixels), filled in the
// colour without outline; nothing when the two points coincide.
void DrawArrowHeadTriangle(PaintCanvas& canvas, POINT from, POINT tip, double size, COLORREF colour);
void DrawArrowHeadSquare(PaintCanvas& canvas, POINT from, POINT tip, double size, COLORREF colour);
void DrawArrowHeadCircle(PaintCanvas& canvas, POINT from, POINT tip, double size, COLORREF colour);
void DrawArrowHeadDiamond(PaintCanvas& canvas, POINT from, POINT tip, double size, COLORREF colour);
