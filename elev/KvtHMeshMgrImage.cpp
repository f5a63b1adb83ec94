// One picture of the elevation project over a map rectangle at a size the
// caller fixes (a vector export places it on the page by that rectangle).
#include <cstdint>
#include <cstdlib>

#include "elev/HMeshRelief.h"
#include "elev/KvtHMeshMgr.h"

namespace {
// The largest picture side product one call makes (the server's picture cap).
constexpr int64_t kMaxImagePixels = int64_t{16000} * 16000;
}  // namespace

BITMAPINFOHEADER* KvtHMeshMgr::MakeImage(const _FRECT& rect, int width, int height, HColorMap* colours, int mode) {
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxImagePixels) return nullptr;
  if (!(rect.x2 > rect.x1) || !(rect.y2 > rect.y1) || !HasContent()) return nullptr;
  BITMAPINFOHEADER* dib = HMeshNewDib(width, height, 24, 0xFF);
  if (!dib) return nullptr;
  if (!DrawView(dib, &rect, colours, nullptr, 0, mode, nullptr)) {
    std::free(dib);
    return nullptr;
  }
  return dib;
}
