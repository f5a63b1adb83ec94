// Drawing packed DIBs that are not simply opaque: a key colour left out
// (exactly or within a tolerance), constant opacity, the per-pixel alpha of
// 32-bit images, a multiply blend, two-colour images drawn in a line colour
// and 32-bit CMYK images. Stateless; the caller's DIB is only read.
//
// Destination corners are inclusive device pixels; source corners are
// positions (doubles) with rows counted from the first stored row. `bits`
// may point at the pixels when they do not follow the header and its
// biClrUsed colour-table entries (null: they do).
#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"

// The tolerance of a colour word: (bits 24 to 29) x 10 when bits 31 and 30
// are both set, else 0.
int DibKeyTolerance(uint32_t colourWord);
// 3 |db| + 4 |dg| + 3 |dr| <= tolerance, for two colour references.
int IsNearColour(COLORREF a, COLORREF b, int tolerance);

// The renderer's transparent drawing: compositing for a multiply blend or a
// tolerance, a white-filled image bitmap then blended or keyed for 32-bit
// images, exact keys and partial alpha, else a plain stretch. 1 drawn (or
// nothing to draw), 0 for a null device context or DIB or a failed resource.
int DrawDibTransparent(HDC dc, int x1, int y1, int x2, int y2, const BITMAPINFOHEADER* dib, double sx1, double sy1,
                       double sx2, double sy2, int alpha, uint32_t colourWord, COLORREF lineColour, int flags,
                       const void* bits = nullptr);
// Per-pixel nearest sampling straight onto a copy of the destination for
// 24- and 32-bit DIBs with a key, partial alpha or per-pixel alpha; every
// other case goes to DrawDibTransparent.
int DrawDibTransparentDirect(HDC dc, int x1, int y1, int x2, int y2, const BITMAPINFOHEADER* dib, double sx1,
                             double sy1, double sx2, double sy2, int alpha, uint32_t colourWord, COLORREF lineColour,
                             int flags, const void* bits = nullptr);
inline int DrawDibBlended(HDC dc, int x1, int y1, int x2, int y2, const BITMAPINFOHEADER* dib, double sx1, double sy1,
                          double sx2, double sy2, int alpha, uint32_t colourWord, COLORREF lineColour, int flags,
                          const void* bits = nullptr) {
  return DrawDibTransparentDirect(dc, x1, y1, x2, y2, dib, sx1, sy1, sx2, sy2, alpha, colourWord, lineColour, flags,
                                  bits);
}
// 32-bit CMYK pixels (byte 2 cyan, 1 magenta, 0 yellow, 3 black) shown as RGB
// on a white 24-bit section; other depths go to DrawDibTransparent opaque.
int DrawCmykDib(HDC dc, int x1, int y1, int x2, int y2, const BITMAPINFOHEADER* dib, double sx1, double sy1,
                double sx2, double sy2, int flags, const void* bits = nullptr);
// Red, green and blue of one CMYK pixel.
void CmykToRgbBytes(BYTE cyan, BYTE magenta, BYTE yellow, BYTE black, BYTE* red, BYTE* green, BYTE* blue);

// Puts width x height source pixels at (sx, sy) onto the destination at
// (x, y), rows counted from the top in both: key, tolerance, alpha byte,
// per-pixel alpha of 32-bit sources and flags bit 0 (multiply). Null pixel
// pointers mean the pixels after the 40-byte header. 1 done, 0 refused.
int CompositeDib(const BITMAPINFOHEADER* dst, BYTE* dstBits, int x, int y, int width, int height,
                 const BITMAPINFOHEADER* src, const BYTE* srcBits, int sx, int sy, uint32_t colourWord, int alpha,
                 int flags);
// A palette of the DIB's biClrUsed colour-table entries; null without a table.
HPALETTE CreatePaletteFromDib(const BITMAPINFOHEADER* dib);
// Frees the working sections the calling thread keeps between drawings
// beyond `keepBytes` in all, the largest first: for the end of a picture, so
// that every page thread keeps a little warm memory and no more.
void TrimKeptDibSections(uint64_t keepBytes);
// The DIB itself at 9 bits or more, else a new 24-bit packed DIB (C heap,
// free with free()) of its colours; null for a bad header or no memory.
BITMAPINFOHEADER* ExpandDibTo24(const BITMAPINFOHEADER* dib, const BYTE* bits);

// Stretches (x, y, width, height) of the DIB (source y from the first stored
// row) onto the device context; through a compatible bitmap when the stretch
// fails or the mode is negative (the mode word of DrawBitmapTransparent). 1
// drawn, 0 for a null device context or DIB.
int StretchDibToDc(HDC dc, int x, int y, int width, int height, const BITMAPINFOHEADER* dib, int srcX, int srcY,
                   int srcWidth, int srcHeight, int mode, const void* bits = nullptr);
