// libFuzzer harness of the icon decoding of drawing layers: any bytes (as a
// download or a file would hand them) go through the size checks and the
// BMP, PNG and JPEG decoders; an image that comes back stays within the side cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/GdiTypes.h"
#include "shape/ShapeIcons.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const StyleBlock icon = DecodeShapeIcon(data, size);
  if (icon) {
    if (icon.Size() < sizeof(BITMAPINFOHEADER)) std::abort();
    BITMAPINFOHEADER h;
    std::memcpy(&h, icon.Data(), sizeof h);
    const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    if (h.biWidth <= 0 || h.biWidth > kShapeIconMaxSide || height > kShapeIconMaxSide) std::abort();
  }
  return 0;
}
