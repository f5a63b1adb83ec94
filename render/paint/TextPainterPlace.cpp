// Layout and output of one text: lines, alignment, rotation, character
// layout, vertical faces, shadows and edges.
#include <cmath>
#include <numbers>

#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "render/paint/TextPainter.h"
#include "util/HxCharWidth.h"
#include "util/HxRecords.h"

namespace {

constexpr size_t kTextUnits = 4096;  // work buffer, one unit kept for the end
constexpr size_t kMaxLines = 1000;

// Offsets into the work buffer; end is the first unit not drawn, so an empty line has begin equal
// to end.
struct Line {
  size_t begin, end;
};

// Tabs become spaces; a carriage return hides the rest of its line; a line
// feed ends the line. The text is cut at 4095 units and 1000 lines.
std::u16string SplitLines(const std::u16string& text, std::vector<Line>& lines) {
  std::u16string work = text.substr(0, kTextUnits - 1);
  size_t start = 0, visibleEnd = std::u16string::npos;
  // The loop runs one step past the text to close the last line. An empty text therefore still
  // gives one empty line, and a final line feed adds one.
  for (size_t i = 0; i <= work.size() && lines.size() < kMaxLines; ++i) {
    if (i == work.size() || work[i] == u'\n') {
      // For "ab\rcd\nef" the lines are 0 to 2 and 6 to 8: the part after the carriage return is
      // skipped, but the next line still starts behind the line feed.
      lines.push_back({start, visibleEnd == std::u16string::npos ? i : visibleEnd});
      start = i + 1;
      visibleEnd = std::u16string::npos;
    } else if (work[i] == u'\r') {
      if (visibleEnd == std::u16string::npos) visibleEnd = i;
    } else if (work[i] == u'\t') {
      work[i] = u' ';
    }
  }
  return work;
}

// Markup texts are drawn as their plain text until the markup drawer exists.
std::u16string StripTags(const std::u16string& text) {
  std::u16string out;
  bool inTag = false;
  for (char16_t ch : text) {
    // "a<b>c" gives "ac". A tag that is never closed swallows the rest, while a ">" outside a tag
    // is kept.
    if (ch == u'<') inTag = true;
    else if (ch == u'>' && inTag) inTag = false;
    else if (!inTag) out.push_back(ch);
  }
  return out;
}

bool IsSurrogatePair(const char16_t* p, size_t left) {
  return left >= 2 && p[0] >= 0xD800 && p[0] <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF;
}

// Measures in the font selected on the canvas. Without a device, or for an empty piece, the extent
// is zero.
SIZE Extent(PaintCanvas& canvas, const char16_t* p, int n) {
  if (!canvas.HasDevice() || n <= 0) return SIZE{0, 0};
  return canvas.SelectedFontExtent(std::u16string_view(p, static_cast<size_t>(n)));
}

int AlignX(int flags, int w) { return (flags & 1) ? w / 2 : (flags & 2) ? w : 0; }
int AlignY(int flags, int h) { return (flags & 4) ? h / 2 : (flags & 8) ? h : 0; }

}  // namespace

// Width of a fixed-pitch string: full-width characters (and surrogate pairs)
// take the pitch, half-width ones half of it; the last character's spacing
// does not count.
double TextFixedPitchWidth(const char16_t* p, size_t n, double pitch, double spacing) {
  // The pitch already contains the spacing, so only the last character's share is taken off. With
  // pitch 10 and spacing 2, a half-width and then a full-width character give 5 + 10 - 2 = 13; in
  // the other order it is 15 - 1 = 14.
  double sum = 0, last = 0;
  for (size_t i = 0; i < n; ++i) {
    const bool pair = IsSurrogatePair(p + i, n - i);
    if (pair || HxIsFullWidthChar(p[i])) sum += pitch, last = spacing;
    else sum += pitch / 2, last = spacing / 2;
    // Steps over the second half of the pair, which must not be counted as a character of its own.
    if (pair) ++i;
  }
  return sum - last;
}

// Extra width of proportional spacing: the pitch per full-width unit, half of
// it per half-width unit, without the last unit's share.
double TextSpacingWidth(const char16_t* p, size_t n, double pitch) {
  // This is added to the measured width. With pitch 4, a half-width and then a full-width
  // character add 2 + 4 - 4 = 2.
  double sum = 0, last = 0;
  for (size_t i = 0; i < n; ++i) {
    last = HxIsFullWidthChar(p[i]) ? pitch : pitch / 2;
    sum += last;
  }
  return sum - last;
}

// Lays the text out line by line and draws it, or only measures it and returns the corners in
// quad. When drawing, quad is left untouched. The label's font must be selected on the canvas
// beforehand.
void TextPainter::PlaceText(PaintCanvas& canvas, POINT ptAnchor, const std::u16string& textIn, const LOGFONTW& lf,
                            const TextLabelArgs& a, int bDraw, POINT quad[4]) {
  const bool device = canvas.HasDevice();
  if (a.bHtml && device) {
    PlaceHtmlText(canvas, ptAnchor, textIn, lf, a.dAngle, a.nLabelAlign, bDraw, quad);
    return;
  }
  const std::u16string plain = a.bHtml ? StripTags(textIn) : std::u16string();
  std::vector<Line> lines;
  const std::u16string work = SplitLines(a.bHtml ? plain : textIn, lines);
  // A line spacing of 0 stands for 1.1 times the text height.
  const double L = a.dLineSpacing == 0 ? 1.1 : a.dLineSpacing;
  const double theta = a.dAngle * std::numbers::pi / 180;
  const double s = a.dAngle == 0 ? 0 : std::sin(theta), c = a.dAngle == 0 ? 1 : std::cos(theta);
  const int n = static_cast<int>(lines.size());
  const int flags = a.nLabelAlign & 0xF;

  int H = std::abs(static_cast<int>(lf.lfHeight));
  // The first line's extent, once measured, serves its layout and drawing.
  SIZE firstLine{-1, -1};
  // With bHeightCalc the measured cell height replaces the height asked for, and line steps,
  // effects and corners all follow from it. An empty first line can't be measured and leaves the
  // asked height.
  if (bHeightCalc && device && n > 0 && lines[0].end > lines[0].begin) {
    firstLine = Extent(canvas, work.data() + lines[0].begin, static_cast<int>(lines[0].end - lines[0].begin));
    if (firstLine.cy > 0) H = firstLine.cy;
  }
  double ox = ptAnchor.x, oy = ptAnchor.y;
  if (n > 1) {
    // One line step backwards, across the writing direction. Three unturned lines of height 20
    // with spacing 1.1 start 22 pixels higher for middle alignment and 44 for bottom. Each line is
    // then aligned by its own height further down.
    const int mx = TextRound(-s * H * L), my = TextRound(-c * H * L);
    if (flags & 4) ox += mx * (n - 1) / 2, oy += my * (n - 1) / 2;
    else if (flags & 8) ox += mx * (n - 1), oy += my * (n - 1);
  }
  int edge = 0, shadow = 0;
  COLORREF crText = 0, crEffect = 0;
  if (bDraw && device) {
    // In nEffect the top bit asks for the edge and 0x07000000 for the shadow. 0x10000000 picks a
    // contrast colour, otherwise the low 24 bits are the effect colour.
    crText = canvas.TextColour();
    if ((a.nEffect & 0x80000000) || (a.nEffect & 0x07000000))
      crEffect = (a.nEffect & 0x10000000) ? ContrastColor(crText) : static_cast<COLORREF>(a.nEffect & 0xFFFFFF);
    if (a.nEffect & 0x80000000) edge = EdgeWidth(H);
    shadow = ShadowDepth(H, a.nEffect);
  }

  double px = ox, py = oy;
  int wMax = 0, hMax = 0;
  for (const Line& ln : lines) {
    const char16_t* p = work.data() + ln.begin;
    const int len = static_cast<int>(ln.end - ln.begin);
    int W, h;
    SIZE sz{-1, -1};  // the line's extent where it was measured whole
    // Without a device nothing can be measured: fixed pitch is still calculated, other text gets
    // width 0.
    if (a.bCharLayout || !device) {
      if (a.bFixedPitch) W = HxDevicePixelsTrunc(TextFixedPitchWidth(p, len, a.dPitch, a.dSpacing));
      else W = device ? HxDevicePixelsTrunc(Extent(canvas, p, len).cx + TextSpacingWidth(p, len, a.dPitch)) : 0;
      h = H;
    } else {
      sz = &ln == &lines[0] && firstLine.cx >= 0 ? firstLine : Extent(canvas, p, len);
      W = sz.cx, h = sz.cy;
    }
    wMax = std::max(wMax, W), hMax = std::max(hMax, h);
    const int ax = AlignX(flags, W), by = AlignY(flags, h);
    // Steps back from the line's alignment point to its top-left corner, along the turned text by
    // ax and across it by by. Device y grows downwards, hence the opposite signs of s.
    double x = px - c * ax - s * by, y = py + s * ax - c * by;
    if (bDraw && device) {
      if (a.bCharLayout) {
        for (int i = 0; i < len;) {
          const int units = IsSurrogatePair(p + i, len - i) ? 2 : 1;
          const bool half = units == 1 && !HxIsFullWidthChar(p[i]);
          double advance;
          if (a.bFixedPitch) advance = half ? a.dPitch / 2 : a.dPitch;
          else advance = Extent(canvas, p + i, units).cx + (half ? a.dPitch / 2 : a.dPitch);
          // OutputPiece takes advance by reference and replaces it for half-width characters it
          // turns, so the position may only move on after the call.
          OutputPiece(canvas, x, y, p + i, units, lf, a, half, advance, H, edge, shadow, crEffect);
          x += c * advance, y -= s * advance;
          i += units;
        }
      } else if (len > 0) {
        double advance = 0;
        // A whole line is never treated as half-width, and the advance is ignored here.
        OutputPiece(canvas, x, y, p, len, lf, a, false, advance, H, edge, shadow, crEffect, sz.cx >= 0 ? &sz : nullptr);
      }
    }
    // The next line lies across the writing direction. Empty lines take the step too, so they
    // leave a gap.
    px += s * H * L, py += c * H * L;
  }
  if (bDraw || !quad) return;
  // First line at full height, further ones at line spacing: three lines of 20 with 1.1 make 20 +
  // 44 = 64. This replaces the highest line for the alignment of the whole block.
  const int hTot = n <= 1 ? H : static_cast<int>(H + H * L * (n - 1));
  hMax = hTot;
  const int ax = AlignX(flags, wMax), by = AlignY(flags, hMax);
  // Italic glyphs lean beyond their measured width. The extra is added after ax was taken, so it
  // widens the box without moving the text.
  if (lf.lfItalic) wMax += H / 4;
  const double x0 = ptAnchor.x - c * ax - s * by, y0 = ptAnchor.y + s * ax - c * by;
  const double hr = H * (L * (std::max(n, 1) - 1) + 1);
  auto pt = [](double x, double y) { return POINT{static_cast<LONG>(x), static_cast<LONG>(y)}; };
  quad[0] = pt(x0 + s * hr, y0 + c * hr);
  quad[1] = pt(x0, y0);
  quad[2] = pt(x0 + c * wMax, y0 - s * wMax);
  quad[3] = pt(x0 + c * wMax + s * hr, y0 - s * wMax + c * hr);
}

// Writes one piece, smoothed or by plain GDI, after the position corrections of vertical faces.
// measured may be null; otherwise it must be the extent of exactly this piece.
void TextPainter::OutputPiece(PaintCanvas& canvas, double xd, double yd, const char16_t* text, int len,
                              const LOGFONTW& lf, const TextLabelArgs& a, bool half, double& advance, int H, int edge,
                              int shadow, COLORREF crEffect, const SIZE* measured) {
  int x = static_cast<int>(xd), y = static_cast<int>(yd);
  const double th = a.dAngle * std::numbers::pi / 180;
  const double s = a.dAngle == 0 ? 0 : std::sin(th), c = a.dAngle == 0 ? 1 : std::cos(th);
  const bool vertical = lf.lfFaceName[0] == u'@';
  // Half-width characters are turned only in character layout, where they arrive one by one; a
  // whole line can't be turned in parts.
  const bool turnHalf = vertical && bTateHan && half && a.bCharLayout;
  bool verticalItalic = false;
  if (vertical) {
    if (turnHalf) {
      // A turned character takes its cell height along the line instead of its width, and with
      // fixed pitch the full pitch instead of half. The caller moves on by this value.
      advance = a.bFixedPitch ? a.dPitch : Extent(canvas, text, len).cy + a.dPitch;
      x += TextRound(s * H / 2), y += TextRound(c * H / 2);
    } else {
      x -= TextRound(s * H / 40.0 - 1), y -= TextRound(c * H / 40.0 - 1);
    }
    verticalItalic = lf.lfItalic != 0;
  }
  const std::u16string_view piece(text, static_cast<size_t>(len));
  const PaintCanvas::TextEffects effects = Effects(edge, shadow, crEffect);
  // Vertical italics with bTateItalic go the smoothed way even when bGdiOnly is set, but an
  // anti-aliased canvas is required in either case.
  if (canvas.IsAntiAliased() &&
      ((!a.bGdiOnly && HxGdiGraphics::IsAntiAliasFont()) || (verticalItalic && bTateItalic))) {
    // The opaque background is painted first by writing blanks of matching widths, and the
    // smoothed text then goes on top.
    if (canvas.BackgroundMode() == OPAQUE) {
      std::u16string blanks;
      // One blank a character; a surrogate pair is one full-width character.
      for (int i = 0; i < len; ++i) {
        blanks.push_back(HxIsFullWidthChar(text[i]) ? u'\u3000' : u' ');
        if (IsSurrogatePair(text + i, static_cast<size_t>(len - i))) ++i;
      }
      canvas.DrawSelectedFontRun(x, y, blanks);
    }
    PaintCanvas::SmoothedText smoothed;
    smoothed.x = x, smoothed.y = y;
    // This is a view into the caller's buffer, not a copy, so it holds only during this call.
    smoothed.text = piece;
    smoothed.font = FaceOf(lf);
    smoothed.colour = canvas.TextColour();
    smoothed.effects = effects;
    smoothed.alpha = a.nAlpha;
    smoothed.dpi = nDpi;
    smoothed.halfWidthTurn = bTateHan != 0;
    smoothed.italicVertical = bTateItalic != 0;
    if (measured) smoothed.extent = *measured;
    canvas.DrawSmoothedText(smoothed);
    return;
  }
  if (turnHalf) {
    LOGFONTW turned = lf;
    std::char_traits<WCHAR>::move(turned.lfFaceName, turned.lfFaceName + 1, LF_FACESIZE - 1);
    turned.lfFaceName[LF_FACESIZE - 1] = 0;
    // Adds a quarter turn in tenths of a degree: 2700 becomes 0, so in text running downwards
    // these characters stand upright. Escapement and orientation are kept equal, and the "@" is
    // dropped above because the plain face is needed.
    turned.lfEscapement = turned.lfOrientation = (lf.lfOrientation + 900) % 3600;
    // The turned font has to stay in scope until the piece is written.
    const PaintTextFont font(canvas, turned);
    x += TextRound(s * H / 4), y += TextRound(c * H / 4);
    canvas.DrawSelectedFontEffects(x, y, piece, effects);
    return;
  }
  canvas.DrawSelectedFontEffects(x, y, piece, effects);
}
