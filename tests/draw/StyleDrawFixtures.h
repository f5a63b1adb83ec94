// Small vector symbols and entries for the style drawing tests.
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

#include "draw/HxGdiContext.h"
#include "draw/StyleTextFrame.h"
#include "style/StyleRecords.h"
#include "style/VSymbolBuilder.h"

inline _VPATPEN TestPartPen(COLORREF color, uint32_t style = kPenSolid, float width = 0.0f) {
  _VPATPEN pen{};
  pen.Style = style;
  pen.Color = color;
  pen.Width = width;
  return pen;
}

inline _VPATBRUSH TestPartBrush(COLORREF color, uint8_t pattern = kPatternSolid) {
  _VPATBRUSH brush{};
  brush.Color = color;
  brush.Pattern = pattern;
  return brush;
}

// A symbol builder over the frame (x1, y1) - (x2, y2).
inline VSymbolBuilder TestSymbol(double x1, double y1, double x2, double y2, float rotation = 0.0f) {
  return VSymbolBuilder(_FRECT(x1, y1, x2, y2), rotation);
}

inline void AddTestLine(VSymbolBuilder& b, const _VPATPEN& pen, std::initializer_list<_FPOINT> pts,
                        bool circle = false) {
  std::vector<_FPOINT> v(pts);
  b.AddLine(pen, v.data(), static_cast<int>(v.size()), circle);
}

inline void AddTestPolygon(VSymbolBuilder& b, const _VPATBRUSH& brush, std::initializer_list<_FPOINT> pts,
                           bool circle = false) {
  std::vector<_FPOINT> v(pts);
  b.AddPolygon(brush, v.data(), static_cast<int>(v.size()), circle);
}

// A point-pattern entry holding the symbol (Factor 1, hot spot given).
inline _PNTPAT TestSymbolEntry(const VSymbolBuilder& b, double spotX = 0, double spotY = 0, float factor = 1.0f) {
  _PNTPAT entry;
  entry.Image = StyleBlock::FromBytes(b.Bytes().data(), b.Bytes().size());
  entry.ImageSize = static_cast<int32_t>(b.Bytes().size());
  entry.Spot[0] = spotX;
  entry.Spot[1] = spotY;
  entry.Factor = factor;
  return entry;
}

// Sets the line and fill switches of the process-wide context for one test.
class GdipSwitches {
 public:
  GdipSwitches(int lines, int fills) {
    HxGdiContext* c = HxGdiContext::Get();
    m_lines = c->LineDraw, m_fills = c->PolFill;
    c->LineDraw = lines, c->PolFill = fills;
  }
  ~GdipSwitches() {
    HxGdiContext* c = HxGdiContext::Get();
    c->LineDraw = m_lines, c->PolFill = m_fills;
  }

 private:
  int m_lines, m_fills;
};


// A packed bottom-up DIB of w x h pixels at `bits` per pixel with the colour
// table, every byte of the pixels set to fill.
inline std::vector<uint8_t> TestPackedDib(int w, int h, int bits, const std::vector<uint32_t>& table,
                                          uint8_t fill) {
  const size_t stride = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
  std::vector<uint8_t> dib(40 + table.size() * 4 + stride * h, fill);
  BITMAPINFOHEADER hdr{};
  hdr.biSize = 40;
  hdr.biWidth = w;
  hdr.biHeight = h;
  hdr.biPlanes = 1;
  hdr.biBitCount = static_cast<WORD>(bits);
  hdr.biClrUsed = static_cast<DWORD>(table.size());
  std::memcpy(dib.data(), &hdr, 40);
  if (!table.empty()) std::memcpy(dib.data() + 40, table.data(), table.size() * 4);
  return dib;
}

// A point-pattern entry holding the DIB, its hot spot at (spotX, spotY).
inline _PNTPAT TestBitmapEntry(const std::vector<uint8_t>& dib, double spotX = 0, double spotY = 0) {
  _PNTPAT entry;
  entry.Image = StyleBlock::FromBytes(dib.data(), dib.size());
  entry.ImageSize = static_cast<int32_t>(dib.size());
  entry.Spot[0] = spotX;
  entry.Spot[1] = spotY;
  return entry;
}

// A brush entry that tiles the symbol (Factor 1) at an opacity.
inline _POLBRUSH TestSymbolBrush(const VSymbolBuilder& b, uint8_t alpha = 0) {
  _POLBRUSH brush;
  brush.Pattern = kPatternSymbol;
  brush.Image = StyleBlock::FromBytes(b.Bytes().data(), b.Bytes().size());
  brush.ImageSize = static_cast<int32_t>(b.Bytes().size());
  brush.Factor = 1.0f;
  brush.Alpha = alpha;
  return brush;
}

// A house of 10 x 10 symbol units about its hot spot, turned by rotation:
// a filled wall, its outline, a round window and a round chimney outline.
inline _PNTPAT TestHouseSymbol(float rotation = 0) {
  VSymbolBuilder b = TestSymbol(-5, -5, 5, 5, rotation);
  AddTestPolygon(b, TestPartBrush(RGB(200, 60, 40)), {{-4, -4}, {4, -4}, {4, 1}, {0, 5}, {-4, 1}, {-4, -4}});
  AddTestLine(b, TestPartPen(RGB(20, 20, 20), kPenSolid, 0.3f), {{-4, -4}, {4, -4}, {4, 1}, {0, 5}, {-4, 1}, {-4, -4}});
  AddTestPolygon(b, TestPartBrush(RGB(250, 240, 120)), {{0, -1}, {1.5, -1}}, true);
  AddTestLine(b, TestPartPen(RGB(0, 120, 0), kPenSolid, 0.2f), {{0, 2.5}, {1, 2.5}}, true);
  return TestSymbolEntry(b);
}

// A text frame's style: kind, a solid dark blue line of width mm, a fill
// colour at an opacity and the gap of doubled frames in mm.
inline TextFrameStyle TestFrameStyle(int kind, float width, float gap, COLORREF fill, uint8_t fillAlpha = 0) {
  TextFrameStyle s{};
  s.Size = sizeof s;
  s.Kind = kind;
  s.LineStyle = kPenSolid;
  s.LineColor = RGB(30, 30, 120);
  s.LineWidth = width;
  s.FillColor = static_cast<int32_t>(fill);
  s.FillAlpha = fillAlpha;
  s.Gap = gap;
  return s;
}
