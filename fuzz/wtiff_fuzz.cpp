// libFuzzer harness of the TIFF file object over libtiff (first byte: entry
// point): 0 open and read level 1, 1 windows of level 0 at scales 1, 0.5 and
// 0.125, 2 every level (at most four) and the GeoTIFF record. The bytes are
// a file in the harness's private folder, as KvtWTiff opens paths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "image/KvtImage.h"
#include "image/KvtWTiff.h"
#include "image/LibTiffMessages.h"

namespace {

// Pictures larger than this are left unread: a few bytes can claim a picture
// of the image cap, which the reader then allocates and whitens in full.
constexpr uint64_t kPixelBytesBudget = 64ull << 20;

bool WithinBudget(const KvtWTiff::Level& level, int bits) {
  return uint64_t(level.width) * level.height * uint64_t(bits) / 8 <= kPixelBytesBudget;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 3);
  if (in.mode < 0 || in.size > (1u << 20)) return 0;
  const std::u16string path = kvtfuzz::TempFile("input.tif", in.data, in.size);
  ClearLibTiffMessages();
  KvtWTiff tiff;
  const int levels = tiff.OpenRead(path);
  if (levels <= 0) return 0;
  BITMAPINFOHEADER head{};
  tiff.GetDibHeader(&head);
  const int bits = head.biBitCount > 0 ? head.biBitCount : 64;
  switch (in.mode) {
    case 0: {
      if (!WithinBudget(tiff.Levels()[0], 64)) break;
      KvtImage image;
      GeoRefInfo geo;
      tiff.ReadImage(image, 1, &geo, nullptr);
      break;
    }
    case 1: {
      const KvtWTiff::Level& level = tiff.Levels()[0];
      const LONG w = static_cast<LONG>(std::min<uint32_t>(level.width, 4096));
      const LONG h = static_cast<LONG>(std::min<uint32_t>(level.height, 4096));
      const RECT window{w / 4, h / 4, w, h};
      for (const double scale : {1.0, 0.5, 0.125}) std::free(tiff.ReadWindow(&window, scale));
      break;
    }
    default:
      for (int i = 1; i <= levels && i <= 4; ++i) {
        if (!WithinBudget(tiff.Levels()[i - 1], 64)) continue;
        KvtImage image;
        tiff.ReadImage(image, i, nullptr, nullptr);
      }
      (void)bits;
      break;
  }
  GetLibTiffMessages();
  return 0;
}
