/*
 * Bounds values read from INI sections, empties a section key by key before it is rewritten, and
 * splits or quotes the blank-separated texts stored as values.
 */
#include "wide/WideIni.h"

#include <algorithm>

#include "util/HxIniFile.h"
#include "util/HxTokenizer.h"

namespace wideini {

std::optional<std::u16string> Read(const std::u16string& file, const std::u16string& section, const char16_t* key) {
  std::optional<std::u16string> v = HxIniRead(file, section, key);
  if (v && v->size() > kMaxValue) v->resize(kMaxValue);
  return v;
}

void Write(const std::u16string& file, const std::u16string& section, const char16_t* key, const std::u16string& v) {
  HxIniWrite(file, section, key, &v);
}

void ClearSection(const std::u16string& file, const std::u16string& section) {
  const std::u16string old = HxIniReadSection(file, section);
  // The last entry may lack a line end: find then gives npos, end becomes the size, and at = end +
  // 2 stops the loop.
  for (size_t at = 0; at < old.size();) {
    const size_t end = std::min(old.find(u"\r\n", at), old.size());
    const std::u16string entry = old.substr(at, end - at);
    const size_t eq = entry.find(u'=');
    if (eq != std::u16string::npos && eq > 0) HxIniWrite(file, section, entry.substr(0, eq), nullptr);
    at = end + 2;
  }
}

// Taken by value because the tokenizer gets a writable buffer; passing null afterwards continues
// in that same text.
std::vector<std::u16string> Fields(std::u16string text) {
  constexpr size_t kMaxFields = 20;
  std::vector<std::u16string> out;
  for (char16_t* t = HxTokenizeNext(text.data(), u" \t"); t && out.size() < kMaxFields;
       t = HxTokenizeNext(nullptr, u" \t"))
    out.emplace_back(t);
  return out;
}

std::u16string Quote(const std::u16string& text) {
  return text.find(u' ') == std::u16string::npos ? text : u"\"" + text + u"\"";
}

}  // namespace wideini
