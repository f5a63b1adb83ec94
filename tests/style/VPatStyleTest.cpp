/*
 * Converts full pens and brushes into the compact records used inside symbols and back again, and
 * copies compact records. Compact results are compared as raw bytes with stored fixtures, while
 * the way back is checked field by field, because captions are cut and some fields are lost.
 */
#include "style/VPatStyle.h"

#include <gtest/gtest.h>

#include <cstring>

#include "StyleFixtures.h"

namespace {

// Takes the record's whole memory, including bytes that no named field covers, so it suits plain
// records only.
template <typename T>
std::vector<uint8_t> BytesOf(const T& record) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  return std::vector<uint8_t>(p, p + sizeof record);
}

}  // namespace

TEST(VPatStyle, PenCaptionIsCutToFifteenUnits) {
  _VPATPEN compact;
  ArcPenToVPatPen(FixturePen(), compact);
  EXPECT_EQ(BytesOf(compact), ReadStyleFixture("style-vpatpen.bin"));
  EXPECT_EQ(StyleCaptionText(compact.Caption), std::u16string_view(kFixturePenCaption).substr(0, 15));
}

TEST(VPatStyle, PenMadeBackHasTheCutCaptionAndNothingElse) {
  _VPATPEN compact;
  ArcPenToVPatPen(FixturePen(), compact);
  // The target starts as a full pen instead of an empty one, so that anything the conversion fails
  // to overwrite can show.
  _ARCPEN pen = FixturePen();
  VPatPenToArcPen(compact, pen);
  EXPECT_EQ(StyleCaptionText(pen.Caption), std::u16string_view(kFixturePenCaption).substr(0, 15));
  EXPECT_EQ(pen.Style, FixturePen().Style);
  EXPECT_EQ(pen.Width, 0.35f);
  EXPECT_EQ(pen.DashCount, 4);
  EXPECT_EQ(pen.DashStyle[2], 0.25f);
  // Fields the compact pen does not hold come back zero.
  EXPECT_FALSE(pen.PatternDib);
  EXPECT_FALSE(pen.VSymbol);
  EXPECT_EQ(pen.Line2D, 0);
  EXPECT_EQ(pen.Color2, 0u);
  EXPECT_EQ(pen.ScaleDispControl.Ctrl, 0);
}

TEST(VPatStyle, BrushMatchesTheFixtureAndComesBack) {
  _VPATBRUSH compact;
  PolBrushToVPatBrush(FixtureBrush(), compact);
  EXPECT_EQ(BytesOf(compact), ReadStyleFixture("style-vpatbrush.bin"));
  _POLBRUSH brush = FixtureBrush();
  VPatBrushToPolBrush(compact, brush);
  EXPECT_EQ(StyleCaptionText(brush.Caption), u"水田");
  EXPECT_EQ(brush.Pattern, kPatternSymbol);
  EXPECT_EQ(brush.Alpha, 100);
  EXPECT_EQ(brush.Mode, 12);
  EXPECT_EQ(brush.Gamma, 2);
  EXPECT_FALSE(brush.Image);
  EXPECT_EQ(brush.ImageSize, 0);
  EXPECT_EQ(brush.Reserved, 0);
}

TEST(VPatStyle, CompactCaptionWithoutNulAndLongDashCountAreBounded) {
  _VPATPEN compact{};
  // Filling every unit leaves no terminator, so reading the caption must stop at the array's
  // bound.
  for (char16_t& c : compact.Caption) c = u'x';
  compact.DashCount = 15;
  _ARCPEN pen;
  VPatPenToArcPen(compact, pen);
  EXPECT_EQ(StyleCaptionText(pen.Caption).size(), 15u);
  EXPECT_EQ(pen.DashCount, 12);
}

TEST(VPatStyle, CopiesKeepTheUnnamedBrushBytes) {
  _VPATBRUSH src{};
  // Distinct values in the reserved bytes expose a copy that goes through the named fields only.
  src.Reserved[0] = 0xAB;
  src.Reserved[1] = 0xCD;
  src.GdiplusFlag = 3;
  _VPATBRUSH dst;
  CopyVPatBrush(src, dst);
  EXPECT_EQ(BytesOf(dst), BytesOf(src));

  _VPATPEN pen;
  ArcPenToVPatPen(FixturePen(), pen);
  _VPATPEN copy;
  CopyVPatPen(pen, copy);
  EXPECT_EQ(BytesOf(copy), BytesOf(pen));
}
