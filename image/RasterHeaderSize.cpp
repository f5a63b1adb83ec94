/*
 * Finds a picture's width and height by matching its first bytes against the driver table and then
 * asking that format's own header reader. The memory and file entry points share two helpers, one
 * choosing the format and one checking and storing the result. The outputs are written only on
 * success, so callers must look at the return value first. A format without a branch here gives
 * false even if a driver knows it.
 */
#include "image/RasterHeaderSize.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "image/BmpCodec.h"
#include "image/GifCodec.h"
#include "image/ImageDrivers.h"
#include "image/JpegCodec.h"
#include "image/KvtWTiff.h"
#include "image/PngCodec.h"
#include "image/RasterIo.h"

namespace {

// The format a picture's first bytes name, by the drivers' table; empty for none.
std::string_view FormatOfHead(const unsigned char* b, size_t n) {
  const ImageDriver* driver = ImageDriverOfHead(b, n);
  return driver ? std::string_view(driver->name) : std::string_view();
}

// Takes the absolute height, since a top-down DIB stores it negative: 640 x -480 is given as 640 x
// 480. A refused size leaves both outputs untouched; the output pointers must not be null.
bool Give(int w, int h, int* width, int* height) {
  if (w <= 0 || h == 0) return false;
  *width = w;
  *height = std::abs(h);
  return true;
}

}  // namespace

bool RasterHeaderSize(const void* bytes, size_t size, int* width, int* height) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  if (!b) return false;
  const std::string_view format = FormatOfHead(b, size);
  if (format == "PNG") {
    PNGINFO info{};
    return GetPngInfoMemory(bytes, size, &info) == RASTER_OK && Give(info.width, info.height, width, height);
  }
  if (format == "JPEG") {
    JpegInfo info{};
    return GetJpegInfoFromMemory(bytes, size, &info) == RASTER_OK && Give(info.width, info.height, width, height);
  }
  if (format == "BMP") {
    BITMAPINFOHEADER info{};
    return ReadBmpInfoMemory(bytes, size, &info) == RASTER_OK && Give(info.biWidth, info.biHeight, width, height);
  }
  return false;
}

bool RasterFileHeaderSize(const char16_t* path, int* width, int* height) {
  if (!path) return false;
  unsigned char head[kImageHeadBytes] = {};
  size_t got = 0;
  {
    // The inner scope closes this file before a codec opens the same path again.
    RasterFile file;
    if (!file.OpenRead(RasterPath(path))) return false;
    got = file.Read(head, sizeof head);
  }
  // Only the bytes really read are offered for matching, so a file shorter than the buffer is not
  // judged by its zero padding.
  const std::string_view format = FormatOfHead(head, got);
  if (format == "PNG") {
    PNGINFO info{};
    return GetPngInfo(path, &info) == RASTER_OK && Give(info.width, info.height, width, height);
  }
  if (format == "JPEG") {
    JpegInfo info{};
    return GetJpegInfoFromFile(path, &info) == RASTER_OK && Give(info.width, info.height, width, height);
  }
  if (format == "GIF") {
    GifInfo info{};
    return GetGifInfo(path, &info) == RASTER_OK && Give(info.width, info.height, width, height);
  }
  if (format == "BMP") {
    BITMAPINFOHEADER info{};
    return ReadBmpInfo(path, &info) == RASTER_OK && Give(info.biWidth, info.biHeight, width, height);
  }
  if (format == "TIFF") {
    KvtWTiff tiff;
    BITMAPINFOHEADER info{};
    return tiff.OpenRead(path) > 0 && tiff.GetDibHeader(&info) && Give(info.biWidth, info.biHeight, width, height);
  }
  return false;
}

// False also covers a header that cannot be read, so it does not prove that the picture is too
// large.
bool RasterFileHeaderWithin(const char16_t* path, int maxSide) {
  int w = 0, h = 0;
  return RasterFileHeaderSize(path, &w, &h) && w <= maxSide && h <= maxSide;
}
