// Tilted, bird's-eye drawing of a map view. One 4 x 4 homogeneous transform
// takes a map point (as a row [x y z 1], multiplied from the left) to picture
// coordinates and a depth; dividing by the depth makes distant ground small.
#pragma once

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

// The product of two homogeneous transforms; dst may be a or b.
void Multiply4x4(double dst[16], const double a[16], const double b[16]);

class HxPerspective {
public:
  double matrix[16] = {};
  int valid = 0;
  _FRECT view;
  int offsetX = 0;
  int offsetY = 0;

  // Sets up the drawing of `view` seen at `tilt` and `rotation`. The map area
  // grows about its middle until its tilted outline fits the picture, and the
  // offsets centre that outline. With `corners`, the first four receive the
  // outline of the area asked for (unplaced), the last four the outline drawn.
  void SetView(double tilt, double rotation, const _FRECT& view, double distance, double heightFactor,
               _FPOINT corners[8] = nullptr);
  void BuildMatrix(double tilt, double rotation, const _FRECT& view, double distance, double heightFactor);
  // Picture position of a map point; what the eye cannot see is put far off
  // the picture once the outline has been placed.
  void Project(const _FPOINT& in, _FPOINT& out) const;
  POINT ProjectIntToPoint(int x, int y, double z) const;
  POINT ProjectToPoint(double x, double y, double z) const;
  int IsValid() const { return valid > 0 ? 1 : 0; }

private:
  void ProjectCorners(_FPOINT p[4]) const;
};
