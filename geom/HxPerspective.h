// The 4x4 perspective that tilts a drawn view into a bird's-eye picture.
// Points are row vectors [x y z 1].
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

  // Builds the matrix, enlarges the view so the tilted picture fits, sets
  // the offsets; corners (when given) receives the 4 projected corners
  // without offsets, then the 4 of the final view with them.
  void SetView(double tilt, double rotation, const _FRECT& view, double distance, double heightFactor,
               _FPOINT corners[8] = nullptr);
  void BuildMatrix(double tilt, double rotation, const _FRECT& view, double distance, double heightFactor);
  // A point behind the eye (W <= 0) gives (-9999, -9999) when both offsets are set.
  void Project(const _FPOINT& in, _FPOINT& out) const;
  POINT ProjectIntToPoint(int x, int y, double z) const;
  POINT ProjectToPoint(double x, double y, double z) const;
  int IsValid() const { return valid > 0 ? 1 : 0; }

private:
  void ProjectCorners(_FPOINT p[4]) const;
};
