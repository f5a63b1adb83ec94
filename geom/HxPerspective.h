// Bird's-eye pictures of a map: a homogeneous transform that moves the view's
// middle to the origin, turns and leans the map, then shrinks what lies far
// from the eye. A map point multiplies the transform from the left.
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

  // Prepares the picture of `view`. When the leaned outline would not fit
  // the picture, the view is widened about its middle and the transform made
  // again; the offsets then centre the outline. `corners`, when given, gets
  // the outline first as made (before any widening, without offsets) and then
  // as finally drawn.
  void SetView(double tilt, double rotation, const _FRECT& view, double distance, double heightFactor,
               _FPOINT corners[8] = nullptr);
  void BuildMatrix(double tilt, double rotation, const _FRECT& view, double distance, double heightFactor);
  // Points at or behind the eye land far outside the picture (once offsets
  // are in use), so drawing passes over them.
  void Project(const _FPOINT& in, _FPOINT& out) const;
  POINT ProjectIntToPoint(int x, int y, double z) const;
  POINT ProjectToPoint(double x, double y, double z) const;
  int IsValid() const { return valid > 0 ? 1 : 0; }

private:
  void ProjectCorners(_FPOINT p[4]) const;
};
