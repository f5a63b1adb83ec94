// Small 24-bit BMP files for the 3D views' textures.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "platform/win/WinTypes.h"

// A side x side BMP whose pixel (x, row from the bottom) has colour(x, row).
inline std::string Bmp24(int side, const std::function<COLORREF(int, int)>& colour) {
  const int stride = (side * 3 + 3) / 4 * 4;
  std::string s(54 + static_cast<size_t>(stride) * side, '\0');
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); };
  s[0] = 'B', s[1] = 'M';
  put32(2, static_cast<uint32_t>(s.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(side));
  put32(22, static_cast<uint32_t>(side));
  s[26] = 1, s[28] = 24;
  for (int row = 0; row < side; ++row)
    for (int x = 0; x < side; ++x) {
      const COLORREF c = colour(x, row);
      const size_t at = 54 + static_cast<size_t>(row) * stride + x * 3;
      s[at] = static_cast<char>(GetBValue(c)), s[at + 1] = static_cast<char>(GetGValue(c));
      s[at + 2] = static_cast<char>(GetRValue(c));
    }
  return s;
}
