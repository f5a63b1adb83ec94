// One pixel of a 24-bit packed DIB (rows bottom-up, no colour table), as
// 0xRRGGBB with (0, 0) at the top left.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/WinTypes.h"

inline uint32_t DibPixelRgb(const BITMAPINFOHEADER* dib, int x, int y) {
  const size_t row = (static_cast<size_t>(dib->biWidth) * 3 + 3) / 4 * 4;
  const auto* p = reinterpret_cast<const uint8_t*>(dib) + dib->biSize + row * (dib->biHeight - 1 - y) + x * 3;
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}
