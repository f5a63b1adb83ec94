// Fixed palettes of the codec library and the true-colour working path of
// palette images.
#pragma once

#include "image/RasterDesc.h"

// The 20 static colours of the system palette, red, green, blue.
extern const BYTE kSystemColours[20][3];

// 8-bit images with a palette: 16 static colours (returns 16), or 10 static
// colours, a 6 x 6 x 6 cube, 20 greys and 10 static colours (returns 256); 0
// without effect for other images.
int RasterSetPalette16(RASTERDESC* d);
int RasterSetPalette256(RASTERDESC* d);
// Index of the cube colour of levels 0..5 in the 256-colour palette.
inline int CubeIndex(int r, int g, int b) { return 225 - (36 * r + 6 * g + b); }

// An operation that works on 24-bit pixels: (source, destination, context).
using RasterTrueColourOp = int (*)(RASTERDESC* src, RASTERDESC* dst, void* context);
// Palette colour images: expands the whole source to 24 bits, runs the
// operation on the source's region of it, and reduces the result to 256
// colours into the whole destination.
int RasterOnTrueColour(RasterTrueColourOp op, RASTERDESC* src, RASTERDESC* dst, void* context);
// A palette colour image is an 8-bit image whose grey flag is clear.
inline bool RasterIsPaletteColour(const RASTERDESC* d) {
  return RasterBits(d) == 8 && !(d->nFlags & RASTER_FLAG_GREY);
}
