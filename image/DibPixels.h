// Pixel access in packed DIBs by top-down coordinates: pixel (x, y) of an
// image of height H lies in stored row H - 1 - y; 1-bit pixels stand most
// significant bit first, 4-bit pixels with even x in the high nibble.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win/WinTypes.h"

inline size_t DibPixelRowBytes(const BITMAPINFOHEADER* h) {
  return static_cast<size_t>(((static_cast<uint64_t>(h->biWidth) * h->biBitCount + 31) / 32) * 4);
}
inline const RGBQUAD* DibPalette(const BITMAPINFOHEADER* h) { return reinterpret_cast<const RGBQUAD*>(h + 1); }
// The stored row of picture row y (0 = top).
inline BYTE* DibTopDownRow(BYTE* bits, const BITMAPINFOHEADER* h, int y) {
  return bits + static_cast<ptrdiff_t>(h->biHeight - 1 - y) * static_cast<ptrdiff_t>(DibPixelRowBytes(h));
}
inline const BYTE* DibTopDownRow(const BYTE* bits, const BITMAPINFOHEADER* h, int y) {
  return bits + static_cast<ptrdiff_t>(h->biHeight - 1 - y) * static_cast<ptrdiff_t>(DibPixelRowBytes(h));
}

inline int DibGetBit(const BYTE* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void DibSetBit(BYTE* row, int x, int v) {
  const BYTE m = static_cast<BYTE>(0x80u >> (x & 7));
  if (v)
    row[x >> 3] |= m;
  else
    row[x >> 3] &= static_cast<BYTE>(~m);
}
inline int DibGetNibble(const BYTE* row, int x) { return x & 1 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4; }
inline void DibSetNibble(BYTE* row, int x, int v) {
  BYTE& b = row[x >> 1];
  b = x & 1 ? static_cast<BYTE>((b & 0xF0) | (v & 0x0F)) : static_cast<BYTE>((b & 0x0F) | ((v & 0x0F) << 4));
}

// Copies pixel sx of `src` to pixel dx of `dst` for a depth of 1 to 64 bits.
inline void DibCopyPixel(BYTE* dst, int dx, const BYTE* src, int sx, int bits) {
  if (bits == 1)
    DibSetBit(dst, dx, DibGetBit(src, sx));
  else if (bits == 4)
    DibSetNibble(dst, dx, DibGetNibble(src, sx));
  else if (bits >= 8 && bits % 8 == 0) {
    const size_t n = static_cast<size_t>(bits / 8);
    std::memmove(dst + dx * n, src + sx * n, n);
  }
}
