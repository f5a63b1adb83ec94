#include "shape/ShapeIcons.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <memory>

#include "draw/html/HtmlImages.h"
#include "image/BmpCodec.h"
#include "image/JpegCodec.h"
#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"
#include "util/net/HxFetchData.h"

namespace {

std::atomic<void (*)(std::u16string_view)> g_loadHook{nullptr};

void Loading(std::u16string_view ref) {
  if (auto hook = g_loadHook.load()) hook(ref);
}

bool SideOk(int64_t w, int64_t h) { return w > 0 && h > 0 && w <= kShapeIconMaxSide && h <= kShapeIconMaxSide; }

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool IsPng(const uint8_t* b, size_t n) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return n >= 8 && std::memcmp(b, kSig, 8) == 0;
}

// Width and height of the IHDR chunk, which a PNG file must begin with.
bool PngSideOk(const uint8_t* b, size_t n) {
  if (n < 24 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
  return SideOk(Be32(b + 16), Be32(b + 20));
}

// Every start-of-frame marker within the side cap, and at least one. The
// whole text is searched: a later frame would set the decoder's size too,
// and coded data never holds a marker byte pair (0xFF is stuffed there), so
// a pair inside another segment can only refuse more, never less.
bool JpegSideOk(const uint8_t* b, size_t n) {
  if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
  int frames = 0;
  for (size_t at = 2; at + 1 < n; ++at) {
    if (b[at] != 0xFF) continue;
    const uint8_t marker = b[at + 1];
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (!sof) continue;
    if (at + 9 > n) return false;
    if (!SideOk(static_cast<int64_t>(b[at + 7]) << 8 | b[at + 8], static_cast<int64_t>(b[at + 5]) << 8 | b[at + 6]))
      return false;
    ++frames;
  }
  return frames > 0;
}

StyleBlock TakeDib(RASTERDESC& d, int rc) {
  StyleBlock block;
  if (rc == RASTER_OK && d.lpHeader &&
      SideOk(d.lpHeader->biWidth, d.lpHeader->biHeight < 0 ? -static_cast<int64_t>(d.lpHeader->biHeight)
                                                            : d.lpHeader->biHeight)) {
    const size_t size = PackedDibSize(d.lpHeader);
    if (size >= sizeof(BITMAPINFOHEADER)) block = StyleBlock::FromBytes(d.lpHeader, size);
  }
  RasterFreeImage(&d);
  return block;
}

// Only a regular file within the cap is read (a pipe or device in the folder
// would block the paint); a road name is read beneath the road's folder.
bool ReadLocalFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::string read;
  if (!HxRoadReadName(path, read, kShapeIconMaxBytes)) return false;
  bytes.assign(read.begin(), read.end());
  return true;
}

}  // namespace

void ShapeIconSetLoadHook(void (*hook)(std::u16string_view ref)) { g_loadHook.store(hook); }

StyleBlock DecodeShapeIcon(const uint8_t* bytes, size_t size) {
  if (!bytes || size == 0) return {};
  BITMAPINFOHEADER h{};
  if (ReadBmpInfoMemory(bytes, size, &h) == RASTER_OK) {
    if (!SideOk(h.biWidth, h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight)) return {};
    RASTERDESC d{};
    const int rc = LoadBmpMemory(bytes, size, &d);
    return TakeDib(d, rc);
  }
  if (IsPng(bytes, size)) {
    if (!PngSideOk(bytes, size)) return {};
    RASTERDESC d{};
    uint32_t transparency = 0;
    const int rc = LoadPngFromMemory(bytes, size, &d, &transparency, nullptr);
    return TakeDib(d, rc);
  }
  if (!JpegSideOk(bytes, size)) return {};
  RASTERDESC d{};
  const int rc = LoadJpegFromMemory(bytes, size, &d, nullptr);
  return TakeDib(d, rc);
}

StyleBlock LoadShapeIcon(std::u16string_view ref, const std::vector<std::u16string>& folders) {
  if (ref.empty()) return {};
  std::vector<uint8_t> bytes;
  if (HxIsHttpName(ref)) {
    Loading(ref);
    if (!HxFetchDataUrl(ref, kShapeIconMaxBytes, bytes)) return {};
  } else {
    // The file loader of labels refuses every scheme and any path outside its folders.
    const std::string path = html::HtmlFileImageLoader(folders).Resolve(ref);
    if (path.empty()) return {};
    Loading(ref);
    if (!ReadLocalFile(path, bytes)) return {};
  }
  return DecodeShapeIcon(bytes.data(), bytes.size());
}
