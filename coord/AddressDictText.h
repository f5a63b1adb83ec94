// Tolerant comparison of Japanese address texts: numerals in kanji, full-width
// and ASCII forms, hiragana against katakana, small and connective kana, variant
// kanji and the rural prefix 大字. Also serves tolerant text comparison of
// attribute queries.
#pragma once

#include <string>
#include <string_view>

// A full-width digit or one of the kanji numerals 〇一二三四五六七八九十.
bool IsNumeralChar(char16_t c);
bool IsHiragana(char16_t c);
bool IsKatakana(char16_t c);
// The small kana ァィゥェォヵヶッャュョ.
bool IsSmallKana(char16_t c);
// A katakana of カガケノツヤ written between non-katakana (as in 霞ケ関): the
// character at i of s, with neighbours on both sides.
bool IsConnectiveKatakanaAt(std::u16string_view s, size_t i);
// Equal, or variant forms of one kanji.
bool IsSameChar(char16_t a, char16_t b);
// IsSameChar, or a hiragana and its katakana.
bool IsSameOrKanaPair(char16_t a, char16_t b);

// The value of the leading numerals of a text (kanji, full-width or ASCII
// digits, 十 as tens): 二十三 gives 23, 百 gives 0. A null text gives 0.
int KanjiNumber(const char16_t* text);

// Rewrites a run of n kanji numerals as full-width digits (二十三 gives ２３,
// 十 gives １０) into out, zero-terminated; writes at most size - 4 characters.
// Answers the number of characters written.
int KanjiDigitsToNumerals(const char16_t* chars, int n, char16_t* out, int size);

// Address text made uniform: leading white space and commas skipped, half-width
// characters made full-width, dashes made ―, the commas ，、 dropped, trailing
// white space removed; at most size - 2 characters. Answers the length.
int NormalizeAddress(const char16_t* text, char16_t* out, int size);

// The form in which names are compared: numerals as full-width digits, a
// leading 大字 skipped, small kana, connective kana and 之 between other
// characters dropped, hiragana made katakana; at most size - 2 characters.
// map (optional, size entries) receives for each character taken over its
// position in the text after numeral conversion. Answers the length.
int NormalizeForMatch(const char16_t* text, char16_t* out, int size, int* map);
std::u16string NormalizeForMatch(std::u16string_view text);

// The number of text characters a town name covers, 0 for no match; both
// texts in the NormalizeForMatch form.
int MatchTownName(std::u16string_view text, std::u16string_view name);
