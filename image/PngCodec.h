// PNG encoder and decoder of the codec library, over zlib. Every call keeps its
// state to itself, so encodes and decodes run in parallel on any threads.
#pragma once

#include "image/RasterDesc.h"
#include "image/RasterProgress.h"

#include <cstddef>
#include <cstdint>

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

// pHYs values of one encode. The resting value is 11812 x 11812 per metre (300 dpi).
struct PngResolution {
  uint32_t x = 11812;
  uint32_t y = 11812;
  uint8_t unit = 1;  // 0 aspect ratio only, 1 metre
};

// The memory output is a global memory block (see RasterIo.h): GlobalLock,
// GlobalSize, GlobalFree.
// A null resolution uses the one set on this thread by SetPngResolution, which
// then returns to rest after a successful write.
int SavePngToMemory(void** block, const BITMAPINFOHEADER* dib, int option, uint32_t transparency,
                    RasterProgress progress, const PngResolution* resolution = nullptr);
int SavePngToFile(const char16_t* path, const BITMAPINFOHEADER* dib, RasterProgress progress, int option,
                  uint32_t transparency, const PngResolution* resolution = nullptr);
int SavePngDescToMemory(void** block, RASTERDESC* desc, int option, uint32_t transparency,
                        const PngResolution* resolution = nullptr);
// Sets the resolution of the calling thread's next successful write; a unit
// other than 0 or 1 leaves the unit as it was.
void SetPngResolution(int x, int y, int unit);
int GetPngError();

int LoadPngFromFile(const char16_t* path, RASTERDESC* desc, uint32_t* transparency, RasterProgress progress);
// The memory source knows its length: reads never pass size bytes.
int LoadPngFromMemory(const void* bytes, size_t size, RASTERDESC* desc, uint32_t* transparency,
                      RasterProgress progress);
int GetPngResolution(const char16_t* path, int* x, int* y, int* unit);
