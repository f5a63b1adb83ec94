// libFuzzer harness of the page keywords and the texts of print templates:
// any text expands within the limits of the result and never reads past its
// end (first byte even: credit and frame texts; odd: template texts).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "coord/CoordInfo.h"
#include "db/KvtDb.h"
#include "print/PageKeywords.h"
#include "print/TemplateText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool templated = data[0] & 1;
  ++data, --size;
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  if (templated) {
    static KvtDb project;
    static CoordInfo frame;
    static KvtDb keys;
    static const bool ready = [] {
      project.SetKey(u"K", u"%K%");
      frame.SetCoordType(1);
      keys.AddFieldNamed(0, u"F", 0, 16);
      keys.AddRecords(1, 0);
      keys.SetText(0, 0, u"%<F>% %DATE%");
      return true;
    }();
    (void)ready;
    TemplateTextArgs args;
    args.project = &project;
    args.baseFrame = &frame;
    args.keyTable = &keys;
    args.findDb = [](const std::u16string&) { return &keys; };
    args.scale = 25000;
    PageDateFields now;
    args.now = &now;
    if (ExpandTemplateText(text, args).size() > kTemplateTextMax) std::abort();
    return 0;
  }
  PageKeywordSource source;
  source.hasProject = true;
  source.projectTitle = u"P";
  source.baseScaleDenomi = 25000;
  source.currentScaleDenomi = 1e300;
  source.now = 45000.25;
  if (ExpandPageKeywords(text, source).size() > kPageTextMax) std::abort();
  return 0;
}
