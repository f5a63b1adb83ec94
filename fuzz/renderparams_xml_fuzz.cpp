// libFuzzer harness of the style table's XML reader (UTF-8 input).
#include <cstddef>
#include <cstdint>
#include <string>

#include "doc/KvtBaseParser.h"
#include "style/RenderParams.h"
#include "util/HxWideText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = HxU16FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  RenderParams rp;
  KvtBaseParser parser(1);
  parser.PushTarget(&rp);
  parser.ParseText(text.c_str());
  return 0;
}
