// Text conversions and the wide printf formatting that the XML classes use.
// Kept small and private to the XML family; the shared text toolkit takes over
// once it is part of the library.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// UTF-8 bytes to UTF-16 (four-byte sequences become surrogate pairs; invalid
// bytes become U+FFFD). Stops at the first zero byte.
std::u16string HxXmlUtf8ToWide(const char* bytes, size_t count);
// UTF-16 to UTF-8 (a lone surrogate is encoded as it stands, three bytes).
std::string HxXmlWideToUtf8(const char16_t* text, size_t count);
inline std::string HxXmlWideToUtf8(const std::u16string& s) { return HxXmlWideToUtf8(s.data(), s.size()); }
// Code page 932 (Shift_JIS as Windows maps it) and EUC-JP through iconv.
// Bytes iconv refuses become U+FFFD (one byte at a time). Stops at a zero byte.
std::u16string HxXmlCp932ToWide(const char* bytes, size_t count);
std::u16string HxXmlEucToWide(const char* bytes, size_t count);
// UTF-16 to code page 932; characters without a mapping become '?'.
std::string HxXmlWideToCp932(const char16_t* text, size_t count);
// 1 when the byte starts a two-byte character of code page 932.
inline int HxXmlIsCp932Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Wide printf with the Windows conventions: %s takes a char16_t text, %hs a
// narrow one, %d %u %x %X %ld %lu %lX %I64d %lld %f %e %g with flags, width and
// precision (also *), %c a char16_t unit, %% a per-cent sign.
std::u16string HxXmlVFormat(const char16_t* format, va_list args);
std::u16string HxXmlFormat(const char16_t* format, ...);

// Fixed notation with at most `decimals` decimals, trailing zeros and a trailing
// point removed ("-0" becomes "0").
std::u16string HxXmlFixedText(double value, int decimals);

// ASCII case-insensitive comparison of UTF-16 texts (other units compare exactly).
int HxXmlEqualNoCase(const std::u16string& a, const std::u16string& b);
int HxXmlEqualNoCase(const char16_t* a, const char16_t* b);
std::u16string HxXmlAscii(const char* text);
// A stored path as the operating system's file name: UTF-8, backslashes as slashes.
std::string HxXmlPathToNative(const std::u16string& path);
