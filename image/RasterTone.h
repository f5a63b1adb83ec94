// Per-pixel tone operations through 256-entry lookup tables, histograms,
// mean levels and thresholds. All may run in place.
#pragma once

#include "image/RasterDesc.h"

// red, green, blue: 256 entries each. 24-bit: each channel through its table;
// 8-bit grey: through the red table; 8-bit palette colour: worked on in 24
// bits and reduced back to a new 256-colour palette.
int RasterApplyLut(const BYTE* red, const BYTE* green, const BYTE* blue, RASTERDESC* src, RASTERDESC* dst);
int RasterContrastCurve(RASTERDESC* src, RASTERDESC* dst);
int RasterBrightness(int offset, RASTERDESC* src, RASTERDESC* dst);
int RasterStretchLevels(int low, int high, RASTERDESC* src, RASTERDESC* dst);
int RasterGamma(double exponent, RASTERDESC* src, RASTERDESC* dst);
int RasterEqualize(RASTERDESC* src, RASTERDESC* dst);
int RasterReplaceRange(int low, int high, int value, RASTERDESC* src, RASTERDESC* dst);
int RasterThreshold(int level, RASTERDESC* src, RASTERDESC* dst);
int RasterHistogram(RASTERDESC* region, int* red, int* green, int* blue);
int RasterHistogramEx(RASTERDESC* region, int* red, int* green, int* blue, int expand);
int RasterMeanLevels(RASTERDESC* region, int* first, int* second, int* third);

// Row function: (destination row, source row, width in pixels, context).
using RasterRowFn = void (*)(BYTE* dst, const BYTE* src, int width, void* context);
// checkMode 1 accepts every DIB depth; any other value 8, 16 and 24 bits.
int RasterForEachRow(int checkMode, RASTERDESC* src, RASTERDESC* dst, RasterRowFn fn, void* context);
