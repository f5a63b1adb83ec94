// PNG encoder and decoder of the codec library, over zlib. Every call keeps its
// state to itself, so encodes and decodes run in parallel on any threads.
#pragma once

#include "image/RasterDesc.h"
#include "image/RasterProgress.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Detail codes of the last PNG failure on the calling thread.
enum PngDetail : int {
  PNG_D_CRITICAL = -100,
  PNG_D_IHDRLEN = -102,
  PNG_D_DEPTH = -103,
  PNG_D_COLOURTYPE = -104,
  PNG_D_COMBINATION = -105,
  PNG_D_INTERLACE = -106,
  PNG_D_COMPRESSION = -107,
  PNG_D_FILTER = -108,
  PNG_D_SIZE = -109,
  PNG_D_SIGNATURE = -110,
  PNG_D_CRC = -111,
  PNG_D_STREAMEND = -112,
  PNG_D_SHORT = -113,
  PNG_D_ZSETUP = -114,
  PNG_D_ZERROR = -115,
  PNG_D_DEFLATE = -116,
  PNG_D_WRITE = -117,
};

// Option word: bit 0 Adam7 interlace; bits 1-3 the filter (0 adaptive, 2 None,
// 4 Sub, 6 Up, 8 Average, 10 Paeth). Map pictures use 3.
constexpr int PNG_OPT_INTERLACE = 1;
// Transparency word: bit 31 writes tRNS for the colour in bits 0-23 (0xRRGGBB,
// a palette index or a grey level); bit 30 writes no pHYs chunk.
constexpr uint32_t PNG_TRANS_ON = 0x80000000u;
constexpr uint32_t PNG_TRANS_NO_PHYS = 0x40000000u;
// The writer's flag word, which the transparency word is turned into.
constexpr uint32_t PNG_FLAG_TRNS = 0x1u;
constexpr uint32_t PNG_FLAG_NO_PHYS = 0x1000u;
// Filtered rows up to this many bytes are gathered whole and deflated in one
// call into a second buffer of about their size; larger ones stream through
// zlib. An 8192 x 4096 map picture (100 MB of rows) still takes the whole
// road, so its time per pixel is that of smaller pictures. The server's
// picture budget counts both buffers for pictures up to this size.
constexpr size_t kPngWholeRowsLimit = size_t(128) << 20;

// pHYs values of one encode. The resting value is 11812 x 11812 per metre (300 dpi).
struct PngResolution {
  uint32_t x = 11812;
  uint32_t y = 11812;
  uint8_t unit = 1;  // 0 aspect ratio only, 1 metre
};

// The picture's PNG bytes, owned by the caller (empty after a failure).
// A null resolution uses the one set on this thread by SetPngResolution, which
// then returns to rest after a successful write.
int SavePngToBytes(std::vector<uint8_t>& out, const BITMAPINFOHEADER* dib, int option, uint32_t transparency,
                   RasterProgress progress, const PngResolution* resolution = nullptr);
// A picture of 0x00RRGGBB words (the fourth byte is no colour), `stride`
// bytes a row from its top row, into bytes: those SavePngToBytes gives for
// the 24-bit DIB of the same pixels, without that DIB being made.
int SavePngXrgbToBytes(std::vector<uint8_t>& out, const void* topRow, int width, int height, size_t stride,
                       int option);
// The same bytes, for a caller that drops the pixels once they are encoded:
// they are overwritten after they are read (the deflated stream is put
// there instead of in a block of its own).
int SavePngXrgbToBytesSpending(std::vector<uint8_t>& out, void* topRow, int width, int height, size_t stride,
                               int option);
// The descriptor's region, without progress, as a picture of its own size.
int SavePngDescToBytes(std::vector<uint8_t>& out, RASTERDESC* desc, int option, uint32_t transparency);
// The same with the writer's own flag word (PNG_FLAG_TRNS: a tRNS chunk of
// *colour, PNG_FLAG_NO_PHYS: no pHYs chunk; other bits are ignored) and the
// transparency colour (0x00RRGGBB, or a palette index or grey value; null
// with PNG_FLAG_TRNS: no tRNS chunk) instead of the transparency word.
int SavePngDescFlagsToBytes(std::vector<uint8_t>& out, RASTERDESC* desc, int option, uint32_t flags,
                            const uint32_t* colour);
int SavePngToFile(const char16_t* path, const BITMAPINFOHEADER* dib, RasterProgress progress, int option,
                  uint32_t transparency, const PngResolution* resolution = nullptr);
// Sets the resolution of the calling thread's next successful write; a unit
// other than 0 or 1 leaves the unit as it was.
void SetPngResolution(int x, int y, int unit);
int GetPngError();
// Frees the buffers and compressors the writer keeps between pictures (an
// idle process gives its memory back); sets in use are kept by their pictures.
// Readies the compressors a picture's pieces take (a server before its first
// picture; every encoder makes what it lacks itself).
void PngPrepareEncoders();
void ReleasePngKeptBuffers();
// The bytes of the buffers the writer keeps between pictures now.
size_t PngKeptBytes();

int LoadPngFromFile(const char16_t* path, RASTERDESC* desc, uint32_t* transparency, RasterProgress progress);
// The memory source knows its length: reads never pass size bytes.
int LoadPngFromMemory(const void* bytes, size_t size, RASTERDESC* desc, uint32_t* transparency,
                      RasterProgress progress);
int GetPngResolution(const char16_t* path, int* x, int* y, int* unit);

// What the chunk scan of a PNG file finds (all 32-bit unless said otherwise).
struct _PNGINFO {
  int32_t width;
  int32_t height;
  int32_t bitDepth;
  int32_t dibBits;       // bit count of the DIB the decoder makes
  int32_t colourType;
  int32_t interlace;     // 0 or 1
  int32_t combination;   // index of the (colour type, depth) pair
  int32_t samples;       // samples per pixel
  int32_t bitsPerPixel;
  int32_t rowBytes;      // (width x bits per pixel + 7) / 8
  int32_t trnsSeen;
  uint8_t trns[8];       // palette index in the first byte, or up to three 16-bit values
  int32_t trnsLength;
  int32_t bkgdSeen;
  uint8_t bkgd[8];       // same form as trns
  int32_t bkgdLength;
  uint32_t gamma;
  uint32_t physX;
  uint32_t physY;
  uint32_t physUnit;
  uint8_t sbit[4];
  int32_t offsX;
  int32_t offsY;
  int32_t offsUnit;
};
using PNGINFO = _PNGINFO;

// The record of a file (wide or narrow path) or of PNG bytes in memory: 0 or
// the decoder's codes (-4, -63 with the detail code).
int GetPngInfo(const char16_t* path, PNGINFO* info);
int GetPngInfoA(const char* path, PNGINFO* info);
int GetPngInfoMemory(const void* bytes, size_t size, PNGINFO* info);
// The PLTE entries (at most 256) as blue, green, red, 0: their number (0 for
// images without a PLTE chunk or not of the palette type) or a code.
int GetPngPalette(const char16_t* path, RGBQUAD* palette);
int GetPngPaletteA(const char* path, RGBQUAD* palette);
int GetPngPaletteMemory(const void* bytes, size_t size, RGBQUAD* palette);
// The text of the first tEXt chunk with the given keyword. Returns the size
// the text needs with its terminating zero (0 when no chunk has the keyword)
// or a code; with a buffer of size bytes it copies as much of the text as fits
// before a terminating zero.
int GetPngText(const char16_t* path, const char* keyword, char* buffer, int size);
int GetPngTextMemory(const void* bytes, size_t size, const char* keyword, char* buffer, int bufferSize);
