/*
 * Intersects two rectangles; a shared edge or corner counts as overlap, and out is written only on
 * success.
 */
#include "render/paint/PaintRect.h"

#include <algorithm>

int RectIntersect(_FRECT& out, const _FRECT& a, const _FRECT& b) {
  const double x1 = std::max(a.x1, b.x1), y1 = std::max(a.y1, b.y1);
  const double x2 = std::min(a.x2, b.x2), y2 = std::min(a.y2, b.y2);
  if (x1 > x2 || y1 > y2) return 0;
  out = _FRECT(x1, y1, x2, y2);
  return 1;
}
