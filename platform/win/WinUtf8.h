// UTF-8 and wide text, for the platform layers that meet UTF-8 at their edges
// (font names for fontconfig, page text and request values).
#pragma once

#include <string>
#include <string_view>

// Lone surrogates become U+FFFD.
std::string WinUtf8FromU16(std::u16string_view text);
// Bytes that are not UTF-8 become U+FFFD; surrogate code points written in
// three bytes each (CESU-8, as script engines hand out their strings) are kept.
std::u16string WinU16FromUtf8(std::string_view bytes);
