/*
 * Turns a plain style into the canvas's fill and stroke, null where one is off.
 */
#include "draw/PlainFigures.h"

void DrawPlain(Canvas& canvas, const CanvasPath& path, const PlainStyle& style) {
  const CanvasPaint fill{style.fill};
  const CanvasStroke stroke{style.pen, style.penWidth, style.dash};
  canvas.DrawPath(path, style.filled ? &fill : nullptr, style.stroked ? &stroke : nullptr);
}
