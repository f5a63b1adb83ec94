// Packed DIBs and bitmaps onto a device context: strips that keep each
// StretchDIBits call small, nearest-neighbour pre-sampling so the device only
// copies or enlarges, colour-keyed bitmap blits and pieces of at most 2048
// pixels. Stateless; resampled DIBs are C heap blocks the caller frees.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"

// The pixels after the header and its biClrUsed colour-table entries; null
// for a null header.
BYTE* DibBits(const BITMAPINFOHEADER* header);
// 1 when the device reports 200 pixels per inch or more across.
int IsHighResolutionDc(HDC dc);

// StretchDIBits split into strips across the destination width; returns the
// sum of the strip results. Null pixels mean DibBits(header).
int StretchDibStrips(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                     const void* bits, const BITMAPINFOHEADER* header, UINT usage);
// Stretches a source rectangle (y from the first stored row) into the
// destination; shrinking goes through ResampleDibLimited. 0 for bad arguments.
int DibStretchBlt(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFOHEADER* header, UINT usage);
// As DibStretchBlt for a fractional source rectangle.
int DibStretchBltF(HDC dc, int x, int y, int width, int height, double srcX, double srcY, double srcWidth,
                   double srcHeight, const void* bits, const BITMAPINFOHEADER* header, UINT usage);

// A new packed DIB (C heap, free with free()) of outWidth x outHeight sampled
// from the source rectangle by nearest neighbour; parts outside the image are
// white (0xFF bytes, index 255 / 15, the lighter entry at 1 bit). Null for bad
// sizes, a rectangle missing the image or a failed allocation.
BITMAPINFOHEADER* ResampleDib(int outWidth, int outHeight, int srcX, int srcY, int srcWidth, int srcHeight,
                              const BITMAPINFOHEADER* header, const void* bits);
// As ResampleDib, halving large enlargements until they hold 24,000,000 pixels.
BITMAPINFOHEADER* ResampleDibLimited(int outWidth, int outHeight, int srcX, int srcY, int srcWidth, int srcHeight,
                                     const BITMAPINFOHEADER* header, const void* bits);
// Fractional source positions; out-of-image 1-bit pixels get index 1.
BITMAPINFOHEADER* ResampleDibF(int outWidth, int outHeight, double srcX, double srcY, double srcWidth,
                               double srcHeight, const BITMAPINFOHEADER* header, const void* bits);
BITMAPINFOHEADER* ResampleDibFLimited(int outWidth, int outHeight, double srcX, double srcY, double srcWidth,
                                      double srcHeight, const BITMAPINFOHEADER* header, const void* bits);

// Mode word of the bitmap blits: negative keys on its low 24 bits (a colour
// reference) and leaves those pixels out; zero or positive copies.
// Draws width x height from the bitmap's origin at (x, y); width and height
// both 0 with a key mean the bitmap's own size. 1 drawn, 0 not.
int DrawBitmapTransparent(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, int mode);
// As DrawBitmapTransparent in pieces of at most 2048 x 2048 pixels; the OR of
// the piece results, 0 for a null bitmap.
int DrawBitmapTiled(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, int mode);
// StretchBlt from a device context in pieces, each drawn with the mode word.
int StretchBltTransparentTiled(HDC dc, int x, int y, int width, int height, HDC srcDc, int srcX, int srcY,
                               int srcWidth, int srcHeight, int mode);
// A DIB rectangle (inclusive corners on both sides) stretched into a
// compatible bitmap and drawn with DrawBitmapTiled. 0 for a null header or a
// null device context.
int DrawDibThroughBitmap(HDC dc, int x1, int y1, int x2, int y2, const void* bits, const BITMAPINFOHEADER* header,
                         int srcX1, int srcY1, int srcX2, int srcY2, int mode);
int DrawWholeDibThroughBitmap(HDC dc, int x1, int y1, int x2, int y2, const BITMAPINFOHEADER* header, int mode);
// DibStretchBlt for a plain copy, the keyed path for a negative mode word or
// when the stretch fails. 1 drawn, 0 not.
int DrawDibRect(HDC dc, int x, int y, int width, int height, const BITMAPINFOHEADER* header, int srcX, int srcY,
                int srcWidth, int srcHeight, int mode);
