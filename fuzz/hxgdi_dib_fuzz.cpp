// libFuzzer harness of the GDI+ layer's packed-DIB reading: the bytes are one
// DIB block (a style entry's bitmap); whatever the header says, drawing,
// texturing, cutting and resampling stay inside the block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "draw/HxGdiContext.h"
#include "draw/HxGdiDib.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdiplus/GdipGraphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  std::vector<uint8_t> block(data, data + size);
  block.resize(std::max<size_t>(size, 40));  // header fields read by the checks
  auto* dib = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
  static HDC dc = [] {
    HDC d = CreateCompatibleDC(nullptr);
    SelectObject(d, CreateCompatibleBitmap(d, 32, 32));
    return d;
  }();
  HxGdiGraphics* g = HxGdiContext::Get()->CreateGraphics(dc);
  if (g) {
    g->StretchDib(dib, 0, 0, 32, 32, 0, 0, 16, 16, 128, 0xFF000000u, 0xFF, size);
    g->StretchDib(dib, 0, 0, 4, 4, -3, 2, 300, 200, 0, 0, 0, size);
    delete g;
  }
  HxGdiDeleteBrush(HxGdiCreateTextureBrush(dib, 0xFFFFFFFFu, 100, size));
  if (HxGdiDibUsable(dib, size)) {
    std::free(HxGdiDibCrop(dib, -2, 1, 7, 5));
    std::free(HxGdiDibScale(9, 4, 1, -1, 5, 6, dib));
  }
  return 0;
}
