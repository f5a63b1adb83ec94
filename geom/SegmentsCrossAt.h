// Crossing point of two closed segments given as coordinate pairs.
#pragma once

// 1 with the crossing in out; 0 for degenerate, parallel, collinear or
// separate segments, and when a1 or a2 equals b1 (out untouched).
int SegmentsCrossAt(const double a1[2], const double a2[2], const double b1[2], const double b2[2],
                    double out[2]);
