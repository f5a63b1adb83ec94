/*
 * Turns a position code, a margin and a text size into the whole-pixel block of a credit line.
 */
#include "render/paint/KvtPaintCredit.h"

#include <cmath>

RECT CreditBlockRect(int position, const _FRECT& r, int w, int h, double margin) {
  const bool top = position == 3 || position == 4 || position == 5;
  const int y = static_cast<int>(top ? std::ceil(r.y1) + margin : std::floor(r.y2) - h - 1 - margin);
  int x;
  if (position == 0 || position == 3) x = static_cast<int>(r.x1 + margin);
  else if (position == 2 || position == 5) x = static_cast<int>(r.x2 - w - 1 - margin);
  else x = static_cast<int>((r.x2 + r.x1 - w) / 2);
  // With x 74 and w 20 the right edge is 95, x + w + 1.
  return RECT{x, y, x + w + 1, y + h + 1};
}
