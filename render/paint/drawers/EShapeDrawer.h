// The editing-shape overlay (draw code 8201): the elements of the project's
// editing-shape document over the map, in slot order, with the styles of its
// render parameters and their shape layers' defaults - polylines with their
// arrowheads, polygons, ellipses, texts and point symbols - and a label
// beside each from its key pairs.
#pragma once

#include <string>

#include "platform/gdi/GdiTypes.h"
#include "util/HxRecords.h"

class EShapeLayer;
class PaintCanvas;
class KvtEShapeElm;
class PaintDrawers;
struct PaintDrawArgs;

// Fills the table's entry for the editing shapes.
void RegisterEShapeDrawers(PaintDrawers& table);
// The whole overlay.
void DrawEditShapes(const PaintDrawArgs& a);

// Arrowheads from `from` towards `tip` (device pixels), filled in the
// colour without outline; nothing when the two points coincide.
void DrawArrowHeadTriangle(PaintCanvas& canvas, POINT from, POINT tip, double size, COLORREF colour);
void DrawArrowHeadSquare(PaintCanvas& canvas, POINT from, POINT tip, double size, COLORREF colour);
void DrawArrowHeadCircle(PaintCanvas& canvas, POINT from, POINT tip, double size, COLORREF colour);
void DrawArrowHeadDiamond(PaintCanvas& canvas, POINT from, POINT tip, double size, COLORREF colour);

// The label of an element: the values of its pairs flagged 2, in order,
// joined by line feeds.
std::u16string EShapeLabelText(const KvtEShapeElm& element);
// The point at half the length of the longest visible run of a polyline
// (lengths in metres of the frame's units); false when nothing shows.
bool EShapeLineLabelAnchor(const _FPOINT* points, int count, const _FRECT& clip, double unitX, double unitY,
                           _FPOINT& anchor);
