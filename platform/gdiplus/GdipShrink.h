// An image drawn shrunk with the best filter, the pixels cairo's image
// compositor gives, computed without its per-pixel cost where the image is
// empty: smoothed text is written large into an off-screen bitmap that is
// mostly transparent and brought down to its size on the device.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string_view>

namespace Gdiplus {

// What a drawing of an image through cairo is made of: the source's
// rectangle (sx, sy, sw, sh) drawn after cairo_translate(tx, ty),
// cairo_scale(kx, ky) and cairo_translate(ux, uy) from an identity matrix,
// with CAIRO_EXTEND_PAD and CAIRO_OPERATOR_OVER, under the context's clip.
struct GdipShrinkDrawing {
  double tx, ty, kx, ky, ux, uy;
  double sx, sy, sw, sh;
};

// What each pixel of a source becomes before it is filtered (a drawing's
// image attributes): a function of the premultiplied pixel alone.
// `identity`, when not empty, holds every setting the function reads
// through `context`: drawings with the same function and identity (the
// labels of a picture, each with attributes of its own made alike) share
// the pixels mapped before.
struct GdipPixelMap {
  uint32_t (*map)(const void* context, uint32_t premultiplied);
  const void* context;
  std::string_view identity = {};
};

// Draws `source` (an ARGB32 image surface), its pixels through `map` when
// given, shrunk as `d` says onto the target of `cr`, whose matrix is the
// identity, with `filter`, with the pixels cairo would draw from the mapped
// source. Only the part of the source under the kernels of visible device
// pixels is read past its edge, and each value is mapped once.
// False, with nothing drawn, when the drawing is not one done here: a
// filter other than CAIRO_FILTER_BEST, an enlargement, a target other than
// an image surface without device transform, a (mapped) source whose edge
// is not transparent, a map that inks transparent pixels, a clip or
// rectangle off whole pixels; the caller then draws through cairo.
bool GdipDrawShrunk(cairo_t* cr, cairo_surface_t* source, cairo_filter_t filter, const GdipShrinkDrawing& d,
                    const GdipPixelMap* map = nullptr);

// Keeps the shrunk drawings of `source` with it from now on, its pixels
// being final: a drawing of it again with the same map (by its identity),
// scale and kernel positions (the same rectangle moved by whole pixels,
// mostly, under a clip within the last one's) composites the device pixels
// the last one made instead of filtering the source again: the same pixels.
// The source is drawn on one thread at a time.
void GdipKeepShrunkDrawings(cairo_surface_t* source);

// The widest vector lanes the sums may use from now on, 128 or 256 bits
// (the widest the processor has of those; every width gives the same
// pixels); the width taken. Set before drawing, on one thread: it is for
// tests that compare the widths.
int GdipShrinkLanes(int widest);

}  // namespace Gdiplus
