// Colour words: COLORREF (red in the low byte) and the 0x00RRGGBB form that
// the pixel code, cairo and pixman work in.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

inline uint32_t GdiXrgb(COLORREF c) {
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF GdiColorRef(uint32_t xrgb) {
  return ((xrgb >> 16) & 0xFFu) | (xrgb & 0xFF00u) | ((xrgb & 0xFFu) << 16);
}
inline uint32_t GdiXrgb(const RGBQUAD& q) {
  return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}
inline RGBQUAD GdiQuad(uint32_t xrgb) {
  return RGBQUAD{BYTE(xrgb), BYTE(xrgb >> 8), BYTE(xrgb >> 16), 0};
}
