// The HTML drawer's surface on a canvas: pixels put and read back on both
// backends, and the canvas's text state as it was when the surface goes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "draw/html/HtmlCanvasSurface.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"

namespace html {
namespace {

// A 32 x 16 white picture selected into a memory device context.
struct SmallPicture {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = GdiBitmap::Create(32, 16, 32, false, true);
  HGDIOBJ old;
  SmallPicture() {
    // Painting all sixteen rows white gives the tests a known backdrop: untouched pixels read as
    // RGB(255, 255, 255), and blends can be worked out from it.
    for (int y = 0; y < 16; ++y) bm->FillSpan(y, 0, 32, 0xFFFFFF);
    old = SelectObject(dc, bm);
  }
  ~SmallPicture() {
    // The bitmap has to leave the device context before it is deleted, since GDI does not delete
    // one that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
};

TEST(HtmlCanvasSurface, PixelsGoOnAndComeBackOnBothBackends) {
  for (bool gdip : {false, true}) {
    SmallPicture pic;
    // Null picks plain GDI. Declared before the canvas, which gets only a raw pointer to it, so
    // that it is destroyed after the canvas.
    std::unique_ptr<HxGdiGraphics> graphics(gdip ? HxGdiContext::Get()->CreateGraphics(pic.dc) : nullptr);
    // Without this check, a failed creation would let the second pass quietly run on GDI again.
    ASSERT_EQ(graphics != nullptr, gdip);
    std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(graphics.get(), pic.dc);
    ASSERT_EQ(canvas->IsAntiAliased(), gdip);
    HtmlCanvasSurface surface(*canvas, LOGFONTW{});
    const std::vector<COLORREF> put = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                       RGB(10, 20, 30), RGB(250, 240, 230), RGB(0, 0, 0)};
    // Colours go row by row: columns 30 to 32, rows 14 and 15. Column 32 is beyond the width of
    // 32, so put[2] and put[5] are lost and put[4] lands on (31, 15).
    surface.DrawPixels(30, 14, 3, 2, put.data());  // the right column lies off the picture
    EXPECT_EQ(GetPixel(pic.dc, 30, 14), RGB(255, 0, 0)) << gdip;
    EXPECT_EQ(GetPixel(pic.dc, 31, 15), RGB(250, 240, 230)) << gdip;
    // The filler differs from every expected colour, so the two entries off the picture must
    // really be written as white.
    std::vector<COLORREF> back(6, 0x123456);
    ASSERT_TRUE(surface.ReadPixels(30, 14, 3, 2, back.data()));
    const std::vector<COLORREF> want = {RGB(255, 0, 0), RGB(0, 255, 0), 0xFFFFFF,
                                        RGB(10, 20, 30), RGB(250, 240, 230), 0xFFFFFF};
    EXPECT_EQ(back, want) << gdip;
    EXPECT_FALSE(surface.ReadPixels(0, 0, 0, 4, back.data()));
  }
}

TEST(HtmlCanvasSurface, TranslucentFillsLetThePictureThroughAndTurnWithTheDevice) {
  for (bool gdip : {false, true}) {
    SmallPicture pic;
    std::unique_ptr<HxGdiGraphics> graphics(gdip ? HxGdiContext::Get()->CreateGraphics(pic.dc) : nullptr);
    std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(graphics.get(), pic.dc);
    HtmlCanvasSurface surface(*canvas, LOGFONTW{});
    surface.FillBox(RECT{0, 0, 4, 4}, RGB(0, 0, 255), 255);
    // At alpha 128 the overlap (2, 2)-(4, 4) keeps 127/255 of the blue: red 128, blue 127. Over
    // white, green and blue keep 127 while red stays 255.
    surface.FillBox(RECT{2, 2, 6, 6}, RGB(255, 0, 0), 128);
    EXPECT_EQ(GetPixel(pic.dc, 3, 3), RGB(128, 0, 127)) << gdip;    // red over blue
    EXPECT_EQ(GetPixel(pic.dc, 5, 5), RGB(255, 127, 127)) << gdip;  // red over white
    EXPECT_EQ(GetPixel(pic.dc, 6, 6), RGB(255, 255, 255)) << gdip;
    // Turned a quarter counter-clockwise onto (20, 8): the box (0, 0)-(4, 2) stands two pixels wide above it.
    const CanvasTransform turn{0, -1, 1, 0, 20, 8};
    // A point (x, y) goes to (20 + y, 8 - x), so the box covers (20, 4)-(22, 8). Alpha 64 leaves
    // 191 of the white's red and blue.
    canvas->PushTransform(turn);
    surface.FillBox(RECT{0, 0, 4, 2}, RGB(0, 255, 0), 64);
    canvas->PopTransform();
    EXPECT_EQ(GetPixel(pic.dc, 20, 6), RGB(191, 255, 191)) << gdip;
    EXPECT_EQ(GetPixel(pic.dc, 21, 5), RGB(191, 255, 191)) << gdip;
    // A box moved but not turned would cover (20, 8)-(24, 10) and colour this pixel.
    EXPECT_EQ(GetPixel(pic.dc, 23, 9), RGB(255, 255, 255)) << gdip;
  }
}

TEST(HtmlCanvasSurface, PutsTheCanvasTextStateBack) {
  SmallPicture pic;
  std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(nullptr, pic.dc);
  LOGFONTW before{};
  before.lfHeight = -11;
  // Eleven characters are copied without a terminator; the zeroed structure supplies it.
  std::char_traits<char16_t>::copy(before.lfFaceName, u"DejaVu Sans", 11);
  HFONT font = CreateFontIndirectW(&before);
  HGDIOBJ stock = SelectObject(pic.dc, font);
  SetBkMode(pic.dc, TRANSPARENT);
  SetTextColor(pic.dc, RGB(1, 2, 3));
  SetBkColor(pic.dc, RGB(4, 5, 6));
  {
    HtmlCanvasSurface surface(*canvas, before);
    HtmlFont big;
    big.height = 14;
    big.weight = 700;
    big.face = u"DejaVu Serif";
    surface.SelectFont(big);
    EXPECT_GT(surface.Metrics().height, 10);
    EXPECT_GT(surface.TextExtent(u"xx").cx, surface.TextExtent(u"x").cx);
    // Empty text still has the full line height.
    EXPECT_EQ(surface.TextExtent(u"").cy, surface.Metrics().height);
    surface.SetTextColors(2, RGB(200, 0, 0), RGB(0, 0, 200));
    EXPECT_EQ(canvas->BackgroundMode(), OPAQUE);
    surface.DrawRun(0, 0, u"Ab");
    surface.SetTextColors(1, RGB(0, 200, 0), RGB(0, 0, 100));
    EXPECT_EQ(canvas->TextFont().lfWeight, 700);
  }
  EXPECT_EQ(canvas->BackgroundMode(), TRANSPARENT);
  EXPECT_EQ(canvas->TextColour(), RGB(1, 2, 3));
  // The setter returns the colour it replaces, so this reads the restored value while overwriting
  // it.
  EXPECT_EQ(canvas->SetBackgroundColour(0), RGB(4, 5, 6));
  EXPECT_EQ(std::u16string(canvas->TextFont().lfFaceName), u"DejaVu Sans");
  // The font is deselected before it is deleted.
  SelectObject(pic.dc, stock);
  DeleteObject(font);
}

}  // namespace
}  // namespace html
