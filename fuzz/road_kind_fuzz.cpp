// libFuzzer harness of the road's test of a file it may replace: the first
// bytes of an existing file against the kind a writer's extension names. The
// first byte chooses the extension; the rest are the file's head.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/HxRoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::u16string_view kExtensions[] = {u".png", u".jpg", u".jpeg", u".gif", u".bmp", u".dib",
                                                        u".tif", u".tiff", u".pdf", u".pcx", u".svg", u".kvt",
                                                        u".PNG", u".Svg", u"",     u"."};
  if (size == 0) return 0;
  const std::u16string_view extension = kExtensions[data[0] % (sizeof kExtensions / sizeof kExtensions[0])];
  const std::string_view head(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)HxRoadIsOwnKind(head, extension);
  return 0;
}
