/*
 * Turns a pen entry, or a bare style word, into the stroke a canvas draws with. A stroke carries
 * two pens side by side, an aliased one in whole pixels and a smoothed one with a fractional
 * width; ArcPenStroke fills both from the entry and then adds the bitmap or hatch paint. The
 * fitted, sample and held strokes start from ArcPenStroke and adjust its result. Strokes made from
 * an entry keep a plain pointer to it, so the entry must outlive them.
 */
#include "draw/StylePenStroke.h"

#include <algorithm>

#include "draw/HxGdiObjects.h"
#include "draw/StyleGdiPen.h"
#include "draw/StyleLineDraw.h"
#include "style/StyleRecords.h"

namespace {

// Wide dashed pens are geometric, with the entry's caps and joins dropped.
uint32_t PenWordAtWidth(uint32_t style, bool wide) {
  // A word that is already geometric passes unchanged, caps and joins included. A wide solid or
  // null line loses them too, but gains no geometric bit.
  if (wide && !(style & kPenGeometric)) {
    style &= kPenStyleMask;
    if (style != kPenSolid && style != kPenNull) style |= kPenGeometric;
  }
  return style;
}

CanvasStroke::Dash DashOf(uint32_t style) { return static_cast<CanvasStroke::Dash>(style & kPenStyleMask); }
CanvasStroke::Form FormOf(uint32_t style) {
  return {(style & kPenGeometric) != 0, static_cast<CanvasStroke::Cap>((style & kPenCapMask) >> 8),
          static_cast<CanvasStroke::Join>((style & kPenJoinMask) >> 12)};
}

void ResolveAliased(const _ARCPEN& pen, int dpi, CanvasStroke& s) {
  s.colour = pen.Color;
  s.width = ArcPenGdiWidth(pen, dpi);
  uint32_t style = PenWordAtWidth(pen.Style, s.width > 1);
  if (style & kPenGeometric) {
    DWORD dashes[kMaxDashCount] = {};
    const int m = ArcPenDeviceDashes(pen, dpi, dashes);
    if (m > 0) {
      style = (style & ~kPenStyleMask) | kPenUserStyle;
    } else if ((style & kPenStyleMask) == kPenUserStyle) {
      // A user dash that yields no lengths falls back to dash kind 0, the solid line.
      style &= ~kPenStyleMask;
    }
    for (int i = 0; i < m; ++i) s.dashes[i] = static_cast<int>(dashes[i]);
    s.dashCount = m;
  }
  s.dash = DashOf(style);
  s.form = FormOf(style);
}

void ResolveSmooth(const _ARCPEN& pen, int dpi, bool useAlpha, CanvasStroke& s) {
  CanvasStroke::Smooth& m = s.smooth;
  m.width = HxGdiPenWidth(pen.Width, dpi);
  // Wide is decided on the unrounded width here, separately from the whole-pixel test in
  // ResolveAliased.
  const uint32_t style = PenWordAtWidth(pen.Style, m.width > 1);
  m.alpha = useAlpha ? pen.Alpha : 255;
  m.dash = DashOf(style);
  m.form = FormOf(style);
  m.dashCount = m.form.wide ? HxGdiPenDashes(&pen, dpi, m.width, m.dashes) : 0;
}

// What a wide line is painted with: the entry's pattern bitmap, else its hatch.
void ResolveLinePaint(const _ARCPEN& pen, CanvasStroke& s) {
  if (pen.Pattern == kPatternBitmap && pen.PatternDib.Size() > 0) {
    s.image = pen.PatternDib.Data();
    s.imageBytes = pen.PatternDib.Size();
  }
  s.hatch = StylePatternHatch(pen.Pattern);
}

}  // namespace

uint32_t StrokeStyleWord(CanvasStroke::Dash dash, const CanvasStroke::Form& form) {
  return static_cast<uint32_t>(dash) | static_cast<uint32_t>(form.cap) << 8 | static_cast<uint32_t>(form.join) << 12 |
         (form.wide ? static_cast<uint32_t>(kPenGeometric) : 0u);
}

CanvasStroke PenWordStroke(COLORREF colour, int width, uint32_t word, CanvasStroke::Smoothing smoothing) {
  constexpr uint32_t kTypeMask = 0xF0000;
  constexpr uint32_t kAlternate = 8;
  const uint32_t kind = word & kPenStyleMask;
  const bool geometric = (word & kPenGeometric) != 0;
  CanvasStroke s;
  s.colour = colour & 0xFFFFFF;
  s.width = std::max(width, 1);
  // A word the device pen takes has no type bit but the geometric one. A geometric pen needs a
  // dash kind below the user dash; a cosmetic one may also have the alternate kind, but must be
  // one pixel wide. So a cosmetic dash of width 3 becomes kNull.
  const bool taken = (word & kTypeMask & ~kPenGeometric) == 0 &&
                     (geometric ? kind < kPenUserStyle : (kind < kPenUserStyle || kind == kAlternate) && s.width == 1);
  s.form = FormOf(word);
  s.dash = taken ? DashOf(word) : CanvasStroke::kNull;
  s.smooth.when = smoothing;
  s.smooth.width = static_cast<float>(s.width);
  s.smooth.dash = DashOf(word);
  s.smooth.form = s.form;
  return s;
}

CanvasStroke ArcPenStroke(const _ARCPEN& pen, int dpi, CanvasStroke::Smoothing smoothing, bool useAlpha) {
  const int d = dpi > 0 ? dpi : 96;
  CanvasStroke s;
  ResolveAliased(pen, d, s);
  ResolveSmooth(pen, d, useAlpha, s);
  ResolveLinePaint(pen, s);
  s.smooth.when = smoothing;
  s.entry = &pen;
  return s;
}

CanvasStroke ArcPenFittedStroke(const _ARCPEN& pen, int dpi, const int* style, int n, int m, double scale) {
  // An entry with opacity 0 is smoothed opaque here, since useAlpha is then false.
  CanvasStroke s = ArcPenStroke(pen, dpi, CanvasStroke::kWithLineSwitch, pen.Alpha > 0);
  s.dash = DashOf(pen.Style);
  s.form = FormOf(pen.Style | kPenGeometric);
  s.image = nullptr;
  s.imageBytes = 0;
  s.hatch = -1;
  s.dashCount = std::clamp(n, 0, CanvasStroke::kMaxDashes);
  for (int j = 0; j < s.dashCount; ++j) s.dashes[j] = style[j];
  if (m > 0) {
    const double w = ArcPenGdipDashWidth(pen, dpi);
    s.smooth.dashCount = std::min(m, CanvasStroke::kMaxDashes);
    // Lengths are counted in pen widths: 6 pixels at scale 1.5 and width 3 become 3. With m = 0
    // the entry's own smoothed dashes stay.
    for (int j = 0; j < s.smooth.dashCount; ++j) s.smooth.dashes[j] = static_cast<float>(style[j] * scale / w);
  }
  return s;
}

CanvasStroke ArcPenSampleStroke(const _ARCPEN& pen, int dpi) {
  CanvasStroke s = ArcPenStroke(pen, 96, CanvasStroke::kAlways, true);
  const CanvasStroke atDpi = ArcPenStroke(pen, dpi, CanvasStroke::kAlways, true);
  s.smooth = atDpi.smooth;
  return s;
}

CanvasStroke::Smoothing ArcPenSmoothing(const _ARCPEN& pen) {
  return (pen.GdiplusFlag & 1) ? CanvasStroke::kNever : CanvasStroke::kWithLineSwitch;
}

CanvasStroke ArcPenHeldStroke(const _ARCPEN& pen, int dpi, bool onDrawingObject) {
  return ArcPenStroke(pen, dpi, onDrawingObject ? CanvasStroke::kAlways : ArcPenSmoothing(pen), true);
}

_ARCPEN SilhouettePen(int dpi) {
  _ARCPEN white;
  white.Style = kPenSolid;
  white.Color = 0xFFFFFF;
  // The entry's width is in mm: three pixels at 96 dpi are 3 * 25.4 / 96 = 0.79.
  white.Width = static_cast<float>(3 * 25.4 / (dpi > 0 ? dpi : 96));
  return white;
}
