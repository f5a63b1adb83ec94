// The one ASCII case fold: A-Z and a-z only, as the C library folds in the
// "C" locale; every other unit (and every byte of a multi-byte text) stays.
// The platform layers compare names with it, and the utility library's
// ASCII forms (HxToLowerAscii, HxCompareNoCase, util/HxWideText.h) are built
// on it, so that every floor folds the same way.
#pragma once

#include <cstddef>
#include <string_view>

template <class C>
constexpr C WinAsciiLower(C c) {
  return c >= C('A') && c <= C('Z') ? static_cast<C>(c - C('A') + C('a')) : c;
}
template <class C>
constexpr C WinAsciiUpper(C c) {
  return c >= C('a') && c <= C('z') ? static_cast<C>(c - C('a') + C('A')) : c;
}

// Folded compare of two texts of one character type: <0, 0 or >0, unit by unit.
template <class C>
constexpr int WinAsciiCompareNoCase(std::basic_string_view<C> a, std::basic_string_view<C> b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto x = WinAsciiLower(a[i]), y = WinAsciiLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}
constexpr bool WinAsciiEqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && WinAsciiCompareNoCase(a, b) == 0;
}
constexpr bool WinAsciiEqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && WinAsciiCompareNoCase(a, b) == 0;
}
// The text with A-Z folded to a-z (in place).
template <class S>
void WinAsciiMakeLower(S& text) {
  for (auto& c : text) c = WinAsciiLower(c);
}
template <class S>
void WinAsciiMakeUpper(S& text) {
  for (auto& c : text) c = WinAsciiUpper(c);
}
