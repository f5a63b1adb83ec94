// Character width for Japanese text: whether a character takes a full cell
// (two columns, upright in vertical text) or a half cell, and text lengths
// in columns, narrow bytes and units.
//
// Width comes from Unicode's East Asian Width property: Wide, Fullwidth and
// Ambiguous characters are full width (ambiguous ones such as Greek, Cyrillic,
// circled digits and most symbols are double-byte in code page 932 and drawn
// full width by Japanese fonts); Narrow, Halfwidth and Neutral are half width.
#pragma once

#include <string_view>

int HxIsFullWidthChar(char16_t c);
inline int HxIsHalfWidthChar(char16_t c) { return HxIsFullWidthChar(c) ? 0 : 1; }
// Code-point form, for characters outside the basic plane.
int HxIsFullWidthCodePoint(char32_t c);

// Sum over the characters of 2 for a full-width and 1 for a half-width one;
// a surrogate pair is one character of its code point's width.
int HxDisplayWidth(std::u16string_view s);
// Length in bytes of the text in the narrow code page (0 for null or empty).
int HxNarrowLength(std::u16string_view s);
int HxNarrowLength(const char16_t* s);
// Length in UTF-16 units.
int HxTextLength(const char16_t* s);
