// The print frame on the export device: the inner and outer frame lines,
// the twelve frame texts round the outer frame and the corner labels, in
// page millimetres with y upwards.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "print/PrintFrame.h"
#include "render/export/KvtAuxDev.h"

namespace {
void OutlineAux(KvtAuxDev& dev, double x1, double y1, double x2, double y2, const _ARCPEN& pen) {
  // The pen entry itself: its width stays in millimetres on this device.
  dev.SetArcPen(&pen, nullptr);
  const _FPOINT ring[5] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
  dev.Polyline(ring, 5);
}

// One frame text once at (x, y): the face at the size record's height and
// width, turned by the angle, placed by the alignment code.
void DrawFrameTextAux(KvtAuxDev& dev, const std::u16string& text, double x, double y, const LOGFONTW& face,
                      const FontExInfo& size, COLORREF colour, int angle, int align) {
  dev.SetBkMode(TRANSPARENT);
  _AUXFONT before;
  dev.GetFontRecord(before);
  _AUXFONT font;
  LOGFONTW lf = face;
  lf.lfQuality = 2;  // proof quality
  lf.lfEscapement = lf.lfOrientation = static_cast<LONG>(std::lround(angle * 10.0));
  dev.MakeFontRecord(lf, font);
  font.fHeight = std::isfinite(size.FontHeight) ? std::abs(size.FontHeight) : 0.0;
  font.fWidth = std::isfinite(size.FontWidth) ? std::abs(size.FontWidth) : 0.0;
  font.fEscapement = angle;
  dev.SetFontRecord(font);
  dev.SetTextColor(colour, nullptr);
  const int alignBefore = dev.GetTextAlign();
  dev.SetTextAlign(align);
  if (font.fHeight > 0) dev.TextOut(_FPOINT(x, y), text, static_cast<int>(text.size()), 0.0);
  dev.SetTextAlign(alignBefore);
  dev.SetFontRecord(before);
}
}  // namespace

int PrintFrame::DrawFrameAux(KvtAuxDev* dev, const _FRECT& map, const PrintFramePage& page) {
  if (!dev) return 1;
  const double x1 = std::min(map.x1, map.x2), x2 = std::max(map.x1, map.x2);
  const double y1 = std::min(map.y1, map.y2), y2 = std::max(map.y1, map.y2);
  const _FRECT& sp = Info.FrameIn.Space;
  const double L = x1 - sp.x1, B = y1 - sp.y1, R = x2 + sp.x2, T = y2 + sp.y2;
  if (Info.FrameIn.Flag) OutlineAux(*dev, x1, y1, x2, y2, Info.FrameIn.ArcPen);
  if (Info.FrameOut.Flag) OutlineAux(*dev, L, B, R, T, Info.FrameOut.ArcPen);
  dev->SetBkMode(TRANSPARENT);
  const double mx = (L + R) / 2, my = (B + T) / 2;
  struct Anchor {
    double x, y;
    int angle, align;
  };
  const Anchor anchors[PrintFrameInfo::kTextCount] = {
      {L, T + 1, 0, 8},      {mx, T + 1, 0, 9},      {R, T + 1, 0, 10},      {L, B - 1, 0, 0},
      {mx, B - 1, 0, 1},     {R, B - 1, 0, 2},       {L - 1, T, 90, 10},     {L - 1, my, 90, 9},
      {L - 1, B, 90, 8},     {R + 1, T, 90, 2},      {R + 1, my, 90, 1},     {R + 1, B, 90, 0},
  };
  for (int i = 0; i < PrintFrameInfo::kTextCount; ++i) {
    const PrintFrameText& t = Info.FrameText[i];
    if (!t.Disp || t.Text.empty()) continue;
    const Anchor& a = anchors[i];
    DrawFrameTextAux(*dev, ExpandPageKeywords(t.Text, page.keywords), a.x, a.y, t.Font, t.FontEx, t.Color, a.angle,
                     a.align);
  }
  if (!Info.CoordFlag || !page.baseFrame) return 1;
  const double s = Info.CoordSpace;
  FontExInfo size{};
  size.SizeMark = 40;
  size.FontHeight = std::abs(Info.CoordFont.lfHeight) * 25.4 / 96;
  size.FontWidth = size.FontHeight / 2;
  struct Corner {
    double ax, ay;
    int acode;
    double bx, by;
    int bcode;
  };
  const Corner corners[4] = {
      {x1, y1 - s, 6, x1 - s, y1, 6},
      {x1, y2 + s, 4, x1 - s, y2, 6},
      {x2, y2 + s, 4, x2 + s, y2, 4},
      {x2, y1 - s, 6, x2 + s, y1, 4},
  };
  for (int j = 0; j < 4; ++j) {
    _FPOINT corner = page.corners[j];
    // Kilometres when the frame asks for them, as on the printed page.
    if (Info.Km) corner.x /= 1000, corner.y /= 1000;
    std::u16string a, b;
    if (!PrintFrameCornerTexts(*page.baseFrame, corner, Info, a, b)) continue;
    const Corner& k = corners[j];
    DrawFrameTextAux(*dev, a, k.ax, k.ay, Info.CoordFont, size, Info.CoordColor, 90, k.acode);
    DrawFrameTextAux(*dev, b, k.bx, k.by, Info.CoordFont, size, Info.CoordColor, 0, k.bcode);
  }
  return 1;
}
