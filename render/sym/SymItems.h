// The items a symbol is turned into (polylines, groups of circles, filled
// polygons), the position record that walks along a line, and the measuring,
// placing and offsetting operations on polylines that the part builder uses.
// Points are map coordinates; widths and radii stay in millimetres.
#pragma once

#include <numbers>
#include <vector>

#include "util/HxRecords.h"

// Degrees of a part's angles as radians.
inline double SymRad(double deg) { return deg / 180 * std::numbers::pi; }

// The integer part of v within [lo, hi]; lo when v is not a number.
inline int SymTrunc(double v, int lo, int hi) {
  if (!(v >= lo)) return lo;
  if (!(v <= hi)) return hi;
  return static_cast<int>(v);
}

// Pen styles of drawn lines: geometric with square ends, and with round ends.
constexpr unsigned kSymPenSquare = 0x10100;
constexpr unsigned kSymPenRound = 0x10000;

// Item kinds: 1 a shape of the symbol, 3 a shape of a mask part, 2 joined into another.
enum : int { kSymKindShape = 1, kSymKindJoined = 2, kSymKindMask = 3 };

struct _SYMARC {
  int nKind = 0;
  int nPart = 0;
  int nTag = 0;
  double fWidth = 0;
  unsigned nPenStyle = 0;
  std::vector<_FPOINT> points;
  _FRECT rcBox;

  int Count() const { return static_cast<int>(points.size()); }
  void UpdateBox(double factor);
  double GetLength() const;
};

struct _SYMPNT {
  int nKind = 0;
  int nPart = 0;
  int nTag = 0;
  double fWidth = 0;  // 0 or less: filled discs
  double fHalfX = 0;
  double fHalfY = 0;
  std::vector<_FPOINT> points;  // the centres
  _FRECT rcBox;

  void UpdateBox(double factor);
};

struct _SYMPOL {
  int nKind = 0;
  int nPart = 0;
  int nTag = 0;
  std::vector<_FPOINT> points;
  _FRECT rcBox;

  void UpdateBox();
};

// A position on a line: x, y and the index of the first vertex of its segment.
struct _SYMPOS {
  double x = 0;
  double y = 0;
  int nSeg = 0;
};

double PlaneDistance(const _FPOINT& a, const _FPOINT& b);
double PolylinePlaneLength(int n, const _FPOINT* points);
// Direction from b to a in [0, 2pi); equal points give 3pi/2.
double SegmentAngle(const _FPOINT& a, const _FPOINT& b);
// The point at distance d from b towards a (z 0).
_FPOINT PointAtDistance(const _FPOINT& a, const _FPOINT& b, double d);
// The point at distance d from the start (fromStart 1) or from the end; the
// index of the first vertex after it (from the start) or the last before it.
int PolylineCutPoint(_FPOINT& out, const _FPOINT* points, int n, double d, int fromStart);
// Moves the position by a signed distance along the line (-1: to the next
// vertex). 1 when the whole distance was travelled, 0 when an end came first.
// The start, the vertices passed and the end go to `pts` while room remains.
int MoveAlong(const _SYMARC& line, _SYMPOS& pos, double d, _FPOINT* pts = nullptr, int capacity = 0,
              int* count = nullptr);
// The same for a computed distance: -1 is a distance like any other.
int MoveBy(const _SYMARC& line, _SYMPOS& pos, double d, _FPOINT* pts = nullptr, int capacity = 0,
           int* count = nullptr);
double GetAngleAt(const _SYMARC& line, const _SYMPOS& pos);
double GetAngleAndRest(const _SYMARC& line, const _SYMPOS& pos, double* rest);
double GetVertexAngle(const _SYMARC& line, const _SYMPOS& pos);
// Rotates the millimetre vector v by the angle, scales each axis and adds the origin.
_FPOINT PlaceVector(const _FPOINT& v, double ox, double oy, double angle, double sx, double sy);
void PlaceSegment(_FPOINT& a, _FPOINT& b, double px, double py, double angle, double length, double back, double sx,
                  double sy);
// 1 with the point when the lines AB and CD meet, 0 when parallel.
int LineIntersection(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy,
                     _FPOINT* out);
_FPOINT UnitVector(const _FPOINT& from, const _FPOINT& to);
// The polyline moved sideways by d (right of the direction of travel for
// d > 0, map y up), with mitre, cut and trimmed joins; vertices rounded to
// multiples of `unit` (whole map units unless the frame's 1 mm is smaller).
std::vector<_FPOINT> OffsetPolyline(const _FPOINT* points, int n, double d, double unit = 1.0);
// Rounds half away from zero to a multiple of unit.
double RoundToUnit(double v, double unit);
