// The style entries of a style table in memory: pens (_ARCPEN) for lines,
// brushes (_POLBRUSH) for areas and point patterns (_PNTPAT, also arrows and
// text boxes) for symbols. Each applies to the closed range of render keys
// Range0..Range1 and may own a picture or vector symbol (StyleBlock).
//
// Colours are COLORREF words (0x00BBGGRR) with a separate alpha byte in which
// 0 draws opaque like 255; sizes are millimetres on paper. The stored forms
// of these records are in style/StyleFileRecords.h, the compact forms inside
// vector symbols in style/VPatStyle.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doc/StyleBlock.h"
#include "platform/win/WinTypes.h"
#include "style/ScaleDispControl.h"

// Legend captions: NUL-terminated UTF-16 within their field.
constexpr int kStyleCaptionUnits = 64;

// Pen-style word (_ARCPEN::Style): line style in bits 0-3, end cap in bits
// 8-11, join in bits 12-15, plus the geometric-pen bit.
enum : uint32_t {
  kPenSolid = 0,
  kPenDash = 1,
  kPenDot = 2,
  kPenDashDot = 3,
  kPenDashDotDot = 4,
  kPenNull = 5,
  kPenAurora = 6,
  kPenUserStyle = 7,
  kPenStyleMask = 0xF,
  kPenCapRound = 0,
  kPenCapSquare = 0x100,
  kPenCapFlat = 0x200,
  kPenCapMask = 0xF00,
  kPenJoinRound = 0,
  kPenJoinBevel = 0x1000,
  kPenJoinMiter = 0x2000,
  kPenJoinMask = 0xF000,
  kPenGeometric = 0x10000,
};

// Pattern numbers of pens and brushes (brushes add the last three; any other
// brush number is an extended hatch).
enum : int32_t {
  kPatternSolid = 0,
  kPatternBitmap = 1,
  kPatternBDiagonal = 2,
  kPatternCross = 3,
  kPatternDiagCross = 4,
  kPatternFDiagonal = 5,
  kPatternHorizontal = 6,
  kPatternVertical = 7,
  kPatternHollow = 8,
  kPatternSymbol = 9,
  kPatternAurora = 63,
};

// Brush fill modes (_POLBRUSH::Mode).
enum : uint8_t {
  kBrushModeNone = 0,
  kBrushModeTransparent = 1,
  kBrushModePathGradient = 2,
  kBrushModePathGradientEc = 3,
  kBrushModePathGradientSurf = 4,
  kBrushModePathGradientSurfEc = 5,
  kBrushModeLinearGradient0 = 10,  // 10 to 17: linear gradients at 0, 45, ... 315 degrees
  kBrushModeLinearGradient315 = 17,
};

// Vector-pattern word of a pen (_ARCPEN::VpatFlags).
enum : int32_t {
  kVpatCapRound = 0,
  kVpatCapSquare = 1,
  kVpatCapFlat = 2,
  kVpatCapMask = 0xF,
  kVpatJoinRound = 0,
  kVpatJoinBevel = 0x10,
  kVpatJoinMiter = 0x20,
  kVpatJoinMask = 0xF0,
  kVpatFitSegment = 0x100,
  kVpatFitPolyline = 0x200,
  kVpatFitMask = 0xF00,
  kVpatAttached = 0x10000000,  // set while a vector pattern is attached
};

constexpr int kMaxDashCount = 12;

// Pen entry (XML element "ArcPen").
struct _ARCPEN {
  char16_t Caption[kStyleCaptionUnits] = {};
  int32_t Range0 = 0;
  int32_t Range1 = 0;
  uint32_t Style = 0;        // pen-style word, see kPen*
  int32_t Pattern = 0;       // brush of a geometric pen, kPatternSolid..kPatternVertical
  COLORREF Color = 0;
  float Width = 0.0f;        // mm
  uint8_t DashCount = 0;     // used DashStyle values, 0 to 12
  uint8_t GdiplusFlag = 0;
  uint8_t AuroraFlag = 0;    // side of an aurora band
  uint8_t Alpha = 0;
  float DashStyle[kMaxDashCount] = {};  // dash and gap lengths of a user-style pen
  int32_t Line2D = 0;        // > 0: ID of a line symbol that draws this entry
  StyleBlock PatternDib;     // pattern bitmap of a bitmap-patterned pen
  ::ScaleDispControl ScaleDispControl;
  StyleBlock VSymbol;        // vector pattern drawn along the line
  int32_t VSymbolSize = 0;   // bytes of VSymbol
  float Factor = 0.0f;       // scale of the vector pattern
  int32_t VpatFlags = 0;     // see kVpat*
  uint8_t FixSize = 0;
  uint8_t WidthCtrl = 0;
  uint8_t Gamma = 0;         // colour ramp option of an aurora band
  uint8_t Alpha2 = 0;        // opacity of Color2
  COLORREF Color2 = 0;
  uint8_t DashByWidth = 0;   // bit 0: dashes scale with Width; bit 1: draw as a user dash line
  uint8_t OverlayOrder = 0;  // order among overlay entries of one key (0: not an overlay)
  uint8_t LineOffsetMode = 0;  // bits 0-1 one shifted line, bits 2-3 a doubled line
  float AuxValue = 0.0f;     // gap of a doubled line, mm
  uint8_t Reserved[4] = {};  // never stored
};

// Brush entry (XML element "PolBrush").
struct _POLBRUSH {
  char16_t Caption[kStyleCaptionUnits] = {};
  int32_t Range0 = 0;
  int32_t Range1 = 0;
  COLORREF Color = 0;
  COLORREF ColorTP = 0;      // background or transparent colour
  uint8_t Pattern = 0;       // kPattern*, or an extended hatch number
  uint8_t Mode = 0;          // kBrushMode*
  uint8_t Alpha2 = 0;
  uint8_t Gamma = 0;
  uint8_t GdiplusFlag = 0;
  int32_t ExBrush = 0;
  int32_t ImageSize = 0;     // bytes of Image
  float Factor = 0.0f;       // scale of the pattern image
  uint8_t SizeFix = 0;
  uint8_t Alpha = 0;
  uint8_t AuroraFlag = 0;
  uint8_t Reserved = 0;      // carried by the stored form
  float AuroraWidth = 0.0f;
  StyleBlock Image;          // bitmap (Pattern 1) or vector symbol (Pattern 9)
  ::ScaleDispControl ScaleDispControl;
};

// Point-pattern entry, also arrow and text-box entry (XML element "PntPat").
struct _PNTPAT {
  char16_t Caption[kStyleCaptionUnits] = {};
  int32_t Range0 = 0;
  int32_t Range1 = 0;
  int32_t tpMode = 0;        // transparency mode of a bitmap symbol
  COLORREF ColorTP = 0;      // transparent colour
  double Spot[2] = {};       // hot spot x, y
  float Factor2 = 0.0f;      // > 0: vertical scale of a vector symbol
  uint8_t OverlayOrder = 0;
  uint8_t Reserved1 = 0;     // carried by the stored form
  uint16_t Unstored16 = 0;   // never stored
  float Factor = 0.0f;       // scale of a vector symbol
  int32_t ImageSize = 0;     // bytes of Image
  int32_t ExPat = 0;
  uint8_t Alpha = 0;
  uint8_t GdiplusFlag = 0;
  uint8_t RecolorFlags = 0;  // bit 0: the symbol takes the colour the caller passes
  uint8_t Reserved2 = 0;     // carried by the stored form
  StyleBlock Image;          // bitmap or vector symbol
  ::ScaleDispControl ScaleDispControl;
};

// Sets a caption field from text cut to the field less its NUL; the rest of
// the field is cleared.
template <size_t N>
void SetStyleCaption(char16_t (&field)[N], std::u16string_view text) {
  static_assert(N > 0);
  const size_t n = text.size() < N - 1 ? text.size() : N - 1;
  for (size_t i = 0; i < N; ++i) field[i] = i < n ? text[i] : u'\0';
}

// The caption's text up to its NUL (or the whole field when it has none).
template <size_t N>
std::u16string_view StyleCaptionText(const char16_t (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != u'\0') ++n;
  return std::u16string_view(field, n);
}
