// libFuzzer harness of the font map text (the file that "SvApp" "FontMap"
// names: "Face name[/style] = file" lines). Whatever is read must hold only
// faces Windows could name, each with a file, and answer every style.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/TextFontMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TextFontMap map;
  std::string error;
  if (!TextFontMap::Parse(text, "/maps", map, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const TextFontMap::Entry& e : map.Entries()) {
    if (e.face.empty() || e.face.size() >= LF_FACESIZE || map.Find(e.face) != &e) std::abort();
    for (int style = 0; style < 4; ++style) {
      TextFontFile file;
      if (!map.Resolve(e.face, style & 1, style & 2, file) || file.path.empty()) std::abort();
    }
  }
  return 0;
}
