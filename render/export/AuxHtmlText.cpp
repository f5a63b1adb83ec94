#include "render/export/AuxHtmlText.h"
#include "util/HxWideText.h"

namespace {

// Whether the tag text between '<' and '>' is a line break: "br", "/br",
// "br/", "br /" and "br" with attributes.
bool IsLineBreakTag(std::u16string_view tag) {
  size_t i = 0;
  while (i < tag.size() && (tag[i] == u' ' || tag[i] == u'/')) ++i;
  if (i + 2 > tag.size() || HxToLowerAscii(tag[i]) != u'b' || HxToLowerAscii(tag[i + 1]) != u'r') return false;
  i += 2;
  return i == tag.size() || tag[i] == u' ' || tag[i] == u'/' || tag[i] == u'\t';
}
}  // namespace

std::u16string HtmlLabelPlainText(std::u16string_view html) {
  std::u16string out;
  out.reserve(html.size());
  size_t i = 0;
  while (i < html.size()) {
    const char16_t c = html[i];
    if (c == u'<') {
      const size_t end = html.find(u'>', i + 1);
      if (end == std::u16string_view::npos) break;
      if (IsLineBreakTag(html.substr(i + 1, end - i - 1))) out.push_back(u'\n');
      i = end + 1;
      continue;
    }
    if (c != u'\r') out.push_back(c);
    ++i;
  }
  return out;
}
