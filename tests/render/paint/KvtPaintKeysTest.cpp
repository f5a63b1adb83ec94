#include <gtest/gtest.h>

#include "PaintFixture.h"
#include "util/HxConf.h"

TEST(PaintKeys, NoPenEntryLeavesTheBlackStockPen) {
  HxConfSetTarget(u"@None");
  PaintPicture picture;
  PaintProject data(1);
  RecordingPainter painter;
  AttachUnitView(painter, picture, data.project);
  HPEN red = CreatePen(PS_SOLID, 1, 0xFF);
  SelectObject(picture.dc, red);
  EXPECT_EQ(painter.CreatePenForKey(987654321), nullptr);
  EXPECT_EQ(GetCurrentObject(picture.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(painter.CreateBrushForKey(987654321, 1), nullptr);
  DeleteObject(red);
}

TEST(PaintKeys, SymbolColoursByScaleBand) {
  HxConfSetTarget(u"@None");
  KvtPaint painter;
  painter.m_clrSym1000 = 255;
  const int band2 = 2 << 20, band4 = 4 << 20;
  const struct { COLORREF sym; int key; COLORREF color, expected; } cases[] = {
      {0xFFFFFFFF, band2, 0, 255},          {0xFFFFFFFF, band4, 0, 0},
      {0x00AA00, band4, 0xFFFFFFFF, 0x00AA00}, {0x00AA00, band2, 0, 255},
      {0x00AA00, band2, 0x123456, 0x123456}};
  for (const auto& c : cases) {
    painter.m_clrSym = c.sym;
    EXPECT_EQ(painter.ResolveSymbolColor(c.key, c.color), c.expected) << c.key << " " << c.color;
  }
}

TEST(PaintKeys, LabelCandidatePicks) {
  auto at = [](double x, int preferred = 0) {
    PaintLabelCandidate c;
    c.x = x, c.preferred = preferred;
    return c;
  };
  const PaintLabelCandidate three[] = {at(0), at(10), at(11)};
  EXPECT_EQ(KvtPaint::PickLabelCandidate(three, 3, 0), 1);  // mean 7: 10 is nearest
  EXPECT_EQ(KvtPaint::PickLabelCandidate(three, 3, 1), -1);
  const PaintLabelCandidate pilot[] = {at(0), at(10, 1), at(11, 1)};
  EXPECT_EQ(KvtPaint::PickLabelCandidate(pilot, 3, 1), 1);
  const PaintLabelCandidate tie[] = {at(0), at(10)};
  EXPECT_EQ(KvtPaint::PickLabelCandidate(tie, 2, 0), 0);  // equal distances: the lower index
  EXPECT_EQ(KvtPaint::PickLabelCandidate(three, 0, 0), 0);
}

TEST(PaintKeys, EdgeValuesMatchByTheirSwitchBits) {
  const struct { int32_t a, b; int expected; } cases[] = {
      {0x01000005, 0x01000009, 1},                      // edge off: colours do not matter
      {0x01000005, 0x02000005, 0},                      // bits 24-26 differ
      {static_cast<int32_t>(0x81000005), 0x01000005, 0},  // signs differ
      {static_cast<int32_t>(0x81000005), static_cast<int32_t>(0x81000005), 1},
      {static_cast<int32_t>(0x81000005), static_cast<int32_t>(0x81000006), 0},
      {static_cast<int32_t>(0x91000005), static_cast<int32_t>(0x91000006), 1}};  // bit 28 set: colours free
  for (const auto& c : cases) EXPECT_EQ(KvtPaint::EdgeValueMatch(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
}
