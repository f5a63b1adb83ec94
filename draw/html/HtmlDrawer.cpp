// The drawer object: construction, the built-in style sheet, style-sheet
// loading into style classes, and the entry that splits a text into text
// and table segments.
#include "draw/html/HtmlDrawer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "draw/html/HtmlScan.h"
#include "util/HxWideText.h"

namespace html {

namespace {

// The whole array is zeroed before at most LF_FACESIZE - 1 units are copied, so a longer name is
// cut and a terminating zero remains.
void SetFace(LOGFONTW& font, std::u16string_view face) {
  const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), char16_t(0));
  std::copy_n(face.begin(), n, font.lfFaceName);
}

std::u16string Num(int n) { return HxU16FromAscii(std::to_string(n)); }

}  // namespace

const char16_t kSheetCommonRules[] =
    u"a:link {text-decoration:none; color:blue}\r\n"
    u"a:hover {text-decoration:underline; color:blue}\r\n"
    u"sub {font-size:65%; vertical-align:bottom}\r\n"
    u"sup {font-size:65%; vertical-align:top}\r\n"
    u"big {font-size:125%}\r\n"
    u"small {font-size:75%}\r\n"
    u".cpp-comment {color:green; font-style:italic}\r\n";

CPPHtmlDrawer::CPPHtmlDrawer() {
  m_Style.nBackMode = kBackTransparent;
  // The default user-interface font, 16 pixels high.
  m_lfBase.lfHeight = 16;
  m_lfBase.lfWidth = 0;
  m_lfBase.lfWeight = 400;
  m_lfBase.lfCharSet = 1;
  SetFace(m_lfBase, u"MS UI Gothic");
  SetBreakChars(1);
  SetImageShadow(4, 4, 50, 1, 7, 7);
  SetDefaultStyleSheet(u"", 0, 0, 0);
}

void CPPHtmlDrawer::SetImageShadow(int dx, int dy, BYTE darken, int gradient, int blurX, int blurY) {
  m_nShadowDX = dx;
  m_nShadowDY = dy;
  // Held to 100 because a larger value would make the grey below negative and spoil the packed
  // colour.
  m_nShadowDarken = std::min<BYTE>(darken, 100);
  m_bShadowGradient = gradient;
  m_nShadowBlurX = blurX;
  m_nShadowBlurY = blurY;
  // At 50 this is 255 x 50 / 100 = 127.5, rounded to 128, so the shadow colour becomes 0x808080; 0
  // gives white and 100 gives black.
  const int grey = RoundHalfAway(255.0 * (100 - m_nShadowDarken) / 100.0);
  m_crShadow = static_cast<COLORREF>(grey | grey << 8 | grey << 16);
}

std::u16string CPPHtmlDrawer::DefaultStyleSheetText(std::u16string_view faceIn, int size, COLORREF color, int flags) {
  const std::u16string face = faceIn.empty() ? std::u16string(u"MS UI GOTHIC") : std::u16string(faceIn);
  const int s = size <= 0 ? 10 : size;
  // Exactly "#", six digits and the closing zero: the masks keep each channel to two digits. Red
  // is the low byte of the colour, so 0x0000FF is written as "#ff0000".
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  const std::u16string c = HxU16FromAscii(hex);
  const std::u16string weight = (flags & 2) ? u"bold" : u"normal";
  const std::u16string italic = (flags & 1) ? u"italic" : u"normal";
  auto rule = [&](std::u16string_view selector, int points, std::u16string_view w) {
    std::u16string r(selector);
    r += u" {font-size: " + Num(points) + u"pt; color:" + c + u"; font-family:\"" + face + u"\"; font-weight:";
    r.append(w);
    r += u"; font-style:" + italic + u"}\r\n";
    return r;
  };
  // Only body follows the bold flag; p and the headings are bold whatever the flags say, while the
  // italic flag reaches all of them.
  std::u16string sheet = rule(u"body", s, weight) + rule(u"p", s, u"bold");
  // Heading sizes as fractions of the body size. For 10 points h1 becomes 14 and h5 becomes 9,
  // while h6 is 10 x 65 / 100 = 6.5, rounded to 7.
  const struct {
    const char16_t* selector;
    int times;
    int over;
  } heads[] = {{u"h1", 14, 10}, {u"h2", 13, 10}, {u"h3", 12, 10}, {u"h4", 10, 10}, {u"h5", 9, 10}, {u"h6", 65, 100}};
  for (const auto& h : heads) sheet += rule(h.selector, RoundHalfAway(double(s) * h.times / h.over), u"bold");
  sheet +=
      u"pre {font-size: 9pt; font-family:\"Courier\"; background-color:#fbedbb}\r\n"
      u"code {color:#990000; font-family:Arial}\r\n";
  return sheet + kSheetCommonRules;
}

void CPPHtmlDrawer::SetDefaultStyleSheet(std::u16string_view face, int size, COLORREF color, int flags) {
  // The temporary string lives until the call returns, which suffices because the sheet and each
  // class text are copied out of it.
  LoadStyleSheet(DefaultStyleSheetText(face, size, color, flags));
}

// Null and empty differ: an empty string goes on to the other overload, which clears the classes
// and stores none, so not even the built-in rules remain.
void CPPHtmlDrawer::LoadStyleSheet(const std::u16string* text) {
  if (!text) {
    m_StyleClasses.clear();
    SetDefaultStyleSheet(u"", 0, 0, 0);
    return;
  }
  LoadStyleSheet(std::u16string_view(*text));
}

// Replaces the former sheet as a whole. Each round takes a selector and the text between its
// braces: "h1 {color:red}" stores "color:red" under "h1". A rule without its closing brace ends
// the reading, and the rules stored before it stay.
void CPPHtmlDrawer::LoadStyleSheet(std::u16string_view text) {
  m_StyleClasses.clear();
  m_strStyleSheet.assign(text);
  size_t pos = 0;
  while (pos < text.size()) {
    if (!SkipToToken(text, pos, false)) break;
    const size_t start = pos;
    const char16_t end = ScanToAny(text, pos, u" {");
    if (end == 0) break;
    const std::u16string_view selector = text.substr(start, pos - start);
    if (selector.empty()) continue;
    const size_t open = text.find(u'{', pos);
    if (open == std::u16string_view::npos) break;
    const size_t close = text.find(u'}', open + 1);
    if (close == std::u16string_view::npos) break;
    pos = close + 1;
    // An empty block stores nothing, so an earlier rule of the same name keeps its text.
    if (close == open + 1) continue;
    StoreClass(selector, text.substr(open + 1, close - open - 1));
  }
}

// The pointer leads into the map: it holds until that class is dropped or a sheet is loaded, and
// storing the same name again changes the text behind it.
const std::u16string* CPPHtmlDrawer::LookUpClass(std::u16string_view name) const {
  const auto it = m_StyleClasses.find(Lowered(name));
  return it == m_StyleClasses.end() ? nullptr : &it->second;
}

void CPPHtmlDrawer::StoreClass(std::u16string_view name, std::u16string_view text) {
  // A second rule for a name replaces the first one's text; the declarations are not merged.
  m_StyleClasses[Lowered(name)] = std::u16string(text);
}

void CPPHtmlDrawer::DropClass(std::u16string_view name) { m_StyleClasses.erase(Lowered(name)); }

void CPPHtmlDrawer::ApplyClass(std::u16string_view name, HtmlStyle& style) const {
  if (const std::u16string* text = LookUpClass(name)) ParseDeclarations(*text, style, Values());
}

HtmlValueContext CPPHtmlDrawer::Values() const {
  HtmlValueContext c;
  c.units = m_units;
  return c;
}

// Run it with the measure flag first and then without it on the same text, since the draw pass
// works from the lines and table grids that the measure pass left.
SIZE CPPHtmlDrawer::Layout(HtmlSurface& surface, std::u16string_view textIn, const RECT& rectIn, int flags) {
  const bool measure = (flags & kLayoutMeasure) != 0;
  m_pSurface = &surface;
  m_bClipped = false;
  std::u16string_view text = textIn;
  if (text.size() > m_Limits.maxTextUnits) {
    text = text.substr(0, m_Limits.maxTextUnits);
    // A high surrogate at the end has lost its partner to the cut, so it goes too: 4095 units
    // become 4094.
    if (!text.empty() && HxIsHighSurrogate(text.back())) text.remove_suffix(1);
    m_bClipped = true;
  }
  // Cleared only when measuring; clearing them in the draw pass would throw away the results it
  // needs.
  if (measure) {
    m_LinkAreas.clear();
    m_TableRows.clear();
    m_Lines.clear();
    m_TableSizes.clear();
  }
  // Both passes start counting from the same values, so that lines and tables get the same numbers
  // in each.
  m_nLine = 0;
  m_nTableRow = 0;
  m_nTable = -1;
  m_nLinkCount = -1;
  m_nTableDepth = 0;
  m_StyleStack.clear();

  ResetDefaultStyle(m_Style, m_lfBase);
  m_tm = HtmlMetrics{std::abs(static_cast<int>(m_lfBase.lfHeight)), std::abs(static_cast<int>(m_lfBase.lfHeight))};
  // A non-zero m_nDpi overrides the surface's resolution. The units must be set before the body
  // class is applied, because Values() hands them to the parser for sizes such as em.
  m_units.dpi = m_nDpi != 0 ? m_nDpi : surface.LogPixelsY();
  m_units.emHeight = m_units.exHeight = m_tm.height;
  ApplyClass(u"body", m_Style);
  // Comes after the body class so that the font of m_lfBase wins over the sheet's, while the other
  // settings of body stay.
  if (flags & kLayoutBaseFont) {
    m_Style.nFontSize = std::abs(static_cast<int>(m_lfBase.lfHeight));
    m_Style.nFontWidth = m_lfBase.lfWidth;
    m_Style.nFontWeight = m_lfBase.lfWeight;
    m_Style.bItalic = m_lfBase.lfItalic != 0;
    m_Style.bStrikeOut = m_lfBase.lfStrikeOut != 0;
    m_Style.bUnderline = m_lfBase.lfUnderline != 0;
    m_Style.strFontFace = FaceName(m_lfBase);
  }
  SelectCurrentFont();

  // Tags are searched in the lower-cased copy, but segments are cut from the original text at the
  // same offsets, so both must have equal length.
  const std::u16string lower = Lowered(text);
  RECT rect = rectIn;
  SIZE total{0, 0};
  // Segments stack downwards: the widest one sets the width and the heights add up. The sum is
  // formed in 64 bits and capped, so neither it nor the + 1 at the end can overflow. Only drawing
  // moves the top edge on.
  auto add = [&](SIZE part) {
    total.cx = std::max(total.cx, part.cx);
    total.cy = std::min<long long>(static_cast<long long>(total.cy) + part.cy, 0x3FFFFFFF);
    if (!measure) rect.top += part.cy;
  };
  size_t pos = 0;
  // "ab<table>...</table>cd" gives three parts: text, table, text. A table inside another stays
  // within the outer table's segment.
  while (pos < text.size()) {
    size_t at = lower.find(u"<table", pos);
    const size_t end = at == std::u16string::npos ? text.size() : at;
    if (end > pos) add(LayoutText(text.substr(pos, end - pos), rect, measure));
    if (at == std::u16string::npos) break;
    size_t after = at;
    std::u16string tag;
    GetNextToken(text, tag, after);  // the start tag
    // Expects the start tag to have been read already, hence the GetNextToken call before it.
    SkipNestedTable(text, after);
    add(LayoutTable(text.substr(at, after - at), rect, measure));
    pos = after;
  }
  m_StyleStack.clear();
  // The surface is borrowed for this call only.
  m_pSurface = nullptr;
  // An empty text therefore answers 1 x 1.
  return SIZE{total.cx + 1, total.cy + 1};
}

}  // namespace html
