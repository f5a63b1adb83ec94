// Small packed DIBs for drawing tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/GdiTypes.h"

struct HxGdiTestDib {
  std::vector<uint8_t> bytes;
  // A DIB of the depth (rows bottom-up, zero pixels); palette depths get
  // `colours` grey entries, the first black, the last white.
  HxGdiTestDib(int w, int h, int bits, int colours = 0) {
    const uint32_t row = ((uint32_t(w) * bits + 31) / 32) * 4;
    bytes.assign(40 + 4 * size_t(colours) + row * size_t(h), 0);
    BITMAPINFOHEADER* hd = Header();
    hd->biSize = 40;
    hd->biWidth = w;
    hd->biHeight = h;
    hd->biPlanes = 1;
    hd->biBitCount = WORD(bits);
    hd->biSizeImage = row * uint32_t(h);
    hd->biClrUsed = DWORD(colours);
    for (int i = 0; i < colours; ++i) {
      const uint8_t v = uint8_t(colours > 1 ? i * 255 / (colours - 1) : 0);
      uint8_t* q = bytes.data() + 40 + 4 * i;
      q[0] = q[1] = q[2] = v;
    }
  }
  BITMAPINFOHEADER* Header() { return reinterpret_cast<BITMAPINFOHEADER*>(bytes.data()); }
  uint32_t RowBytes() { return ((uint32_t(Header()->biWidth) * Header()->biBitCount + 31) / 32) * 4; }
  // Byte address of top-down row y.
  uint8_t* Row(int y) {
    return bytes.data() + 40 + 4 * size_t(Header()->biClrUsed) + RowBytes() * size_t(Header()->biHeight - 1 - y);
  }
  // A true-colour pixel (0xRRGGBB) at top-down (x, y).
  void Set(int x, int y, uint32_t rgb) {
    const int bpp = Header()->biBitCount / 8;
    uint8_t* p = Row(y) + size_t(x) * bpp;
    p[0] = uint8_t(rgb);
    p[1] = uint8_t(rgb >> 8);
    p[2] = uint8_t(rgb >> 16);
    if (bpp == 4) p[3] = 0xFF;
  }
  uint32_t Get(int x, int y) {
    const int bpp = Header()->biBitCount / 8;
    const uint8_t* p = Row(y) + size_t(x) * bpp;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  }
  void Fill(uint32_t rgb) {
    for (int y = 0; y < Header()->biHeight; ++y)
      for (int x = 0; x < Header()->biWidth; ++x) Set(x, y, rgb);
  }
};
