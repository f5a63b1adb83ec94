// Decomposition of a polygon into horizontal trapezoids, the scan conversion
// that surface areas and polygon fills build on. The polygon is one point
// ring (holes joined to it by bridge edges, or given as further rings in the
// same array); inside is decided by the even-odd rule, so holes and
// self-intersections come out right.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class PolyScanner {
public:
  // Cuts the polygon at every vertex y (and at every y where two edges
  // cross) into horizontal trapezoids and appends each to `out` as five
  // points: lower-left, lower-right, upper-right, upper-left and lower-left
  // again, z interpolated along the polygon's edges. The ring closes from
  // the last point back to the first. A non-zero skip flag at point i leaves
  // out the edge from point i to the next one (skip may be null).
  // Trapezoids of zero height, or of zero width at both ends, are left out.
  // Returns the number of trapezoids appended; 0 for no points or fewer
  // than 3.
  static int Scan(const _FPOINT* points, const uint8_t* skip, int count, std::vector<_FPOINT>& out);
};

// The middle of the mid-height line of the largest trapezoid of the scan
// (the first of equal areas): a point inside the polygon, away from holes
// and thin spikes, where a label or a mark goes. 0 when the scan gives no
// trapezoid. The points and skip flags are read as Scan reads them.
int LargestTrapezoidCentre(const _FPOINT* points, const uint8_t* skip, int count, _FPOINT& out);
// The same for closed rings of device points one after another (counts[r]
// points in ring r, its last the first again), as a fill hands them: the
// answer of the form above for their points with a skip flag at each
// ring's last point.
int LargestTrapezoidCentre(const POINT* points, const int32_t* counts, int rings, _FPOINT& out);
