/*
 * Loads a print frame from a file and draws it round a map: the outlines, the texts along the
 * sides and the coordinates of the four corners. DrawFrame turns the map's rectangle into an inner
 * and an outer outline, expands the keywords of each shown text, asks PrintFrameTextAnchor for its
 * place and leaves the writing to DrawFrameText, which also writes the corner texts. The spaces
 * round the map are millimetres and become pixels through dpi / 25.4. An alignment code says which
 * point of a text lies on its anchor.
 */
#include "print/PrintFrame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "coord/CoordInfo.h"
#include "draw/GdiCanvas.h"
#include "draw/StyleGdiPen.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"
#include "print/PrintFrameLegacy.h"
#include "util/HxAngle.h"
#include "util/HxCharWidth.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxOpenFile.h"
#include "util/HxNumber.h"
#include "util/HxWideText.h"

namespace {

int R(double v) { return HxRound(v); }
// Cuts towards zero: T(47.9) is 47 and T(-2.7) is -2.
int T(double v) { return static_cast<int>(std::trunc(v)); }

void DrawOutline(HDC dc, const RECT& r, const _ARCPEN& pen, int dpi) {
  HPEN gdi = CreateArcPenObject(&pen, dpi);
  if (!gdi) return;
  HGDIOBJ old = SelectObject(dc, gdi);
  MoveToEx(dc, r.left, r.top, nullptr);
  LineTo(dc, r.left, r.bottom);
  LineTo(dc, r.right, r.bottom);
  LineTo(dc, r.right, r.top);
  LineTo(dc, r.left, r.top);
  SelectObject(dc, old);
  DeleteObject(gdi);
}

// The font of a frame text turned by `tenths` of a degree.
HFONT FrameFont(LOGFONTW lf, int tenths) {
  lf.lfEscapement = lf.lfOrientation = tenths;
  return CreateFontIndirectW(&lf);
}

// Selects a font for a scope and puts the former one back. A null font changes nothing, which lets
// a caller pass one that may not exist.
struct FontScope {
  FontScope(HDC dc, HFONT font) : dc_(dc), old_(font ? SelectObject(dc, font) : nullptr) {}
  ~FontScope() {
    if (old_) SelectObject(dc_, old_);
  }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;
  HDC dc_;
  HGDIOBJ old_;
};

// Owns a font. It has to be declared before the FontScope that selects it: destructors run in
// reverse order, so the font is deselected before it is deleted.
struct FontHandle {
  explicit FontHandle(HFONT f) : font(f) {}
  ~FontHandle() {
    if (font) DeleteObject(font);
  }
  FontHandle(const FontHandle&) = delete;
  FontHandle& operator=(const FontHandle&) = delete;
  HFONT font;
};

int TextWidth(HDC dc, std::u16string_view s) {
  SIZE size{};
  if (s.empty() || !GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &size)) return 0;
  return size.cx;
}

// The offsets of the alignment code (horizontal and vertical writing differ).
void AlignOffsets(int align, int w, int h, bool vertical, int& dx, int& dy) {
  // In horizontal writing dx and dy run from the text's top left to the point that sits on the
  // anchor. Bit 1 centres and 2 takes the right end; 4 takes the middle and 8 the bottom: code 9
  // gives w / 2 and h.
  if (!vertical) {
    dx = (align & 1) ? w / 2 : (align & 2) ? w : 0;
    dy = (align & 4) ? h / 2 : (align & 8) ? h : 0;
  } else {
    dx = (align & 1) ? w / 2 : (align & 2) ? 0 : w;
    dy = (align & 4) || (align & 8) ? h : 2 * h;
  }
}

// Splits at blanks into its first two parts.
bool FirstTwoParts(const std::u16string& text, std::u16string& a, std::u16string& b) {
  std::vector<std::u16string> parts;
  size_t i = 0;
  while (i < text.size() && parts.size() < 2) {
    while (i < text.size() && text[i] == u' ') ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != u' ') ++i;
    if (i > start) parts.push_back(text.substr(start, i - start));
  }
  if (parts.size() < 2) return false;
  a = parts[0], b = parts[1];
  return true;
}

std::u16string FaceName(const LOGFONTW& lf) {
  const auto* end = std::find(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
  return std::u16string(std::begin(lf.lfFaceName), end);
}

}  // namespace

std::unique_ptr<PrintFrame> PrintFrame::Clone() const {
  auto copy = std::make_unique<PrintFrame>();
  copy->CopyFrom(*this);
  return copy;
}

int PrintFrame::LoadFile(const std::u16string& path) {
  std::unique_ptr<CFile> file;
  try {
    file.reset(HxOpenReadFile(path.c_str()));
    if (!file) return 0;
    const uint64_t at = file->GetPosition();
    const uint64_t length = file->GetLength();
    if (length > INT_MAX) return 0;
    if (Read(file.get(), static_cast<int>(length))) return 1;
    // Read may have moved the position; the second reader starts from the same byte.
    file->Seek(static_cast<int64_t>(at), CFile::begin);
    return ReadLegacy(file.get());
  } catch (const CFileException&) {
    return 0;
  }
}

int PrintFrame::ReadLegacy(CFile* file) { return ReadLegacyFrame(file, Info); }

double PrintFrame::GetMarginSum(bool horizontal) const {
  const _FRECT& out = Info.FrameOut.Space;
  const _FRECT& in = Info.FrameIn.Space;
  double sum = horizontal ? out.x1 + out.x2 : out.y1 + out.y2;
  // FrameIn.Space is the gap between the two outlines, so it counts when the outer one is drawn.
  if (Info.FrameOut.Flag) sum += horizontal ? in.x1 + in.x2 : in.y1 + in.y2;
  return sum;
}

RECT PrintFrameOuterRect(const RECT& inner, const PrintFrameInfo& info, int dpi) {
  const _FRECT& s = info.FrameIn.Space;
  // With 10 mm at 300 dpi a side moves out by 118.11 pixels: a left of 1000 becomes 882.
  return RECT{R(inner.left - s.x1 / 25.4 * dpi), R(inner.top - s.y1 / 25.4 * dpi), R(inner.right + s.x2 / 25.4 * dpi),
              R(inner.bottom + s.y2 / 25.4 * dpi)};
}

// Texts 1 to 3 stand above the outline, 4 to 6 below, 7 to 9 on the left and 10 to 12 on the
// right. mm is the gap in pixels; DrawFrame passes one millimetre's worth.
PrintFrameAnchor PrintFrameTextAnchor(int text, const RECT& o, double mm) {
  const int cx = (o.left + o.right) / 2, cy = (o.top + o.bottom) / 2;
  const int above = T(o.top - mm), below = T(o.bottom + mm), left = T(o.left - mm), right = T(o.right + mm);
  // The codes push a text away from the map. Text 1 has 8, so its bottom sits on the anchor; text
  // 7 has 10, so at 90 degrees it starts w pixels below the top corner and climbs to it.
  static constexpr int kAlign[12] = {8, 9, 10, 0, 1, 2, 10, 9, 8, 2, 1, 0};
  const int align = text >= 1 && text <= 12 ? kAlign[text - 1] : 0;
  switch (text) {
    case 1: return {o.left, above, 0, align};
    case 2: return {cx, above, 0, align};
    case 3: return {o.right, above, 0, align};
    case 4: return {o.left, below, 0, align};
    case 5: return {cx, below, 0, align};
    case 6: return {o.right, below, 0, align};
    case 7: return {left, o.top, 90, align};
    case 8: return {left, cy, 90, align};
    case 9: return {left, o.bottom, 90, align};
    case 10: return {right, o.top, 90, align};
    case 11: return {right, cy, 90, align};
    case 12: return {right, o.bottom, 90, align};
    default: return {0, 0, 0, 0};
  }
}

int PrintFrameCornerTexts(const CoordInfo& frame, const _FPOINT& corner, const PrintFrameInfo& info,
                          std::u16string& a, std::u16string& b) {
  std::u16string text;
  const int mantissa = std::clamp(info.Mantissa, 0, 20);
  const bool degrees = frame.IsType(2) != 0;
  if (degrees) {
    text = HxFormatLonLat(corner, 1);
  } else if (frame.IsType(1) || frame.IsType(3)) {
    const std::u16string one = HxFormat(u"%%.%df", mantissa);
    text = HxFormat(HxRuntimeFormat(one.c_str()), corner.y) + u" " + HxFormat(HxRuntimeFormat(one.c_str()), corner.x);
  }
  // A frame of another type leaves text empty and returns 0 here.
  if (!FirstTwoParts(text, a, b)) return 0;
  if (!degrees) {
    // Plane coordinates were written y first, so a ends up as x and b as y: corner (1234.5, -678)
    // with two decimals gives a "1234.50" and b "-678.00".
    std::swap(a, b);
    if (info.F3) {
      a = HxFormatFixedText(HxToDouble(a), mantissa);
      b = HxFormatFixedText(HxToDouble(b), mantissa);
    }
  }
  return 1;
}

double FixedPitchWidth(std::u16string_view text, double a, double b) {
  if (text.empty()) return 0;
  double w = 0;
  for (char16_t c : text) w += HxIsFullWidthChar(c) ? a : a / 2;
  // No gap follows the last character: with a = 10 and b = 2, "AB" is 5 + 5 - 1 = 9 wide.
  return w - (HxIsFullWidthChar(text.back()) ? b : b / 2);
}

// Places a text at (x, y) by its alignment code, then writes it in one of three ways: DrawTextW
// for text with line marks, one TextOutW when no spacing is asked for, else character by character
// along the writing direction. The colour is the caller's to set.
void DrawFrameText(HDC dc, int dpi, const std::u16string& input, int x, int y, const LOGFONTW& face,
                   const FontExInfo& size, int angle, int align, bool vertical) {
  SetBkMode(dc, TRANSPARENT);
  LOGFONTW lf = face;
  lf.lfQuality = PROOF_QUALITY;
  lf.lfCharSet = DEFAULT_CHARSET;
  // 3 mm at 300 dpi gives 35.43 * 96 / 72 = 47.24, cut to 47. A positive lfHeight asks for the
  // height of the cell.
  lf.lfHeight = T(size.FontHeight / 25.4 * dpi * 96 / 72);
  lf.lfWidth = T(size.FontWidth / 2 / 25.4 * dpi * 96 / 72);
  const int h = std::abs(lf.lfHeight);
  const double p = size.FontPitch / 25.4 * dpi;
  const bool fixed = (size.FontFlag & 1) != 0;
  // With a fixed pitch e is the whole step of a full-width character; otherwise it is the extra
  // gap added to the measured width.
  const double e = fixed ? (size.FontPitch + size.FontWidth) / 25.4 * dpi : p;
  // Vertical writing runs the other way: at angle 90 theta is -90, so the text descends.
  const double theta = vertical ? angle - 180 : angle;
  const double c = std::cos(std::numbers::pi * theta / 180), n = std::sin(std::numbers::pi * theta / 180);
  FontHandle font(FrameFont(lf, R((vertical ? angle - 90 : angle) * 10.0)));
  std::unique_ptr<FontHandle> upright;
  if (vertical) {
    LOGFONTW v = lf;
    const std::u16string name = u"@" + FaceName(lf);
    std::fill(std::begin(v.lfFaceName), std::end(v.lfFaceName), u'\0');
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 31), v.lfFaceName);
    upright = std::make_unique<FontHandle>(FrameFont(v, R((angle - 180) * 10.0)));
  }
  // The plain font stays selected for measuring; out swaps in the "@" font around the drawing
  // itself.
  FontScope selected(dc, font.font);
  auto out = [&](int px, int py, const char16_t* s, int count) {
    FontScope around(dc, upright ? upright->font : nullptr);
    TextOutW(dc, px, py, s, count);
  };

  // The mark is a backslash and an n, two characters of the text, not a line feed.
  if (input.find(u"\\n") != std::u16string::npos) {
    std::u16string text;
    for (size_t i = 0; i < input.size(); ++i) {
      if (input[i] == u'\\' && i + 1 < input.size() && input[i + 1] == u'n') {
        text += u"\r\n";
        ++i;
      } else {
        text += input[i];
      }
    }
    RECT rc{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, DT_CALCRECT);
    int dx = 0, dy = 0;
    AlignOffsets(align, rc.right - rc.left, rc.bottom - rc.top, vertical, dx, dy);
    const int x0 = x + R(-c * dx - n * dy) - (vertical ? h : 0), y0 = y + R(n * dx - c * dy);
    rc.left += x0, rc.right += x0, rc.top += y0, rc.bottom += y0;
    FontScope around(dc, upright ? upright->font : nullptr);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, 0);
    return;
  }
  const int w = fixed ? T(FixedPitchWidth(input, e, p)) : T(TextWidth(dc, input) + SpacingWidth(input, e));
  int dx = 0, dy = 0;
  AlignOffsets(align, w, h, vertical, dx, dy);
  // Turns (dx, dy) by theta, with y growing downwards. At 0 degrees this is x - dx and y - dy; at
  // 90 it is x - dy and y + dx.
  int px = x + R(-c * dx - n * dy) - (vertical ? h : 0), py = y + R(n * dx - c * dy);
  if (e == 0) {
    out(px, py, input.c_str(), static_cast<int>(input.size()));
    return;
  }
  for (size_t i = 0; i < input.size(); ++i) {
    const char16_t ch = input[i];
    out(px, py, &ch, 1);
    double a;
    if (HxIsFullWidthChar(ch)) {
      a = fixed ? e : TextWidth(dc, std::u16string_view(&input[i], 1)) + e;
    } else {
      // Two half-width characters have half of e between them: without a fixed pitch and with e =
      // 4, the B of "AB" starts 2 pixels after A's own width.
      const bool nextHalf = i + 1 < input.size() && !HxIsFullWidthChar(input[i + 1]);
      const double t = nextHalf ? e / 2 : e;
      a = fixed ? t : TextWidth(dc, std::u16string_view(&input[i], 1)) + t;
    }
    px = T(px + c * a);
    py = T(py - n * a);
  }
}

int PrintFrame::DrawFrame(PaintCanvas& canvas, const _FRECT& map, int dpi, const PrintFramePage& page) {
  GdiCanvas* gdi = GdiCanvasOf(canvas);
  return gdi ? DrawFrame(gdi->Dc(), map, dpi, page) : 1;
}

int PrintFrame::DrawFrame(HDC dc, const _FRECT& map, int dpi, const PrintFramePage& page) {
  if (!dc || dpi <= 0) return 1;
  const RECT inner{R(map.x1), R(map.y1), R(map.x2), R(map.y2)};
  const RECT outer = PrintFrameOuterRect(inner, Info, dpi);
  const double mm = dpi / 25.4;
  if (Info.FrameIn.Flag) DrawOutline(dc, inner, Info.FrameIn.ArcPen, dpi);
  if (Info.FrameOut.Flag) DrawOutline(dc, outer, Info.FrameOut.ArcPen, dpi);
  SetBkMode(dc, TRANSPARENT);
  for (int i = 1; i <= PrintFrameInfo::kTextCount; ++i) {
    PrintFrameText& t = Info.FrameText[i - 1];
    if (!t.Disp || t.Text.empty()) continue;
    SetTextColor(dc, t.Color);
    const std::u16string text = ExpandPageKeywords(t.Text, page.keywords);
    // An "@" face writes the side texts vertically; the frame keeps the plain name.
    bool vertical = false;
    if (t.Font.lfFaceName[0] == u'@') {
      std::copy(std::begin(t.Font.lfFaceName) + 1, std::end(t.Font.lfFaceName), std::begin(t.Font.lfFaceName));
      t.Font.lfFaceName[31] = 0;
      vertical = i >= 7;
    }
    const PrintFrameAnchor a = PrintFrameTextAnchor(i, outer, mm);
    DrawFrameText(dc, dpi, text, a.x, a.y, t.Font, t.FontEx, a.angle, a.align, vertical);
  }
  if (Info.CoordFlag && page.baseFrame) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Info.CoordColor);
    const int s = R(Info.CoordSpace / 25.4 * dpi);
    FontExInfo size{};
    size.SizeMark = 40;
    // Takes lfHeight as pixels at 96 dpi, of either sign: -12 gives 12 * 25.4 / 96 = 3.175 mm.
    size.FontHeight = std::abs(Info.CoordFont.lfHeight) * 25.4 / 96;
    size.FontWidth = size.FontHeight / 2;
    size.FontPitch = 0.2;
    struct CornerAnchors {
      int ax, ay, acode, bx, by, bcode;
    };
    // In the order of page.corners: bottom left, top left, top right, bottom right. The first text
    // of a corner is turned by 90 degrees and stands above or below it, the second lies level
    // beside it. Code 6 ends a text at its point and 4 starts it there, so both lead away from the
    // map.
    const CornerAnchors anchors[4] = {
        {inner.left, inner.bottom + s, 6, inner.left - s, inner.bottom, 6},
        {inner.left, inner.top - s, 4, inner.left - s, inner.top, 6},
        {inner.right, inner.top - s, 4, inner.right + s, inner.top, 4},
        {inner.right, inner.bottom + s, 6, inner.right + s, inner.bottom, 4},
    };
    for (int j = 0; j < 4; ++j) {
      // A copy, so the division leaves the page's corners as they came.
      _FPOINT corner = page.corners[j];
      if (Info.Km) corner.x /= 1000, corner.y /= 1000;
      std::u16string a, b;
      if (!PrintFrameCornerTexts(*page.baseFrame, corner, Info, a, b)) continue;
      const CornerAnchors& k = anchors[j];
      DrawFrameText(dc, dpi, a, k.ax, k.ay, Info.CoordFont, size, 90, k.acode, false);
      DrawFrameText(dc, dpi, b, k.bx, k.by, Info.CoordFont, size, 0, k.bcode, false);
    }
  }
  return 1;
}
