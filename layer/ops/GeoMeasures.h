// Measures on point lists of layers in degrees: the area of a
// longitude/latitude ring through a conic fitted to its latitude band, and
// the angle at the middle of three points.
#pragma once

#include <vector>

#include "util/HxRecords.h"

// The plane area of the ring (open or closed) densified every 1/6 degree of
// longitude and projected by a Lambert conformal conic on GRS80 (parallels
// at 2/3 and 1/3 of its latitude band, origin at its south-west corner,
// output in metres / 10), times 10000 x 10000. Positive for a clockwise
// ring; 0 below three points.
double GeoRingArea(const std::vector<_FPOINT>& ring);

// Options of VertexAngle.
enum : int {
  kAngleDegrees = 0x1,  // the points are longitude/latitude
  kAngleSigned = 0x2,   // the counterclockwise turn from the first leg to the second
};

// The angle at points[1] between the legs to points[0] and points[2], in
// radians: [0, pi], or with kAngleSigned in (-2 pi, 2 pi).
double VertexAngle(const _FPOINT points[3], int options);
