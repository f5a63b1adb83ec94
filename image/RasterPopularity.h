// A second palette builder: the most popular 15-bit colours kept apart by a
// minimum distance, with an inverse colour map; and palette entries to and
// from hue, saturation and value bytes.
#pragma once

#include "image/RasterDesc.h"

#include <cstdint>

struct HsvTriple {
  BYTE h, s, v;  // hue 0..255 stands for 0..360 degrees
};

// Colours are keyed red << 10 | green << 5 | blue at 5 bits per channel.
void HistogramAddRow(uint16_t* histogram, const BYTE* bgr, int count);
void MapRowByTable(const BYTE* inverse, BYTE* out, const BYTE* bgr, int count);
// Keys with a non-zero count, most popular first; returns their number.
int CollectUsedColours(const uint16_t* histogram, int* keys, int count);
// Palette of size entries in 5-bit units: 0 or -14.
int BuildPopularityPalette(RGBQUAD* palette, const int* used, int usedCount, int size);
// Turns the histogram into a byte table of nearest palette indices (in place)
// and the palette into 8-bit values: 0 or -14.
int BuildInverseMap(RGBQUAD* palette, uint16_t* histogram, int size);
void PaletteRgbToHsv(const RGBQUAD* palette, HsvTriple* out, int count);
void PaletteHsvToRgb(const HsvTriple* hsv, RGBQUAD* palette, int count);
