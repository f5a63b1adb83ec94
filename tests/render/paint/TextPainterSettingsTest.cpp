/*
 * Checks how stored settings reach TextPainter and how one of them steers label alignment. The
 * painter reads its settings while it is constructed, so each test writes values first and builds
 * a painter afterwards. The fixture points the settings at a file in its own test directory and
 * detaches them again at the end.
 */
#include <gtest/gtest.h>

#include "PaintFixture.h"
#include "draw/GdiCanvas.h"
#include "render/paint/TextPainter.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"

namespace {

class TextPainterSettings : public ::testing::Test {
 protected:
  void SetUp() override { HxConfSetTarget(m_dir.WPath("text.ini").c_str()); }
  void TearDown() override { HxConfSetTarget(u"@None"); }
  HxTestDir m_dir;
};

TEST_F(TextPainterSettings, ReadInTheConstructor) {
  HxConfWriteDouble(u"TextPaint", u"ShadowFactor", 2);
  HxConfWriteInt(u"TextPaint", u"ShadowColorDarkR", 300);  // bytes keep their low eight bits
  HxConfWriteInt(u"TextPaint", u"ClipLine", 0);
  HxConfWriteInt(u"SystemEnvMgr", u"TateHan", 1);
  HxConfWriteInt(u"SystemEnvMgr", u"ArcArrowOrgColor", 5);
  TextPainter tp;
  EXPECT_DOUBLE_EQ(tp.dShadowFactor, 0.04);
  EXPECT_EQ(tp.shadowLook.shadowDark[0], 44);
  // No green value was written, so this is the built-in default.
  EXPECT_EQ(tp.shadowLook.shadowDark[1], 64);
  EXPECT_EQ(tp.bClipLine, 0);
  EXPECT_EQ(tp.bHeightCalc, 1);
  EXPECT_EQ(tp.bTateHan, 1);
  EXPECT_EQ(ArcArrowOrgColor, 5);
  EXPECT_EQ(tp.nDpi, 76);
  // ArcArrowOrgColor is a global, not a member: building another painter overwrites it, which also
  // leaves it at 0 for later tests.
  HxConfWriteInt(u"SystemEnvMgr", u"ArcArrowOrgColor", 0);
  TextPainter again;
  EXPECT_EQ(ArcArrowOrgColor, 0);
}

// Three labels on one rectangle: one pass leaves the two moved labels on top
// of each other; more passes part them all.
int OverlapsAfterAlignment(int level) {
  // Must run inside the fixture, or the value goes to whatever settings target is in force.
  HxConfWriteInt(u"SystemEnvMgr", u"AlignLevel", level);
  TextPainter tp;
  for (int i = 0; i < 3; ++i) {
    _TEXTLABEL l;
    l.rcBound = {10, 40, 70, 70};
    l.ptAnchor = {10, 40};
    l.nTextPos = tp.AddText(u"x");
    l.lf.lfHeight = -12;
    tp.AddLabel(l);
  }
  PaintPicture pic;
  GdiCanvas canvas(pic.dc);
  tp.DrawAlignedTexts(canvas, 1);
  int overlaps = 0;
  const auto& ls = tp.Labels();
  // Visits each pair once, three pairs for three labels. Comparing only top and bottom is enough
  // while the labels share their horizontal span.
  for (size_t i = 0; i < ls.size(); ++i)
    for (size_t j = i + 1; j < ls.size(); ++j)
      overlaps += RangesOverlap(ls[i].rcBound.top, ls[i].rcBound.bottom, ls[j].rcBound.top, ls[j].rcBound.bottom);
  return overlaps;
}

TEST_F(TextPainterSettings, AlignLevelSetsThePasses) {
  EXPECT_EQ(OverlapsAfterAlignment(0), 1);   // 0 counts as one pass
  EXPECT_EQ(OverlapsAfterAlignment(1), 1);
  EXPECT_EQ(OverlapsAfterAlignment(2), 0);
  EXPECT_EQ(OverlapsAfterAlignment(-1), 0);  // 2000 / 4, at most 20
}

}  // namespace
