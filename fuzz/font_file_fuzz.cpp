// libFuzzer harness of the font files a font map may name: whatever the file
// holds, a face made from it shapes and measures text without reading past
// its bytes, and a file that is no font makes no face of it.
#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "platform/text/TextFace.h"
#include "platform/text/TextFontMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A file of its own for every input, so that no face made before stands for it.
  static unsigned long count = 0;
  const std::string file = (kvtfuzz::TempDir() / ("font-" + std::to_string(++count) + ".ttf")).string();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  auto map = std::make_shared<TextFontMap>();
  std::string error;
  if (!TextFontMap::Parse("Fuzz Face = " + file + "\n", kvtfuzz::TempDir().string(), *map, error)) std::abort();
  TextSetFontMap(map);
  LOGFONTW lf{};
  lf.lfHeight = -(8 + (size % 24));
  lf.lfWeight = FW_NORMAL;
  const std::u16string name = u"Fuzz Face";
  name.copy(lf.lfFaceName, name.size());
  if (auto face = TextFace::FromLogFont(lf); face && face->File().path == file) {
    const std::u16string text = u"Ag \u6771\u4EAC fi";
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(face->HbFont(), buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    for (unsigned i = 0; i < n; ++i) {
      hb_glyph_extents_t e;
      hb_font_get_glyph_extents(face->HbFont(), info[i].codepoint, &e);
    }
    hb_buffer_destroy(buf);
  }
  TextSetFontMap(nullptr);
  std::remove(file.c_str());
  return 0;
}
