/*
 * Converts between raster descriptors and GDI structures: colour tables to and from logical
 * palettes, regions to and from RECTs, and a packed DIB into a descriptor. RasterCreatePalette
 * hands its caller a new palette object, while RasterDescOverDib allocates nothing, so its
 * descriptor is usable only as long as the DIB itself. RasterPaletteFromHandle reports the number
 * of entries copied, with 0 for nothing done, and the rectangle helpers ignore null arguments
 * silently.
 */
#include "image/RasterGdi.h"

#include "platform/gdi/GdiPalette.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

int RasterCreatePalette(RASTERDESC* d, HPALETTE* palette) {
  if (!palette) return RASTER_EBADDESC;
  *palette = nullptr;
  if (const int rc = RasterCheckDescAny(d)) return rc;
  const int capacity = std::min(DibColorCount(d->lpHeader), 256);
  if (!d->lpPalette || capacity <= 0) return RASTER_OK;
  // The ramp goes into the descriptor's own table, so asking for a palette can change the source
  // image.
  if (d->nColors <= 0) RasterSetGreyPalette(d);
  // An nColors larger than the table is cut to its capacity, so the loop below never reads past
  // the table.
  const int n = std::clamp(static_cast<int>(d->nColors), 0, capacity);
  if (n == 0) return RASTER_OK;
  std::vector<BYTE> record;
  try {
    record.assign(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  auto* log = reinterpret_cast<LOGPALETTE*>(record.data());
  log->palVersion = 0x300;
  log->palNumEntries = static_cast<WORD>(n);
  for (int i = 0; i < n; ++i) {
    const RGBQUAD& q = d->lpPalette[i];
    log->palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
  }
  HPALETTE created = nullptr;
  try {
    created = CreatePalette(log);
  } catch (const std::bad_alloc&) {
    created = nullptr;
  }
  if (!created) return RASTER_ENOMEM;
  *palette = created;
  return RASTER_OK;
}

int RasterPaletteFromHandle(HPALETTE palette, RASTERDESC* d) {
  if (!d || !d->lpHeader || !d->lpPalette || !palette) return 0;
  const int bits = RasterBits(d);
  if (bits < 1 || bits > 8) return 0;
  // The limit protects both the image's table and the 256-entry buffer: a 4-bit image takes at
  // most 16 entries from a 256-entry palette.
  const int capacity = std::min(DibColorCount(d->lpHeader), 1 << bits);
  const int n = std::min(static_cast<int>(GetPaletteEntries(palette, 0, 0, nullptr)), capacity);
  if (n <= 0) return 0;
  PALETTEENTRY entries[256];
  const int got = static_cast<int>(GetPaletteEntries(palette, 0, static_cast<UINT>(n), entries));
  for (int i = 0; i < got; ++i) d->lpPalette[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  d->nColors = got;
  return got;
}

int RasterShowOnWindow(HWND window, RASTERDESC* d, int x, int y) {
  return RasterShowOnWindowEx(window, d, x, y, 0, 0);
}

int RasterShowOnWindowEx(HWND, RASTERDESC* d, int, int, int, int) {
  if (const int rc = RasterCheckDescAny(d)) return rc;
  return RASTER_EOPEN;
}

void RasterDescToRect(const RASTERDESC* d, RECT* rect) {
  if (!d || !rect) return;
  rect->left = d->nLeft;
  rect->top = d->nTop;
  rect->right = d->nRight;
  rect->bottom = d->nBottom;
}

void RasterRectToDesc(const RECT* rect, RASTERDESC* d) {
  if (!d || !rect) return;
  d->nLeft = rect->left;
  d->nTop = rect->top;
  d->nRight = rect->right;
  d->nBottom = rect->bottom;
}

int RasterDescOverDib(BITMAPINFOHEADER* dib, RASTERDESC* d) {
  if (!d) return RASTER_EBADDESC;
  // Cleared before the checks, so a refused DIB leaves a zeroed descriptor instead of old
  // pointers.
  std::memset(d, 0, sizeof(*d));
  // A negative height, meaning rows stored top-down, is refused along with an empty picture.
  if (!dib || dib->biWidth <= 0 || dib->biHeight <= 0) return RASTER_EBADDESC;
  if (dib->biBitCount == 4) return RASTER_EDEPTH;
  if (dib->biCompression != BI_RGB) return RASTER_ECOMPRESSED;
  // Above 8 bits a table is optional but still lies between header and rows. With biClrUsed 16 in
  // a 24-bit DIB the rows start at byte 40 + 64 = 104.
  const int colours = dib->biBitCount <= 8 ? DibColorCount(dib) : static_cast<int>(dib->biClrUsed);
  if (colours < 0 || colours > 256) return RASTER_EBADDESC;
  auto* base = reinterpret_cast<BYTE*>(dib) + sizeof(BITMAPINFOHEADER);
  d->lpHeader = dib;
  d->lpPalette = colours > 0 ? reinterpret_cast<RGBQUAD*>(base) : nullptr;
  d->nColors = colours;
  d->lpBits = base + 4u * static_cast<uint32_t>(colours);
  d->nLeft = 0;
  d->nTop = 0;
  // The region is inclusive: a width of 100 gives a right edge of 99.
  d->nRight = dib->biWidth - 1;
  d->nBottom = dib->biHeight - 1;
  // Widened before multiplying, because width times depth can exceed 32 bits.
  d->nRowBytes = DibRowBytes(static_cast<uint64_t>(dib->biWidth) * dib->biBitCount);
  return RASTER_OK;
}
