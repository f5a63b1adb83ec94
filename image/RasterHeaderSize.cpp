#include "image/RasterHeaderSize.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/BmpCodec.h"
#include "image/GifCodec.h"
#include "image/JpegCodec.h"
#include "image/KvtWTiff.h"
#include "image/PngCodec.h"
#include "image/RasterIo.h"

namespace {

enum class Kind { kNone, kPng, kJpeg, kGif, kBmp, kTiff };

Kind KindOf(const unsigned char* b, size_t n) {
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return Kind::kPng;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Kind::kJpeg;
  if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) return Kind::kGif;
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return Kind::kBmp;
  if (n >= 4 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0)) return Kind::kTiff;
  return Kind::kNone;
}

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
  switch (KindOf(b, size)) {
    case Kind::kPng: {
      PNGINFO info{};
      return GetPngInfoMemory(bytes, size, &info) == RASTER_OK && Give(info.width, info.height, width, height);
    }
    case Kind::kJpeg: {
      JpegInfo info{};
      return GetJpegInfoFromMemory(bytes, size, &info) == RASTER_OK && Give(info.width, info.height, width, height);
    }
    case Kind::kBmp: {
      BITMAPINFOHEADER info{};
      return ReadBmpInfoMemory(bytes, size, &info) == RASTER_OK && Give(info.biWidth, info.biHeight, width, height);
    }
    default: return false;
  }
}

bool RasterFileHeaderSize(const char16_t* path, int* width, int* height) {
  if (!path) return false;
  unsigned char head[16] = {};
  size_t got = 0;
  {
    RasterFile file;
    if (!file.OpenRead(RasterPath(path))) return false;
    got = file.Read(head, sizeof head);
  }
  switch (KindOf(head, got)) {
    case Kind::kPng: {
      PNGINFO info{};
      return GetPngInfo(path, &info) == RASTER_OK && Give(info.width, info.height, width, height);
    }
    case Kind::kJpeg: {
      JpegInfo info{};
      return GetJpegInfoFromFile(path, &info) == RASTER_OK && Give(info.width, info.height, width, height);
    }
    case Kind::kGif: {
      GifInfo info{};
      return GetGifInfo(path, &info) == RASTER_OK && Give(info.width, info.height, width, height);
    }
    case Kind::kBmp: {
      BITMAPINFOHEADER info{};
      return ReadBmpInfo(path, &info) == RASTER_OK && Give(info.biWidth, info.biHeight, width, height);
    }
    case Kind::kTiff: {
      KvtWTiff tiff;
      BITMAPINFOHEADER info{};
      return tiff.OpenRead(path) > 0 && tiff.GetDibHeader(&info) && Give(info.biWidth, info.biHeight, width, height);
    }
    default: return false;
  }
}

bool RasterFileHeaderWithin(const char16_t* path, int maxSide) {
  int w = 0, h = 0;
  return RasterFileHeaderSize(path, &w, &h) && w <= maxSide && h <= maxSide;
}
