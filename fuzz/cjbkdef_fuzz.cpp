// libFuzzer harness of the tile-set catalogue's text lines ("CJBKDef.txt")
// and of the XML form of one entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "util/HxEncoding.h"
#include "util/HxXmlParser.h"
#include "web/cjbk/CJCatalogue.h"

// Mode 0 cuts the decoded text into lines and parses each into a fresh entry; mode 1 reads a
// single entry from an XML tree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvtfuzz::Input in = kvtfuzz::Split(data, size, 2);
  if (in.mode < 0) return 0;
  if (in.mode == 0) {
    const std::u16string text = HxUtf8DecodeString(std::string_view(reinterpret_cast<const char*>(in.data), in.size));
    size_t at = 0;
    // The bound includes text.size(), so an empty last line is parsed too: "a\n" gives starts 0
    // and 2, then 3 ends the loop.
    while (at <= text.size()) {
      size_t end = text.find(u'\n', at);
      if (end == std::u16string::npos) end = text.size();
      CJCatalogue entry;
      // Only an accepted line must hold 20 zoom items.
      if (ParseCatalogueLine(text.substr(at, end - at), entry) && entry.zoom.size() != 20) std::abort();
      at = end + 1;
    }
    return 0;
  }
  HxXmlParser parser;
  if (!HxXmlLoadBuffer(&parser, in.data, in.size)) return 0;
  CJCatalogue entry;
  entry.ReadXml(parser.GetRoot()->FindElement(u"CJCatalogue"));
  return 0;
}
