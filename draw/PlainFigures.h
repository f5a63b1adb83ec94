// Plain figures: a solid line of a width in pixels (0 and 1 are one pixel)
// and a solid fill, either left out, drawn as the canvas's paths.
#pragma once

#include "draw/Canvas.h"

struct PlainStyle {
  bool stroked = true;
  CanvasStroke::Dash dash = CanvasStroke::kSolid;
  int penWidth = 0;
  COLORREF pen = 0;
  bool filled = false;
  COLORREF fill = 0;
};

// The path in the style.
void DrawPlain(Canvas& canvas, const CanvasPath& path, const PlainStyle& style);

// Straight lines from ends[2 i] to ends[2 i + 1].
inline void PlainLines(Canvas& canvas, const PlainStyle& style, const POINT* ends, int pairs) {
  DrawPlain(canvas, CanvasPath::Lines(ends, pairs), style);
}
// The rectangle (left, top)-(right, bottom), the right and bottom edge
// outside, and the same with corners rounded by an ellipse of corner pixels.
inline void PlainRect(Canvas& canvas, const PlainStyle& style, const RECT& box) {
  DrawPlain(canvas, CanvasPath::Rect(box), style);
}
inline void PlainRoundRect(Canvas& canvas, const PlainStyle& style, const RECT& box, int corner) {
  DrawPlain(canvas, CanvasPath::RoundRect(box, corner), style);
}
// An open polyline, and a closed polygon filled by the even-odd rule.
inline void PlainPolyline(Canvas& canvas, const PlainStyle& style, const POINT* points, int count) {
  DrawPlain(canvas, CanvasPath::Polyline(points, count), style);
}
inline void PlainPolygon(Canvas& canvas, const PlainStyle& style, const POINT* points, int count) {
  DrawPlain(canvas, CanvasPath::Ring(points, count), style);
}
// The ellipses of the boxes (left, top)-(right, bottom), right and bottom outside.
inline void PlainEllipses(Canvas& canvas, const PlainStyle& style, const RECT* boxes, int count) {
  DrawPlain(canvas, CanvasPath::Ellipses(boxes, count), style);
}
