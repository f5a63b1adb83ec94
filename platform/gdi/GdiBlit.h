// Block transfers between device contexts and from packed DIBs: raster
// operations, stretching (nearest pixel or halftone averaging), masks,
// parallelograms, colour keys and constant or per-pixel alpha. The world
// transform of the destination applies to the destination rectangle.
#pragma once

#include "platform/gdi/GdiDc.h"

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop);
// Where the mask bitmap's bit is 1 the foreground operation (low word of the
// raster operation) applies, where it is 0 the background one (high byte).
BOOL MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc, int ySrc, HBITMAP hbmMask,
             int xMask, int yMask, DWORD rop);
// Maps the source rectangle onto the parallelogram of three points: the
// images of its top-left, top-right and bottom-left corners.
BOOL PlgBlt(HDC hdcDest, const POINT* lpPoint, HDC hdcSrc, int xSrc, int ySrc, int width, int height, HBITMAP hbmMask,
            int xMask, int yMask);
BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                    int hSrc, UINT crTransparent);
BOOL AlphaBlend(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, BLENDFUNCTION ftn);
// ySrc counts from the first stored row (the bottom row of a bottom-up DIB).
// Returns the number of rows drawn, 0 on failure.
int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth,
                  int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan, UINT cLines,
                      const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse);

// For tests: a hook asked before every blit onto a bitmap (its destination,
// its source context or null, the destination extents in device pixels);
// answering false makes that blit fail. Null removes it.
struct GdiBlitCall {
  HDC dst;
  HDC src;
  int width;
  int height;
};
using GdiBlitTestHook = bool (*)(const GdiBlitCall& call, void* user);
void GdiSetBlitTestHook(GdiBlitTestHook hook, void* user);
