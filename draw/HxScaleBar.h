// HxScaleBar: a horizontal scale bar for a ground resolution drawn into a
// rectangle of a canvas, for the scale-bar pictures of print
// layouts and of the automation objects. Settings come from section
// "ScaleBar": "Mode" (figure style), "NDIGIT" (fixed segment count when > 0),
// "MaxScf" (largest bar to rectangle ratio while fitting, 1.2), "HLen", "TP"
// (no background), "LineColor", "TextColor" (colour texts) and "BkColor".
#pragma once

#include <string>
#include <vector>

#include "draw/Canvas.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"

class PaintCanvas;
struct _FRECT;

// Where the parts of a bar go in a rectangle, in device pixels: the figure's
// left end, its right end and centre line, its half height and pen width,
// the box behind it and the texts, each hanging from its top edge, from
// its left or its right end.
struct HxScaleBarLayout {
  struct Label {
    int x = 0, y = 0;
    CanvasTextAnchor::Across from = CanvasTextAnchor::kLeft;
    std::u16string text;
  };
  int x0 = 0, x1 = 0, yc = 0, halfHeight = 0, penWidth = 0;
  BOOL allTicks = FALSE;
  RECT box{};
  std::vector<Label> labels;
};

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
  // widened symmetrically to the bar's length (the caller sees it). Without a
  // ground the whole rectangle is filled with BkColor unless TP is set or
  // BkColor is -1; a ground paint fills the box behind the bar (by the
  // device's pattern copy). The
  // canvas's state is put back.
  void Draw(PaintCanvas& canvas, RECT& rect, double metresPerPixel, int dpi, const CanvasPaint* ground);
  // The length rule with NDIGIT applied; sets the valid flag.
  void CalcLength(double length, int* unitClass, double* step, int* count);
  void DrawBar(PaintCanvas& canvas, const RECT& rect, int unitClass, double step, int count, double metresPerPixel, int dpi,
               const CanvasPaint* ground);

  // Draw's length choice for a rectangle `width` pixels wide: the unit
  // class, step and count and the bar's length with its margin; false (and
  // nothing to draw) when the bar is not valid or the length too small.
  bool FitLength(int width, double metresPerPixel, int dpi, int* unitClass, double* step, int* count, int* length);
  // The label font at dpi: the member font with the height of the texts.
  LOGFONTW BarFont(int dpi) const;
  // DrawBar's layout, measured in the font selected on the canvas's device (BarFont).
  HxScaleBarLayout LayoutBar(PaintCanvas& measure, const RECT& rect, int unitClass, double step, int count, double metresPerPixel,
                             int dpi) const;
  COLORREF LineColor() const { return m_crLine; }
  COLORREF TextColor() const { return m_crText; }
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
