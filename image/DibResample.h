// Bilinear resampling of a window of a packed DIB, and blending a window of
// one packed DIB onto another with a transparent colour, an opacity and a
// normal or multiply mode. 24- and 32-bit bitmaps (blue, green, red, and
// alpha for 32 bits), rows stored bottom-up.
#pragma once

#include "platform/win/WinTypes.h"

// A new packed DIB (C heap, the caller frees it) of newWidth x newHeight
// sampled bilinearly from the window (x0, y0, windowWidth, windowHeight) of
// the source, y0 counting stored rows; bits null takes the source's own
// pixels. Output pixels the window does not reach stay 0xFF bytes. Null for
// a null source, a size below 1, a window off the source or above 1 GiB.
BITMAPINFOHEADER* ResampleDibBilinear(int newWidth, int newHeight, int x0, int y0, int windowWidth,
                                      int windowHeight, const BITMAPINFOHEADER* source, const BYTE* bits);

// Draws width x height of the source at (sourceX, sourceY) onto the target
// at (targetX, targetY), positions counted from the top row of each bitmap.
// transparent: a COLORREF whose top bit switches it on (source pixels of
// that colour are skipped); opacity 0..255; mode bit 0 multiply, else
// normal. 1, or 0 for a refused argument.
int BlendDib(BITMAPINFOHEADER* target, BYTE* targetBits, int targetX, int targetY, int width, int height,
             const BITMAPINFOHEADER* source, const BYTE* sourceBits, int sourceX, int sourceY, COLORREF transparent,
             int opacity, int mode);

// The byte formulas of the resampling and blending: the bilinear value of
// the corners c, d (lower row) and e, f (upper row) at fractions a, b,
// rounded half away from zero and kept in 0..255; a / 255 at most 255; a
// darkened toward a x b / 255 by the opacity c / 255; and the normal blend
// of a toward b by the opacity c, kept in 0..255.
BYTE BilinearByte(double a, double b, int c, int d, int e, int f);
BYTE ScaleDown255(unsigned a);
BYTE MultiplyBlend(unsigned a, unsigned b, unsigned c);
BYTE AlphaBlend(int a, int b, int c);
