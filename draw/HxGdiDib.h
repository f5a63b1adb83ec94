// Packed DIBs through the GDI+ layer: drawing with scaling, opacity, a colour
// key and (1-bit DIBs) a foreground colour, in bands of about 128 MiB and with
// strongly shrunk windows thinned beforehand; cutting, resampling, capturing a
// GDI bitmap and loading image files. New DIBs are one C heap block each,
// freed by the caller with free().
//
// A packed DIB is used only when its header is sound (HxGdiDibUsable): size
// 40, one plane, 1, 4, 8, 16, 24 or 32 bits, uncompressed, width and height
// 1 to 1,000,000, 1 to 2^bits colours at the palette depths (at most 256
// otherwise), and, when the size of the block is known, header, colours and
// rows within it. Anything else draws nothing and answers 0 or null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdiplus/GdipTypes.h"

namespace Gdiplus {
class Graphics;
class Image;
class Bitmap;
}  // namespace Gdiplus
class HxGdiGraphics;

// Bytes per stored row: ((bits + 31) div 32) x 4.
uint32_t HxGdiDibRowBytes(uint64_t bitWidth);
// 1 when the layer uses the DIB (see above); dibBytes 0: the block size is unknown.
int HxGdiDibUsable(const BITMAPINFOHEADER* dib, size_t dibBytes = 0);
// The pixels: 40 + 4 x biClrUsed bytes after the header.
const BYTE* HxGdiDibPixels(const BITMAPINFOHEADER* dib);
// Size of the whole block the header describes (64-bit).
uint64_t HxGdiDibBytes(const BITMAPINFOHEADER* dib);
double HxGdiPointDistance(const POINT& a, const POINT& b);

// Bands of (width x 3 x height) div 128 MiB + 1.
int HxGdiDibBandCount(const BITMAPINFOHEADER* dib);
int HxGdiDrawDibBands(Gdiplus::Graphics* graphics, const BITMAPINFOHEADER* dib, int dx, int dy, int dw, int dh,
                      int sx, int sy, int sw, int sh, int alpha, uint32_t transparent, COLORREF foreground);
int HxGdiDrawDib(Gdiplus::Graphics* graphics, const BITMAPINFOHEADER* header, const BYTE* pixels, int dx, int dy,
                 int dw, int dh, int sx, int sy, int sw, int sh, int alpha, uint32_t transparent,
                 COLORREF foreground);
int HxGdiDrawDib1bpp(Gdiplus::Graphics* graphics, const BITMAPINFOHEADER* header, const BYTE* pixels, int dx,
                     int dy, int dw, int dh, int sx, int sy, int sw, int sh, int alpha, int transparentOn,
                     COLORREF foreground);
// The bitmap selected into a memory device context drawn at 1:1 with an opacity.
void HxGdiDrawDcBitmap(HxGdiGraphics* graphics, int dx, int dy, int dw, int dh, HDC source, int sx, int sy,
                       int alpha);

// The size (W, H) StretchDib first thins a window of sw x sh to before drawing
// it into tw x th device pixels under an interpolation mode; 0 when it draws
// the window directly.
int HxGdiPreReduceSize(int sw, int sh, int tw, int th, int interpolationMode, int* W, int* H);
// Whether StretchDib draws the window (sx, sy, sw, sh) of a width x height DIB
// from a cut-out copy rather than from the DIB itself: copyFirst, or always
// for a window of a DIB above 2000 pixels a side, never for the whole DIB.
int HxGdiStretchCopiesFirst(int width, int height, int sx, int sy, int sw, int sh, int copyFirst);

// An image file decoded (through GdipLoadImageFromFile) into a new DIB of 24
// bits, or 32 for ARGB files; the depth of the file's pixels (1, 4, 8, 24 or
// 32), 0 with *out null on failure or for a metafile.
int HxGdiLoadImage(const WCHAR* path, BITMAPINFOHEADER** out);
Gdiplus::Image* HxGdiOpenBitmapFile(const WCHAR* path, int* width, int* height, int* pixelFormat);
// The window (x, y from the top) in a new DIB of the same depth.
BITMAPINFOHEADER* HxGdiDibCrop(const BITMAPINFOHEADER* dib, int x, int y, int width, int height);
// The window resampled by nearest pixel to W x H; uncovered pixels white
// (0xFF bytes); null above 1 GiB.
BITMAPINFOHEADER* HxGdiDibScale(int dstWidth, int dstHeight, int sx, int sy, int sw, int sh,
                                const BITMAPINFOHEADER* dib);
// A GDI bitmap's pixels as a DIB without colour table.
BITMAPINFOHEADER* HxGdiDibFromBitmap(HBITMAP bitmap);
Gdiplus::Image* HxGdiDibThumbnail(const BITMAPINFOHEADER* dib, int width, int height);
Gdiplus::Bitmap* HxGdiDibToArgbBitmap(const BITMAPINFOHEADER* dib, COLORREF key, int alpha);
