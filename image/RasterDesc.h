// The codec library's image descriptor and the packed-DIB helpers every codec
// shares: allocation, validation, grey ramps and region sizes. A packed DIB is
// one C run-time allocation: BITMAPINFOHEADER, colour table, bottom-up rows.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>

// Result codes shared by the whole library (0 is success).
enum RasterResult : int {
  RASTER_OK = 0,
  RASTER_EBADDESC = -1,      // bad descriptor or size
  RASTER_EWRITE = -3,        // a write delivered fewer bytes than asked
  RASTER_EOPEN = -4,         // source cannot be opened
  RASTER_ERANGE = -5,        // numeric parameter out of range
  RASTER_EBADRLE = -6,       // TIFF LZW: a code above the next free code
  RASTER_EVARIANT = -9,      // format variant not supported
  RASTER_ECREATE = -10,      // output cannot be created
  RASTER_ECOMPRESSED = -12,  // the DIB is compressed
  RASTER_ENOMEM = -14,       // not enough memory / no memory output
  RASTER_EPCX = -16,         // not a readable PCX file
  RASTER_EGIF = -17,         // not a readable GIF file
  RASTER_ETGA = -25,         // not a readable TGA file
  RASTER_EDEPTH = -26,       // bit count not supported
  RASTER_ENOTBMP = -27,      // not a BMP file
  RASTER_EPOINTER = -42,     // pixel pointer null or unreadable
  RASTER_EMEMSRC = -52,      // memory source cannot be read
  RASTER_EPNG = -63,         // bad PNG data (see the PNG detail code)
  RASTER_EPNGZ = -64,        // PNG compression failed
  RASTER_STOPPED = -99,      // passed to a progress callback after it asked to stop
};

// Regions may not reach this far in either direction.
constexpr uint32_t kRasterMaxCoord = 262140;
// Largest pixel block a decoder allocates; larger headers are refused with -14.
constexpr uint64_t kRasterMaxImageBytes = 1ull << 30;

constexpr uint32_t RASTER_FLAG_GREY = 1;

struct _RASTERDESC {
  BYTE* lpBits;          // first stored row (the bottom image row)
  int32_t nLeft;         // region, inclusive; row 0 is the top row
  int32_t nTop;
  int32_t nRight;
  int32_t nBottom;
  uint32_t nRowBytes;    // bytes per stored row
  RGBQUAD* lpPalette;    // colour table right behind the header, or null
  int32_t nColors;       // palette entries in use
  uint32_t nFlags;       // bit 0: the palette is a grey ramp
  BITMAPINFOHEADER* lpHeader;  // head of the packed DIB
  void* hSection;        // DIB section holding the pixels, or null
};
using RASTERDESC = _RASTERDESC;

// Bytes of one stored row of width * bits bits, padded to 4 bytes.
inline uint32_t DibRowBytes(uint64_t widthTimesBits) {
  return static_cast<uint32_t>(((widthTimesBits + 31) / 32) * 4);
}
int DibColorCount(const BITMAPINFOHEADER* h);
// A zeroed BI_RGB header of the size, depth and colour count (biClrUsed = biClrImportant).
void DibInitHeader(BITMAPINFOHEADER* h, int width, int height, int bits, uint32_t colours);

// Region width/height of a descriptor (inclusive corners).
inline int RasterRegionWidth(const RASTERDESC* d) { return d->nRight - d->nLeft + 1; }
inline int RasterRegionHeight(const RASTERDESC* d) { return d->nBottom - d->nTop + 1; }
inline int RasterBits(const RASTERDESC* d) { return d->lpHeader ? d->lpHeader->biBitCount : 0; }
// Start of picture row y (0 = top row) in the bottom-up pixel block.
inline BYTE* RasterRow(const RASTERDESC* d, int y) {
  return d->lpBits + static_cast<ptrdiff_t>(d->lpHeader->biHeight - 1 - y) * d->nRowBytes;
}

int RasterDescFromDib(const BITMAPINFOHEADER* dib, RASTERDESC* d);
void RasterCopyDesc(const RASTERDESC* src, RASTERDESC* dst);
int RasterCreateImage(RASTERDESC* d, int width, int height, int bits);
int RasterCreateImageMem(RASTERDESC* d, int width, int height, int bits);
int RasterCreateImageEx(RASTERDESC* d, int width, int height, int bits, int section);
void RasterFreeImage(RASTERDESC* d);
int RasterCheckDesc(RASTERDESC* d);
int RasterCheckDescAny(RASTERDESC* d);
void RasterSetGreyPalette(RASTERDESC* d);
int RasterIsGreyPalette(const RASTERDESC* d);
void RasterCommonSize(const RASTERDESC* a, const RASTERDESC* b, int* columns, int* rows);
int RasterSyncSectionColors(RASTERDESC* d);
void RasterSetRegion(RASTERDESC* d, int left, int top, int right, int bottom);

// The DIB-section switch of RasterCreateImage; nothing turns it on, and
// sections do not exist on this platform, so images always live in memory.
constexpr int kRasterUseSections = 0;

// Packed-DIB records as the render parameters store them.
class RasterStream;
BITMAPINFOHEADER* ReadPackedDib(RasterStream* file);
int WritePackedDib(RasterStream* file, const BITMAPINFOHEADER* dib);
size_t PackedDibSize(const BITMAPINFOHEADER* dib);
BITMAPINFOHEADER* DupPackedDib(const BITMAPINFOHEADER* dib);

// Names the other half of the library calls these helpers by.
inline int RasterAlloc(RASTERDESC* d, int width, int height, int bits) { return RasterCreateImage(d, width, height, bits); }
inline int RasterCreatePlain(RASTERDESC* d, int width, int height, int bits) {
  return RasterCreateImageMem(d, width, height, bits);
}
inline void RasterFree(RASTERDESC* d) { RasterFreeImage(d); }
inline void RasterDescCopy(const RASTERDESC* src, RASTERDESC* dst) { RasterCopyDesc(src, dst); }
inline int RasterCheckDescAnyDepth(RASTERDESC* d) { return RasterCheckDescAny(d); }
inline int RasterPaletteCapacity(const BITMAPINFOHEADER* h) { return DibColorCount(h); }
inline int RasterRefreshSectionPalette(RASTERDESC* d) { return RasterSyncSectionColors(d); }
