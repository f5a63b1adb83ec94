// Small fixtures shared by the codec tests: packed DIBs with known pixels,
// temporary file names and a libpng oracle.
#pragma once

#include "image/RasterDesc.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace imgtest {

// An owned image made by RasterCreateImage; freed on destruction.
struct Image {
  RASTERDESC d{};
  Image(int w, int h, int bits);
  ~Image() { RasterFreeImage(&d); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  BYTE* Row(int y) const { return RasterRow(&d, y); }
  const BITMAPINFOHEADER* Dib() const { return d.lpHeader; }
};

// A deterministic 24-bit picture with smooth areas, edges and noise.
void FillPattern24(Image& img, uint32_t seed = 1);
void FillPattern8(Image& img, uint32_t seed = 1);

// Pictures and pixels of the PNG writer's tests, compiled optimised in the
// checked build (every case makes or reads some megabytes of them).
// The pixels of a DIB of 1, 4, 8, 24 or 32 bits as libpng gives them:
// red, green, blue and alpha, top row first.
std::vector<uint8_t> DibRgba(const Image& img);
// A 24-bit picture of a PNG fixture of tests/data/image (null when unread).
std::unique_ptr<Image> FixturePicture(const std::string& name);
// The rows of an 8- or 24-bit picture as the unfiltered, not interlaced
// stream holds them (option 2): a filter byte of 0, then red, green, blue.
std::vector<uint8_t> PlainRows(const Image& img);
// A picture of `w` x `h` at `bits` whose rows mix noise, runs of one value
// and repeats of earlier bytes in proportions of the seed, so that the
// deflater's blocks and the bit where each piece's stream ends vary.
std::unique_ptr<Image> MixedPicture(int w, int h, int bits, uint32_t seed);

std::filesystem::path TempDir();
std::u16string TempPath(const std::string& name);
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& p);
// A file of tests/data/image.
std::vector<uint8_t> ReadFixture(const std::string& name);
void WriteFileBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);
std::filesystem::path ToPath(const std::u16string& p);

// zlib's inflate of a stream (windowBits as inflateInit2 takes them: 15 a
// zlib stream, -15 a raw deflate one) into *out; false unless it is one whole
// stream with no byte after its end.
bool ZlibInflateWhole(const std::vector<uint8_t>& stream, int windowBits, std::vector<uint8_t>* out);
// libpng decodes a PNG into 8-bit RGBA rows, top row first; false when it refuses.
bool LibpngDecodeRgba(const std::vector<uint8_t>& png, int* w, int* h, std::vector<uint8_t>* rgba);
// GDAL reads a picture file (gdal_translate into a PNG beside it, decoded by
// libpng) into 8-bit RGBA rows, top row first; empty on success, else what failed.
std::string GdalReadRgba(const std::filesystem::path& file, int* w, int* h, std::vector<uint8_t>* rgba);
// libpng encodes rows of packed samples (top row first), choosing among the
// given filters (PNG_FILTER_NONE .. PNG_FILTER_PAETH flags, by default all
// five, 0xF8) row by row.
std::vector<uint8_t> LibpngEncode(int w, int h, int colourType, int depth, bool interlace,
                                  const std::vector<std::vector<uint8_t>>& rows,
                                  const std::vector<uint8_t>& plte = {}, const std::vector<uint8_t>& trns = {},
                                  int filters = 0xF8);

// Bytes of one memory output (a global memory block), which is freed.
std::vector<uint8_t> TakeBlock(void* block);

// Chunks of a PNG: type and data.
struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};
std::vector<Chunk> PngChunks(const std::vector<uint8_t>& png);
// Filter bytes of a non-interlaced PNG's rows (inflating the IDATs).
std::vector<uint8_t> PngFilterBytes(const std::vector<uint8_t>& png, int rowBytes, int rows);

}  // namespace imgtest
