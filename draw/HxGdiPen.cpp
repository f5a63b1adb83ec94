// Pens of the GDI+ layer from colours, brushes and pen entries.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "draw/HxGdiDib.h"
#include "draw/HxGdiObjects.h"
#include "platform/gdiplus/GdipPen.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

namespace G = Gdiplus;

namespace {

G::Pen* Styled(G::Pen* pen, int style) {
  if (!(pen = HxGdiMade(pen))) return nullptr;
  HxGdiApplyPenStyle(pen, style);
  return pen;
}

}  // namespace

int HxGdiBasicHatch(int pattern) {
  static const G::HatchStyle kMap[6] = {G::HatchStyleBackwardDiagonal, G::HatchStyleCross,
                                        G::HatchStyleDiagonalCross,    G::HatchStyleForwardDiagonal,
                                        G::HatchStyleHorizontal,       G::HatchStyleVertical};
  return pattern >= 2 && pattern <= 7 ? kMap[pattern - 2] : G::HatchStyleHorizontal;
}

G::ARGB ColorToArgb(COLORREF color) {
  const G::ARGB a = color >> 24;
  return ((a ? a : 255u) << 24) | (G::ARGB(GetRValue(color)) << 16) | (G::ARGB(GetGValue(color)) << 8) |
         G::ARGB(GetBValue(color));
}

G::Pen* HxGdiCreatePen(G::ARGB color, float width, int style) {
  return Styled(new (std::nothrow) G::Pen(G::Color(color), std::max(width, 1.0f)), style);
}

G::Pen* HxGdiCreatePenFromBrush(const G::Brush* brush, float width, int style) {
  if (!brush) return nullptr;
  return Styled(new (std::nothrow) G::Pen(brush, std::max(width, 1.0f)), style);
}

int HxGdiApplyPenStyle(G::Pen* pen, int style) {
  if (!pen) return 1;
  static const G::DashStyle kDash[8] = {G::DashStyleSolid,   G::DashStyleDash,       G::DashStyleDot,
                                        G::DashStyleDashDot, G::DashStyleDashDotDot, G::DashStyleSolid,
                                        G::DashStyleSolid,   G::DashStyleCustom};
  const int kind = style & 0xF;
  if (kind == 5) {
    pen->SetColor(G::Color(0));
    return 1;
  }
  pen->SetDashStyle(kind < 8 ? kDash[kind] : G::DashStyleSolid);
  switch (style & 0xF00) {
    case 0x000: pen->SetLineCap(G::LineCapRound, G::LineCapRound, G::DashCapRound); break;
    case 0x100: pen->SetLineCap(G::LineCapSquare, G::LineCapSquare, G::DashCapFlat); break;
    case 0x200: pen->SetLineCap(G::LineCapFlat, G::LineCapFlat, G::DashCapFlat); break;
    case 0x300: pen->SetLineCap(G::LineCapTriangle, G::LineCapTriangle, G::DashCapTriangle); break;
    default: break;
  }
  switch (style & 0xF000) {
    case 0x0000: pen->SetLineJoin(G::LineJoinRound); break;
    case 0x1000: pen->SetLineJoin(G::LineJoinBevel); break;
    case 0x2000: pen->SetLineJoin(G::LineJoinMiter); break;
    case 0x3000: pen->SetLineJoin(G::LineJoinMiterClipped); break;
    default: break;
  }
  return 1;
}

int HxGdiSetDashPattern(G::Pen* pen, const float* dashes, int count) {
  if (!pen || !dashes || count <= 0) return 0;
  return pen->SetDashPattern(dashes, count) == G::Ok ? 1 : 0;
}

void HxGdiDeletePen(G::Pen* pen) { delete pen; }

float HxGdiPenWidth(float widthMm, int dpi) {
  const double d = dpi > 0 ? dpi : 96;
  if (widthMm <= 0) return 1.0f;
  return std::max(float(widthMm / 25.4 * d + 0.1), 1.0f);
}

int HxGdiPenDashes(const _ARCPEN* e, int dpi, float w, float* dashes) {
  if (!e || !dashes || e->DashCount == 0 || (e->Style & kPenStyleMask) != kPenUserStyle) return 0;
  const double d = dpi > 0 ? dpi : 96;
  const double f = (e->DashByWidth & 1) && e->Width <= 0 ? e->Width : 1.0;
  int i = 0;
  while (i < e->DashCount && i < kMaxDashCount) {
    dashes[i] = float(e->DashStyle[i] / 25.4 * f * d / w);
    // A pair of empty lengths ends the pattern.
    if (e->DashStyle[i / 2] <= 0 && e->DashStyle[i / 2 + 1] <= 0) break;
    ++i;
  }
  return i & ~1;
}

G::Pen* CreateArcPenGdip(const _ARCPEN* e, int dpi, int useAlpha) {
  if (!e) return nullptr;
  const float w = HxGdiPenWidth(e->Width, dpi);
  int s = int(e->Style);
  // Wide dashed pens become geometric, with round caps and joins.
  if (w > 1 && !(s & kPenGeometric)) {
    s &= kPenStyleMask;
    if (s != kPenSolid && s != kPenNull) s |= kPenGeometric;
  }
  const BYTE a = useAlpha ? e->Alpha : 255;
  if (!(s & kPenGeometric)) return HxGdiCreatePen(HxColorRefToArgb(e->Color, a), w, s);
  G::Brush* brush = nullptr;
  if (e->Pattern == kPatternBitmap && e->PatternDib.IsDib())
    brush = HxGdiCreateTextureBrush(reinterpret_cast<const BITMAPINFOHEADER*>(e->PatternDib.Data()), 0, 0,
                                    e->PatternDib.Size());
  else if (e->Pattern >= kPatternBDiagonal && e->Pattern <= kPatternVertical)
    brush = HxGdiCreateHatchBrush(HxGdiBasicHatch(e->Pattern), ColorToArgb(e->Color), 0);
  float dashes[kMaxDashCount];
  const int m = HxGdiPenDashes(e, dpi, w, dashes);
  G::Pen* pen;
  if (brush) {
    pen = HxGdiCreatePenFromBrush(brush, w, s);
    HxGdiDeleteBrush(brush);
  } else {
    pen = HxGdiCreatePen(HxColorRefToArgb(e->Color, a), w, s);
  }
  if (pen && m > 0) HxGdiSetDashPattern(pen, dashes, m);
  return pen;
}

bool ArcPenGdipSame(const _ARCPEN& a, const _ARCPEN& b) {
  // Style to DashStyle lie side by side (with the two flags between that
  // the pen is not made of): compared as bytes, so that NaN widths match
  // what made them too.
  constexpr size_t from = offsetof(_ARCPEN, Style), to = offsetof(_ARCPEN, DashStyle) + sizeof a.DashStyle;
  static_assert(to - from == sizeof(uint32_t) + sizeof(int32_t) + sizeof(COLORREF) + sizeof(float) + 4 * sizeof(uint8_t) +
                                 sizeof(_ARCPEN::DashStyle),
                "the fields from Style to DashStyle lie side by side, without padding");
  return std::memcmp(reinterpret_cast<const char*>(&a) + from, reinterpret_cast<const char*>(&b) + from, to - from) ==
             0 &&
         a.PatternDib.Is(b.PatternDib) && a.DashByWidth == b.DashByWidth;
}
