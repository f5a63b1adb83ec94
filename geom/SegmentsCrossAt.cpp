/*
 * Cheap rejections by bounding box come first, then cross products give the position along each
 * segment; out is written only when both positions lie in 0 to 1.
 */
#include "geom/SegmentsCrossAt.h"

#include <algorithm>

int SegmentsCrossAt(const double a1[2], const double a2[2], const double b1[2], const double b2[2],
                    double out[2]) {
  if (a1[0] == a2[0] && a1[1] == a2[1]) return 0;
  if (b1[0] == b2[0] && b1[1] == b2[1]) return 0;
  double minx = std::min(a1[0], a2[0]), maxx = std::max(a1[0], a2[0]);
  double miny = std::min(a1[1], a2[1]), maxy = std::max(a1[1], a2[1]);
  if ((minx > b1[0] && minx > b2[0]) || (maxx < b1[0] && maxx < b2[0]) || (miny > b1[1] && miny > b2[1]) ||
      (maxy < b1[1] && maxy < b2[1]))
    return 0;
  if ((a1[0] == b1[0] && a1[1] == b1[1]) || (a2[0] == b1[0] && a2[1] == b1[1])) return 0;
  double ax = a2[0] - a1[0], ay = a2[1] - a1[1], bx = b2[0] - b1[0], by = b2[1] - b1[1];
  double d = ax * by - ay * bx;
  if (d == 0.0) return 0;
  double t = (by * (b2[0] - a1[0]) - bx * (b2[1] - a1[1])) / d;
  // t runs from a1 to a2, but u runs from b2 back to b1. For (0,0)-(2,2) and (0,2)-(2,0), d is -8
  // and both are 0.5, giving (1,1).
  double u = (ax * (b2[1] - a1[1]) - ay * (b2[0] - a1[0])) / d;
  if (t < 0 || t > 1 || u < 0 || u > 1) return 0;
  out[0] = (1 - t) * a1[0] + t * a2[0];
  out[1] = (1 - t) * a1[1] + t * a2[1];
  return 1;
}
