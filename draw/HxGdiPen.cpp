// Pens of the GDI+ layer from colours, brushes and pen entries.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "draw/HxGdiDib.h"
#include "draw/HxGdiObjects.h"
#include "draw/StylePenStroke.h"
#include "platform/gdiplus/GdipPen.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

namespace G = Gdiplus;

namespace {

// Shared last step of both create functions: when HxGdiMade gives null, the style is skipped and
// the caller gets null.
G::Pen* Styled(G::Pen* pen, int style) {
  if (!(pen = HxGdiMade(pen))) return nullptr;
  HxGdiApplyPenStyle(pen, style);
  return pen;
}

}  // namespace

// Patterns 2 to 7 become table indexes 0 to 5, so 3 gives the cross hatch; a number outside that
// range falls back to horizontal lines.
int HxGdiBasicHatch(int pattern) {
  static const G::HatchStyle kMap[6] = {G::HatchStyleBackwardDiagonal, G::HatchStyleCross,
                                        G::HatchStyleDiagonalCross,    G::HatchStyleForwardDiagonal,
                                        G::HatchStyleHorizontal,       G::HatchStyleVertical};
  return pattern >= 2 && pattern <= 7 ? kMap[pattern - 2] : G::HatchStyleHorizontal;
}

// Red and blue change places between the two layouts: 0x000000FF becomes 0xFFFF0000. A zero top
// byte counts as opaque, so a fully transparent colour can't be expressed here.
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

// The style word packs the dash kind in bits 0 to 3, the caps in bits 8 to 11 and the join in bits
// 12 to 15: 0x1201 gives dashes, flat caps and a bevel join. Unlisted cap or join values leave the
// pen's setting alone.
int HxGdiApplyPenStyle(G::Pen* pen, int style) {
  if (!pen) return 1;
  static const G::DashStyle kDash[8] = {G::DashStyleSolid,   G::DashStyleDash,       G::DashStyleDot,
                                        G::DashStyleDashDot, G::DashStyleDashDotDot, G::DashStyleSolid,
                                        G::DashStyleSolid,   G::DashStyleCustom};
  const int kind = style & 0xF;
  // Kind 5 draws nothing: the pen stays usable but its colour becomes fully transparent.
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

// Millimetres to pixels, never below 1: 0.5 mm at 96 dpi gives 0.5 / 25.4 * 96 + 0.1, about 1.99.
// A dpi of 0 or less counts as 96.
float HxGdiPenWidth(float widthMm, int dpi) {
  const double d = dpi > 0 ? dpi : 96;
  if (widthMm <= 0) return 1.0f;
  return std::max(float(widthMm / 25.4 * d + 0.1), 1.0f);
}

// Lengths are divided by the pen width w because GDI+ measures dash patterns in pen widths. The
// caller passes a nonzero w and room for kMaxDashCount floats.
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
  // Rounded down to an even count so that each dash keeps its gap: 5 entries give 4.
  return i & ~1;
}

G::Pen* CreateArcPenGdip(const _ARCPEN* e, int dpi, int useAlpha) {
  if (!e) return nullptr;
  return HxGdiCreateStrokePen(ArcPenStroke(*e, dpi, CanvasStroke::kAlways, useAlpha != 0));
}

G::Pen* HxGdiCreateStrokePen(const CanvasStroke& stroke) {
  const CanvasStroke::Smooth& m = stroke.smooth;
  const int s = static_cast<int>(StrokeStyleWord(m.dash, m.form));
  G::Brush* brush = nullptr;
  // Image and hatch apply to wide strokes alone, and an image block wins over a hatch. If no brush
  // results, the plain colour pen below is used.
  if (m.form.wide) {
    uint32_t first = 0;
    if (stroke.image && stroke.imageBytes >= sizeof first) std::memcpy(&first, stroke.image, sizeof first);
    if (first == kStyleBlockDib)
      brush = HxGdiCreateTextureBrush(static_cast<const BITMAPINFOHEADER*>(stroke.image), 0, 0, stroke.imageBytes);
    else if (stroke.hatch >= 0)
      brush = HxGdiCreateHatchBrush(stroke.hatch, ColorToArgb(stroke.colour), 0);
  }
  G::Pen* pen;
  if (brush) {
    pen = HxGdiCreatePenFromBrush(brush, m.width, s);
    // The brush belongs to this function and goes whether or not the pen was made; the pen keeps
    // its own copy.
    HxGdiDeleteBrush(brush);
  } else {
    pen = HxGdiCreatePen(HxColorRefToArgb(stroke.colour, m.alpha), m.width, s);
  }
  // Set after the style, since a later SetDashStyle would replace the custom pattern.
  if (pen && m.dashCount > 0) HxGdiSetDashPattern(pen, m.dashes, m.dashCount);
  return pen;
}

