#include "image/RasterLoad.h"

#include "image/GifCodec.h"
#include "image/PcxCodec.h"
#include "image/PngCodec.h"
#include "image/RasterIo.h"
#include "image/TgaCodec.h"
#include "util/HxWideText.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::u16string LowerExtension(const char16_t* path) {
  std::u16string p(path);
  const size_t dot = p.find_last_of(u'.');
  const size_t slash = p.find_last_of(u"/\\");
  if (dot == std::u16string::npos || (slash != std::u16string::npos && slash > dot)) return {};
  std::u16string ext = p.substr(dot);
  HxMakeLowerAscii(ext);
  return ext;
}

std::mutex g_registryLock;
std::vector<std::pair<std::u16string, RasterFileDecoder>>& Registry() {
  static std::vector<std::pair<std::u16string, RasterFileDecoder>> registry;
  return registry;
}

int DecodeGif(const char16_t* p, RASTERDESC* d) { return LoadGifFromFile(p, d, nullptr, nullptr); }
int DecodePcx(const char16_t* p, RASTERDESC* d) { return LoadPcxFromFile(p, d, nullptr, nullptr); }
int DecodeTga(const char16_t* p, RASTERDESC* d) { return LoadTgaFromFile(p, d, nullptr); }
int DecodePng(const char16_t* p, RASTERDESC* d) { return LoadPngFromFile(p, d, nullptr, nullptr); }

RasterFileDecoder Find(const std::u16string& ext) {
  if (ext == u".gif") return DecodeGif;
  if (ext == u".pcx") return DecodePcx;
  if (ext == u".tga") return DecodeTga;
  if (ext == u".png") return DecodePng;
  std::lock_guard<std::mutex> lock(g_registryLock);
  for (const auto& [e, fn] : Registry())
    if (e == ext) return fn;
  return nullptr;
}

BITMAPINFOHEADER* LoadPackedDibFile(const char16_t* path) {
  RasterFile f;
  if (!f.OpenRead(RasterPath(path))) return nullptr;
  uint8_t head[14];
  if (!f.ReadAll(head, 14) || head[0] != 'B' || head[1] != 'M') return nullptr;
  return ReadPackedDib(&f);
}

}  // namespace

void RasterRegisterDecoder(const char16_t* extension, RasterFileDecoder decoder) {
  if (!extension || !decoder) return;
  std::u16string ext = LowerExtension(extension);
  if (ext.empty()) return;
  std::lock_guard<std::mutex> lock(g_registryLock);
  for (auto& entry : Registry())
    if (entry.first == ext) {
      entry.second = decoder;
      return;
    }
  Registry().emplace_back(ext, decoder);
}

BITMAPINFOHEADER* LoadImageByExtension(const char16_t* path) {
  if (!path) return nullptr;
  const std::u16string ext = LowerExtension(path);
  if (ext == u".bmp" || ext == u".dib") return LoadPackedDibFile(path);
  const RasterFileDecoder decode = Find(ext);
  if (!decode) return nullptr;
  RASTERDESC d{};
  if (decode(path, &d) != RASTER_OK) {
    RasterFreeImage(&d);
    return nullptr;
  }
  return d.lpHeader;
}
