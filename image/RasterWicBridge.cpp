#include "image/RasterWicBridge.h"

#include "image/BmpCodec.h"
#include "image/GifCodec.h"
#include "image/JpegCodec.h"
#include "image/PngCodec.h"
#include "image/RasterCopy.h"
#include "image/RasterDesc.h"
#include "image/RasterIo.h"
#include "image/RasterQuantize.h"
#include "util/HxFileTemp.h"
#include "util/HxOsPath.h"
#include "platform/win/WinGlobal.h"
#include "util/HxWicImage.h"
#include "platform/fs/FsSafeSave.h"
#include "util/HxRoad.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kIco = 1, kTif = 2, kPng = 3, kGif = 4, kJpg = 5;

// A temporary file that is removed when it goes out of scope.
struct TempFile {
  std::u16string path = HxMakeTempFile(u"wic", u".gif");
  ~TempFile() {
    if (!path.empty()) ::unlink(HxOsPath(path).c_str());
  }
  bool Write(const BYTE* bytes, uint64_t size) const {
    // The private temporary file replaced beneath its folder, held without following a link.
    return !path.empty() &&
           HxRoadWriteName(HxOsPath(path), [&](int fd) { return FsWriteAll(fd, bytes, static_cast<size_t>(size)); }, 0600);
  }
  bool Read(BYTE** out, uint64_t* size) const {
    // A road name is read beneath its folder, never through a link planted there.
    std::string data;
    if (!HxRoadReadName(HxOsPath(path), data)) return false;
    *out = static_cast<BYTE*>(std::malloc(data.size() ? data.size() : 1));
    if (!*out) return false;
    std::memcpy(*out, data.data(), data.size());
    *size = data.size();
    return true;
  }
};

// The loaded image as a packed bitmap of 24 or 32 bits a pixel; frees the descriptor's own block.
BYTE* ToTrueColour(RASTERDESC* desc, int* code) {
  int bits = RasterBits(desc);
  if (bits == 24 || bits == 32) return reinterpret_cast<BYTE*>(desc->lpHeader);
  RASTERDESC wide{};
  int rc = RasterCreateImageMem(&wide, desc->lpHeader->biWidth, std::abs(desc->lpHeader->biHeight), 24);
  if (rc == 0) rc = bits == 8 ? RasterPaletteTo24(desc, &wide) : RasterCopy(desc, &wide);
  RasterFreeImage(desc);
  if (rc != 0) {
    RasterFreeImage(&wide);
    *code = HXWIC_ERR_PIXELS;
    return nullptr;
  }
  return reinterpret_cast<BYTE*>(wide.lpHeader);
}

BYTE* Decode(const BYTE* bytes, uint64_t size, int kind, int* code) {
  RASTERDESC desc{};
  int rc = 0;
  switch (kind) {
    case kPng: rc = LoadPngFromMemory(bytes, size, &desc, nullptr, nullptr); break;
    case HXWIC_KIND_BMP: rc = LoadBmpMemory(bytes, size, &desc); break;
    case kGif: {
      // The GIF reader reads files only.
      TempFile temp;
      rc = temp.Write(bytes, size) ? LoadGifFromFile(temp.path.c_str(), &desc, nullptr, nullptr) : RASTER_EOPEN;
      break;
    }
    case kJpg: rc = LoadJpegFromMemory(bytes, static_cast<size_t>(size), &desc, nullptr); break;
    case kIco: case kTif: default:
      *code = HXWIC_ERR_CODEC;
      return nullptr;
  }
  if (rc != 0 || !desc.lpHeader) {
    RasterFreeImage(&desc);
    *code = HXWIC_ERR_INIT;
    return nullptr;
  }
  return ToTrueColour(&desc, code);
}

int FromGlobal(void* block, BYTE** out, uint64_t* size) {
  size_t n = RasterGlobalSize(block);
  const void* bytes = GlobalLock(block);
  *out = bytes ? static_cast<BYTE*>(std::malloc(n ? n : 1)) : nullptr;
  if (*out) std::memcpy(*out, bytes, n);
  if (bytes) GlobalUnlock(block);
  RasterGlobalFree(block);
  *size = n;
  return *out ? 1 : 0;
}

// Encoded bytes into the component's malloc'd output.
int FromBytes(const std::vector<uint8_t>& bytes, BYTE** out, uint64_t* size) {
  *out = static_cast<BYTE*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (!*out) return 0;
  if (!bytes.empty()) std::memcpy(*out, bytes.data(), bytes.size());
  *size = bytes.size();
  return 1;
}

int Encode(const BYTE* dib, int kind, double quality, BYTE** out, uint64_t* size, int* code) {
  *out = nullptr;
  *size = 0;
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
  RASTERDESC desc{};
  if (RasterDescFromDib(header, &desc) != 0) {
    *code = HXWIC_ERR_FORMAT;
    return 0;
  }
  void* block = nullptr;
  int rc = 0;
  switch (kind) {
    case kPng:
    case kJpg: {
      std::vector<uint8_t> bytes;
      // The component's quality runs 0..1; the codec's 1..100.
      const int q = quality > 0.0 && quality <= 1.0 ? static_cast<int>(quality * 100.0 + 0.5) : 75;
      rc = kind == kPng ? SavePngToBytes(bytes, header, 0, 0, nullptr)
                        : SaveJpegToBytes(bytes, header, q < 1 ? 1 : q, 0, nullptr);
      if (rc != 0 || bytes.empty()) {
        *code = HXWIC_ERR_PIXELS;
        return 0;
      }
      if (!FromBytes(bytes, out, size)) {
        *code = HXWIC_ERR_MEMORY;
        return 0;
      }
      return 1;
    }
    case HXWIC_KIND_BMP: rc = SaveBmpMemory(&block, &desc, 0); break;
    case kGif: {
      // GIF holds palette images: reduce to 256 colours first.
      RASTERDESC reduced{};
      rc = RasterCreateImageMem(&reduced, header->biWidth, std::abs(header->biHeight), 8);
      if (rc == 0) rc = RasterQuantize256(256, &desc, &reduced);
      TempFile temp;
      if (rc == 0) rc = temp.path.empty() ? RASTER_ECREATE : SaveGifToFile(temp.path.c_str(), reduced.lpHeader, nullptr, 0, -1);
      RasterFreeImage(&reduced);
      if (rc == 0 && temp.Read(out, size)) return 1;
      *code = HXWIC_ERR_PIXELS;
      return 0;
    }
    default:
      *code = HXWIC_ERR_CODEC;
      return 0;
  }
  if (rc != 0 || !block) {
    if (block) RasterGlobalFree(block);
    *code = HXWIC_ERR_PIXELS;
    return 0;
  }
  if (!FromGlobal(block, out, size)) {
    *code = HXWIC_ERR_MEMORY;
    return 0;
  }
  return 1;
}

}  // namespace

const HxWicCodecs& RasterWicCodecs() {
  static const HxWicCodecs codecs{&Decode, &Encode};
  return codecs;
}
