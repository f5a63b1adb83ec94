// The stroke of a large ellipse under a wide pen, as an area: the points
// within half the pen width of the ellipse, cut to the part of the picture
// it can show on. Both drawing layers fill it instead of stroking such an
// ellipse, which would cost seconds (the stroke's inner edge crowds or
// crosses itself wherever the pen is wider than the ellipse bends).
#pragma once

#include <vector>

#include "platform/gdi/GdiRegion.h"
#include "platform/gdi/GdiScanConvert.h"

// Points around an ellipse, counter-clockwise on the screen (y down) from
// angle a0 for a sweep (radians): one per two pixels of the longer radius,
// 8 to 4,096 of them, both ends included.
void GdiArcPoints(double cx, double cy, double rx, double ry, double a0, double sweep, std::vector<GdiPointF>& out);

// Whether an ellipse of these radii under a pen of this half width is drawn
// as its band: pens at least 16 px wide on ellipses over 256 px in radius,
// and pens over 128 px wide on any ellipse. Thinner pens and smaller
// ellipses keep the stroke, which is quick for them.
bool GdiEllipseBandWanted(double rx, double ry, double half);

// The band of the ellipse centred on (cx, cy) with radii rx, ry under a pen
// of half width `half`, within `box` grown by two pixels: filled by the
// alternate rule, `outer` (everything inside the ellipse moved out by half
// the width along its normals) less `inner` (what lies deeper inside than
// half the width: the ellipse's tangents moved in, 512 of them) gives the
// band's pixels inside the box exactly as the whole figures would. Either
// is empty when nothing of it reaches the box; where the box lies well
// inside the outer edge, `outer` is the box itself (no ring is worked out).
struct GdiEllipseBand {
  std::vector<GdiPointF> outer, inner;
};
void GdiEllipseBandIn(double cx, double cy, double rx, double ry, double half, const GdiBox& box,
                      GdiEllipseBand& band);
