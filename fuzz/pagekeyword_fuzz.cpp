// libFuzzer harness of the page keywords: any text expands within the
// limits of the result and never reads past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "print/PageKeywords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  PageKeywordSource source;
  source.hasProject = true;
  source.projectTitle = u"P";
  source.baseScaleDenomi = 25000;
  source.currentScaleDenomi = 1e300;
  source.now = 45000.25;
  if (ExpandPageKeywords(text, source).size() > kPageTextMax) std::abort();
  return 0;
}
