// The print frame on the export device: the inner and outer lines round the
// map rectangle, frame texts at their anchors with their alignment codes and
// angles, an "@" face kept as it is, and the corner labels in kilometres
// when the frame asks for them.
#include <gtest/gtest.h>

#include <cstring>

#include "coord/CoordInfo.h"
#include "print/PrintFrame.h"
#include "render/export/RecordingDev.h"

namespace {
const RecordedCall* TextOf(const RecordingDev& dev, const std::u16string& text) {
  for (const auto& c : dev.calls)
    if (c.op == "text" && c.text == text) return &c;
  return nullptr;
}

void SetText(PrintFrameInfo& info, int i, const char16_t* text, const char16_t* face) {
  PrintFrameText& t = info.FrameText[i - 1];
  t.Disp = 1;
  t.Text = text;
  std::memset(t.Font.lfFaceName, 0, sizeof t.Font.lfFaceName);
  std::u16string f(face);
  std::copy(f.begin(), f.end(), t.Font.lfFaceName);
  t.Color = 0x112233;
  t.FontEx.SizeMark = 40;
  t.FontEx.FontHeight = 4;
  t.FontEx.FontWidth = 2;
}
}  // namespace

TEST(AuxPrintFrame, LinesTextsAndCornerLabels) {
  PrintFrame frame;
  PrintFrameInfo info;
  SetText(info, 1, u"Title", u"IPAGothic");
  SetText(info, 7, u"Side", u"@IPAGothic");
  SetText(info, 12, u"", u"IPAGothic");  // empty: skipped
  info.Km = 1;
  info.F3 = 0;
  frame.SetFrameInfo(info);
  CoordInfo plane;
  plane.SetCoordType(1);
  PrintFramePage page;
  page.baseFrame = &plane;
  page.corners[0] = _FPOINT(35000, 12000);
  page.corners[1] = _FPOINT(35000, 15000);
  page.corners[2] = _FPOINT(39000, 15000);
  page.corners[3] = _FPOINT(39000, 12000);
  RecordingDev dev;
  ASSERT_EQ(frame.DrawFrameAux(&dev, _FRECT(30, 30, 70, 60), page), 1);

  std::vector<const RecordedCall*> lines;
  for (const auto& c : dev.calls)
    if (c.op == "polyline") lines.push_back(&c);
  ASSERT_EQ(lines.size(), 2u);  // inner, then outer 10 mm further out
  EXPECT_NEAR(lines[0]->pts[0].x, 30, 1e-9);
  EXPECT_NEAR(lines[0]->pts[1].y, 60, 1e-9);
  EXPECT_NEAR(lines[1]->pts[0].x, 20, 1e-9);
  EXPECT_NEAR(lines[1]->pts[2].y, 70, 1e-9);

  const RecordedCall* title = TextOf(dev, u"Title");
  ASSERT_NE(title, nullptr);
  EXPECT_NEAR(title->pts[0].x, 20, 1e-9);
  EXPECT_NEAR(title->pts[0].y, 71, 1e-9);  // 1 mm above the outer frame
  EXPECT_EQ(title->align, 8);
  EXPECT_NEAR(title->height, 4, 1e-9);
  EXPECT_EQ(title->color, 0x112233u);
  const RecordedCall* side = TextOf(dev, u"Side");
  ASSERT_NE(side, nullptr);
  EXPECT_NEAR(side->pts[0].x, 19, 1e-9);
  EXPECT_NEAR(side->pts[0].y, 70, 1e-9);
  EXPECT_EQ(side->align, 10);
  EXPECT_NEAR(side->escapement, 90, 1e-9);

  const RecordedCall* a = TextOf(dev, u"35.00");
  const RecordedCall* b = TextOf(dev, u"12.00");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NEAR(a->pts[0].x, 30, 1e-9);
  EXPECT_NEAR(a->pts[0].y, 27, 1e-9);  // 3 mm below the bottom-left corner, upright
  EXPECT_NEAR(a->escapement, 90, 1e-9);
  EXPECT_EQ(a->align, 6);
  EXPECT_NEAR(b->pts[0].x, 27, 1e-9);
  EXPECT_NEAR(b->pts[0].y, 30, 1e-9);
  EXPECT_EQ(TextOf(dev, u"39.00") != nullptr, true);

  // Without a base frame the lines and texts stay, the labels go.
  page.baseFrame = nullptr;
  RecordingDev bare;
  frame.DrawFrameAux(&bare, _FRECT(30, 30, 70, 60), page);
  EXPECT_NE(TextOf(bare, u"Title"), nullptr);
  EXPECT_EQ(TextOf(bare, u"35.00"), nullptr);
  EXPECT_EQ(frame.DrawFrameAux(nullptr, _FRECT(30, 30, 70, 60), page), 1);
}
