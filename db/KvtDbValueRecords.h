// The record-valued field types as a value slot stores them (FontFace,
// TextSize, TextBox and Chart, ScaleCtrl, TextAttrib), pinned to their stored
// layouts, and the token places of Circle and ArcArrow values that their text
// parser and their canonical text share. Slots are plain bytes without
// alignment: copy a record out and in with ValueRecordAt / PutValueRecord.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "db/KvtDbFieldDefs.h"
#include "platform/win/WinTypes.h"
#include "style/ScaleDispControl.h"

#pragma pack(push, 4)

// FontFace (kFontFaceSize bytes).
struct KvtFontFaceRecord {
  int32_t Size;
  uint32_t Color;  // the colour in bits 0-23; bit 31 shows as "F", any of bits 24-26 as "S"
  uint8_t Mark;    // non-zero shows as "N"
  uint8_t Reserved9[7];
  LOGFONTW Font;
};

// TextSize (kTextSizeSize bytes).
struct KvtTextSizeRecord {
  int32_t Size;
  int32_t F;
  uint8_t Reserved8[8];
  double H;
  double W;
  double P;
};

// TextBox and Chart (kTextBoxSize bytes): a frame, leader points and an arrow.
struct KvtTextBoxRecord {
  int32_t Size;
  int32_t FrameKind;
  uint32_t Frame8;  // frame words as the frame drawer reads them
  uint32_t Frame12;
  float Frame16;
  uint32_t FrameSwitch;  // bit 31 set: the frame is off
  float Frame24;
  int32_t PointCount;
  float X[4];  // point offsets from the anchor in millimetres, y up
  float Y[4];
  uint32_t LeaderStyle;
  uint32_t LeaderColor;
  float LeaderWidth;
  int32_t NotScaled;  // shown as its low byte
  float Margin;
  uint8_t Flag84;
  uint8_t ArrowType;
  uint8_t ArrowAtAnchor;
  uint8_t Placement;
  float ArrowSize;
  uint8_t Reserved92[12];
};

// TextAttrib (kTextAttribSize bytes): a field reference and one part of each
// type a label takes.
struct KvtTextAttribRecord {
  int32_t Size;
  uint8_t Reserved4[4];
  int32_t FieldIndex;
  uint8_t Reserved12[4];
  KvtFontFaceRecord Font;
  uint32_t Color;
  KvtTextSizeRecord TextSize;
  KvtTextBoxRecord TextBox;
  ScaleDispControl ScaleCtrl;
  double Rotation;
  int32_t TextAlign;
  uint8_t Mask;
  uint8_t Reserved297[19];
};

#pragma pack(pop)

static_assert(sizeof(KvtFontFaceRecord) == kFontFaceSize && offsetof(KvtFontFaceRecord, Font) == 16);
static_assert(offsetof(KvtFontFaceRecord, Color) == 4 && offsetof(KvtFontFaceRecord, Mark) == 8);
static_assert(offsetof(KvtFontFaceRecord, Font.lfFaceName) == 44);
static_assert(sizeof(KvtTextSizeRecord) == kTextSizeSize && offsetof(KvtTextSizeRecord, H) == 16);
static_assert(offsetof(KvtTextSizeRecord, W) == 24 && offsetof(KvtTextSizeRecord, P) == 32);
static_assert(sizeof(KvtTextBoxRecord) == kTextBoxSize);
static_assert(offsetof(KvtTextBoxRecord, FrameSwitch) == 20 && offsetof(KvtTextBoxRecord, PointCount) == 28);
static_assert(offsetof(KvtTextBoxRecord, X) == 32 && offsetof(KvtTextBoxRecord, Y) == 48);
static_assert(offsetof(KvtTextBoxRecord, LeaderStyle) == 64 && offsetof(KvtTextBoxRecord, NotScaled) == 76);
static_assert(offsetof(KvtTextBoxRecord, Margin) == 80 && offsetof(KvtTextBoxRecord, Flag84) == 84);
static_assert(offsetof(KvtTextBoxRecord, Placement) == 87 && offsetof(KvtTextBoxRecord, ArrowSize) == 88);
static_assert(sizeof(ScaleDispControl) == kScaleCtrlSize);
static_assert(sizeof(KvtTextAttribRecord) == kTextAttribSize);
static_assert(offsetof(KvtTextAttribRecord, FieldIndex) == 8 && offsetof(KvtTextAttribRecord, Font) == 16);
static_assert(offsetof(KvtTextAttribRecord, Color) == 124 && offsetof(KvtTextAttribRecord, TextSize) == 128);
static_assert(offsetof(KvtTextAttribRecord, TextBox) == 168 && offsetof(KvtTextAttribRecord, ScaleCtrl) == 272);
static_assert(offsetof(KvtTextAttribRecord, Rotation) == 284 && offsetof(KvtTextAttribRecord, TextAlign) == 292);
static_assert(offsetof(KvtTextAttribRecord, Mask) == 296);

// A record copied out of a value slot, and into one.
template <typename R>
R ValueRecordAt(const void* slot) {
  R r;
  std::memcpy(&r, slot, sizeof r);
  return r;
}
template <typename R>
void PutValueRecord(void* slot, const R& r) {
  std::memcpy(slot, &r, sizeof r);
}

// Where a token of a Circle or ArcArrow text lives in the value.
struct KvtTokenPlace {
  enum Kind { kInt, kFloat, kByte, kDouble };
  int offset;
  Kind kind;
};

// Circle values (kCircleSize bytes): the places of the 17 tokens of their
// text, in text order; the ninth is the last one the parser requires.
constexpr KvtTokenPlace kCircleTokenPlaces[17] = {
    {140, KvtTokenPlace::kInt},  {144, KvtTokenPlace::kInt},   {148, KvtTokenPlace::kInt},
    {152, KvtTokenPlace::kFloat}, {408, KvtTokenPlace::kInt},  {420, KvtTokenPlace::kByte},
    {412, KvtTokenPlace::kInt},  {416, KvtTokenPlace::kByte},  {464, KvtTokenPlace::kDouble},
    {472, KvtTokenPlace::kInt},  {437, KvtTokenPlace::kByte},  {421, KvtTokenPlace::kByte},
    {422, KvtTokenPlace::kByte}, {423, KvtTokenPlace::kByte},  {436, KvtTokenPlace::kByte},
    {438, KvtTokenPlace::kByte}, {440, KvtTokenPlace::kFloat}};

// ArcArrow values (kArcArrowSize bytes): three 40-byte arrow parts from
// byte 4; the places of the six tokens of part k, in text order, are these
// plus 40 k, and each part keeps one more byte at kArcArrowPartByte + 40 k.
constexpr int kArcArrowPartOffset = 4;
constexpr int kArcArrowPartStride = 40;
constexpr KvtTokenPlace kArcArrowTokenPlaces[6] = {
    {4, KvtTokenPlace::kInt},    {8, KvtTokenPlace::kInt},    {12, KvtTokenPlace::kFloat},
    {20, KvtTokenPlace::kByte},  {16, KvtTokenPlace::kFloat}, {24, KvtTokenPlace::kFloat}};
constexpr int kArcArrowPartByte = 21;
