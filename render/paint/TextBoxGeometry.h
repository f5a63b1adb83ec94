// The geometry of a label box shared by the raster text painter and the
// export device's text drawing: the text quadrilateral (bottom-left,
// top-left, top-right, bottom-right) grown about its centre or by a margin,
// the point a leader leaves it at, and the leader's end kept off the anchor.
// Templates over the point type: device pixels round, page millimetres not.
#pragma once

#include <cmath>

// Each corner moved away from the centre by the factor.
template <class P, class Round>
void ScaleTextQuad(P q[4], double factor, Round round) {
  double mx = 0, my = 0;
  for (int i = 0; i < 4; ++i) mx += q[i].x / 4.0, my += q[i].y / 4.0;
  for (int i = 0; i < 4; ++i) {
    q[i].x = round(mx + (q[i].x - mx) * factor);
    q[i].y = round(my + (q[i].y - my) * factor);
  }
}

// Q grown by m along and across the text direction; down is +1 when y grows
// downwards (device pixels), -1 when it grows upwards (page millimetres).
template <class P, class Round>
void GrowTextQuad(P q[4], double m, Round round, int down = 1) {
  const double dx = q[3].x - q[0].x, dy = q[3].y - q[0].y, len = std::hypot(dx, dy);
  const double ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0;
  const double ax = -uy * down, ay = ux * down;
  const double sx[4] = {-1, -1, 1, 1}, sy[4] = {1, -1, -1, 1};  // along, across
  for (int i = 0; i < 4; ++i) {
    q[i].x += round(sx[i] * m * ux + sy[i] * m * ax);
    q[i].y += round(sx[i] * m * uy + sy[i] * m * ay);
  }
}

// The leader's attachment on the quadrilateral for the label alignment
// (low two bits left, centre, right; 4 middle, 8 bottom); mid(a, b) halves.
template <class P, class Mid>
P TextQuadAttachment(const P q[4], int align, Mid mid) {
  switch (align) {
    case 0: return q[1];
    case 1: return mid(q[1], q[2]);
    case 2: return q[2];
    case 4: return mid(q[0], q[1]);
    case 5: return mid(q[0], q[2]);
    case 6: return mid(q[2], q[3]);
    case 9: return mid(q[0], q[3]);
    case 10: return q[3];
    default: return q[0];
  }
}

// The leader's last point: the anchor, or with a gap g the point g short of
// it on the way from prev (prev itself when the anchor is nearer than g).
template <class P, class Cast>
P LeaderEndPoint(const P& prev, const P& anchor, double g, bool hasGap, Cast cast) {
  if (!hasGap) return anchor;
  const double d = std::hypot(anchor.x - prev.x, anchor.y - prev.y);
  if (d <= g) return prev;
  P last = prev;
  last.x = prev.x + cast((anchor.x - prev.x) * (d - g) / d);
  last.y = prev.y + cast((anchor.y - prev.y) * (d - g) / d);
  return last;
}
