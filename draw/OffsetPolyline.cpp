/*
 * Shifts device polylines sideways and draws them with the pen selected in the device context.
 * Drawing at a nonzero distance goes through MakeOffsetLine, whose false result makes the drawing
 * helper fall back to the unshifted points. Distance 0 is drawn directly.
 */
#include "draw/OffsetPolyline.h"

#include <cstdlib>

#include "geom/PolylineOffset.h"
#include "platform/gdi/Gdi.h"

namespace {

// Twice the signed area of the ring the points close.
double OffsetRingArea2(const POINT* pts, int n) {
  double a = 0;
  // Coordinates are widened to double before multiplying, so large values can't overflow; the
  // square (0,0), (10,0), (10,10), (0,10) gives 200, the reverse order -200.
  for (int i = 0, j = n - 1; i < n; j = i++) a += double(pts[j].x) * pts[i].y - double(pts[i].x) * pts[j].y;
  return a;
}

// One side on the device: the shifted line, or the line itself (then false).
bool OffsetSideOnDc(HDC dc, const POINT* points, int count, double shift) {
  std::vector<POINT> out;
  if (!MakeOffsetLine(points, count, shift, out)) {
    Polyline(dc, points, count);
    return false;
  }
  Polyline(dc, out.data(), static_cast<int>(out.size()));
  return true;
}

}  // namespace

bool MakeOffsetLine(const POINT* points, int count, double shift, std::vector<POINT>& out) {
  out.clear();
  if (!points || count < 2) return false;
  const bool closed = points[0].x == points[count - 1].x && points[0].y == points[count - 1].y;
  const int made = ShiftLPolylineInSteps(points, count, shift, shift, out, OFFSET_NO_LOOPS);
  if (made <= 0 || out.size() < 2) return false;
  // A closed triangle takes four points, its first repeated, so three enclose nothing. A product
  // at or below 0 means a reversed or zero area; out still holds the rejected points then.
  if (closed && (out.size() <= 3 || OffsetRingArea2(points, count) * OffsetRingArea2(out.data(), int(out.size())) <= 0))
    return false;
  return true;
}

int MakeOffsetLinePair(const POINT* points, int count, int distance, std::vector<POINT>& plus,
                       std::vector<POINT>& minus) {
  const bool madePlus = MakeOffsetLine(points, count, distance, plus);
  const bool madeMinus = MakeOffsetLine(points, count, -double(distance), minus);
  return madePlus && madeMinus ? 1 : 0;
}

void DrawOffsetPolyline(HDC dc, const POINT* points, int count, int distance) {
  if (!dc || !points || count < 2) return;
  if (distance == 0) {
    Polyline(dc, points, count);
    return;
  }
  OffsetSideOnDc(dc, points, count, -double(distance));
}

void DrawOffsetPolylineSides(HDC dc, const POINT* points, int count, int distance, int sides) {
  if (!dc || !points || count < 2) return;
  const int d = std::abs(distance);
  if (d == 0) {
    Polyline(dc, points, count);
    return;
  }
  for (int side = 0; side < 2; ++side) {
    if (!(sides & (1 << side))) continue;
    // Stopping here keeps the unshifted line from being drawn twice when both sides fail.
    if (!OffsetSideOnDc(dc, points, count, side == 0 ? d : -d)) return;
  }
}
