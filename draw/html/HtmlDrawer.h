// The HTML label drawer: lays out and draws a small markup language in the
// manner of HTML (runs in bold, italics and colours, line breaks, tabs,
// rules, links, tables), styled by a style sheet in the manner of CSS, on an
// HtmlSurface, in a measure pass and then a draw pass of the same text. One
// drawer per label, used by one thread.
//
// Label texts come from attribute tables that pages and imports fill, so
// everything read from the markup is held within limits (HtmlLimits): the
// text is cut, sizes are clamped, tables nest at most 16 deep, and what would
// pass a limit is drawn clipped instead of growing without bound.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "draw/html/HtmlDrawManager.h"
#include "draw/html/HtmlImages.h"
#include "draw/html/HtmlStyle.h"
#include "draw/html/HtmlSurface.h"
#include "draw/html/HtmlValues.h"

namespace html {

struct HtmlLimits {
  size_t maxTextUnits = 4095;  // the markup is cut here, as plain labels are
  int maxFontSize = 1000;      // font heights and widths in pixels
  int maxSpacing = 1024;       // paddings, margins, border widths, cell heights, rule sizes
  int maxBreak = 16;           // line-break multipliers and tab counts
  int maxTableDepth = 16;      // tables nested deeper draw nothing
  int maxColumns = 256;        // columns of one table (spans are cut to the grid)
  int maxRows = 1024;
  int maxPercent = 1000;       // percentage widths of rules
  int maxExtent = 32767;       // widths that rules and table width attributes ask for
  int maxPictureSide = 4096;   // drawn sides of inline pictures (callers give 4 x the picture's height)
};

// The rules every built-in sheet ends with: links, sub- and superscripts, big and small, comments.
extern const char16_t kSheetCommonRules[];

// Layout flags.
constexpr int kLayoutMeasure = 1;
constexpr int kLayoutBaseFont = 2;

// One grid cell of a table.
struct HtmlCell {
  int nColSpan = 1;
  int nRowSpan = 1;  // both -1: covered by a span of another cell
  SIZE szContent{0, 0};
  SIZE szTotal{0, 0};
};

class CPPHtmlDrawer {
 public:
  CPPHtmlDrawer();
  virtual ~CPPHtmlDrawer() = default;
  CPPHtmlDrawer(const CPPHtmlDrawer&) = delete;
  CPPHtmlDrawer& operator=(const CPPHtmlDrawer&) = delete;

  // Measures (flags 1) or draws the text at the rectangle's top-left corner;
  // flag 2 takes the font from m_lfBase. Answers the width of the widest line
  // + 1 and the height of the text + 1.
  SIZE Layout(HtmlSurface& surface, std::u16string_view text, const RECT& rect, int flags);

  // Style sheets: a null (absent) text loads the built-in sheet.
  void LoadStyleSheet(const std::u16string* text);
  void LoadStyleSheet(std::u16string_view text);
  // The built-in sheet from a face (empty: "MS UI GOTHIC"), a size in points
  // (0 or less: 10), a colour and flags (bit 0 italic, bit 1 bold).
  void SetDefaultStyleSheet(std::u16string_view face, int size, COLORREF color, int flags);
  static std::u16string DefaultStyleSheetText(std::u16string_view face, int size, COLORREF color, int flags);
  const std::u16string& StyleSheet() const { return m_strStyleSheet; }

  // The style classes (names lower-cased).
  const std::u16string* LookUpClass(std::u16string_view name) const;
  void StoreClass(std::u16string_view name, std::u16string_view text);
  void DropClass(std::u16string_view name);
  void ApplyClass(std::u16string_view name, HtmlStyle& style) const;
  size_t ClassCount() const { return m_StyleClasses.size(); }

  void SetBreakChars(int on) { m_bBreakChars = on; }
  void SetImageShadow(int dx, int dy, BYTE darken, int gradient, int blurX, int blurY);

  // What one measure pass left, for the draw pass and for tests.
  const std::vector<HtmlLine>& Lines() const { return m_Lines; }
  const std::vector<HtmlLinkArea>& LinkAreas() const { return m_LinkAreas; }
  const std::vector<std::vector<HtmlCell>>& TableRows() const { return m_TableRows; }
  const std::vector<std::vector<int>>& TableSizes() const { return m_TableSizes; }
  // True when the last Layout cut its text or a part of it at a limit.
  bool Clipped() const { return m_bClipped; }

  // Settings callers give.
  LOGFONTW m_lfBase{};
  int m_nDpi = 0;
  double m_fLineFactor = 1.0;
  int m_bIgnoreTextColor = 0;
  int m_bBreakChars = 1;
  int m_bShadowGradient = 1, m_nShadowDX = 4, m_nShadowDY = 4, m_nShadowBlurX = 7, m_nShadowBlurY = 7;
  BYTE m_nShadowDarken = 50;
  COLORREF m_crShadow = 0x808080;
  HtmlLimits m_Limits;
  // Where inline pictures come from (none: image tags draw nothing).
  HtmlImageLoader* m_pImageLoader = nullptr;
  // The current style; callers may set its background mode before Layout.
  HtmlStyle m_Style;

  // ---- The steps of the layout (public for their tests) ----

  // The next run of text and the tag that ends it (possibly empty).
  std::u16string GetNextToken(std::u16string_view text, std::u16string& tag, size_t& pos) const;
  // A table's columns and rows, from its start tag on.
  SIZE CountTableCells(std::u16string_view table) const;
  // Moves past the end tag matching a table start already read.
  void SkipNestedTable(std::u16string_view text, size_t& pos) const;
  int ReadWidthAttribute(std::u16string_view tag, int width, int minimum, bool percentOfMinimum) const;
  // The spans of a table, row or cell tag; its attributes change the style.
  SIZE ParseCellAttributes(std::u16string_view tag, HtmlStyle& style) const;
  HtmlValueContext Values() const;
  CPPDrawManager& DrawManager() { return m_DrawManager; }

 private:
  SIZE LayoutText(std::u16string_view segment, const RECT& rect, bool measure);
  SIZE LayoutTable(std::u16string_view segment, const RECT& rect, bool measure);
  // The steps of a table: its grid made (measure pass) or found (draw pass),
  // false when the draw pass has none; its background and frame drawn at the
  // stored column widths, which widen to fill the frame, answering the room
  // inside the frame; its rows from the reading position on.
  bool TableGrid(std::u16string_view segment, bool measure, int& columns, int& rows);
  RECT DrawTableFrame(const std::u16string& tableTag, const RECT& rect, int border, std::vector<int>& widths,
                      const std::vector<int>& heights);
  void LayoutTableRows(std::u16string_view segment, std::u16string_view lower, size_t& pos, int h, int columns,
                       int rows, const std::vector<int>& widths, const std::vector<int>& heights, const RECT& inner,
                       bool measure);
  // One cell of row j at the reading position (on its "<td"); moves past its end tag.
  void LayoutCell(std::u16string_view segment, std::u16string_view lower, size_t& pos, int h, int j, int& c,
                  int columns, int rows, const std::vector<int>& widths, const std::vector<int>& heights,
                  const RECT& inner, bool measure);
  void HandleTag(std::u16string_view tag, POINT& pen, bool measure);
  void FontTag(std::u16string_view tag, size_t pos);
  void LinkTag(std::u16string_view tag, size_t pos);
  void RuleTag(std::u16string_view tag, size_t pos, POINT& pen, bool measure);
  void DrawRun(std::u16string run, POINT& pen, bool measure);
  // The attributes of an image tag into info (which holds the tag's defaults).
  void ParseImageAttributes(std::u16string_view tag, size_t pos, HtmlImageInfo& info) const;
  void ImageTag(std::u16string_view tag, size_t pos, POINT& pen, bool measure);
  void IconTag(std::u16string_view tag, size_t pos, POINT& pen, bool measure);
  void StripTag(std::u16string_view tag, size_t pos, POINT& pen, bool measure);
  // A side of a drawn picture: a share of own when percent, else n; held within the limits.
  int PictureSide(int own, int n, bool percent);
  // Places a loaded picture drawn w x h (with its shadow) and moves the pen past it.
  void PlacePicture(const HtmlPicture& picture, int w, int h, const HtmlImageInfo& info, POINT& pen, bool measure);
  void DrawPicture(const HtmlPicture& picture, int x, int y, int w, int h, int effects, const HtmlImageInfo& info);
  // The shadow of a picture drawn w x h at (x, y): its shown pixels darken the target.
  void DrawPictureShadow(const HtmlPicture& picture, int x, int y, int w, int h, bool soft, const HtmlImageInfo& info);
  const HtmlPicture* Picture(const std::u16string& name);
  // Tiles the picture an image text ("file: name") names over the rectangle.
  void PaintBackgroundImage(const RECT& rect, std::u16string_view image);
  const HtmlPicture* IconPicture(const std::u16string& name, int width, int height);
  void AddLinkArea(const RECT& rect);

  // Lines, placement and the style stack.
  void BeginLine(POINT& pen, bool measure);
  void BreakLine(POINT& pen, double factor, bool measure);
  void LineStartX(POINT& pen) const;
  POINT PlaceRun(POINT pen, int height, bool measure);
  POINT PlaceBox(POINT pen, int height, bool measure);
  void AdvanceTab(POINT& pen, int count) const;
  void SelectCurrentFont();
  bool StyleStackStep(bool closing);
  // Holds the style's sizes within the limits.
  void ClampStyle(HtmlStyle& style);

  HtmlSurface* m_pSurface = nullptr;
  HtmlLine m_Line;
  HtmlMetrics m_tm;
  HtmlUnits m_units;  // of the selected font, for sizes in ex and em
  RECT m_rcOutput{};
  SIZE m_szResult{0, 0};
  int m_nLine = 0;
  int m_nTable = -1;
  int m_nTableRow = 0;
  int m_nLinkCount = -1;
  int m_nHotLink = -2;
  int m_nTableDepth = 0;
  bool m_bClipped = false;

  std::vector<HtmlLine> m_Lines;
  std::vector<HtmlStyle> m_StyleStack;
  std::vector<HtmlLinkArea> m_LinkAreas;
  std::map<std::u16string, std::u16string, std::less<>> m_StyleClasses;
  std::u16string m_strStyleSheet;
  std::vector<std::vector<HtmlCell>> m_TableRows;
  std::vector<std::vector<int>> m_TableSizes;
  CPPDrawManager m_DrawManager;
  // The pictures of this drawer's texts, loaded once for both passes (empty: none).
  std::map<std::u16string, HtmlPicture> m_Pictures;
};

}  // namespace html
