// Packed bottom-up DIBs with known pixels for drawing tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win/WinTypes.h"

// w x h pixels listed row by row from the top (repeated when fewer are
// given): 0xRRGGBB at 24 bits, 0xAARRGGBB at 32, table indexes at 8 and 1
// bits (at 1 bit any non-zero value sets the bit). The table entries are 0xRRGGBB.
inline std::vector<uint8_t> PackedTestDib(int w, int h, int bits, const std::vector<uint32_t>& px,
                                          const std::vector<uint32_t>& table = {}) {
  const size_t stride = (size_t(w) * bits + 31) / 32 * 4;
  std::vector<uint8_t> dib(40 + 4 * table.size() + stride * h, 0);
  BITMAPINFOHEADER bih{};
  bih.biSize = 40, bih.biWidth = w, bih.biHeight = h, bih.biPlanes = 1, bih.biBitCount = WORD(bits);
  bih.biClrUsed = DWORD(table.size());
  std::memcpy(dib.data(), &bih, 40);
  for (size_t i = 0; i < table.size(); ++i) {
    const uint32_t c = table[i];
    const uint8_t e[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
    std::memcpy(&dib[40 + 4 * i], e, 4);
  }
  uint8_t* at = dib.data() + 40 + 4 * table.size();
  for (int r = 0; r < h && !px.empty(); ++r)
    for (int c = 0; c < w; ++c) {
      const uint32_t v = px[(size_t(r) * w + c) % px.size()];
      uint8_t* row = at + size_t(h - 1 - r) * stride;
      if (bits == 1) {
        if (v) row[c / 8] |= uint8_t(0x80 >> (c % 8));
      } else if (bits == 8) {
        row[c] = uint8_t(v);
      } else {
        uint8_t* p = row + c * bits / 8;
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
        if (bits == 32) p[3] = uint8_t(v >> 24);
      }
    }
  return dib;
}
