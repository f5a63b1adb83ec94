// Per-pixel alpha blending of 32-bit bitmaps, DIB sections of a depth and
// 24-bit copies of packed DIBs, over platform/gdi.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"

// Blends the 32-bit source (its per-pixel alpha, scaled by `alpha` when 1 to
// 254) onto a 24- or 32-bit destination; rows addressed from the top of the
// bottom-up bitmaps. 1 blended, 0 when nothing overlaps.
int BlendArgbBits(BITMAP* dst, int x, int y, int width, int height, const BITMAP* src, int srcX, int srcY,
                  int alpha);
// Blends width x height of the source context onto the destination at (x, y)
// with the constant alpha; with the per-pixel flag and a 32-bit section in
// the source, by each pixel's alpha too. A failed blend of an area over 1000
// both ways is repeated in tiles of about 1000. Non-zero when drawn.
int AlphaBlendDc(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int alpha, int perPixel);
// A bottom-up BI_RGB section: depth below 2 stays, up to 24 gives 24, above 32.
// The 44-byte header and the pixel pointer are written when asked for.
HBITMAP CreateDibSectionBits(HDC dc, int width, int height, int depth, BITMAPINFO* header, void** bits);
inline HBITMAP MakeDibSection(HDC dc, int width, int height, int depth, BITMAPINFO* header, void** bits) {
  return CreateDibSectionBits(dc, width, height, depth, header, bits);
}
// A new 24-bit packed DIB (C heap) of a 24- or 32-bit one; null otherwise.
BITMAPINFOHEADER* CopyDibAs24(const BITMAPINFOHEADER* dib);
