// Slanted map views. HxPerspective keeps one 4x4 row-major transform that
// centres the view, applies the map's turn and the tilt, and divides by
// depth; points go in as row vectors (x, y, z, 1).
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

  // Builds the transform; a view whose tilted outline overflows is grown
  // around its middle until it fits. With `corners`, slots 0-3 receive the
  // projected corners before growing (no offsets), slots 4-7 after it.
  void SetView(double tilt, double rotation, const _FRECT& view, double distance, double heightFactor,
               _FPOINT corners[8] = nullptr);
  void BuildMatrix(double tilt, double rotation, const _FRECT& view, double distance, double heightFactor);
  // A point that ends up behind the viewer, once offsets are in use, comes
  // back as (-9999, -9999) so that drawing skips it.
  void Project(const _FPOINT& in, _FPOINT& out) const;
  POINT ProjectIntToPoint(int x, int y, double z) const;
  POINT ProjectToPoint(double x, double y, double z) const;
  int IsValid() const { return valid > 0 ? 1 : 0; }

private:
  void ProjectCorners(_FPOINT p[4]) const;
};
