// The compact pen and brush that style each segment of a vector symbol: the
// drawing fields of a pen or brush entry with the caption cut to 15 units.
#pragma once

#include <cstddef>
#include <cstdint>

struct _ARCPEN;
struct _POLBRUSH;

constexpr int kVPatCaptionUnits = 16;

#pragma pack(push, 4)
struct _VPATPEN {
  char16_t Caption[kVPatCaptionUnits];  // at most 15 units and a NUL
  int32_t Range0;
  int32_t Range1;
  uint32_t Style;
  int32_t Pattern;
  uint32_t Color;
  float Width;
  uint8_t DashCount;
  uint8_t GdiplusFlag;
  uint8_t AuroraFlag;
  uint8_t Alpha;
  float DashStyle[12];
};

struct _VPATBRUSH {
  char16_t Caption[kVPatCaptionUnits];
  int32_t Range0;
  int32_t Range1;
  uint32_t Color;
  uint32_t ColorTP;
  uint8_t Pattern;
  uint8_t Alpha;
  uint8_t Reserved[2];  // zero when made from a brush, copied as they stand
  uint8_t Mode;
  uint8_t Alpha2;
  uint8_t Gamma;
  uint8_t GdiplusFlag;
};
#pragma pack(pop)

static_assert(sizeof(_VPATPEN) == 108, "a compact pen is 108 bytes");
static_assert(offsetof(_VPATPEN, DashCount) == 56 && offsetof(_VPATPEN, DashStyle) == 60);
static_assert(sizeof(_VPATBRUSH) == 56, "a compact brush is 56 bytes");
static_assert(offsetof(_VPATBRUSH, Pattern) == 48 && offsetof(_VPATBRUSH, Mode) == 52);

// Clear the compact style and fill it from the entry.
void ArcPenToVPatPen(const _ARCPEN& pen, _VPATPEN& out);
void PolBrushToVPatBrush(const _POLBRUSH& brush, _VPATBRUSH& out);
// Clear the whole entry and fill back the fields the compact style holds;
// a caption without its NUL is cut to 15 units and a dash count above 12
// becomes 12.
void VPatPenToArcPen(const _VPATPEN& compact, _ARCPEN& out);
void VPatBrushToPolBrush(const _VPATBRUSH& compact, _POLBRUSH& out);
// Field-by-field copies, the unnamed brush bytes included.
void CopyVPatPen(const _VPATPEN& src, _VPATPEN& dst);
void CopyVPatBrush(const _VPATBRUSH& src, _VPATBRUSH& dst);
