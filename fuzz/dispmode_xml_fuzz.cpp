// libFuzzer harness of the display-mode XML reader (UTF-8 input).
#include <cstddef>
#include <cstdint>
#include <string>

#include "doc/KvtBaseParser.h"
#include "project/KvtDispMode.h"
#include "util/HxWideText.h"

// Decodes the bytes to UTF-16 and parses them with a fresh mode as target; the parse result is
// ignored, so malformed text is no failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = HxU16FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  KvtDispMode mode;
  KvtBaseParser parser(1);
  parser.PushTarget(&mode);
  parser.ParseText(text.c_str());
  return 0;
}
