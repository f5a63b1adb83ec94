// The patches of a path gradient's mesh: four corners with straight sides
// between them and a colour at each, the colour inside interpolated
// bilinearly as cairo's mesh patterns do. They become a cairo mesh, or,
// where one is far larger than the part of the picture drawn on, an image
// of that part painted pixel by pixel: cairo's mesh rasteriser costs what a
// patch measures, hours for a patch of a damaged style's millions of pixels.
#pragma once

#include <vector>

#include "platform/gdiplus/GdipTypes.h"

typedef struct _cairo_pattern cairo_pattern_t;

namespace Gdiplus {

struct GdipMeshCorner {
  double x, y;
  double r, g, b, a;  // 0 to 1, not premultiplied
};

// Corners in order round the patch: 0-1 and 3-2 are its sides at the start
// and at the end of its second parameter.
struct GdipMeshPatch {
  GdipMeshCorner k[4];
};

// A new mesh pattern of the patches, in order.
cairo_pattern_t* GdipMeshPattern(const std::vector<GdipMeshPatch>& patches);

// Whether a patch reaches far beyond the area (world units): its box is
// over 4,096 units and over four times the area's size across.
bool GdipMeshPatchTooLarge(const GdipMeshPatch& patch, const RectF& area);

// The colour the patches paint at (x, y), later patches over earlier ones
// (within a patch that folds over itself, the later part of its second
// parameter); false where none covers it.
bool GdipMeshColorAt(const std::vector<GdipMeshPatch>& patches, double x, double y, GdipMeshCorner* out);

// An image of what the patches paint over `area`, sampled at pixel centres
// at `scale` pixels per unit (at most 1,024 across, and coarser where the
// patches' boxes together cover it many times over: over 16 times, or over
// 65,536 or a million pixels), as a pattern in world units that paints
// nothing outside the area.
cairo_pattern_t* GdipMeshImagePattern(const std::vector<GdipMeshPatch>& patches, const RectF& area, double scale);

}  // namespace Gdiplus
