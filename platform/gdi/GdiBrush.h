// Brushes: solid, the six hatches, pattern bitmaps and DIB patterns (tiled
// from the device origin), and the hollow brush.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/GdiObject.h"

class GdiBrush : public GdiObject {
 public:
  GdiBrush(UINT nStyle, COLORREF clr, int nHatch);

  UINT GetStyle() const { return m_nStyle; }
  COLORREF GetColor() const { return m_clr; }
  int GetHatch() const { return m_nHatch; }
  bool IsNull() const { return m_nStyle == BS_NULL; }
  // The 8 rows of a hatch, bit 7 of a row being its leftmost pixel.
  static const uint8_t* HatchRows(int nHatch);
  // Pattern brushes: a tile of 0x00RRGGBB colours, or of 0/1 values for a
  // monochrome pattern that takes the text and background colours.
  int PatternWidth() const { return m_nPatW; }
  int PatternHeight() const { return m_nPatH; }
  const std::vector<uint32_t>& Pattern() const { return m_pattern; }
  bool IsMonoPattern() const { return m_bMonoPattern; }
  void SetPattern(int w, int h, std::vector<uint32_t> tile, bool bMono);
  void SetColor(COLORREF clr) { m_clr = clr & 0xFFFFFF; }
  int Describe(int cb, void* pv) const;

 private:
  UINT m_nStyle;
  COLORREF m_clr;
  int m_nHatch;
  int m_nPatW = 0;
  int m_nPatH = 0;
  std::vector<uint32_t> m_pattern;
  bool m_bMonoPattern = false;
};

HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int iHatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP hbm);
// A packed DIB (header, colour table, pixels) tiled from the device origin.
HBRUSH CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage);
HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush);
