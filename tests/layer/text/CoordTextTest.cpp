/*
 * Checks coordinate and height text: y comes first in coordinate type 1 but x in type 3, and
 * heights format without a project too.
 */
#include <gtest/gtest.h>

#include "layer/ElementText.h"
#include "layer/KvtLayer.h"

TEST(LayerCoordText, PlaneFramesPutYFirst) {
  KvtLayer layer;
  layer.SetCoordType(1);
  std::u16string text;
  EXPECT_EQ(FormatCoord(layer, text, _FPOINT(100.5, 200.25), 0, 2, 0, 0), u"200.25 100.50");
  // With 1 as the last argument trailing zeros go, so 100.50 becomes 100.5.
  EXPECT_EQ(FormatCoord(layer, text, _FPOINT(100.5, 200.25), 0, 2, 0, 1), u"200.25 100.5");
  KvtLayer paper;
  paper.SetCoordType(3);
  EXPECT_FALSE(FormatCoord(paper, text, _FPOINT(1, 2), 4, 1, 0, 0).empty());
  EXPECT_EQ(text, u"1.0 2.0");
}

TEST(LayerCoordText, HeightsWithoutAProject) {
  KvtLayer layer;
  std::u16string text;
  EXPECT_EQ(FormatHeight(layer, text, 12.5, 1, 1), u"12.5(m)");
  EXPECT_EQ(FormatHeight(layer, text, 12.5, 0, 0), u"12.500");
}
