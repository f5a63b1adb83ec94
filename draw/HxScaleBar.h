// HxScaleBar: a horizontal scale bar for a ground resolution drawn into a
// rectangle of any device context, for the scale-bar pictures of print
// layouts and of the automation objects. Settings come from section
// "ScaleBar": "Mode" (figure style), "NDIGIT" (fixed segment count when > 0),
// "MaxScf" (largest bar to rectangle ratio while fitting, 1.2), "HLen", "TP"
// (no background), "LineColor", "TextColor" (colour texts) and "BkColor".
#pragma once

#include <string>

#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"

class HxScaleBar {
public:
  // Reads the settings; the bar draws nothing until SetValid(TRUE).
  HxScaleBar();

  void SetValid(int valid) { m_nValid = valid; }
  int IsValid() const { return m_nValid; }
  void SetLineColor(COLORREF color) { m_crLine = color; }
  void SetTextColor(COLORREF color) { m_crText = color; }
  void SetFont(const LOGFONTW& font) { m_font = font; }

  // Draws the bar for `metresPerPixel` into `rect`, which is narrowed or
  // widened symmetrically to the bar's length (the caller sees it). A null
  // brush fills the whole rectangle with BkColor unless TP is set or BkColor
  // is -1; a brush fills the box behind the bar.
  void Draw(HDC dc, RECT& rect, double metresPerPixel, int dpi, HBRUSH brush);
  // The length rule with NDIGIT applied; sets the valid flag.
  void CalcLength(double length, int* unitClass, double* step, int* count);
  void DrawBar(HDC dc, const RECT& rect, int unitClass, double step, int count, double metresPerPixel, int dpi,
               HBRUSH brush);
  // "255,0,0", "RGB(255 0 0)", "255;0;0" ...: red | green << 8 | blue << 16;
  // each number keeps its low byte, missing ones are 0.
  static COLORREF ParseColor(const std::u16string& text);

  int Mode = 0;
  int NDIGIT = 0;
  double MaxScf = 1.2;
  int HLen = 200;
  int TP = 0;
  COLORREF BkColor = 0xFFFFFFFFu;

private:
  int m_nValid = 0;
  COLORREF m_crLine = 0;
  COLORREF m_crText = 0;
  LOGFONTW m_font{};
};
