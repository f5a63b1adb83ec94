// The LZW coding of TIFF 6.0 strips: 8-bit data, clear 256, end 257, codes of
// 9 to 12 bits most significant bit first, the width growing one code early.
// Each call keeps its tables and counters to itself.
#pragma once

#include "image/RasterDesc.h"
#include "image/RasterIo.h"
#include "image/RasterProgress.h"

#include <cstdint>
#include <vector>

// What the TIFF codec knows of the strips it hands over.
struct LzwStripInfo {
  int width = 0;       // pixels per row
  int samples = 1;     // samples per pixel
  int bits = 8;        // bits per sample
  int pixelKind = 0;   // 1, 2 or 3 leave 32-bit pixels unswapped
  int rows = 0;        // rows in this strip
  int RowBytes() const { return static_cast<int>((int64_t(width) * samples * bits + 7) / 8); }
};

// Encodes the region's rows top-down in strips of stripBytes (whole rows) at
// the file's position; offsets gets the position before each strip and after
// the last. 0, -3 (short write) or -14.
int LzwEncodeStrips(RasterStream* file, const RASTERDESC* d, int stripBytes, std::vector<int64_t>* offsets,
                    RasterProgressState* progress);
// Decodes strips at the given offsets into the region, top row first. 0 or -6.
int LzwDecodeStrips(RasterStream* file, RASTERDESC* d, const std::vector<int64_t>& offsets,
                    const std::vector<int64_t>& byteCounts, const LzwStripInfo& info, int rowsPerStrip,
                    RasterProgressState* progress);
// One strip from the current position into the rows from stored row nBottom downwards.
int LzwDecodeStrip(RasterStream* file, RASTERDESC* d, int64_t byteCount, const LzwStripInfo& info);

// The codes alone, for tests and tools: encodes bytes into a strip, decodes a strip.
std::vector<uint8_t> LzwEncodeBytes(const uint8_t* data, size_t n);
int LzwDecodeBytes(const uint8_t* data, size_t n, std::vector<uint8_t>* out, size_t limit);
// Decodes a strip into out, at most size bytes, stopping at the first
// damaged code; the number of bytes written.
size_t LzwDecodeBytesInto(const uint8_t* data, size_t n, uint8_t* out, size_t size);
