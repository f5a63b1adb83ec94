// 3 x 3 neighbourhood filters over 8-bit grey and 24-bit images. Palette
// colour images are filtered in 24 bits and reduced back to 256 colours.
#pragma once

#include "image/RasterDesc.h"

// (bits per pixel, middle row, output, row length in bytes, row distance, context)
using RasterFilterRowFn = void (*)(int bits, const BYTE* mid, BYTE* out, int length, int distance, void* context);

int RasterFilter3x3(RASTERDESC* src, RASTERDESC* dst, RasterFilterRowFn fn, void* context);
int RasterSmooth(RASTERDESC* src, RASTERDESC* dst);
int RasterSharpen(RASTERDESC* src, RASTERDESC* dst);
int RasterEdges(RASTERDESC* src, RASTERDESC* dst);
int RasterSharpenHorizontal(RASTERDESC* src, RASTERDESC* dst);
int RasterMedian(RASTERDESC* src, RASTERDESC* dst);
// kernel: nine weights (above left ... below right) and a divisor.
int RasterConvolve(const int* kernel, RASTERDESC* src, RASTERDESC* dst);
