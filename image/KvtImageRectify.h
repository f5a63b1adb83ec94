// The image's own rectification operations (KvtImage::WarpByFunction,
// WarpByTriangles, RectifyByMode and the degree-sheet tilings): what they
// keep between a set-up and the warp lives in a context the caller owns,
// so operations on different threads share nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "geom/TriangleAffineMap.h"
#include "image/KvtImage.h"
#include "util/HxRecords.h"

// A projection of (longitude, latitude) in degrees, converted in place.
class SheetConverter {
public:
  virtual ~SheetConverter() = default;
  virtual void Forward(_FPOINT& p) const = 0;
};

struct SheetRectifyContext {
  // The neighbour-sheet grid, row 0 at the top; a new context has none set,
  // so the degree-sheet tiling draws no tile until it is set.
  uint8_t grid[6][6] = {};
  const SheetConverter* converter = nullptr;
  // BilinearCoefCallback's coefficients.
  double bilinear[8] = {};
  // TriangleMapCallback's triangles: corners in output pixels, each
  // mapping output to source pixels.
  TriangleAffineMap triangles{TriangleBoundary::kCornersLowerLeft};
};

// Copies the grid (each byte counts as set or not).
void SetSheetNeighbourGrid(SheetRectifyContext& context, const uint8_t grid[36]);
// The inner 4 x 4 cells set, the outer ring clear.
void ResetSheetNeighbourGrid(SheetRectifyContext& context);
void SetSheetConverter(SheetRectifyContext& context, const SheetConverter* converter);

// sx = round(c0 x y + c1 x + c2 y + c3), sy = round(c4 x y + c5 x + c6 y + c7).
int BilinearCoefCallback(SheetRectifyContext* context, double x, double y, int* sx, int* sy);
// The triangle holding (x, y) truncated (the last hit first), its map rounded.
int TriangleMapCallback(SheetRectifyContext* context, double x, double y, int* sx, int* sy);
