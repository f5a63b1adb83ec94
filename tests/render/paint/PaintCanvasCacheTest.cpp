// The painter's canvases live for the whole paint: a drawer's canvas still
// draws after a nested drawing pushed the drawing object aside (GDI alone)
// and put it back, which asks the painter for two other canvases.
#include <gtest/gtest.h>

#include <memory>

#include "PaintFixture.h"
#include "draw/GdipCanvas.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/StyleDrawFixtures.h"
#include "project/KvtDispMode.h"
#include "render/paint/PaintCanvasCache.h"
#include "util/HxConf.h"

namespace {
constexpr COLORREF kGreen = RGB(0, 160, 0), kBlue = RGB(0, 0, 200);

int Count(const PaintPicture& p, COLORREF c, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += p.Pixel(x, y) == c;
  return n;
}
}  // namespace

TEST(PaintCanvasCache, ACanvasHandedOutOutlivesTheOthersOfItsDevice) {
  PaintPicture picture(40, 40);
  std::unique_ptr<HxGdiGraphics> graphics(HxGdiContext::Get()->CreateGraphics(picture.dc));
  ASSERT_NE(graphics, nullptr);
  PaintCanvasCache cache;
  PaintCanvas& smooth = cache.For(graphics.get(), picture.dc);
  EXPECT_TRUE(smooth.IsAntiAliased());
  PaintCanvas& plain = cache.For(nullptr, picture.dc);
  EXPECT_FALSE(plain.IsAntiAliased());
  EXPECT_EQ(&cache.For(graphics.get(), picture.dc), &smooth);
  EXPECT_EQ(&cache.For(nullptr, picture.dc), &plain);
  EXPECT_EQ(cache.Size(), 2u);
  const POINT square[] = {{5, 5}, {35, 5}, {35, 35}, {5, 35}, {5, 5}};
  smooth.FillSolidPolygon(square, 5, kGreen, 255);
  graphics->Flush();
  EXPECT_EQ(picture.Pixel(20, 20), kGreen);
  // Another device context: the canvases of the first one go.
  PaintPicture other(10, 10);
  cache.For(nullptr, other.dc);
  EXPECT_EQ(cache.Size(), 1u);
  cache.Clear();
  EXPECT_EQ(cache.Size(), 0u);
}

TEST(PaintCanvasCache, ADrawerDrawsThroughItsCanvasAfterANestedPush) {
  HxConfSetTarget(u"@None");
  for (bool gdip : {false, true}) {
    SCOPED_TRACE(gdip ? "GDI+" : "GDI");
    GdipSwitches switches(gdip, gdip);
    PaintPicture picture(120, 120);
    PaintProject data(1);
    auto* mode = new KvtDispMode;
    mode->SetDrawOrder(OrderOf({604}));
    data.project.AddDispMode(mode, 1);
    data.project.SetDispMode(mode);
    std::unique_ptr<HxGdiGraphics> graphics(gdip ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr);
    KvtPaint painter;
    int ran = 0;
    painter.Drawers().Register(PaintOp::kHiliteItems, [&](const PaintDrawArgs& a) {
      ++ran;
      // A nested drawing through GDI alone, as tiles and pictures do.
      a.painter.PushGraphics();
      const POINT left[] = {{10, 10}, {50, 10}, {50, 110}, {10, 110}, {10, 10}};
      a.painter.Canvas().FillSolidPolygon(left, 5, kBlue, 255);
      a.painter.PopGraphics();
      EXPECT_EQ(&a.painter.Canvas(), &a.canvas);
      const POINT right[] = {{70, 10}, {110, 10}, {110, 110}, {70, 110}, {70, 10}};
      a.canvas.FillSolidPolygon(right, 5, kGreen, 255);
    });
    const HxRotRect view(60, 60, 120, 120);
    const _FRECT device(0, 0, 120, 120);
    ASSERT_EQ(painter.Attach(graphics.get(), picture.dc, &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
    ASSERT_EQ(painter.Paint(1), 1);
    if (graphics) graphics->Flush();
    EXPECT_EQ(ran, 1);
    EXPECT_GT(Count(picture, kBlue, 10, 10, 50, 110), 1000);
    EXPECT_GT(Count(picture, kGreen, 70, 10, 110, 110), 1000);
  }
}
