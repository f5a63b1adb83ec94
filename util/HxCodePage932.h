// Code page 932 as iconv's "CP932" gives it, with the single bytes Windows
// maps beside (used by HxCodePage): each character outside ASCII is asked of
// iconv at its first use in the process and its answer kept.
#pragma once

#include <cstddef>
#include <cstdint>

// Output of a conversion: counts when `dst` is null, otherwise writes up to
// `capacity` items and notes an overflow.
template <typename T>
struct HxConvSink {
  T* dst = nullptr;
  size_t capacity = 0;
  size_t count = 0;
  bool overflow = false;

  void Put(T c) {
    if (dst) {
      if (count >= capacity) {
        overflow = true;
        return;
      }
      dst[count] = c;
    }
    ++count;
  }
  int Result() const { return overflow ? 0 : static_cast<int>(count); }
};

// Units written for undefined double-byte codes and stray lead bytes.
constexpr char16_t HX_CP932_WIDE_DEFAULT = 0x30FB;
// Byte written for characters code page 932 lacks.
constexpr char HX_CP932_NARROW_DEFAULT = '?';

constexpr bool HxIsCp932Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool HxIsCp932Trail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

void HxCp932Decode(const unsigned char* src, size_t n, HxConvSink<char16_t>& out);
void HxCp932Encode(const char16_t* src, size_t n, HxConvSink<char>& out);

// The code of one BMP unit: a byte below 0x100, lead << 8 | trail above,
// -1 when code page 932 lacks the character.
int HxCp932CodeOf(char16_t u);
