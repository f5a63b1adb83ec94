#include "net/http/HxServiceXml.h"

#include <string>

#include "util/HxXmlParser.h"

bool HxXmlHasDoctype(const void* bytes, size_t length) {
  if (!bytes || length == 0) return false;
  const std::u16string text = HxXmlToWide(bytes, length);
  const std::u16string needle = u"<!DOCTYPE";
  for (size_t at = text.find(u"<!"); at != std::u16string::npos; at = text.find(u"<!", at + 2)) {
    if (text.size() - at < needle.size()) return false;
    bool same = true;
    for (size_t i = 2; i < needle.size() && same; ++i) {
      char16_t c = text[at + i];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      same = c == needle[i];
    }
    if (same) return true;
  }
  return false;
}
