// The palette-window block of a style table: which kinds of entry its legend
// lists, the legend's grid and frames, its text font and window. Stored whole
// (552 bytes) in the style table's binary form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/WinTypes.h"

constexpr int32_t kPaletteWindowSize = 552;

#pragma pack(push, 4)
struct PaletteWindow {
  int32_t Size;        // 552
  int32_t ArcPen;      // list pens
  int32_t PolBrush;    // list brushes
  int32_t PntPat;      // list point patterns
  int32_t ArcArrow;    // list arrows
  int32_t TextBox;     // list text boxes
  uint8_t Reserved1[44];
  int32_t Caption;     // a caption column per item
  int32_t Range;       // a key-range column per item
  uint8_t Reserved2[56];
  int32_t Dan;         // item groups side by side
  int32_t Retsu;       // rows per group
  int32_t FillOrder;   // 2: down the rows first, else across first
  LOGFONTW Font;
  int32_t FontColor;
  int32_t StretchText;
  int32_t FrameTitle;
  int32_t Frame;
  int32_t PolFrame;
  double FrameWidth;     // mm
  double PolFrameWidth;  // mm
  int32_t X;
  int32_t Y;
  int32_t Width;
  int32_t Height;
  int32_t Zoom;
  int32_t NoFrame;
  uint8_t HideNullPen;
  uint8_t HideNullBrush;
  uint8_t HideNullPat;
  uint8_t Reserved3;
  uint8_t HideDefPen;
  uint8_t HideDefBrush;
  uint8_t HideDefPat;
  uint8_t Reserved4[249];
};
#pragma pack(pop)

static_assert(sizeof(PaletteWindow) == kPaletteWindowSize, "the palette-window block is 552 bytes");
static_assert(offsetof(PaletteWindow, Caption) == 68 && offsetof(PaletteWindow, Dan) == 132 &&
              offsetof(PaletteWindow, Font) == 144 && offsetof(PaletteWindow, FontColor) == 236 &&
              offsetof(PaletteWindow, FrameWidth) == 256 && offsetof(PaletteWindow, X) == 272 &&
              offsetof(PaletteWindow, HideNullPen) == 296 && offsetof(PaletteWindow, HideDefPen) == 300);

// The block a new style table starts with: every kind listed, caption and
// range columns, one group, frames on (0.25 mm, polygons 0.1 mm), no window,
// and the stock GUI font.
PaletteWindow PaletteWindowDefaults();
