// The scanning steps the HTML label drawer reads its markup, attributes,
// style sheets and declaration lists with: each works on a text and a
// position that it moves forward, stops at the end and never reads past it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace html {

// A token character: a digit, an ASCII letter or '.'; with operators also '*', '+', '-' and '/'.
bool IsTokenChar(char16_t c, bool operators);

// Moves to the next token character; true when one is found (position on it), false at the end.
bool SkipToToken(std::u16string_view text, size_t& pos, bool operators);
// Skips spaces; steps past `c` and answers true when it comes next, else
// false with the position on the character found (or at the end).
bool ExpectChar(std::u16string_view text, size_t& pos, char16_t c);
// Moves to the first character of `set` and answers it; 0 at the end.
char16_t ScanToAny(std::u16string_view text, size_t& pos, std::u16string_view set);
// Moves over the characters of `set` and answers the first other one; 0 at the end.
char16_t SkipAny(std::u16string_view text, size_t& pos, std::u16string_view set);
// Skips spaces and takes the characters up to the next space or '='.
std::u16string ReadToken(std::u16string_view text, size_t& pos);
// The value after `separator`: stop characters and spaces skipped, then a
// double-quoted text (empty without its closing quote) or the text up to a
// stop character (the position stays on it). Empty without the separator.
std::u16string ReadValueAfter(std::u16string_view text, size_t& pos, char16_t separator, std::u16string_view stops);
// Finds "<" + name (a lower-case name) from pos in a lower-cased copy of the
// text: true with pos on the '<', else false with pos at the end.
bool FindTagStart(std::u16string_view text, size_t& pos, std::u16string_view name);

// The value when it is not empty, else the default.
std::u16string KeepIfNotEmpty(std::u16string_view value, std::u16string_view fallback);
// x + 0.5 for x >= 0, x - 0.5 below, truncated toward zero.
int RoundHalfAway(double x);

// A lower-cased (ASCII) copy.
std::u16string Lowered(std::u16string_view text);

}  // namespace html
