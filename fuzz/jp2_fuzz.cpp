// libFuzzer harness of the JPEG 2000 windows of catalogue entries: the bytes
// as a ".jp2" file, its size read and windows decoded at full, half and a
// sixteenth of the resolution.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "image/Jp2Region.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string path = kvtfuzz::TempFile("fuzz.jp2", data, size);
  int w = 0, h = 0;
  if (!Jp2ImageSize(path.c_str(), &w, &h)) return 0;
  for (double factor : {1.0, 0.5, 0.0625}) {
    // A window of at most 256 x 256 output pixels, so that one input stays within the harness's memory.
    const int span = static_cast<int>(256 / factor);
    RECT rect{0, 0, span - 1, span - 1};
    if (BITMAPINFOHEADER* dib = LoadJp2Region(path.c_str(), &rect, factor)) {
      if (dib->biWidth <= 0 || dib->biHeight <= 0) std::abort();
      std::free(dib);
    }
  }
  return 0;
}
