// An image drawn shrunk with the best filter, the pixels cairo's image
// compositor gives, computed without its per-pixel cost where the image is
// empty: smoothed text is written large into an off-screen bitmap that is
// mostly transparent and brought down to its size on the device.
#pragma once

#include <cairo.h>

namespace Gdiplus {

// What a drawing of an image through cairo is made of: the source's
// rectangle (sx, sy, sw, sh) drawn after cairo_translate(tx, ty),
// cairo_scale(kx, ky) and cairo_translate(ux, uy) from an identity matrix,
// with CAIRO_EXTEND_PAD and CAIRO_OPERATOR_OVER, under the context's clip.
struct GdipShrinkDrawing {
  double tx, ty, kx, ky, ux, uy;
  double sx, sy, sw, sh;
};

// Draws `source` (an ARGB32 image surface) shrunk as `d` says onto the
// target of `cr`, whose matrix is the identity, with `filter`, with the
// pixels cairo would draw.
// False, with nothing drawn, when the drawing is not one done here: a
// filter other than CAIRO_FILTER_BEST, an enlargement, a target other than
// an image surface without device transform, a source whose edge is not
// transparent, a clip or rectangle off whole pixels; the caller then draws
// through cairo.
bool GdipDrawShrunk(cairo_t* cr, cairo_surface_t* source, cairo_filter_t filter, const GdipShrinkDrawing& d);

}  // namespace Gdiplus
