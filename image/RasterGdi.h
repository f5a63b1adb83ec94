// Descriptors and the drawing layer: logical palettes, window display,
// rectangles and descriptors over packed DIBs in place.
#pragma once

#include "image/RasterDesc.h"
#include "platform/gdi/GdiTypes.h"

// A logical palette (version 0x300) of the descriptor's palette entries into
// *palette. A descriptor with a colour table but no entries in use gets the
// grey ramp first; images without a colour table give no palette (null, 0).
// Returns 0, the descriptor check's code, or -14 when the palette cannot be made.
int RasterCreatePalette(RASTERDESC* d, HPALETTE* palette);
// Copies min(palette size, 2^bits, table capacity) entries of a logical
// palette into the descriptor's colour table and sets nColors. Returns the
// number copied; 0 without effect for images of more than 8 bits.
int RasterPaletteFromHandle(HPALETTE palette, RASTERDESC* d);
// Window display. A server has no windows: after the descriptor check these
// draw nothing and return -4 (no device context to draw into).
int RasterShowOnWindow(HWND window, RASTERDESC* d, int x, int y);
int RasterShowOnWindowEx(HWND window, RASTERDESC* d, int x, int y, int width, int height);
// The region's four values (left, top, right, bottom, inclusive) to and from a RECT.
void RasterDescToRect(const RASTERDESC* d, RECT* rect);
void RasterRectToDesc(const RECT* rect, RASTERDESC* d);
// A descriptor over a packed DIB in place (header, colour table, rows): the
// whole picture, no grey flag. 4-bit DIBs give -26, compressed ones -12, a
// missing or empty DIB -1.
int RasterDescOverDib(BITMAPINFOHEADER* dib, RASTERDESC* d);
