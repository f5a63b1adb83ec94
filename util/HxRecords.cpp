/*
 * Swaps red and blue and adds alpha: 0x00112233 with alpha 0 gives 0xFF332211.
 */
#include "util/HxRecords.h"

DWORD HxColorRefToArgb(COLORREF color, BYTE alpha) {
  DWORD a = alpha != 0 ? alpha : 255u;
  DWORD r = color & 0xFFu;
  DWORD g = (color >> 8) & 0xFFu;
  DWORD b = (color >> 16) & 0xFFu;
  return (a << 24) | (r << 16) | (g << 8) | b;
}
