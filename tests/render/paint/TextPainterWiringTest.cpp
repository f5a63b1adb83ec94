/*
 * Text drawn through the painter's own text painter is first only collected as a label; a later
 * call on the painter puts it on the picture and empties the list.
 */
#include <gtest/gtest.h>

#include "PaintFixture.h"
#include "draw/GdiCanvas.h"
#include "render/paint/TextPainter.h"
#include "util/HxConf.h"

namespace {

TEST(TextPainterWiring, ThePainterOwnsOneAndDrawsItsCollectedLabels) {
  HxConfSetTarget(u"@None");
  RecordingServices services;
  PaintPicture picture(200, 100);
  PaintProject data{1};
  KvtPaint painter;
  TextPainter* tp = painter.GetTextPainter();
  ASSERT_NE(tp, nullptr);
  EXPECT_EQ(tp->nDpi, 76);
  AttachUnitView(painter, picture, data.project, 25000, 192);
  EXPECT_EQ(tp->nDpi, 192);

  LOGFONTW lf{};
  lf.lfHeight = -20;
  // Six units: the five letters and the terminating null.
  std::char_traits<char16_t>::copy(lf.lfFaceName, u"Arial", 6);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(picture.dc, font);
  SetBkMode(picture.dc, TRANSPARENT);
  GdiCanvas canvas(picture.dc);
  tp->DrawText(canvas, {20, 30}, u"Collected", lf, TextLabelArgs{}, TextBoxArgs{}, 0);
  // GDI does not delete a font still selected into a DC, so the old one goes back first.
  SelectObject(picture.dc, old);
  DeleteObject(font);
  ASSERT_EQ(tp->Labels().size(), 1u);
  EXPECT_EQ(picture.Pixel(25, 40), RGB(255, 255, 255));

  painter.DrawAlignedTexts(1);  // draws, then forgets the labels
  EXPECT_TRUE(tp->Labels().empty());
  int dark = 0;
  // The box starts at the label's point (20, 30) and is 25 rows high, enough for the 20-pixel
  // font.
  for (int y = 30; y < 55; ++y)
    for (int x = 20; x < 120; ++x) dark += GetRValue(picture.Pixel(x, y)) < 128;
  EXPECT_GT(dark, 0);
}

}  // namespace
