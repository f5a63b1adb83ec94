// The quad rasterizer of the bird's-eye view: a scan-line filler for a
// four-cornered facet with edges stepped in 1/256 of a pixel, filling one
// colour into a 24-bit picture, the texels of a texture block mapped by
// inverse bilinear interpolation, or one int into a 32-bit index buffer; the
// cutting of texture blocks out of a packed DIB; and the depth comparison
// the facets are sorted by. Corners are pixel positions with y counted from
// the top of the picture; the bitmaps are stored bottom row first, so row y
// lies at bits + stride x (height - 1 - y). All working storage belongs to
// the call (fills may run on several threads at once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"

struct HQuadCorner {
  int x = 0, y = 0;
};

// One edge of a facet: the corner it starts from and the corner it runs to,
// the current x, its fraction in 1/256 of a pixel and the slope dx/dy in
// 1/256 of a pixel a row (0 for a level edge).
struct HQuadEdge {
  int from = -1, to = -1;
  int x = 0, fraction = 0, slope = 0;
};

// The two edges that leave corner `index` of a closed outline of `count`
// corners: to its predecessor and to its successor.
void MakeQuadEdges(int count, const HQuadCorner* corners, int index, HQuadEdge out[2]);
// The position in the active list of an edge between the same two corners
// (either direction), or -1.
int FindActiveEdge(int count, const HQuadEdge* active, const HQuadEdge& edge);
// Removes entry `index`, closing the gap; the freed last record gets -1 corners.
void RemoveActiveEdge(int* count, HQuadEdge* active, int index);

// The coefficients of the inverse bilinear mapping of one facet: corner 0
// takes texel (0, 0), corner 3 the last column of row 0, corner 1 the last
// row of column 0 and corner 2 the last column of the last row.
struct HQuadTexture {
  double X[4] = {}, Y[4] = {};
  double K1 = 0, K2 = 0, gx = 0, gy = 0, c1 = 0, c2 = 0;
  int lastColumn = 0, lastRow = 0;
};
void SetQuadTexture(HQuadTexture* map, const HQuadCorner corners[4], int lastColumn, int lastRow);
// The texel of pixel (px, py): 1 when the pixel lies inside the facet's
// parameter square (both parameters within 0..1), else 0; the column and
// row are written either way.
int QuadTexel(const HQuadTexture& map, int px, int py, int* column, int* row);

// The fills; `stride` is the row length in bytes, width and height the
// bitmap's size in pixels.
void FillQuadColor(uint8_t* bits, int stride, int width, int height, const HQuadCorner corners[4], COLORREF colour);
// Texture: TW x TH pixels of blue, green, red, rows packed, the first row
// the lowest; pixels outside the facet's parameter square are left as they were.
void FillQuadTexture(uint8_t* bits, int stride, int width, int height, const HQuadCorner corners[4],
                     const uint8_t* texture, int TW, int TH);
void FillQuadValue(int32_t* buffer, int stride, int width, int height, const HQuadCorner corners[4], int32_t value);

// The block buffer of one drawing, reused from block to block.
struct HTextureBlockBuffer {
  std::vector<uint8_t> bytes;
};
// Block (i, j) of a packed DIB of 24 or 8 bits (through its colour table)
// cut into n x m blocks whose edges are shared: columns i x (W - 1) / n
// through (W - 1) x (i + 1) / n, rows likewise from the lowest row; as
// 24-bit blue-green-red pixels, rows packed, the lowest first. Null when the
// DIB is of another depth, the block is out of range, or no room can be had.
const uint8_t* GetTextureBlock(const BITMAPINFOHEADER* dib, int i, int j, int n, int m, int* blockWidth,
                               int* blockHeight, HTextureBlockBuffer* buffer);

// The order of two facet indexes by their depths: 1 when the first is
// deeper (greater), -1 when it is less deep, 0 otherwise.
int CompareDepth(const int64_t* a, const int64_t* b, const double* depth);
