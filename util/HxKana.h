// Conversions between half-width and full-width forms (ASCII letters, digits
// and signs, katakana) with the voiced and semi-voiced sound marks split off
// or folded in, following the code page 932 correspondences of the C library
// (_mbbtombc, _mbctombb). When the narrow code page is not 932 these
// correspondences leave characters unchanged.
#pragma once

#include <string>
#include <string_view>

constexpr char16_t HX_HALF_VOICED_MARK = 0xFF9E;       // ﾞ
constexpr char16_t HX_HALF_SEMIVOICED_MARK = 0xFF9F;   // ﾟ
constexpr char16_t HX_FULL_VOICED_MARK = 0x309B;       // ゛
constexpr char16_t HX_FULL_SEMIVOICED_MARK = 0x309C;   // ゜

// The single-byte form made double-byte: "A" gives "Ａ", ｶ gives カ.
char16_t HxToFullWidthChar(char16_t c);
// The double-byte form made single-byte: ガ gives ｶ; hiragana only when asked.
// The prolonged sound mark and the dashes U+2010..U+2015 give "-".
char16_t HxToHalfWidthChar(char16_t c, int alsoHiragana);
// As HxToHalfWidthChar, with the sound mark of a voiced or semi-voiced kana
// as a second character; answers 1 or 2.
int HxToHalfWidthKana(char16_t c, int alsoHiragana, char16_t out[2]);

// Whole texts. The buffer forms answer the destination; a null or empty
// source gives an empty destination. HxFullToHalfKana's destination needs
// twice the source length plus 1, the others the source length plus 1.
std::u16string HxHalfToFullKana(std::u16string_view src);
std::u16string HxFullToHalfKana(std::u16string_view src, int alsoHiragana);
std::u16string HxToFullWidthDigits(std::u16string_view src);
std::u16string HxToHalfWidthDigits(std::u16string_view src);
char16_t* HxHalfToFullKana(const char16_t* src, char16_t* dst);

// Width folding for comparisons, whatever the narrow code page: full-width
// ASCII and the ideographic space become ASCII, half-width katakana and signs
// become full width with their sound marks folded in.
std::u16string HxFoldWidth(std::u16string_view src);
char16_t* HxFullToHalfKana(const char16_t* src, char16_t* dst, int alsoHiragana);
char16_t* HxToFullWidthDigits(const char16_t* src, char16_t* dst);
char16_t* HxToHalfWidthDigits(const char16_t* src, char16_t* dst);
