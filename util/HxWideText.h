// The UTF-16 text toolkit every part of the engine uses: proper UTF-8 at the
// edges of the operating system (file names, environment, log lines), ASCII
// literals, case-insensitive compare and find, trimming, prefix and suffix
// tests, and number parsing with the C library's rules in the "C" locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/WinAsciiCase.h"

// ---- Lengths and ASCII ---------------------------------------------------

// Length in units of a zero-terminated UTF-16 text; null gives 0.
size_t HxWcsLen(const char16_t* s);

// A view of a zero-terminated text that accepts null (an empty view).
inline std::u16string_view HxView(const char16_t* s) { return std::u16string_view(s ? s : u"", s ? HxWcsLen(s) : 0); }

// Widens bytes one to one (ASCII and Latin-1 literals and protocol texts).
std::u16string HxU16FromAscii(std::string_view s);
// Narrows units below 0x80 one to one; every other unit becomes '?'.
std::string HxAsciiFromU16(std::u16string_view s);

// ---- Surrogates ------------------------------------------------------------

constexpr int HxIsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }
constexpr int HxIsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr int HxIsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
// True when s[i] and s[i + 1] form a surrogate pair.
constexpr bool HxIsPairAt(std::u16string_view s, size_t i) {
  return i + 1 < s.size() && HxIsHighSurrogate(s[i]) && HxIsLowSurrogate(s[i + 1]);
}
constexpr char32_t HxJoinPair(char16_t high, char16_t low) {
  return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
}

// ---- Proper UTF-8 (surrogate pairs joined; bad input becomes U+FFFD) ----

std::string HxUtf8FromU16(std::u16string_view s);
std::u16string HxU16FromUtf8(std::string_view s);

// ---- Character classes and case ------------------------------------------

// White space of the C library's iswspace in the "C" locale: tab, line feed,
// vertical tab, form feed, carriage return and space.
constexpr bool HxIsSpace(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }
// The same plus the wide spaces of Japanese and Unicode text (U+00A0, U+3000,
// U+2000-U+200A, U+FEFF ...), for trimming user-entered text.
bool HxIsSpaceWide(char16_t c);
constexpr bool HxIsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
constexpr bool HxIsAsciiAlpha(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// The one ASCII fold of every floor (platform/win/WinAsciiCase.h).
constexpr char16_t HxToLowerAscii(char16_t c) { return WinAsciiLower(c); }
constexpr char16_t HxToUpperAscii(char16_t c) { return WinAsciiUpper(c); }
// Simple (one-to-one) Unicode case mapping of one unit; surrogates unchanged.
char16_t HxToLowerSimple(char16_t c);
char16_t HxToUpperSimple(char16_t c);

void HxMakeLowerAscii(std::u16string& s);
void HxMakeUpperAscii(std::u16string& s);
void HxMakeLower(std::u16string& s);  // simple Unicode mapping
void HxMakeUpper(std::u16string& s);  // simple Unicode mapping

// ---- Comparison and search -----------------------------------------------

// Both compare after folding to lower case, unit by unit, and answer <0, 0
// or >0. The ASCII form folds only A-Z (the C library in the "C" locale);
// the simple form folds with Unicode's simple case mapping.
int HxCompareNoCase(std::u16string_view a, std::u16string_view b);
int HxCompareNoCaseSimple(std::u16string_view a, std::u16string_view b);
inline bool HxEqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && HxCompareNoCase(a, b) == 0;
}
// ASCII-folded search from `from`; npos when not found. An empty needle is found at `from`.
// (The record search's pointer form, HxFindNoCase(const char16_t*, const char16_t*), is in HxTextMatch.h.)
size_t HxFindNoCase(std::u16string_view hay, std::u16string_view needle, size_t from = 0);

inline bool HxStartsWith(std::u16string_view s, std::u16string_view p) { return s.substr(0, p.size()) == p; }
inline bool HxEndsWith(std::u16string_view s, std::u16string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
bool HxStartsWithNoCase(std::u16string_view s, std::u16string_view p);
bool HxEndsWithNoCase(std::u16string_view s, std::u16string_view p);

// Replaces every occurrence of `from` (not empty) by `to`; answers the count.
int HxReplaceAll(std::u16string& s, std::u16string_view from, std::u16string_view to);
// Turns every backslash followed by the letter n into a line feed, in place
// (the stored form of a line break in value texts); a backslash at the very
// end stays. Returns the text.
std::u16string& HxUnescapeNewlines(std::u16string& text);
char16_t* HxUnescapeNewlines(char16_t* text);

// ---- Trimming -------------------------------------------------------------

// Views without the leading / trailing C-locale white space.
std::u16string_view HxTrimView(std::u16string_view s);
std::u16string_view HxTrimLeftView(std::u16string_view s);
std::u16string_view HxTrimRightView(std::u16string_view s);
// Views without the leading / trailing units found in `set`.
std::u16string_view HxTrimView(std::u16string_view s, std::u16string_view set);
// In-place forms (C-locale white space).
void HxTrim(std::u16string& s);
void HxTrimLeft(std::u16string& s);
void HxTrimRight(std::u16string& s);

// ---- Number parsing with the C library's rules in the "C" locale ---------
// Leading white space, an optional sign, then digits (base 0 takes "0x" and
// "0" prefixes as strtol does). `used` receives the number of units consumed,
// 0 when no number was found (the result is then 0). Values out of range
// saturate as strtol/strtoull do. The narrow-integer forms follow Windows,
// where long is 32 bits.

int64_t HxStrToI64(std::u16string_view s, size_t* used = nullptr, int base = 10);
uint64_t HxStrToUI64(std::u16string_view s, size_t* used = nullptr, int base = 10);
int32_t HxStrToL(std::u16string_view s, size_t* used = nullptr, int base = 10);
// strtoul rules: a leading '-' negates in unsigned arithmetic ("-1" is 0xFFFFFFFF).
uint32_t HxStrToUL(std::u16string_view s, size_t* used = nullptr, int base = 10);
// strtod in the "C" locale: decimals, exponents, "inf", "nan" and hexadecimal forms.
double HxStrToD(std::u16string_view s, size_t* used = nullptr);

// _wtoi, _wtoi64 and _wtof: the number at the start of the text, 0 when none.
inline int HxToInt(std::u16string_view s) { return HxStrToL(s); }
inline int64_t HxToInt64(std::u16string_view s) { return HxStrToI64(s); }
inline double HxToDouble(std::u16string_view s) { return HxStrToD(s); }
