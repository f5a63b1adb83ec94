// Numbers as text and back: the one way numbers are written into settings,
// XML, attribute tables and labels (HxFormatNumber), grouped fixed texts,
// the tolerant integer and hexadecimal scanners, colour texts and the
// fixed-width fields of survey files. The point is always "." and no locale
// takes part. Every function works on its arguments only (any thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

// ---- writing ------------------------------------------------------------------

// The shortest text of x with at most `decimals` decimals, where the integer
// digits, the sign and the decimals together take at most 15 characters;
// magnitudes above 1e15 and between 1e-100 and 1e-10 in the "%20.15e" form.
// Zero (also negative zero and values that print as zero) gives "0".
std::u16string HxFormatNumber(double x, int decimals);
// The same text in ASCII into out, which has room for kHxNumberTextCapacity
// chars (not terminated); returns the length.
constexpr size_t kHxNumberTextCapacity = 32;
size_t HxFormatNumberChars(char* out, double x, int decimals);

// x with exactly `decimals` decimals ("%.nf"), no trimming, no grouping.
std::u16string HxFormatDecimals(double x, unsigned decimals);

// x with exactly `decimals` decimals and "," between groups of three integer
// digits (-1,234,567.5), written into buffer (capacity units, terminated; the
// text is cut to fit). Returns buffer.
char16_t* HxFormatFixed(char16_t* buffer, double x, unsigned decimals, size_t capacity);
// The same text; a negative count of decimals counts as 0.
std::u16string HxFormatFixedText(double x, int decimals);
// The same with the trailing decimal zeros (and a trailing point) removed.
std::u16string HxFormatFixedTrimmed(double x, int decimals);

// Decimals beyond this carry no digit of a double; larger requests are cut to it.
constexpr unsigned kHxMaxFormatDecimals = 1100;

// ---- reading --------------------------------------------------------------------

// A decimal text with "," group separators, or numerator "/" denominator (a
// zero or negative denominator reads as the numerator); 0 for null or empty.
double HxParseNumber(const char16_t* text);

// numerator "/" denominator packed as the denominator in the high and the
// numerator in the low 32 bits; the denominator made positive. 0 when either
// part is missing.
int64_t HxParseFraction(const char16_t* text);

// Tolerant integer scanners. Characters before the first digit that are not
// "-" are skipped; a "-" before the first non-zero digit negates; the first
// other character after a positive value ends the scan; values wrap in the
// result's width ("0-3" gives -3, "5-3" gives 5, "12abc34" gives 12).
// Counted forms read at most `length` units (a NUL also ends the scan);
// the ...ToInt forms read to the NUL and give 0 for null.
int32_t HxParseIntA(const char* text, int length);
int64_t HxParseInt64A(const char* text, int length);
uint32_t HxParseHexA(const char* text, int length);
uint64_t HxParseHex64A(const char* text, int length);
uint32_t HxHexToIntA(const char* text);
uint64_t HxHexToInt64A(const char* text);
int32_t HxParseIntW(const char16_t* text, int length);
int64_t HxParseInt64W(const char16_t* text, int length);
uint32_t HxParseHexW(const char16_t* text, int length);
uint64_t HxParseHex64W(const char16_t* text, int length);
uint32_t HxHexToIntW(const char16_t* text);
uint64_t HxHexToInt64W(const char16_t* text);

// ---- colours --------------------------------------------------------------------

// "#AARRGGBB" or "#RRGGBB" as a colour word (red in the low byte, alpha kept
// in the top byte); text without "#" is the colour word's own hexadecimal
// value. 0 for null or empty.
COLORREF HxParseColorText(const char16_t* text);
// "#rrggbb", or "#aarrggbb" when the alpha byte is not 0 (lower case).
std::u16string HxColorHexText(COLORREF color);

// ---- fixed-width fields ------------------------------------------------------------

// Copies `count` units of a field to dest (count + 1 units) and removes
// trailing blanks and ideographic spaces (the Shift_JIS pair 0x81 0x40 / U+3000).
char* HxFieldTextA(const char* field, int count, char* dest);
char16_t* HxFieldTextW(const char16_t* field, int count, char16_t* dest);
// The decimal value of a field (its first 99 units).
double HxFieldToDoubleA(const char* field, int count);
double HxFieldToDoubleW(const char16_t* field, int count);
