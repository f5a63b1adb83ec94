// The pen and brush records of the oldest style tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "style/StyleFileRecords.h"
#include "style/StyleRecords.h"

namespace {

// Writes a value at a byte offset without regard to alignment. The type sets how many bytes are
// written, which is why the calls name it explicitly.
template <class T>
void Put(uint8_t* record, size_t at, T value) {
  std::memcpy(record + at, &value, sizeof value);
}

// The fields end at 140 because the dashes start at 92 and take 12 * 4 bytes. What lies behind,
// such as the flag at 144, must not affect the pen.
TEST(StyleLegacyRecordsTest, OldPenConvertsItsFirst140Bytes) {
  uint8_t record[160] = {};
  // Five single bytes and one two-byte character: 7 bytes in the record, 6 units in the caption.
  std::memcpy(record, "Road \x93\xb9", 7);  // "Road 道" in code page 932
  Put<int32_t>(record, 64, 10);
  Put<int32_t>(record, 68, 20);
  Put<uint32_t>(record, 72, kPenDash);
  Put<int32_t>(record, 76, 0);
  Put<uint32_t>(record, 80, 0x00123456);
  Put<float>(record, 84, 0.35f);
  // The count is a single byte and is lowered to kMaxDashCount when read.
  record[88] = 14;  // more dashes than the field holds
  record[91] = 200;
  Put<float>(record, 92, 1.5f);
  Put<int32_t>(record, 144, 1);  // a picture flag the converter does not read
  _ARCPEN pen;
  ArcPenFromLegacy(record, pen);
  EXPECT_EQ(StyleCaptionText(pen.Caption), u"Road 道");
  EXPECT_EQ(pen.Range0, 10);
  EXPECT_EQ(pen.Range1, 20);
  EXPECT_EQ(pen.Style, static_cast<uint32_t>(kPenDash));
  EXPECT_EQ(pen.Color, 0x00123456u);
  EXPECT_EQ(pen.Width, 0.35f);
  EXPECT_EQ(pen.DashCount, kMaxDashCount);
  EXPECT_EQ(pen.Alpha, 200);
  EXPECT_EQ(pen.DashStyle[0], 1.5f);
  EXPECT_FALSE(pen.PatternDib);
}

// With no NUL in the name, the conversion has to stop at the end of the 64-byte field by itself;
// one more unit is then given up for the caption's NUL.
TEST(StyleLegacyRecordsTest, LongNarrowNameIsCutTo63Units) {
  uint8_t record[160];
  std::memset(record, 'a', 64);  // no NUL inside the field
  // The array starts uninitialised, so the rest is cleared to keep stray numbers out of the other
  // fields.
  std::memset(record + 64, 0, 96);
  _ARCPEN pen;
  ArcPenFromLegacy(record, pen);
  EXPECT_EQ(StyleCaptionText(pen.Caption), std::u16string(63, u'a'));
}

// The record has a picture flag but the converter is given no picture, so Image and ImageSize stay
// empty even with the flag set.
TEST(StyleLegacyRecordsTest, OldBrushConvertsWithoutPicture) {
  uint8_t record[124] = {};
  std::memcpy(record, "Paddy", 5);
  Put<int32_t>(record, 64, -5);
  Put<int32_t>(record, 68, 5);
  Put<uint32_t>(record, 72, 0x00FF00);
  Put<uint32_t>(record, 76, 0xFFFFFF);
  record[80] = kPatternCross;
  record[84] = kBrushModeTransparent;
  record[85] = 64;
  record[86] = 2;
  Put<int32_t>(record, 92, 1);  // a picture flag
  // The whole display control is stored as one piece, its three 4-byte members in a row from 96
  // on.
  Put<ScaleDispControl>(record, 96, ScaleDispControl{1, 25000.0f, 0.0f});
  _POLBRUSH brush;
  PolBrushFromLegacy(record, brush);
  EXPECT_EQ(StyleCaptionText(brush.Caption), u"Paddy");
  EXPECT_EQ(brush.Range0, -5);
  EXPECT_EQ(brush.Color, 0x00FF00u);
  EXPECT_EQ(brush.ColorTP, 0xFFFFFFu);
  EXPECT_EQ(brush.Pattern, kPatternCross);
  EXPECT_EQ(brush.Mode, kBrushModeTransparent);
  EXPECT_EQ(brush.Alpha2, 64);
  EXPECT_EQ(brush.Gamma, 2);
  EXPECT_EQ(brush.ScaleDispControl.MinDenomi, 25000.0f);
  EXPECT_FALSE(brush.Image);
  EXPECT_EQ(brush.ImageSize, 0);
}

}  // namespace
