// The stored forms of pen, brush and point-pattern entries: the in-memory
// records with each owned picture or symbol replaced by a 4-byte presence
// flag. A stored entry is its record followed, for each set flag, by the
// picture or symbol itself, which the entry reader reads next.
#pragma once

#include <vector>

#include <cstddef>
#include <cstdint>

#include "style/ScaleDispControl.h"

struct _ARCPEN;
struct _POLBRUSH;
struct _PNTPAT;

#pragma pack(push, 4)
struct _ARCPENFILE {
  char16_t Caption[64];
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
  int32_t Line2D;
  int32_t HasPatternDib;  // 1 when a pattern bitmap follows
  ::ScaleDispControl ScaleDispControl;
  int32_t HasVSymbol;     // 1 when a vector pattern follows
  int32_t VSymbolSize;
  float Factor;
  int32_t VpatFlags;
  uint8_t FixSize;
  uint8_t WidthCtrl;
  uint8_t Gamma;
  uint8_t Alpha2;
  uint32_t Color2;
  uint8_t DashByWidth;
  uint8_t OverlayOrder;
  uint8_t LineOffsetMode;
  uint8_t Zero1;
  float AuxValue;
  uint32_t Zero2;
};

struct _POLBRUSHFILE {
  char16_t Caption[64];
  int32_t Range0;
  int32_t Range1;
  uint32_t Color;
  uint32_t ColorTP;
  uint8_t Pattern;
  uint8_t Zero[3];
  uint8_t Mode;
  uint8_t Alpha2;
  uint8_t Gamma;
  uint8_t GdiplusFlag;
  int32_t ExBrush;
  int32_t ImageSize;
  float Factor;
  uint8_t SizeFix;
  uint8_t Alpha;
  uint8_t AuroraFlag;
  uint8_t Reserved;
  float AuroraWidth;
  int32_t HasImage;       // 1 when an image follows
  ::ScaleDispControl ScaleDispControl;
};

struct _PNTPATFILE {
  char16_t Caption[64];
  int32_t Range0;
  int32_t Range1;
  int32_t tpMode;
  uint32_t ColorTP;
  double Spot[2];
  float Factor2;
  uint8_t OverlayOrder;
  uint8_t Reserved1;
  uint16_t Zero;          // the in-memory 16-bit value is not stored
  float Factor;
  int32_t ImageSize;
  int32_t ExPat;
  uint8_t Alpha;
  uint8_t GdiplusFlag;
  uint8_t RecolorFlags;
  uint8_t Reserved2;
  int32_t HasImage;       // 1 when an image follows
  ::ScaleDispControl ScaleDispControl;
};
#pragma pack(pop)

static_assert(sizeof(_ARCPENFILE) == 260, "a stored pen is 260 bytes");
static_assert(offsetof(_ARCPENFILE, HasPatternDib) == 208 && offsetof(_ARCPENFILE, HasVSymbol) == 224 &&
              offsetof(_ARCPENFILE, Color2) == 244 && offsetof(_ARCPENFILE, AuxValue) == 252);
static_assert(sizeof(_POLBRUSHFILE) == 188, "a stored brush is 188 bytes");
static_assert(offsetof(_POLBRUSHFILE, Mode) == 148 && offsetof(_POLBRUSHFILE, HasImage) == 172 &&
              offsetof(_POLBRUSHFILE, ScaleDispControl) == 176);
static_assert(sizeof(_PNTPATFILE) == 200, "a stored point pattern is 200 bytes");
static_assert(offsetof(_PNTPATFILE, Spot) == 144 && offsetof(_PNTPATFILE, Factor) == 168 &&
              offsetof(_PNTPATFILE, HasImage) == 184 && offsetof(_PNTPATFILE, ScaleDispControl) == 188);

// What a stored record says follows it (the result of the From* calls).
enum : int {
  kStyleFollowsPicture = 0x1,  // a pen's pattern bitmap, a brush's or pattern's image
  kStyleFollowsSymbol = 0x2,   // a pen's vector pattern
};

// Clear the stored record and fill it from the entry; each presence flag is
// 1 when the entry holds that block.
void ArcPenToFile(const _ARCPEN& pen, _ARCPENFILE& out);
void PolBrushToFile(const _POLBRUSH& brush, _POLBRUSHFILE& out);
void PntPatToFile(const _PNTPAT& pat, _PNTPATFILE& out);

// Clear the entry and fill it back; the blocks stay empty and the result
// says which ones follow the record (kStyleFollows*), for the caller to read
// and attach. Sizes are taken as stored: the caller checks them against the
// bytes that remain before reading a block. Captions are cut to their field
// less one unit so that they always end in a NUL, and a dash count above 12
// becomes 12.
int ArcPenFromFile(const _ARCPENFILE& stored, _ARCPEN& out);

// A pen entry as the style tables store it: the record, its pattern bitmap
// and its vector pattern. The reader takes one entry from the front of the
// bytes and answers how many it used (0: not a whole record).
std::vector<uint8_t> ArcPenEntryImage(const _ARCPEN& pen);
size_t ReadArcPenEntryImage(const uint8_t* data, size_t size, _ARCPEN& pen);
int PolBrushFromFile(const _POLBRUSHFILE& stored, _POLBRUSH& out);
int PntPatFromFile(const _PNTPATFILE& stored, _PNTPAT& out);

// ---- the oldest layouts -----------------------------------------------------------

// Bytes of an old record that the converters below read: the 160-byte pen
// record of the oldest style tables (and the 164-byte pen of a legacy Circle
// cell) up to its dashes, the 124-byte brush record up to its scale control.
constexpr size_t kLegacyPenBytes = 140;
constexpr size_t kLegacyBrushBytes = 108;

// Clear the entry and fill it from an old record: the narrow name (64 bytes,
// the narrow code page) cut to the caption, the ranges, style, pattern,
// colour, width, dash count, alpha and dashes of a pen; the ranges, colours,
// pattern, mode, Alpha2, Gamma and scale control of a brush (no picture).
void ArcPenFromLegacy(const void* record, _ARCPEN& out);
// The same from the 192-byte extended pen record, with its line-symbol ID
// (byte 140), scale control (152), vector-pattern scale and word and the
// fixed-size and width switches (176 to 185). The memory references it
// holds (bytes 144 and 164) are never followed: no pattern comes along.
constexpr size_t kLegacyPenBytes2 = 192;
void ArcPenFromLegacy2(const void* record, _ARCPEN& out);
void PolBrushFromLegacy(const void* record, _POLBRUSH& out);
