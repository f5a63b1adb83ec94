/*
 * Looks up pen and brush keys in a parameter table and checks that a style not found there is
 * added under a new key, while asking again gives the same key. Without a table the style itself
 * is the key, with fill -1 mapped to 8.
 */
#include <gtest/gtest.h>

#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"

TEST(QShapeLayerKeys, PensShareTheirLineStyleNewOnesTakeTheNextKey) {
  EXPECT_EQ(GetPenKeyForLineType(nullptr, 3), 3);
  RenderParams rp;
  _ARCPEN pen;
  pen.Style = 2;
  pen.Range0 = 10, pen.Range1 = 14;
  rp.AddArcPens(&pen, 1, 1);
  EXPECT_EQ(GetPenKeyForLineType(&rp, 2), 10);
  EXPECT_EQ(GetPenKeyForLineType(&rp, 2), 10);
  // No pen has style 4, so one is added after the largest key in use, Range1 = 14, and gets 15.
  EXPECT_EQ(GetPenKeyForLineType(&rp, 4), 15);
  EXPECT_EQ(GetPenKeyForLineType(&rp, 4), 15);
  EXPECT_EQ(rp.GetArcPenCount(), 2);
}

TEST(QShapeLayerKeys, BrushesByPatternAndOpacity) {
  EXPECT_EQ(GetBrushKeyForFill(nullptr, -1, 0), 8);
  EXPECT_EQ(GetBrushKeyForFill(nullptr, 3, 0), 3);
  RenderParams rp;
  const int first = GetBrushKeyForFill(&rp, 2, 255);
  EXPECT_EQ(first, 1001);
  const _POLBRUSH* made = RenderParams::FindPolBrush(&rp, first, 1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ColorTP, 0xFFFFFFu);
  EXPECT_EQ(made->Mode, 1);
  _POLBRUSH* editable = RenderParams::FindPolBrush(&rp, first, 1);
  editable->Color = 0x123456;
  // The same pattern at another opacity: a copy of the first with its own key.
  const int second = GetBrushKeyForFill(&rp, 2, 128);
  EXPECT_EQ(second, 1002);
  EXPECT_EQ(RenderParams::FindPolBrush(&rp, second, 1)->Color, 0x123456u);
  EXPECT_EQ(GetBrushKeyForFill(&rp, 2, 255), first);
  // A negative pattern is stored as 8, again under the next free key.
  EXPECT_EQ(GetBrushKeyForFill(&rp, -5, 0), 1003);
  EXPECT_EQ(RenderParams::FindPolBrush(&rp, 1003, 1)->Pattern, 8);
}
