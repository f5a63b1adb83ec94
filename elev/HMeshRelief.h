// Raster routines of the elevation renderers: spans of a 32-bit working
// bitmap and its masked copy into a 24-bit view picture. Bitmaps are packed
// DIBs (a 40-byte header, no colour table, rows bottom first and padded to
// 4 bytes).
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

// Where a mesh placed by `box` (its extent as fractions of the view) shows
// in a view picture of DW x DH pixels: the visible part of the view (v), the
// same part as fractions of the mesh (m), and its first pixel column and row.
struct HMeshViewPart {
  double vx1, vy1, vx2, vy2;
  double mx1, mx2, my1, my2;
  int px1, py1;
};
// False when the box is empty or the picture has no pixels.
bool HMeshVisiblePart(const _FRECT& box, int DW, int DH, HMeshViewPart* out);

// Pixels x1..x2 (inclusive) of memory row `row` of a 32-bit bitmap get the
// bytes blue, green, red and `fourth`; the span is clipped to the bitmap and
// a row outside it writes nothing.
void FillSpan32(uint8_t* bits, int stride, int width, int height, int x1, int x2, int row, uint8_t red, uint8_t green,
                uint8_t blue, uint8_t fourth);
// Copies columns x rows pixels of the 32-bit source from (sourceX, sourceY)
// to the 24-bit target at (x, y), rows counted from the top of each, only
// the pixels whose fourth byte is 0; everything outside either bitmap is
// left out.
void BlitMasked32To24(BITMAPINFOHEADER* target, int x, int y, int columns, int rows, const BITMAPINFOHEADER* source,
                      int sourceX, int sourceY);
// A packed DIB of width x height pixels at 24 or 32 bits from the C heap
// (released with free), every byte `fill`; null when it cannot be had.
BITMAPINFOHEADER* HMeshNewDib(int width, int height, int bits, uint8_t fill);
// Bytes of one row of a packed DIB of that width and bit count.
inline uint32_t HMeshDibStride(int width, int bits) {
  return static_cast<uint32_t>(((static_cast<uint64_t>(width) * bits + 31) / 32) * 4);
}
inline uint8_t* HMeshDibBits(BITMAPINFOHEADER* dib) {
  return reinterpret_cast<uint8_t*>(dib) + dib->biSize + dib->biClrUsed * 4;
}
inline const uint8_t* HMeshDibBits(const BITMAPINFOHEADER* dib) {
  return reinterpret_cast<const uint8_t*>(dib) + dib->biSize + dib->biClrUsed * 4;
}

class HColorMap;
// The entry of a slope table for a slope in degrees: the first of the
// colour map's entries whose height reaches it, counting only up to the
// last entry of positive height (all of them when none is positive); the
// last counted entry beyond them. -1 without entries.
int HMeshSlopeEntry(const HColorMap& colours, double slope);
