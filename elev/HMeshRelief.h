// Raster routines of the elevation renderers: spans of a 32-bit working
// bitmap and its masked copy into a 24-bit view picture. Bitmaps are packed
// DIBs (a 40-byte header, no colour table, rows bottom first and padded to
// 4 bytes).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class H3DCamera;
class HColorMap;
class HxProgress;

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
// The same for 24-bit bitmaps: bytes blue, green, red.
void FillSpan24(uint8_t* bits, int stride, int width, int height, int x1, int x2, int row, uint8_t red, uint8_t green,
                uint8_t blue);
// Sets the bits of columns x1..x2 of memory row `row` of a 1-bit bitmap
// (0x80 >> (x mod 8) of byte x / 8), clipped as the other spans.
void FillSpan1(uint8_t* bits, int stride, int width, int height, int x1, int x2, int row);
// Blue, green, red of the colour into the first three bytes of each pixel
// of a horizontal span of memory row `row`, or of a vertical one (memory
// rows y1..y2 of column x); pixels of `bytes` bytes, clipped to the bitmap.
void DrawHSpan(uint8_t* bits, int stride, int width, int height, int x1, int x2, int row, COLORREF colour,
               int bytes);
void DrawVSpan(uint8_t* bits, int stride, int width, int height, int x, int y1, int y2, COLORREF colour, int bytes);
// The outlines of the steps of a terraced relief over a 24- or 32-bit
// bitmap: nx x ny heights (row by row, row 0 south) with a byte per sample
// (1 usable); a negative interval steps the usable heights first, in place,
// by |interval|; 0 draws nothing. The edges of a step down toward the light
// direction `angle` (degrees) take the first colour, of a step up the
// second. With a fit flag the samples (less a border one on each side) fill
// the bitmap's width (height); without it the window, in cells from the
// origin, does. Sizes that leave no scale (nx or ny of 2 with the fit
// flags, an empty window without them) draw nothing.
void DrawTerraceEdges(int interval, int nx, int ny, int pictureWidth, int pictureHeight, double* heights,
                      const uint8_t* valid, double angle, COLORREF first, COLORREF second, BITMAPINFOHEADER* target,
                      int fitX, int fitY, int originX, int originY, const _FRECT& window);
// Crops a packed DIB of 8 bits a pixel or more without a colour table in
// place to width x height around its centre; 0 (nothing changed) for a
// size above the bitmap's or a bitmap it cannot crop.
int CropDibCentre(BITMAPINFOHEADER* dib, int width, int height);
// Paints the whole 24-bit picture with the colour map's gradient, ColorBottom
// on the bottom row to ColorTop on the top one (a one-row picture:
// ColorBottom). rounded: channels rounded, and a channel both colours
// share kept as it is; else every channel truncated.
void HMeshPaintGradient(BITMAPINFOHEADER* dib, COLORREF top, COLORREF bottom, bool rounded);
// The hill shade (0..255, 0xFFFF none) of cols x rows samples, each from the
// triangle of the sample and those to its north and north-east (all
// heights), x and y spread evenly from (Xa, Ya) to (Xb, Yb) over the
// samples; one progress step a row. Gaps are filled on the first row from
// row firstRowFrom, on the last shaded row from the one below it, on the
// first column from column 2 and on the last shaded column from column
// cols - 4.
std::vector<uint16_t> HMeshShadeMap(const H3DCamera& camera, const double* h, const uint8_t* flags, int cols,
                                    int rows, double Xa, double Xb, double Ya, double Yb, int firstRowFrom,
                                    HxProgress* progress, int* counter, int total);
// A new packed DIB (24 or 32 bits) of width x height whose pixel (j, i) is
// the source's pixel (W x j / width, trunc(H / height x i)), memory rows;
// null for another depth or a size below 1.
BITMAPINFOHEADER* HMeshStretchDib(const BITMAPINFOHEADER* source, int width, int height);
class KvtHMesh;
// The slope in degrees of sample (c, r) of heights z (rows of W, row 0
// south) from its 3 x 3 window: mode 1 mean differences over six, else
// Sobel weights over eight; cellW the cell's width in metres, aspect its
// width over its height.
double HMeshCellSlope(const double* z, int W, int c, int r, int mode, double cellW, double aspect);
// The extent's width and height in metres (degree grids through the plane
// differences of a step of 0.001 degree at the centre).
void HMeshMetricSize(const KvtHMesh& mesh, double* dx, double* dy);
// KvtHMesh::RenderCells stretched to width x height as HMeshStretchDib
// would, each cell rendered once for the pixels that take it (the cells no
// pixel takes are not rendered at all).
BITMAPINFOHEADER* HMeshRenderStretched(const KvtHMesh& mesh, const HColorMap& colours, unsigned flags,
                                       HxProgress* progress, int width, int height);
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

// The entry of a slope table for a slope in degrees: the first of the
// colour map's entries whose height reaches it, counting only up to the
// last entry of positive height (all of them when none is positive); the
// last counted entry beyond them. -1 without entries.
int HMeshSlopeEntry(const HColorMap& colours, double slope);
