// The records of the HTML label drawer: the style a tag or a style class
// changes, one laid-out line, and one drawn piece of a hyperlink.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

namespace html {

// Codes of the style record.
enum HtmlAlign { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };
enum HtmlVAlign { kVAlignTop = 0, kVAlignMiddle = 1, kVAlignBottom = 2, kVAlignBaseline = 3 };
enum HtmlBackMode { kBackTransparent = 1, kBackOpaque = 2 };
enum HtmlBorderStyle { kBorderNone = 0, kBorderSolid = 1, kBorderDashed = 2, kBorderDotted = 3, kBorderDashDot = 4,
                       kBorderDashDotDot = 5, kBorderDouble = 6 };
// Image effect flags.
enum HtmlImageEffect { kEffectGrey = 0x1, kEffectDarken = 0x2, kEffectLighten = 0x4, kEffectHardShadow = 0x100,
                       kEffectSoftShadow = 0x200 };

struct HtmlStyle {
  std::u16string strTag;  // the tag whose style this is; a closing tag matches the stack by it
  int nFontSize = 16;     // font height (lfHeight)
  int nFontWidth = 0;
  int nFontWeight = 400;
  int bItalic = 0, bUnderline = 0, bStrikeOut = 0, bOverline = 0;
  std::u16string strFontFace;
  COLORREF crText = 0;
  COLORREF crBack = 0xFFFFFF;
  COLORREF crBorderLight = 0, crBorderDark = 0;
  COLORREF crBackMid = 0xFFFFFF, crBackEnd = 0xFFFFFF;
  int nBackMode = kBackTransparent;
  int nBackEffect = -1;  // -1 none, 0 solid, 1 to 15 the fill effects
  std::u16string strBackImage;
  int nAlign = kAlignLeft;
  int nVAlign = kVAlignBaseline;
  int nBorderStyle = kBorderNone;
  int nBorderWidth = 0;
  int nTextTransform = 0;  // 0 none, 1 upper, 2 lower, 3 capitalize
  int nPaddingLeft = 2, nPaddingRight = 2, nPaddingTop = 2, nPaddingBottom = 2;  // inside a cell's border
  int nMarginLeft = 0, nMarginRight = 0, nMarginTop = 0, nMarginBottom = 0;      // around a cell
  int nLinkKind = 0;  // 0 none, 1 href, 2 msg
  std::u16string strLinkTarget;
  int nHeight = 0;  // smallest height of a table cell
};

struct HtmlLine {
  int nWidth = 0;
  int nHeight = 0;
  int nDescent = 0;
  int nPercentWidth = 0;
  int nAlign = kAlignLeft;
};

struct HtmlLinkArea {
  RECT rcArea{};
  std::u16string strLinkTarget;
  int nLinkKind = 0;
  int nLink = 0;
};

}  // namespace html
