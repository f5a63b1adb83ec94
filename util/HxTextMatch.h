// Text comparison and search for the attribute search and the file search:
// locale comparison with width, kana, case, mark and symbol folding, the
// record search's match modes, case-insensitive search, and a Boyer-Moore
// byte-string search.
#pragma once

#include <cstdint>
#include <string_view>

class HxRegExpression;

// U+2015, U+2010, U+FF0D and the prolonged sound mark U+30FC.
int HxIsDashLike(char16_t c);
// 1 when c (not the zero unit) is one of the units of set.
int HxCharInSet(char16_t c, const char16_t* set);

// Flags of HxCompareText.
constexpr int HX_CMP_IGNORECASE = 1;
constexpr int HX_CMP_IGNORENONSPACE = 2;
constexpr int HX_CMP_IGNORESYMBOLS = 4;
constexpr int HX_CMP_IGNOREKANATYPE = 8;
constexpr int HX_CMP_IGNOREWIDTH = 16;
constexpr int HX_CMP_STRINGSORT = 32;

// Collation of the user's locale: 1 less, 2 equal, 3 greater, 0 failure. When
// both texts begin with a dash-like character, both are compared without
// it. A null a gives 0 when b is null too and -1 otherwise; a null b gives 1.
int HxCompareText(const char16_t* a, const char16_t* b, int flags);

// First case-insensitive occurrence (matches start only at character
// boundaries, a surrogate pair being one character), null when none or when
// the needle is null or empty.
const char16_t* HxFindNoCase(const char16_t* text, const char16_t* needle);

// Empty pattern: the text when it is empty, else null. Whole: the text when
// it equals the pattern. Otherwise the first occurrence of the pattern.
const char16_t* HxMatchText(const char16_t* text, const char16_t* pattern, int whole, int caseSensitive);

// The record search: with a regular expression, mode 0 searches, mode 1
// matches at the start, other modes match the whole text. Without one:
// 0 contains (ignoring case), 1 begins with (ignoring case), 2 equals,
// 3 equals under every folding of HxCompareText, 4 the text with its
// half-width kana widened contains the pattern; other modes never match.
int HxMatchMode(const HxRegExpression* regex, const char16_t* pattern, const char16_t* text, int mode);

// A new expression for HxMatchMode, null when the pattern does not compile.
HxRegExpression* HxRegexNew(const char16_t* pattern);
// Replaces the pattern; a pattern that does not compile leaves it as it was.
int HxRegexSet(HxRegExpression* regex, const char16_t* pattern);
void HxRegexFree(HxRegExpression* regex);

// Boyer-Moore search: the offset of the first occurrence, or -1 (also for an
// empty pattern). patternLength 0 or less: the pattern is zero-terminated.
int HxFindBytes(const uint8_t* data, int dataLength, const uint8_t* pattern, int patternLength);
// The same search over the UTF-16 bytes of two zero-terminated texts: a byte
// offset, always at a unit boundary, or -1.
int HxFindBytesW(const char16_t* text, const char16_t* pattern);
