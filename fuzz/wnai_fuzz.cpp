// libFuzzer harness of the tiled image reader: the bytes as a ".wnai" file
// in memory, opened and asked for regions at three levels, a prefetch and
// single pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzMemFile.h"
#include "image/KvtWImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvtWImage image;
  if (!image.OpenFile(kvtfuzz::MemFileOf(data, size), u"fuzz.wnai")) return 0;
  image.SetCacheLimit(1 << 20);
  const int w = image.GetWidth(), h = image.GetHeight();
  for (double scale : {1.0, 0.5, 0.25}) {
    // A window of at most 512 x 512 pixels of the level, so that one input
    // stays within the harness's memory.
    const int span = static_cast<int>(512 / scale);
    int rect[4] = {0, 0, span < w ? span - 1 : w - 1, span < h ? span - 1 : h - 1};
    if (const BITMAPINFOHEADER* dib = image.GetRegion(rect, scale, 0, 0))
      if (dib->biWidth <= 0 || dib->biHeight <= 0) std::abort();
  }
  int rect[4] = {w / 2, h / 2, w / 2 + 100, h / 2 + 100};
  image.PrefetchRegion(rect, 1.0, 0);
  image.GetPixel(0, 0);
  image.GetPixel(w - 1, h - 1);
  return 0;
}
