// A map view seen from above at a slant. A map point (x, y, z) goes through
// one 4 x 4 homogeneous transform, the point on the left; the fourth result
// is its depth, by which the picture position is divided.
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

  // Prepares the slanted drawing of `view`; widens the view when its slanted
  // shape would not fit, and centres that shape. `corners` (optional): the
  // shape before and after centring, four points each.
  void SetView(double tilt, double rotation, const _FRECT& view, double distance, double heightFactor,
               _FPOINT corners[8] = nullptr);
  void BuildMatrix(double tilt, double rotation, const _FRECT& view, double distance, double heightFactor);
  // Picture position of a map point (points behind the eye land off the picture).
  void Project(const _FPOINT& in, _FPOINT& out) const;
  POINT ProjectIntToPoint(int x, int y, double z) const;
  POINT ProjectToPoint(double x, double y, double z) const;
  int IsValid() const { return valid > 0 ? 1 : 0; }

private:
  void ProjectCorners(_FPOINT p[4]) const;
};
