// Tables of the HTML label drawer: the grid counted and measured in the
// measure pass, its frame, backgrounds and cells drawn in the draw pass from
// the stored column widths and row heights. Spans are cut at the grid's
// edges, and tables nested deeper than the limit draw nothing.
#include <algorithm>
#include <numeric>

#include "draw/html/HtmlDrawer.h"
#include "draw/html/HtmlScan.h"

namespace html {

namespace {

// A missing text counts as found at the end, so callers can compare positions and take the nearer
// one without testing for npos. The first argument must be lower-cased already.
size_t FindFrom(std::u16string_view lower, std::u16string_view what, size_t pos) {
  const size_t at = pos <= lower.size() ? lower.find(what, pos) : std::u16string_view::npos;
  return at == std::u16string_view::npos ? lower.size() : at;
}

// The position after the '>' that ends the tag at pos (the end without one).
size_t PastTag(std::u16string_view text, size_t pos) {
  const size_t close = pos < text.size() ? text.find(u'>', pos) : std::u16string_view::npos;
  return close == std::u16string_view::npos ? text.size() : close + 1;
}

// Adds count sizes from an index on, leaving out those outside the vector: {50, 70, 30} from 1
// with count 5 gives 100. The sum runs in 64 bits and is capped, so large sizes do not overflow.
int Sum(const std::vector<int>& v, int from, int count) {
  long long s = 0;
  for (int i = std::max(from, 0); i < from + count && i < static_cast<int>(v.size()); ++i) s += v[i];
  return static_cast<int>(std::min<long long>(s, 0x3FFFFFFF));
}

// The room a table's border takes on both sides together: width 2 needs 4 when plain and 12 when
// double. DrawTableFrame shrinks by half of this on each side.
int BorderRoom(const HtmlStyle& s) { return s.nBorderWidth * (s.nBorderStyle == kBorderDouble ? 6 : 2); }

}  // namespace

// Reads the attributes of table, row and cell tags alike into the style and returns the spans,
// columns in cx and rows in cy. The spans are still unchecked here; LayoutCell cuts them to the
// grid, and the table and row callers ignore them.
SIZE CPPHtmlDrawer::ParseCellAttributes(std::u16string_view tag, HtmlStyle& style) const {
  SIZE spans{1, 1};
  const HtmlValueContext values = Values();
  auto size = [&](std::u16string& v, int current) {
    // The current value serves as the default. The lower limit lets negative sizes through; the
    // SelectCurrentFont call that follows each use of this method raises them to 0 in the style
    // and applies the upper limits.
    return std::clamp(TruncSize(ParseSize(v, current, 0, values.units)), -m_Limits.maxSpacing, 0x3FFFFFFF);
  };
  size_t pos = 0;
  ReadToken(tag, pos);  // the tag's name
  while (SkipToToken(tag, pos, false)) {
    const size_t start = pos;
    ScanToAny(tag, pos, u" =");
    const std::u16string name(tag.substr(start, pos - start));
    // Read before the name is looked at, so an unknown attribute's value is passed over too.
    std::u16string value = ReadValueAfter(tag, pos, u'=', u" ");
    if (name == u"rowspan") {
      spans.cy = size(value, 1);
    } else if (name == u"colspan") {
      spans.cx = size(value, 1);
    } else if (name == u"height") {
      style.nHeight = size(value, style.nHeight);
    } else if (name == u"border") {
      style.nBorderWidth = size(value, style.nBorderWidth);
      // Border width and style are kept in step: 0 removes the style, and a width given without a
      // style makes it solid. A dashed style set earlier stays dashed.
      if (style.nBorderWidth == 0) style.nBorderStyle = kBorderNone;
      else if (style.nBorderStyle == kBorderNone) style.nBorderStyle = kBorderSolid;
    } else if (name == u"borderstyle") {
      style.nBorderStyle = ParseBorderStyle(value, style.nBorderStyle);
    } else if (name == u"bordercolor") {
      style.crBorderLight = style.crBorderDark = ParseColor(value, style.crBorderLight, *values.colors);
    } else if (name == u"bordercolorlight") {
      style.crBorderLight = ParseColor(value, style.crBorderLight, *values.colors);
    } else if (name == u"bordercolordark") {
      style.crBorderDark = ParseColor(value, style.crBorderDark, *values.colors);
    } else if (name == u"bgcolor") {
      style.crBack = ParseColor(value, style.crBack, *values.colors);
      // A background colour alone turns on the solid fill; an effect chosen earlier, even by an
      // enclosing tag, stays.
      if (style.nBackEffect < 0) style.nBackEffect = 0;
    } else if (name == u"bgmidcolor") {
      style.crBackMid = ParseColor(value, style.crBackMid, *values.colors);
    } else if (name == u"bgendcolor") {
      style.crBackEnd = ParseColor(value, style.crBackEnd, *values.colors);
    } else if (name == u"bgeffect") {
      style.nBackEffect = ParseFillEffect(value, style.nBackEffect, values.units);
    } else if (name == u"align") {
      style.nAlign = ParseTextAlign(value, style.nAlign);
    } else if (name == u"valign") {
      style.nVAlign = ParseVerticalAlign(value, style.nVAlign);
    } else if (name == u"cellpadding") {
      style.nPaddingLeft = style.nPaddingRight = style.nPaddingTop = style.nPaddingBottom =
          size(value, style.nPaddingLeft);
    } else if (name == u"cellspacing") {
      style.nMarginLeft = style.nMarginRight = style.nMarginTop = style.nMarginBottom = size(value, style.nMarginLeft);
    } else if (name == u"background") {
      // The picture shows only while nBackEffect is negative, as the painting code prefers a fill
      // to a picture.
      style.strBackImage = value;
    }
  }
  return spans;
}

namespace {

// The sizes along one axis (column widths, or row heights when byRow) made
// to hold the cells that span n of them, n from 1 up: a cell larger than
// its span widens it evenly, the remainder going to the span's last column
// or to its first row.
void FitSizesToCells(const std::vector<std::vector<HtmlCell>>& grid, int h, int columns, int rows, bool byRow,
                     std::vector<int>& sizes) {
  const int count = byRow ? rows : columns;
  // Narrow spans go first, so that a wide cell adds only what the cells below it have not already
  // asked for.
  for (int n = 1; n <= count; ++n) {
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        // Entry h of the grid is the table's header record; its rows start one after it.
        const HtmlCell& cell = grid[h + 1 + r][c];
        // Places covered by another cell carry -1 and match no n, so they ask for no room.
        if ((byRow ? cell.nRowSpan : cell.nColSpan) != n) continue;
        const int at = byRow ? r : c;
        const int need = byRow ? cell.szTotal.cy : cell.szTotal.cx;
        if (n == 1) {
          sizes[at] = std::max<int>(sizes[at], need);
          continue;
        }
        const int s = Sum(sizes, at, n);
        if (s < need) {
          const int more = need - s;
          // The measuring LayoutCell has cut spans at the grid's edge, so at + n stays inside
          // sizes. Two columns of 50 under a cell needing 131 lack 31: each gets 15 and the last
          // one 1 more, giving 65 and 66.
          for (int i = at; i < at + n; ++i) sizes[i] += more / n;
          sizes[byRow ? at : at + n - 1] += more % n;
        }
      }
    }
  }
}

}  // namespace

// Both passes walk the same markup and number tables and rows in the same order; this is how the
// draw pass finds what the measure pass stored. Measuring returns the natural size, or a larger
// one asked for by the width attribute; drawing returns the given width with the stored heights.
SIZE CPPHtmlDrawer::LayoutTable(std::u16string_view segment, const RECT& rect, bool measure) {
  if (m_nTableDepth >= m_Limits.maxTableDepth) {  // the same in both passes: nothing counted, nothing drawn
    m_bClipped = true;
    return SIZE{0, 0};
  }
  // Lowers the depth again on each way out, including the early returns.
  struct Depth {
    int& d;
    explicit Depth(int& v) : d(v) { ++d; }
    ~Depth() { --d; }
  } depth(m_nTableDepth);

  // Table k keeps its column widths at 2k and its row heights at 2k + 1. The number is taken
  // before the rows are laid out, so an outer table comes before the ones nested in it.
  const int k = ++m_nTable;
  int columns = 0, rows = 0;
  if (!TableGrid(segment, measure, columns, rows)) return SIZE{0, 0};
  // The table's block of records is claimed before its cells are laid out, as nested tables take
  // the next ones. A table of 3 rows at h = 0 uses records 0 to 3, and the next header is at 4; an
  // empty grid uses its header only.
  const int h = m_nTableRow;
  m_nTableRow += 1 + (columns > 0 && rows > 0 ? rows : 0);
  if (columns <= 0 || rows <= 0) return SIZE{0, 0};
  if (static_cast<size_t>(2 * k + 1) >= m_TableSizes.size() ||
      m_TableSizes[2 * k].size() != static_cast<size_t>(columns) ||
      m_TableSizes[2 * k + 1].size() != static_cast<size_t>(rows) ||
      static_cast<size_t>(h + rows) >= m_TableRows.size())
    return SIZE{0, 0};  // a draw pass of another text than the measured one
  // Copies, because nested tables append to m_TableSizes while measuring, which could leave
  // references dangling, and because the draw pass widens the columns for its own rectangle only.
  std::vector<int> widths = m_TableSizes[2 * k];
  std::vector<int> heights = m_TableSizes[2 * k + 1];

  // Tags are searched in the lower-cased copy, and the positions found are used in the original
  // segment, whose links and names keep their case.
  const std::u16string lower = Lowered(segment);
  m_Style.strTag = u"table";
  // The surrounding style is saved first, then replaced by defaults: a table does not inherit the
  // text's style. The class comes next and the tag's attributes last, so that attributes win over
  // the class.
  StyleStackStep(false);
  ResetDefaultStyle(m_Style, m_lfBase);
  ApplyClass(u"table", m_Style);
  size_t pos = 0;
  std::u16string tableTag;
  GetNextToken(segment, tableTag, pos);
  ParseCellAttributes(tableTag, m_Style);  // names as written; values keep their case
  SelectCurrentFont();

  RECT inner = rect;
  const int border = BorderRoom(m_Style);
  // This may widen the columns, so it has to run before the cells are placed by those widths.
  if (!measure) inner = DrawTableFrame(tableTag, rect, border, widths, heights);
  LayoutTableRows(segment, lower, pos, h, columns, rows, widths, heights, inner, measure);

  SIZE result{rect.right - rect.left, Sum(heights, 0, rows) + border};
  if (measure) {
    // References are taken only now, when nested tables have finished growing m_TableSizes.
    std::vector<int>& cw = m_TableSizes[2 * k];
    std::vector<int>& rh = m_TableSizes[2 * k + 1];
    FitSizesToCells(m_TableRows, h, columns, rows, false, cw);
    FitSizesToCells(m_TableRows, h, columns, rows, true, rh);
    const int natural = Sum(cw, 0, columns) + border;
    // A percentage is taken of the natural width and never narrows the table: with a natural width
    // of 120, "150%" measures 180 and "50%" stays 120.
    result = SIZE{ReadWidthAttribute(Lowered(tableTag), 0, natural, true), Sum(rh, 0, rows) + border};
  }
  m_Style.strTag = u"table";
  if (StyleStackStep(true)) SelectCurrentFont();
  return result;
}

// The measure pass counts the grid and appends its records; the draw pass reads the counts back
// from the header at m_nTableRow. It answers false when the draw pass meets a table beyond the
// stored ones.
bool CPPHtmlDrawer::TableGrid(std::u16string_view segment, bool measure, int& columns, int& rows) {
  if (measure) {
    const SIZE n = CountTableCells(segment);
    columns = n.cx;
    rows = n.cy;
    // The product is above 65536 here, so columns is not 0. A grid of 1000 columns and 100 rows
    // keeps 65 rows.
    if (static_cast<long long>(columns) * rows > 65536) {
      rows = 65536 / columns;
      m_bClipped = true;
    }
    // The header's szContent holds the numbers of columns and rows, not a size in pixels.
    HtmlCell header;
    header.szContent = SIZE{columns, rows};
    m_TableRows.emplace_back(1, header);
    if (columns > 0 && rows > 0) m_TableRows.insert(m_TableRows.end(), rows, std::vector<HtmlCell>(columns));
    // A pair for every table, so that the pair of table k is always at 2k.
    m_TableSizes.emplace_back(columns > 0 && rows > 0 ? columns : 0, 0);
    m_TableSizes.emplace_back(columns > 0 && rows > 0 ? rows : 0, 0);
    return true;
  }
  if (m_nTableRow < 0 || static_cast<size_t>(m_nTableRow) >= m_TableRows.size()) return false;
  columns = m_TableRows[m_nTableRow][0].szContent.cx;
  rows = m_TableRows[m_nTableRow][0].szContent.cy;
  return true;
}

// Draws the table's background and border and returns the area for its cells. Columns are widened
// in the caller's copy, so the measured widths stay the same for another draw pass.
RECT CPPHtmlDrawer::DrawTableFrame(const std::u16string& tableTag, const RECT& rect, int border,
                                   std::vector<int>& widths, const std::vector<int>& heights) {
  const int columns = static_cast<int>(widths.size()), rows = static_cast<int>(heights.size());
  const int W = Sum(widths, 0, columns), H = Sum(heights, 0, rows);
  const int given = rect.right - rect.left;
  RECT table = rect;
  const int width = ReadWidthAttribute(Lowered(tableTag), given, W, false);
  // Only a table narrower than its rectangle can be moved by its alignment.
  if (width < given) {
    if (m_Style.nAlign == kAlignCenter) table.left += (given - width) / 2;
    else if (m_Style.nAlign == kAlignRight) table.left += given - width;
  }
  table.right = table.left + width;
  table.bottom = table.top + H + border;
  if (m_Style.nBackEffect >= 0)
    m_DrawManager.PaintBackground(*m_pSurface, m_Style.nBackEffect, table, m_Style.crBack, m_Style.crBackMid,
                                  m_Style.crBackEnd, 5, 0);
  else
    PaintBackgroundImage(table, m_Style.strBackImage);
  m_DrawManager.StrokeFrame(*m_pSurface, table, m_Style.crBorderLight, m_Style.crBorderDark, m_Style.nBorderStyle,
                            m_Style.nBorderWidth);
  const int shrink = m_Style.nBorderWidth * (m_Style.nBorderStyle == kBorderDouble ? 3 : 1);
  const RECT inner{table.left + shrink, table.top + shrink, table.right - shrink, table.bottom - shrink};
  // Width beyond the measured columns is shared out evenly, the remainder going to the first
  // column: with 23 to spare in 4 columns each gets 5 and the first 3 more, so the cells fill the
  // frame. The caller has ruled out an empty grid, which the division needs.
  const int room = (inner.right - inner.left) - W;
  if (room > 0) {
    for (int& w : widths) w += room / columns;
    widths[0] += room % columns;
  }
  return inner;
}

// Walks the row tags from pos to the end of the table. LayoutCell moves pos past whole nested
// tables, so their row and closing tags are not taken for this table's.
void CPPHtmlDrawer::LayoutTableRows(std::u16string_view segment, std::u16string_view lower, size_t& pos, int h,
                                    int columns, int rows, const std::vector<int>& widths,
                                    const std::vector<int>& heights, const RECT& inner, bool measure) {
  int j = 0;
  while (pos < segment.size()) {
    const size_t tr = FindFrom(lower, u"<tr", pos);
    const size_t end = FindFrom(lower, u"</table", pos);
    // No further row starts before the table closes. When neither tag is left, both positions are
    // the end of the text, and the walk stops too.
    if (tr >= end) {
      pos = PastTag(segment, end);
      break;
    }
    // Rows beyond the grid, as when TableGrid cut their number, have no records and are left out.
    if (j >= rows) break;
    m_Style.strTag = u"tr";
    StyleStackStep(false);
    ApplyClass(u"tr", m_Style);
    pos = tr;
    std::u16string rowTag;
    GetNextToken(segment, rowTag, pos);
    // The row's attributes reach its cells because each cell starts from a copy of the current
    // style; closing the row takes them back.
    ParseCellAttributes(rowTag, m_Style);
    SelectCurrentFont();
    int c = 0;
    while (pos < segment.size()) {
      const size_t rowEnd = FindFrom(lower, u"</tr", pos);
      const size_t td = FindFrom(lower, u"<td", pos);
      if (td < rowEnd) {
        pos = td;
        LayoutCell(segment, lower, pos, h, j, c, columns, rows, widths, heights, inner, measure);
      } else {
        pos = PastTag(segment, rowEnd);
        break;
      }
    }
    ++j;
    m_Style.strTag = u"tr";
    if (StyleStackStep(true)) SelectCurrentFont();
  }
}

// Lays out one cell from its opening tag at pos to past its closing tag and moves c past the
// columns it covers. Measuring stores its spans and sizes; drawing paints its box and then its
// content by the stored values.
void CPPHtmlDrawer::LayoutCell(std::u16string_view segment, std::u16string_view lower, size_t& pos, int h, int j,
                               int& c, int columns, int rows, const std::vector<int>& widths,
                               const std::vector<int>& heights, const RECT& inner, bool measure) {
  m_Style.strTag = u"td";
  StyleStackStep(false);
  ApplyClass(u"td", m_Style);
  std::vector<HtmlCell>& row = m_TableRows[h + 1 + j];
  while (c < columns - 1 && row[c].nColSpan == -1 && row[c].nRowSpan == -1) ++c;
  std::u16string cellTag;
  GetNextToken(segment, cellTag, pos);
  SIZE spans = ParseCellAttributes(cellTag, m_Style);
  SelectCurrentFont();
  // A cell past the grid (more cells than the counted columns) has no room:
  // its content is passed over in both passes.
  const bool inGrid = c < columns && !(row[c].nColSpan == -1 && row[c].nRowSpan == -1);
  // The pointer stays good when a nested table makes m_TableRows grow, because the inner vectors
  // are moved with their buffers. The reference row does not, so it must not be used after the
  // content loop.
  HtmlCell* cell = inGrid ? &row[c] : nullptr;

  RECT content{0, 0, 0, 0};
  if (cell && measure) {
    // With 3 columns, a colspan of 5 starting in column 1 becomes 2.
    spans.cx = std::clamp<LONG>(spans.cx, 1, columns - c);
    spans.cy = std::clamp<LONG>(spans.cy, 1, rows - j);
    cell->nColSpan = spans.cx;
    cell->nRowSpan = spans.cy;
    // The places to the right in this row and straight below in this column are marked with -1 in
    // both spans. Later cells step over such marks, in both passes, and so land in the same
    // columns.
    for (int i = c + 1; i < c + spans.cx; ++i) row[i].nColSpan = row[i].nRowSpan = -1;
    for (int i = j + 1; i < j + spans.cy; ++i) m_TableRows[h + 1 + i][c].nColSpan = m_TableRows[h + 1 + i][c].nRowSpan = -1;
    cell->szContent = SIZE{0, 0};
  } else if (cell) {
    // The cell's place is the sum of the sizes before it, and its size the sum over its spans.
    // Margins are taken off first, so background and frame leave them free; border and padding
    // then narrow only the content.
    RECT r{inner.left + Sum(widths, 0, c), inner.top + Sum(heights, 0, j), 0, 0};
    r.right = r.left + Sum(widths, c, cell->nColSpan);
    r.bottom = r.top + Sum(heights, j, cell->nRowSpan);
    r.left += m_Style.nMarginLeft;
    r.top += m_Style.nMarginTop;
    r.right -= m_Style.nMarginRight;
    r.bottom -= m_Style.nMarginBottom;
    if (m_Style.nBackEffect >= 0)
      m_DrawManager.PaintBackground(*m_pSurface, m_Style.nBackEffect, r, m_Style.crBack, m_Style.crBackMid,
                                    m_Style.crBackEnd, 5, 0);
    else
      PaintBackgroundImage(r, m_Style.strBackImage);
    m_DrawManager.StrokeFrame(*m_pSurface, r, m_Style.crBorderLight, m_Style.crBorderDark, m_Style.nBorderStyle, 1);
    if (m_Style.nBorderWidth != 0) {
      // A cell's frame is drawn 1 wide whatever its border width, so each side takes 1, or 3 when
      // double. This must agree with the 2 or 6 added to szTotal while measuring.
      const int in = m_Style.nBorderStyle == kBorderDouble ? 3 : 1;
      r = RECT{r.left + in, r.top + in, r.right - in, r.bottom - in};
    }
    r = RECT{r.left + m_Style.nPaddingLeft, r.top + m_Style.nPaddingTop, r.right - m_Style.nPaddingRight,
             r.bottom - m_Style.nPaddingBottom};
    // The measured content height moves the content down: 40 high in a room of 100 starts 30 lower
    // for middle and 60 lower for bottom.
    if (m_Style.nVAlign == kVAlignMiddle) r.top += (r.bottom - r.top - cell->szContent.cy) / 2;
    else if (m_Style.nVAlign == kVAlignBottom) r.top += r.bottom - r.top - cell->szContent.cy;
    content = r;
  }

  SIZE size{0, 0};
  while (pos < segment.size()) {
    const size_t cellEnd = FindFrom(lower, u"</td", pos);
    const size_t nested = FindFrom(lower, u"<table", pos);
    // The content is taken in pieces, text and nested tables by turns, stacked from top to bottom.
    const size_t nearer = std::min(cellEnd, nested);
    SIZE piece{0, 0};
    if (nearer > pos) {
      const std::u16string_view text = segment.substr(pos, nearer - pos);
      pos = nearer;
      // pos has moved on already, so skipping the text of a cell without a place cannot loop
      // forever.
      if (!cell) continue;
      // Text that starts with a bare address becomes a hyperlink to itself, with the whole piece
      // as both target and caption.
      if (text.substr(0, 5) == u"http:") {
        std::u16string link = u"<a href=";
        link.append(text);
        link += u">";
        link.append(text);
        link += u"</a>";
        piece = LayoutText(link, content, measure);
      } else {
        piece = LayoutText(text, content, measure);
      }
    } else if (nested < cellEnd) {
      size_t after = nested;
      std::u16string tag;
      // SkipNestedTable expects to start after the opening tag, so that tag is read first. The
      // piece handed to LayoutTable then runs from its opening tag to past its matching closing
      // tag.
      GetNextToken(segment, tag, after);
      SkipNestedTable(segment, after);
      // A cell without a place skips its nested tables in both passes, which keeps the table
      // numbers in step.
      if (cell) piece = LayoutTable(segment.substr(nested, after - nested), content, measure);
      pos = after;
    } else {
      pos = PastTag(segment, cellEnd);
      break;
    }
    // Stacked pieces make the content as wide as the widest and as high as their sum, capped
    // against overflow.
    size.cx = std::max(size.cx, piece.cx);
    size.cy = std::min<long long>(static_cast<long long>(size.cy) + piece.cy, 0x3FFFFFFF);
    content.top += piece.cy;
  }

  if (cell && measure) {
    const HtmlStyle& st = m_Style;
    cell->szContent = size;
    // Content 40 wide with paddings of 2 and a plain border needs 40 + 4 + 2 = 46. The height
    // attribute sets a floor before the border is added, so the border comes on top of it.
    cell->szTotal.cx = size.cx + st.nPaddingLeft + st.nPaddingRight + st.nMarginLeft + st.nMarginRight;
    cell->szTotal.cy =
        std::max(size.cy + st.nPaddingTop + st.nPaddingBottom + st.nMarginTop + st.nMarginBottom, st.nHeight);
    if (st.nBorderWidth != 0) {
      const int in = st.nBorderStyle == kBorderDouble ? 6 : 2;
      cell->szTotal.cx += in;
      cell->szTotal.cy += in;
    }
  }
  // A cell without a place leaves c where it is, as it covers no column.
  if (cell) c += cell->nColSpan;
  m_Style.strTag = u"td";
  if (StyleStackStep(true)) SelectCurrentFont();
}

}  // namespace html
