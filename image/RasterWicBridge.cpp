#include "image/RasterWicBridge.h"

#include "image/BmpCodec.h"
#include "image/DibTransparent.h"
#include "image/GifCodec.h"
#include "image/IconFile.h"
#include "image/JpegCodec.h"
#include "image/PngCodec.h"
#include "image/RasterCopy.h"
#include "image/RasterDesc.h"
#include "image/RasterIo.h"
#include "image/RasterQuantize.h"
#include "image/TiffCodec.h"
#include "util/HxFileTemp.h"
#include "util/HxOsPath.h"
#include "platform/win/WinGlobal.h"
#include "util/HxWicImage.h"
#include "platform/fs/FsSafeSave.h"
#include "util/HxRecords.h"
#include "util/HxRoad.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kIco = 1, kTif = 2, kPng = 3, kGif = 4, kJpg = 5;

// A temporary file that is removed when it goes out of scope.
struct TempFile {
  explicit TempFile(const char16_t* extension) : path(HxMakeTempFile(u"wic", extension)) {}
  std::u16string path;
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
  if (bits <= 8) {
    // 1, 2, 4 and 8 bits a pixel through their colour table.
    BITMAPINFOHEADER* wide = ExpandDibTo24(desc->lpHeader, desc->lpBits);
    RasterFreeImage(desc);
    if (!wide) *code = HXWIC_ERR_MEMORY;
    return reinterpret_cast<BYTE*>(wide);
  }
  RASTERDESC wide{};
  int rc = RasterCreateImageMem(&wide, desc->lpHeader->biWidth, std::abs(desc->lpHeader->biHeight), 24);
  if (rc == 0) rc = RasterCopy(desc, &wide);
  RasterFreeImage(desc);
  if (rc != 0) {
    RasterFreeImage(&wide);
    *code = HXWIC_ERR_PIXELS;
    return nullptr;
  }
  return reinterpret_cast<BYTE*>(wide.lpHeader);
}

// Pixels per metre of a resolution in dots per inch, as the component's
// frame reports it (0 when the file states none).
LONG PelsPerMetre(double dpi) { return dpi > 0 && dpi < 1e6 ? HxRound(dpi * 1000.0 / 25.4) : 0; }

// The file's own resolution in dots per inch, 0 when it states none.
double FileDpi(const BYTE* bytes, uint64_t size, int kind, int tiffDpi) {
  switch (kind) {
    case kPng: {
      PNGINFO info{};
      if (GetPngInfoMemory(bytes, static_cast<size_t>(size), &info) == 0 && info.physUnit == 1 && info.physX > 0)
        return info.physX * 0.0254;
      return 0;
    }
    case kJpg: {
      JpegInfoEx info{};
      if (GetJpegInfoExFromMemory(bytes, static_cast<size_t>(size), &info) != 0 || info.densityX <= 0) return 0;
      return info.densityUnit == 1 ? info.densityX : info.densityUnit == 2 ? info.densityX * 2.54 : 0;
    }
    case kTif: return tiffDpi;
    default: return 0;
  }
}

BYTE* Decode(const BYTE* bytes, uint64_t size, int kind, int* code);

// The first image of an icon file as a 32-bit bitmap: its colours, and as
// alpha its own alpha bytes when it has any, else 0 where the AND mask makes
// the pixel transparent and 255 elsewhere. A PNG image goes to the PNG decoder.
BYTE* DecodeIcon(const BYTE* bytes, uint64_t size, int* code) {
  const std::vector<IconImage> images = IconImages(bytes, static_cast<size_t>(size));
  if (images.empty()) {
    *code = HXWIC_ERR_INIT;
    return nullptr;
  }
  const IconImage& first = images.front();
  if (first.png) return Decode(first.bytes, first.size, kPng, code);
  // Icons are small pictures: a header claiming sides above this is refused.
  constexpr int kIconMaxSide = 4096;
  std::vector<uint8_t> dib = IconColourDib(first, kIconMaxSide);
  if (dib.empty()) {
    *code = HXWIC_ERR_INIT;
    return nullptr;
  }
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof h);
  const int bits = h.biBitCount;
  const bool depthKnown = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
  if (h.biCompression != 0 || h.biWidth <= 0 || h.biWidth > kIconMaxSide || !depthKnown) {
    *code = HXWIC_ERR_FORMAT;
    return nullptr;
  }
  const std::vector<uint8_t> clear = IconMask(dib);
  if (bits <= 8 && (h.biClrUsed == 0 || h.biClrUsed > (1u << bits))) {
    h.biClrUsed = 1u << bits;  // an icon's table is full unless it says otherwise
    std::memcpy(dib.data(), &h, sizeof h);
  }
  const size_t rowsAt = size_t{h.biSize} + (bits <= 8 ? size_t{h.biClrUsed} * 4 : 0);
  const size_t inStride = static_cast<size_t>(HxDibStride(h.biWidth * bits));
  if (rowsAt > dib.size() || inStride * h.biHeight > dib.size() - rowsAt) {
    *code = HXWIC_ERR_INIT;
    return nullptr;
  }
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
  BITMAPINFOHEADER* wide = bits <= 8 ? ExpandDibTo24(header, dib.data() + rowsAt) : nullptr;
  if (bits <= 8 && !wide) {
    *code = HXWIC_ERR_MEMORY;
    return nullptr;
  }
  const BYTE* rows = wide ? reinterpret_cast<const BYTE*>(wide + 1) : dib.data() + rowsAt;
  const int rowBits = wide ? 24 : bits;
  const size_t stride = static_cast<size_t>(HxDibStride(h.biWidth * rowBits));
  const int w = h.biWidth, height = h.biHeight;
  bool ownAlpha = false;
  if (bits == 32)
    for (int y = 0; y < height && !ownAlpha; ++y)
      for (int x = 0; x < w && !ownAlpha; ++x) ownAlpha = rows[y * stride + x * 4 + 3] != 0;
  const size_t outStride = static_cast<size_t>(w) * 4;
  auto* out = static_cast<BYTE*>(std::calloc(1, 40 + outStride * height));
  if (!out) {
    std::free(wide);
    *code = HXWIC_ERR_MEMORY;
    return nullptr;
  }
  DibInitHeader(reinterpret_cast<BITMAPINFOHEADER*>(out), w, height, 32, 0);
  for (int y = 0; y < height; ++y)  // stored rows, bottom first
    for (int x = 0; x < w; ++x) {
      const BYTE* p = rows + y * stride + x * (rowBits / 8);
      BYTE* q = out + 40 + y * outStride + x * 4;
      q[0] = p[0], q[1] = p[1], q[2] = p[2];
      const bool transparent = !clear.empty() && clear[static_cast<size_t>(height - 1 - y) * w + x];
      q[3] = ownAlpha ? p[3] : transparent ? 0 : 255;
    }
  std::free(wide);
  return out;
}

BYTE* Decode(const BYTE* bytes, uint64_t size, int kind, int* code) {
  RASTERDESC desc{};
  int rc = 0;
  int tiffDpi = 0;
  switch (kind) {
    case kPng: rc = LoadPngFromMemory(bytes, size, &desc, nullptr, nullptr); break;
    case kTif: {
      MemStreamReader stream(bytes, static_cast<size_t>(size));
      rc = LoadTiffFromStream(&stream, &desc, nullptr, nullptr, &tiffDpi, -1, nullptr, false);
      break;
    }
    case HXWIC_KIND_BMP: rc = LoadBmpMemory(bytes, size, &desc); break;
    case kGif: {
      // The GIF reader reads files only.
      TempFile temp(u".gif");
      rc = temp.Write(bytes, size) ? LoadGifFromFile(temp.path.c_str(), &desc, nullptr, nullptr) : RASTER_EOPEN;
      break;
    }
    case kJpg: rc = LoadJpegFromMemory(bytes, static_cast<size_t>(size), &desc, nullptr); break;
    case kIco: return DecodeIcon(bytes, size, code);
    default:
      *code = HXWIC_ERR_CODEC;
      return nullptr;
  }
  if (rc != 0 || !desc.lpHeader) {
    RasterFreeImage(&desc);
    *code = HXWIC_ERR_INIT;
    return nullptr;
  }
  BYTE* dib = ToTrueColour(&desc, code);
  if (dib) {
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib);
    header->biXPelsPerMeter = header->biYPelsPerMeter = PelsPerMetre(FileDpi(bytes, size, kind, tiffDpi));
  }
  return dib;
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
      // The component's quality runs 0..1 (the caller clamps it); the codec's 1..100.
      const double clamped = quality < 0.0 ? 0.0 : quality > 1.0 ? 1.0 : quality;
      const int q = std::max(1, static_cast<int>(clamped * 100.0 + 0.5));
      // The bitmap's resolution goes into the file; a bitmap without one writes the aspect only.
      const LONG ppmX = header->biXPelsPerMeter, ppmY = header->biYPelsPerMeter;
      const bool stated = ppmX > 0 && ppmY > 0;
      PngResolution resolution;
      resolution.x = stated ? static_cast<uint32_t>(ppmX) : 1;
      resolution.y = stated ? static_cast<uint32_t>(ppmY) : 1;
      resolution.unit = stated ? 1 : 0;
      JpegSaveSettings settings;
      if (stated) {
        settings.densityUnit = 1;
        settings.densityX = std::max(1, HxRound(ppmX * 0.0254));
        settings.densityY = std::max(1, HxRound(ppmY * 0.0254));
      }
      rc = kind == kPng ? SavePngToBytes(bytes, header, 0, 0, nullptr, &resolution)
                        : SaveJpegToBytes(bytes, header, q, 0, nullptr, &settings);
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
    case kTif: {
      // Through a private temporary file: the TIFF writer writes files.
      TempFile temp(u".tif");
      const int dpi = header->biXPelsPerMeter > 0 ? std::max(1, HxRound(header->biXPelsPerMeter * 0.0254)) : 96;
      rc = temp.path.empty() ? RASTER_ECREATE
                             : SaveTiffToFile(temp.path.c_str(), header, nullptr, TIFF_INDEX_LZW, dpi, -1, nullptr, 0,
                                              nullptr, nullptr);
      if (rc == 0 && temp.Read(out, size)) return 1;
      *code = HXWIC_ERR_PIXELS;
      return 0;
    }
    case kGif: {
      // GIF holds palette images: reduce to 256 colours first.
      RASTERDESC reduced{};
      rc = RasterCreateImageMem(&reduced, header->biWidth, std::abs(header->biHeight), 8);
      if (rc == 0) rc = RasterQuantize256(256, &desc, &reduced);
      TempFile temp(u".gif");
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
