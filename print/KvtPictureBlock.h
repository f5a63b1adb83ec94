// The stored records of a picture block: the current 1268-byte header with
// its directory of 24-byte entries, the older 1140-, 740- and 96-byte
// headers, and the fixed items the directories point to. Little-endian,
// packed as stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "coord/CoordInfo.h"
#include "doc/FilePtr.h"
#include "platform/win/WinTypes.h"

// Directory entries of the current header.
enum KvtPictureEntry : int {
  kPicEntryTitle = 0,
  kPicEntryPath = 1,
  kPicEntryContent = 2,
  kPicEntryPaletteWindow = 3,
  kPicEntryTableOptions = 4,
  kPicEntryProjectView = 5,
  kPicEntryBitMask = 6,
  kPicEntryScaleRange = 8,
  kPicEntryViewport = 9,
  kPicEntryDb2Ref = 10,
  kPicEntryPaletteRef = 11,
};

// Error codes of the block readers and writer.
enum : int { kPicErrWrite = 103, kPicErrForm = 1002 };

// Deepest nesting of picture blocks inside held projects inside picture blocks.
constexpr int kPicMaxNesting = 5;

#pragma pack(push, 4)
struct PictureHeadCommon {  // bytes 0 to 63 of the 1268- and 1140-byte forms
  int32_t Size;
  int32_t Type;
  int32_t Level;
  int32_t DrawOrder;
  int32_t Status;
  int32_t Transparent;
  int32_t SuspendRotation;
  int32_t ClearBackground;
  uint32_t ImageColor;
  uint32_t TpColor;
  double Angle;
  int32_t BitMask;
  int32_t AlphaFlag;
  int32_t Alpha;
  uint8_t NoGdiPlus;
  uint8_t MemFixMode;
  uint8_t LegendFlags;
  uint8_t Reserved0;
};

struct PictureHead1268 {
  PictureHeadCommon Head;
  _COORDINFO Coord;
  _FILEPTR Entry[16];
  uint32_t TransparentEx;
  uint8_t Reserved[124];
};

struct PictureHead1140 {
  PictureHeadCommon Head;
  _COORDINFO Coord;
  _FILEPTR_S Entry[16];
  uint8_t Reserved[128];
};

struct PictureEntry8 {
  int32_t Length;
  int32_t Offset;
};

struct PictureHead740 {
  int32_t Size;
  int32_t Type;
  int32_t Level;
  int32_t Unused12;
  int32_t Status;
  int32_t Transparent;
  int32_t SuspendRotation;
  int32_t ClearBackground;
  uint32_t ImageColor;
  uint32_t TpColor;
  double Angle;
  int32_t BitMask;
  int32_t AlphaFlag;
  int32_t Alpha;
  int32_t Unused60;
  uint8_t LegacyCoord[420];
  PictureEntry8 Entry[16];
  uint8_t Reserved[128];
};

struct PictureHead96 {
  int32_t Size;
  int32_t Type;
  int32_t Level;
  int32_t Status;
  int32_t Transparent;
  uint32_t ImageColor;
  uint32_t TpColor;
  int32_t BitMask;
  int32_t SuspendRotation;
  uint8_t Reserved[60];
};

// The record after a 96-byte header of a scale bar or compass.
struct PictureLegacyMark {
  uint8_t LegacyCoord[420];
  char Title[512];
};

struct PictureTableOptions {
  int32_t Size;  // 204
  uint8_t Reserved0[12];
  LOGFONTW Font;
  uint32_t TextColor;
  uint32_t FrameColor;
  float FrameWidth;
  uint32_t LineColor;
  float LineWidth;
  uint32_t FillColor;
  uint8_t SizeFix;
  uint8_t Frame;
  uint8_t Line;
  uint8_t Fill;
  uint8_t FieldName;
  uint8_t SelectedRec;
  uint8_t Reserved1[66];
};

struct PictureTableOptions168 {
  int32_t Size;  // 168
  uint8_t Reserved0[12];
  uint8_t Font[60];  // LOGFONTA
  uint32_t TextColor;
  uint32_t FrameColor;
  float FrameWidth;
  uint32_t LineColor;
  float LineWidth;
  uint32_t FillColor;
  uint8_t SizeFix;
  uint8_t Frame;
  uint8_t Line;
  uint8_t Fill;
  uint8_t FieldName;
  uint8_t SelectedRec;
  uint8_t Reserved1[62];
};

struct PictureRotRect {
  double cx;
  double cy;
  double width;
  double height;
  double angle;
};

struct PictureProjectView {
  int32_t Size;  // 312
  uint8_t Reserved0[12];
  PictureRotRect View;
  uint8_t Reserved1[256];
};

struct PictureViewport {
  int32_t Size;  // 144
  int32_t Arg;
  int32_t Mode;
  int32_t Reserved0;
  PictureRotRect Rect;
  double Value;
  _FILEPTR_S Ref;
  uint8_t Reserved1[64];
};
#pragma pack(pop)

static_assert(sizeof(PictureHeadCommon) == 64);
static_assert(sizeof(PictureHead1268) == 1268 && offsetof(PictureHead1268, Entry) == 756 &&
              offsetof(PictureHead1268, TransparentEx) == 1140);
static_assert(sizeof(PictureHead1140) == 1140 && offsetof(PictureHead1140, Entry) == 756);
static_assert(sizeof(PictureHead740) == 740 && offsetof(PictureHead740, Entry) == 484 &&
              offsetof(PictureHead740, Angle) == 40);
static_assert(sizeof(PictureHead96) == 96);
static_assert(sizeof(PictureLegacyMark) == 932);
static_assert(sizeof(PictureTableOptions) == 204 && offsetof(PictureTableOptions, TextColor) == 108 &&
              offsetof(PictureTableOptions, SizeFix) == 132);
static_assert(sizeof(PictureTableOptions168) == 168 && offsetof(PictureTableOptions168, TextColor) == 76 &&
              offsetof(PictureTableOptions168, SizeFix) == 100);
static_assert(sizeof(PictureProjectView) == 312);
static_assert(sizeof(PictureViewport) == 144 && offsetof(PictureViewport, Value) == 56 &&
              offsetof(PictureViewport, Ref) == 64);

// The 552-byte palette window from the 520-byte one of the oldest blocks.
void ConvertPaletteWindow520(const uint8_t old[520], uint8_t out[552]);
