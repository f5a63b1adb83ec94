// Bird's-eye drawing: a map view seen from above at a slant. One 4x4 matrix
// moves the view's centre to the origin, turns the map, leans it away from
// the eye and shrinks what lies far off; a map point (x, y, z) is taken with
// a fourth coordinate of 1 and multiplied on the matrix's left.
#pragma once

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

// dst = a * b for 4x4 matrices stored row by row.
void Multiply4x4(double dst[16], const double a[16], const double b[16]);

class HxPerspective {
public:
  double matrix[16] = {};
  int valid = 0;
  _FRECT view;
  int offsetX = 0;
  int offsetY = 0;

  // Makes the matrix for the view and, when the leaned picture comes out
  // larger than the view, widens the view about its centre until it fits;
  // corners, when given, gets the first four projected corners (no offsets)
  // and then the four of the widened view (with offsets).
  void SetView(double tilt, double rotation, const _FRECT& view, double distance, double heightFactor,
               _FPOINT corners[8] = nullptr);
  void BuildMatrix(double tilt, double rotation, const _FRECT& view, double distance, double heightFactor);
  // Where the point lies at or behind the eye's plane and the picture is
  // placed (both offsets non-zero), out is the off-picture mark -9999, -9999.
  void Project(const _FPOINT& in, _FPOINT& out) const;
  POINT ProjectIntToPoint(int x, int y, double z) const;
  POINT ProjectToPoint(double x, double y, double z) const;
  int IsValid() const { return valid > 0 ? 1 : 0; }

private:
  void ProjectCorners(_FPOINT p[4]) const;
};
