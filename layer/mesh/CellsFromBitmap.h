// Mesh cells from a bitmap (one cell per pixel, the pixel's samples as
// integer fields "Band1", "Band2", ...) and two selections of cells by area.
#pragma once

#include <cstddef>

#include "layer/LayerRecords.h"
#include "platform/win/WinTypes.h"
#include "util/HxArray.h"

class KvtLayer;

// The most cells a bitmap may give (4096 x 4096 pixels).
constexpr long long kMaxBitmapCells = 4096LL * 4096LL;

// The row length in bytes of a bitmap row of `bits` bits (rounded up to 4 bytes).
long long DibRowBytes(long long bits);
// Fills the layer's grid from a packed bitmap of `size` bytes (the 40-byte
// header, biClrUsed palette entries, the rows bottom first) of 8, 16, 24, 32,
// 48 or 64 bits per pixel. The number of cells made; 0 (nothing changed)
// for any other depth, a header that is not 40 bytes, a size below 1, more
// than kMaxBitmapCells pixels or fewer bytes than the rows need.
int CellsFromBitmap(KvtLayer& layer, const BYTE* dib, size_t size);
// Appends the live cells whose centres lie inside the polygon's box and
// inside (on the boundary counts) or, with inside 0, outside the polygon;
// the result's size.
int SelectCellsInPolygon(const KvtLayer& layer, const HxArray<_FPOINT>& polygon, int inside, HxArray<int>& result);
// The same with one more argument, which is not read.
inline int SelectCellsInPolygonEx(const KvtLayer& layer, const HxArray<_FPOINT>& polygon, int inside,
                                  HxArray<int>& result, int /*unread*/) {
  return SelectCellsInPolygon(layer, polygon, inside, result);
}
// The same for the ellipse inscribed in the box.
int SelectCellsInEllipse(const KvtLayer& layer, const _FRECT& box, int inside, HxArray<int>& result);
