/*
 * Sorts each box's corners per axis before intersecting, so x from 5 to 1 against 3 to 8 gives 3
 * to 5.
 */
#include "util/HxRect.h"

#include <algorithm>

int RectIntersect(_FRECT& out, const _FRECT& a, const _FRECT& b) {
  const double x1 = std::max(std::min(a.x1, a.x2), std::min(b.x1, b.x2));
  const double x2 = std::min(std::max(a.x1, a.x2), std::max(b.x1, b.x2));
  const double y1 = std::max(std::min(a.y1, a.y2), std::min(b.y1, b.y2));
  const double y2 = std::min(std::max(a.y1, a.y2), std::max(b.y1, b.y2));
  if (x1 > x2 || y1 > y2) return 0;
  out = _FRECT(x1, y1, x2, y2);
  return 1;
}
