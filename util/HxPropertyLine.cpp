#include "util/HxPropertyLine.h"

#include "util/HxFormat.h"
#include "util/HxSafeCopy.h"
#include "util/HxWideText.h"

#include <string_view>

namespace {

constexpr size_t kNone = std::u16string::npos;

// Position of key at the start of a line, or kNone.
size_t FindAtLineStart(std::u16string_view key, const std::u16string& text) {
  for (size_t pos = text.find(key); pos != kNone; pos = text.find(key, pos + 1))
    if (pos == 0 || text[pos - 1] == u'\r' || text[pos - 1] == u'\n') return pos;
  return kNone;
}

// The value of the key as a view into text; empty when the key is missing.
std::u16string_view Value(const char16_t* key, const std::u16string& text) {
  std::u16string_view k = HxView(key);
  if (k.empty()) return {};
  size_t pos = FindAtLineStart(k, text);
  if (pos == kNone) pos = text.find(k);
  if (pos == kNone || pos + k.size() >= text.size()) return {};
  size_t start = pos + k.size();
  size_t end = text.find_first_of(u"\r\n", start);
  if (end == kNone) end = text.size();
  return std::u16string_view(text).substr(start, end - start);
}

// The C library's conversions read at most 4,096 units of a value.
std::u16string_view Capped(std::u16string_view v) { return v.substr(0, 4095); }

}  // namespace

int HxTextFindValue(const char16_t* key, const std::u16string& text, char16_t* destination, int capacity) {
  std::u16string_view v = Value(key, text);
  if (v.empty() || !destination || capacity < 1) return 0;
  std::u16string copy(v);
  HxSafeCopy(destination, copy.c_str(), capacity);
  return 1;
}

int HxTextRemoveKey(const char16_t* key, std::u16string& text) {
  std::u16string_view k = HxView(key);
  if (k.empty()) return 0;
  size_t pos = FindAtLineStart(k, text);
  if (pos == kNone) return 0;
  size_t end = text.find_first_of(u"\r\n", pos + k.size());
  if (end == kNone) end = text.size();
  end = text.find_first_not_of(u"\r\n", end);
  text.erase(pos, end == kNone ? kNone : end - pos);
  return 1;
}

std::u16string HxTextGetString(const char16_t* key, const std::u16string& text, const char16_t* defaultValue) {
  std::u16string_view v = Value(key, text);
  if (!v.empty()) return std::u16string(v);
  return std::u16string(HxView(defaultValue));
}

int HxTextGetInt(const char16_t* key, const std::u16string& text, int defaultValue) {
  std::u16string_view v = Value(key, text);
  return v.empty() ? defaultValue : HxStrToL(Capped(v));
}

double HxTextGetDouble(const char16_t* key, const std::u16string& text, double defaultValue) {
  std::u16string_view v = Value(key, text);
  return v.empty() ? defaultValue : HxStrToD(Capped(v));
}

void HxTextSetString(const char16_t* key, const char16_t* value, std::u16string& text) {
  if (HxView(key).empty()) return;
  while (HxTextRemoveKey(key, text)) {
  }
  if (!value) return;
  text += key;
  text += value;
  text += u"\r\n";
}

void HxTextSetInt(const char16_t* key, int value, std::u16string& text) {
  HxTextSetString(key, HxFormat(u"%d", value).c_str(), text);
}
