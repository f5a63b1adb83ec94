// Pens: cosmetic one-pixel pens with their dash styles, and geometric pens
// with width, caps, joins, user dashes and a brush.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdi/GdiObject.h"

class GdiPen : public GdiObject {
 public:
  GdiPen(DWORD nStyle, int nWidth, COLORREF clr);
  ~GdiPen() override;

  DWORD GetStyle() const { return m_nStyle; }
  DWORD GetDashKind() const { return m_nStyle & PS_STYLE_MASK; }
  int GetWidth() const { return m_nWidth; }
  COLORREF GetColor() const { return m_clr; }
  bool IsNull() const { return GetDashKind() == PS_NULL; }
  // One-pixel pens drawn by the line rasteriser; the rest are stroked.
  bool IsCosmetic() const;
  // Dash lengths in pixels (on, off, on, ...) of a cosmetic pen; empty for solid.
  std::vector<int> CosmeticDashes() const;
  // Dash lengths in device units of a geometric pen; empty for solid.
  std::vector<double> GeometricDashes() const;
  // The brush of a geometric pen made with a hatched or pattern brush, else null.
  GdiBrush* GetBrush() const { return m_pBrush.get(); }
  int Describe(int cb, void* pv) const;

 private:
  friend HPEN ExtCreatePen(DWORD, DWORD, const LOGBRUSH*, DWORD, const DWORD*);
  DWORD m_nStyle;
  int m_nWidth;
  COLORREF m_clr;
  bool m_bExt = false;
  LOGBRUSH m_lb{BS_SOLID, 0, 0};
  std::vector<DWORD> m_userStyle;
  std::unique_ptr<GdiBrush> m_pBrush;
};

HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* plpen);
HPEN ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle, const DWORD* pstyle);
