// Small image files of the export tests: one-colour DIBs and BMP files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "tests/util/HxTestDir.h"

// A w x h 24-bit DIB, pixel (x, y) (rows from the bottom) coloured by colour(x, y).
template <class Colour>
std::vector<uint8_t> PaintedDib(int w, int h, Colour colour) {
  const size_t row = ((static_cast<size_t>(w) * 24 + 31) / 32) * 4;
  std::vector<uint8_t> bytes(sizeof(BITMAPINFOHEADER) + row * h, 0);
  auto* head = reinterpret_cast<BITMAPINFOHEADER*>(bytes.data());
  head->biSize = sizeof(BITMAPINFOHEADER);
  head->biWidth = w, head->biHeight = h, head->biPlanes = 1, head->biBitCount = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = colour(x, y);
      uint8_t* p = bytes.data() + sizeof(BITMAPINFOHEADER) + row * y + x * 3;
      p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
    }
  return bytes;
}

inline std::vector<uint8_t> ColourDib(int w, int h, COLORREF c) {
  return PaintedDib(w, h, [c](int, int) { return c; });
}

// A small BMP file of one colour, written byte by byte.
inline void WriteBmp(HxTestDir& dir, const std::string& name, int side, COLORREF c) {
  const std::vector<uint8_t> dib = ColourDib(side, side, c);
  std::string file = "BM";
  auto put32 = [&](uint32_t v) { file.append(reinterpret_cast<const char*>(&v), 4); };
  put32(static_cast<uint32_t>(14 + dib.size()));
  put32(0);
  put32(54);
  file.append(reinterpret_cast<const char*>(dib.data()), dib.size());
  dir.Write(name, file);
}
