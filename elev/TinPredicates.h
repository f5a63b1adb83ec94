// Tolerant comparisons and small geometric questions of the network code:
// coordinates are equal when they differ by less than the frame's epsilon.
#pragma once

#include <string>

#include "util/HxRecords.h"

class CoordInfo;

// 0 when |a - b| < epsilon + extra, else 1 when a > b, else -1.
int TinCompare(const CoordInfo* tin, double a, double b, double extra);
// x and y both equal by TinCompare; z is not compared.
int TinSamePoint(const CoordInfo* tin, const _FPOINT& p, const _FPOINT& q, double extra);
int TinSamePointInt(const CoordInfo* tin, const int p[2], const _FPOINT& q, double extra);
// Segment a-b against c-d in x and y: 0 apart, 1 touching at an end, -1
// crossing inside both; `at` receives the meeting point where one is named.
int TinSegmentCross(const CoordInfo* tin, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d,
                    _FPOINT* at);
// 1 inside or on the boundary (tolerance t; negative: the default frame's epsilon).
int TinPointInTriangle(const _FPOINT& p, const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, double t);
// 1 inside or confirmed on an edge, 2 near an edge's line only, 0 outside.
int TinPointInTriangle3(const _FPOINT& p, const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, double t);
// Height of the triangle's surface at p (always 1).
int TinTriangleHeight(const CoordInfo* tin, const _FPOINT& p, const _FPOINT& p0, const _FPOINT& p1,
                      const _FPOINT& p2, double* z);
// The point of line p-q where the coordinate `axis` (1 x, 2 y, 3 z) equals value; its parameter.
double TinPointAlong(const _FPOINT& p, const _FPOINT& q, _FPOINT* out, double value, int axis);
// 1 when no direction b->a, c->a, c->b lies within 5 degrees of the x direction.
int TinTriangleDirectionsOk(const _FPOINT* points, int a, int b, int c);
// The centre of the corners, each coordinate rounded half away from zero (as stored).
void TinTriangleCentre(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, _FPOINT* centre);
// Unit normal of (P2 P1 P0); degree frames measure in UTM metres first.
void TinTriangleNormal(const CoordInfo* frame, const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2,
                       _FPOINT* normal);
// The text that begins one character after the first `key` in `text` (empty when absent).
std::string* ExtractAfterKeyA(std::string* out, const char* text, const char* key);

// Point and box helpers of the tables.
_FRECT TinSegmentBox(const _FPOINT& p, const _FPOINT& q);
void TinExtendBox(_FRECT& box, const _FPOINT& p);
int TinComparePoints(const _FPOINT& p, const _FPOINT& q);
int TinCompareTriangles(const int a[3], const int b[3]);
double TinDistance2(const _FPOINT& p, const _FPOINT& q);
double TinDistance(const _FPOINT& p, const _FPOINT& q);
void SortInt3(int& a, int& b, int& c);

// Rounding half away from zero of three values, and of boxes (shared).
void Int3FromDoubles(int out[3], double a, double b, double c);
// Growth policy of the tables: the capacity a table of capacity c takes to
// hold n more records (c + max(min(c, 100000), n + 256)); -1 beyond an int.
int TinGrowCapacity(int capacity, int n);

// Helpers of the flat-triangle correction.
int TinIsFlat(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c);
int TinPointInSegmentBox(const _FPOINT& p, const _FPOINT& e1, const _FPOINT& e2);
double TinNearestOnSegment(double px, double py, const _FPOINT& p1, const _FPOINT& p2, _FPOINT* nearest);
double TinNearestOnPolyline(const _FPOINT* vertices, int count, const _FPOINT& p, _FPOINT* nearest, int* segment);
int TinLineIntersection(const _FPOINT& p1, const _FPOINT& p2, double qx1, double qy1, double qx2, double qy2,
                        _FPOINT* x);
