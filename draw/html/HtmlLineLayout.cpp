// Lines of the HTML label drawer: starting and ending a line, alignment,
// vertical placement of runs and boxes, tab stops, the style stack of open
// tags and the font of the style; and the table pre-scans (cell counts,
// nested tables, width attributes).
#include <algorithm>
#include <cmath>

#include "draw/html/HtmlDrawer.h"
#include "draw/html/HtmlScan.h"

namespace html {

namespace {

// Tab stops lie 32 pixels apart, counted from the left edge of m_rcOutput whatever the font.
constexpr int kTabStep = 32;

// a * b / c for a positive c, with halves rounded away from zero: 250 * 33 / 100 is 82.5 and gives
// 83. The product is taken in 64 bits and the result held within int; a zero divisor answers -1
// instead of dividing.
int MulDivRound(long long a, long long b, long long c) {
  if (c == 0) return -1;
  const long long p = a * b;
  const long long q = (p >= 0) == (c > 0) ? (p + std::llabs(c) / 2) / c : (p - std::llabs(c) / 2) / c;
  return static_cast<int>(std::clamp<long long>(q, -0x3FFFFFFF, 0x3FFFFFFF));
}

}  // namespace

// The measure pass appends an empty record that takes its alignment from the style at the line's
// start; BreakLine fills it in once the line's size is known. The draw pass reads the record at
// m_nLine back, so m_nLine must already stand on the new line when this is called.
void CPPHtmlDrawer::BeginLine(POINT& pen, bool measure) {
  if (measure) {
    m_Line = HtmlLine();
    m_Line.nAlign = m_Style.nAlign;
    m_Lines.push_back(m_Line);
    return;
  }
  // A line number outside the measured lines gives an empty record, so a draw pass with more lines
  // than were measured never reads past m_Lines.
  m_Line = m_nLine >= 0 && static_cast<size_t>(m_nLine) < m_Lines.size() ? m_Lines[m_nLine] : HtmlLine();
  // Percent widths are turned into pixels only here, in the draw pass, against the real output
  // width. In an output 400 wide, 50 percent adds 200 to the line's width, and this must come
  // before LineStartX, which aligns by that width.
  if (m_Line.nPercentWidth != 0)
    m_Line.nWidth += MulDivRound(m_rcOutput.right - m_rcOutput.left, m_Line.nPercentWidth, 100);
  LineStartX(pen);
}

// Left alignment keeps pen.x as the caller set it. With an output 200 wide and a line of 80, a
// centred line starts 60 in and a right-aligned one 120 in; a line wider than the output starts
// left of its edge.
void CPPHtmlDrawer::LineStartX(POINT& pen) const {
  const int width = m_rcOutput.right - m_rcOutput.left;
  if (m_Line.nAlign == kAlignCenter) pen.x = m_rcOutput.left + (width - m_Line.nWidth) / 2;
  else if (m_Line.nAlign == kAlignRight) pen.x = m_rcOutput.left + width - m_Line.nWidth;
}

// Ends the current line and starts the next in both passes. Only the measure pass works out the
// line's size and writes it to m_Lines; the draw pass just steps down by the stored height.
void CPPHtmlDrawer::BreakLine(POINT& pen, double factor, bool measure) {
  // Written as a negated test so that NaN falls back to 1 as well as zero and negative factors.
  if (!(factor > 0)) factor = 1;
  factor = std::min<double>(factor, m_Limits.maxBreak);
  if (measure) {
    // A line without runs or boxes still takes the height of the current font, so that an empty
    // line leaves a gap.
    if (m_Line.nHeight == 0) m_Line.nHeight = m_tm.height;
    m_szResult.cx = std::max<LONG>(m_szResult.cx, pen.x - m_rcOutput.left);
    m_Line.nWidth = pen.x - m_rcOutput.left;
    // Until now nHeight held only the part above the baseline. Adding the deepest descent gives
    // the full height that the vertical placement in the draw pass counts on.
    m_Line.nHeight += m_Line.nDescent;
    HtmlLine stored = m_Line;
    // The stored height carries the line factor, rounded: 21 at factor 1.5 is 31.5 and becomes 32.
    // The cap keeps the conversion to int in range.
    stored.nHeight = static_cast<int>(std::min(m_Line.nHeight * m_fLineFactor + 0.5, 1e9));
    if (m_nLine >= 0 && static_cast<size_t>(m_nLine) < m_Lines.size()) m_Lines[m_nLine] = stored;
  }
  pen.y += static_cast<int>(m_Line.nHeight * factor);
  // The number moves on and pen.x returns to the left edge before BeginLine, which looks up the
  // record by that number and leaves pen.x alone on left-aligned lines.
  ++m_nLine;
  pen.x = m_rcOutput.left;
  BeginLine(pen, measure);
}

// While measuring, a run raises the line's ascent and descent separately, and BreakLine adds them
// up. A font 16 high with ascent 13 beside a box of 40 gives 40 above the baseline and 3 below, 43
// in all; when drawn, baseline alignment puts the run 43 - 3 - 13 = 27 down, so its baseline is at
// 40.
POINT CPPHtmlDrawer::PlaceRun(POINT pen, int height, bool measure) {
  if (measure) {
    m_Line.nDescent = std::max(m_Line.nDescent, height - m_tm.ascent);
    m_Line.nHeight = std::max(m_Line.nHeight, m_tm.ascent);
    return pen;
  }
  switch (m_Style.nVAlign) {
    case kVAlignMiddle: pen.y += (m_Line.nHeight - m_tm.height) / 2; break;
    case kVAlignBottom: pen.y += m_Line.nHeight - m_tm.ascent; break;
    case kVAlignBaseline: pen.y += m_Line.nHeight - m_Line.nDescent - m_tm.ascent; break;
    default: break;
  }
  return pen;
}

POINT CPPHtmlDrawer::PlaceBox(POINT pen, int height, bool measure) {
  if (measure) {
    m_Line.nHeight = std::max(m_Line.nHeight, height);
    return pen;
  }
  switch (m_Style.nVAlign) {
    case kVAlignMiddle: pen.y += (m_Line.nHeight - height) / 2; break;
    case kVAlignBottom: pen.y += m_Line.nHeight - height; break;
    case kVAlignBaseline: pen.y += m_Line.nHeight - m_Line.nDescent - height; break;
    default: break;
  }
  return pen;
}

// The first tab only fills up to the next stop; the others add whole steps. From offset 40, two
// tabs go to 64 and then to 96; from a stop itself, one tab moves a full 32.
void CPPHtmlDrawer::AdvanceTab(POINT& pen, int count) const {
  if (count <= 0) count = 1;
  count = std::min(count, m_Limits.maxBreak);
  const int offset = pen.x - m_rcOutput.left;
  // The second modulo keeps the rest in 0 to 31 for a pen left of the edge: offset -10 gives 22,
  // and the tab moves 10 to reach 0.
  const int rest = ((offset % kTabStep) + kTabStep) % kTabStep;
  if (rest != 0) {
    pen.x += kTabStep - rest;
    --count;
  }
  pen.x += kTabStep * count;
}

// Brings the sizes of a style into the drawer's limits and sets m_bClipped when a value had to
// change. Negative font sizes are kept within the same limit as positive ones, while paddings,
// margins, borders and heights are raised to at least 0.
void CPPHtmlDrawer::ClampStyle(HtmlStyle& s) {
  auto hold = [this](int& v, int low, int high) {
    if (v < low || v > high) {
      v = std::clamp(v, low, high);
      m_bClipped = true;
    }
  };
  hold(s.nFontSize, -m_Limits.maxFontSize, m_Limits.maxFontSize);
  hold(s.nFontWidth, 0, m_Limits.maxFontSize);
  hold(s.nFontWeight, 0, 1000);
  for (int* v : {&s.nPaddingLeft, &s.nPaddingRight, &s.nPaddingTop, &s.nPaddingBottom, &s.nMarginLeft,
                 &s.nMarginRight, &s.nMarginTop, &s.nMarginBottom, &s.nBorderWidth, &s.nHeight})
    hold(*v, 0, m_Limits.maxSpacing);
}

// Must follow a change of the style's font or colours, including a restored style, since PlaceRun
// and BreakLine work from the metrics kept in m_tm. The style is clamped first so that the surface
// gets limited sizes.
void CPPHtmlDrawer::SelectCurrentFont() {
  ClampStyle(m_Style);
  HtmlFont font;
  font.height = m_Style.nFontSize;
  font.width = m_Style.nFontWidth;
  font.weight = m_Style.nFontWeight;
  font.italic = m_Style.bItalic != 0;
  font.underline = m_Style.bUnderline != 0;
  font.strikeOut = m_Style.bStrikeOut != 0;
  font.face = m_Style.strFontFace;
  m_pSurface->SelectFont(font);
  // Metrics and extents belong to the surface's current font, so they are read after SelectFont.
  // The em and ex units follow them, and sizes parsed later are relative to this font.
  m_tm = m_pSurface->Metrics();
  m_units.emHeight = m_tm.height;
  m_units.exHeight = m_pSurface->TextExtent(u"x").cy;
  m_pSurface->SetTextColors(m_Style.nBackMode, m_Style.crText, m_Style.crBack);
}

// The caller puts the tag's name in m_Style.strTag before both steps. Opening saves the style with
// that name, and closing restores it only when the top of the stack has the same name. An
// unmatched closing tag leaves the stack and the rest of the style as they were.
bool CPPHtmlDrawer::StyleStackStep(bool closing) {
  if (!closing) {
    m_StyleStack.push_back(m_Style);
    return true;
  }
  const bool match = !m_StyleStack.empty() && m_StyleStack.back().strTag == m_Style.strTag;
  if (match) {
    m_Style = m_StyleStack.back();
    m_StyleStack.pop_back();
  }
  m_Style.strTag.clear();
  return match;
}

// The grid's size, as columns in cx and rows in cy: the columns are the largest sum of colspans
// found in a row, so a row with one plain cell and one of colspan 3 counts 4.
SIZE CPPHtmlDrawer::CountTableCells(std::u16string_view tableIn) const {
  const std::u16string table = Lowered(tableIn);
  int columns = 0, rows = 0, cells = 0;
  size_t pos = 0;
  std::u16string tag;
  // The table's own tag is read before the loop; inside it, "table" would be taken for a nested
  // one and skipped.
  GetNextToken(table, tag, pos);
  while (pos < table.size()) {
    GetNextToken(table, tag, pos);
    size_t p = 0;
    const std::u16string name = ReadToken(tag, p);
    if (name == u"/table") break;
    if (name == u"tr") {
      cells = 0;
      rows = std::min(rows + 1, m_Limits.maxRows);
    } else if (name == u"/tr") {
      columns = std::max(columns, cells);
    } else if (name == u"td") {
      int add = 1;
      while (SkipToToken(tag, p, false)) {
        const size_t start = p;
        ScanToAny(tag, p, u" =");
        const std::u16string attr = tag.substr(start, p - start);
        const std::u16string value = ReadValueAfter(tag, p, u'=', u" ");
        if (attr == u"colspan") add = TruncSize(ParseSizeOf(value, 1, 0, Values().units));
      }
      // A colspan of 0 or less adds no column. Both the single span and the row's sum are held to
      // maxColumns.
      cells = std::min(cells + std::clamp(add, 0, m_Limits.maxColumns), m_Limits.maxColumns);
    } else if (name == u"table") {
      // The rows and cells of a nested table must not count for this grid; LayoutTable counts them
      // when it reaches that table.
      SkipNestedTable(table, pos);
    }
  }
  return SIZE{columns, rows};
}

// Expects pos just after the opening table tag, which is the depth of 1 it starts with. It leaves
// pos after the matching closing tag, or at the end of the text when there is none.
void CPPHtmlDrawer::SkipNestedTable(std::u16string_view text, size_t& pos) const {
  int depth = 1;
  std::u16string tag;
  while (depth > 0 && pos < text.size()) {
    GetNextToken(text, tag, pos);
    size_t p = 0;
    const std::u16string name = Lowered(ReadToken(tag, p));
    if (name == u"table") ++depth;
    else if (name == u"/table") --depth;
  }
}

// The first width attribute decides, and the result is never below minimum. With width 400 and
// minimum 120, "50%" gives 200; with percentOfMinimum it gives 60, which is raised to 120. Without
// the attribute the given width stands.
int CPPHtmlDrawer::ReadWidthAttribute(std::u16string_view tag, int width, int minimum, bool percentOfMinimum) const {
  size_t p = 0;
  ReadToken(tag, p);  // the tag's name
  while (SkipToToken(tag, p, false)) {
    const size_t start = p;
    ScanToAny(tag, p, u" =");
    const std::u16string attr = Lowered(tag.substr(start, p - start));
    // The value is read even for other attributes, so that its text is not taken for the next
    // attribute's name.
    std::u16string value = ReadValueAfter(tag, p, u'=', u" ");
    if (attr != u"width") continue;
    if (IsPercent(value)) {
      const double fraction = std::min(ParseSize(value, 0, 0, Values().units), double(m_Limits.maxPercent) / 100);
      width = std::min(TruncSize(fraction * (percentOfMinimum ? minimum : width)), std::max(m_Limits.maxExtent, minimum));
    } else {
      width = std::min(TruncSize(ParseSize(value, minimum, 0, Values().units)), m_Limits.maxExtent);
    }
    break;
  }
  return std::max(width, minimum);
}

// Tiles the picture named by a "file:" declaration over the rectangle. A missing picture or an
// empty rectangle draws nothing.
void CPPHtmlDrawer::PaintBackgroundImage(const RECT& rect, std::u16string_view image) {
  // "file:" alone has 5 characters, so a text this short holds no name.
  if (image.size() <= 5) return;
  // One declaration, its name compared as written: only a file has a
  // picture here (resource numbers name nothing on a server).
  size_t pos = 0;
  if (!SkipToToken(image, pos, false)) return;
  const size_t start = pos;
  if (ScanToAny(image, pos, u" :") == 0) return;
  const std::u16string_view name = image.substr(start, pos - start);
  const std::u16string value = ReadValueAfter(image, pos, u':', u";");
  if (name != u"file" || value.empty()) return;
  const HtmlPicture* p = Picture(value);
  if (!p) return;
  const int w = std::clamp<int>(rect.right - rect.left, 0, m_Limits.maxExtent);
  int h = std::clamp<int>(rect.bottom - rect.top, 0, m_Limits.maxExtent);
  // The tests below divide by w, so an empty rectangle has to leave first.
  if (w == 0 || h == 0) return;
  // A background larger than any picture a label shows is cut at the bottom.
  const long long rows = 4 * kHtmlMaxPictureArea / w;
  if (h > rows) h = static_cast<int>(rows), m_bClipped = true;
  // Tiles from the top-left corner, cut at the right and bottom edges, put
  // as one block (bands of rows beyond a label's size) so that a turned
  // label turns them whole.
  const int band = HtmlBlockRows(w, h);
  std::vector<COLORREF> block(static_cast<size_t>(w) * band);
  for (int top = 0; top < h; top += band) {
    const int rows = std::min(band, h - top);
    for (int j = 0; j < rows; ++j) {
      // The source row counts from the top of the rectangle, not of the band, so the pattern runs
      // on across bands: with bands of 1048 rows and a picture 100 high, the second band starts at
      // source row 48.
      const COLORREF* src = p->pixels.data() + static_cast<size_t>((top + j) % p->height) * p->width;
      COLORREF* row = block.data() + static_cast<size_t>(j) * w;
      for (int i = 0; i < w; ++i) row[i] = src[i % p->width];
    }
    m_pSurface->DrawPixels(rect.left, rect.top + top, w, rows, block.data());
  }
}

}  // namespace html
