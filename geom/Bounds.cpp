#include "geom/Bounds.h"

namespace {

// One pass: the first element sets all four extremes; a later element
// replaces the minimum when not greater, the maximum when not smaller.
template <typename P, typename T>
int ScanBounds(const std::vector<P>& points, T& x1, T& y1, T& x2, T& y2) {
  if (points.empty()) {
    x1 = y1 = x2 = y2 = T();
    return 0;
  }
  x1 = x2 = points[0].x;
  y1 = y2 = points[0].y;
  for (const P& p : points) {
    if (p.x <= x1) x1 = p.x;
    if (p.x >= x2) x2 = p.x;
    if (p.y <= y1) y1 = p.y;
    if (p.y >= y2) y2 = p.y;
  }
  return (x2 > x1 && y2 > y1) ? 1 : 0;
}

}  // namespace

int GetPointsBounds(const std::vector<_FPOINT>& points, _FRECT& box) {
  return ScanBounds(points, box.x1, box.y1, box.x2, box.y2);
}

int GetLPointsBounds(const std::vector<_LPOINT>& points, RECT& rect) {
  int32_t x1, y1, x2, y2;
  int ok = ScanBounds(points, x1, y1, x2, y2);
  rect = RECT{x1, y1, x2, y2};
  return ok;
}

int GetIntPointsBounds(const std::vector<POINT>& points, RECT& rect) {
  int32_t x1, y1, x2, y2;
  int ok = ScanBounds(points, x1, y1, x2, y2);
  rect = RECT{x1, y1, x2, y2};
  return ok;
}
