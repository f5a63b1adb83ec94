// UTF-8 at the edges of the page objects: what a page writes as text, what a
// request carries, the names and values of query strings and forms.
#pragma once

#include <string>
#include <string_view>

// Lone surrogates become U+FFFD.
std::string AspUtf8FromU16(std::u16string_view text);
// Bytes that are not UTF-8 become U+FFFD; surrogate code points written in
// three bytes each (CESU-8, as script engines hand out their strings) are kept.
std::u16string AspU16FromUtf8(std::string_view bytes);
