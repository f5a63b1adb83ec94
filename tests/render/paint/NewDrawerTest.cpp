// A drawer added the way a new drawer is (PinDrawer.h): registered in a
// painter's table for the entry of draw code 604 and run by the painter's own
// draw-order dispatch, with nothing of the painter changed, on both roads;
// its canvas lives for the whole paint.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "PaintFixture.h"
#include "PinDrawer.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/StyleDrawFixtures.h"
#include "project/KvtDispMode.h"
#include "util/HxConf.h"

namespace {
// Paints a 120 x 120 unit view of the project whose draw order is code 604
// alone; with pins, the pin drawer is registered for it first.
void PaintWith(PaintPicture& picture, bool gdip, PaintDrawer drawer) {
  GdipSwitches switches(gdip, gdip);
  PaintProject data(1);
  auto* mode = new KvtDispMode;
  mode->SetDrawOrder(OrderOf({604}));
  data.project.AddDispMode(mode, 1);
  data.project.SetDispMode(mode);
  std::unique_ptr<HxGdiGraphics> graphics(gdip ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr);
  KvtPaint painter;
  if (drawer) painter.Drawers().Register(PaintOp::kHiliteItems, std::move(drawer));
  const HxRotRect view(60, 60, 120, 120);
  const _FRECT device(0, 0, 120, 120);
  const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(graphics.get(), picture.dc);
  ASSERT_EQ(painter.Attach(*paintCanvas, &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
  ASSERT_EQ(painter.Paint(1), 1);
  if (graphics) graphics->Flush();
}

void PaintPins(PaintPicture& picture, bool gdip, const std::vector<MapPin>* pins) {
  PaintWith(picture, gdip, pins ? PaintDrawer(PinDrawer(*pins)) : PaintDrawer());
}

int Count(const PaintPicture& p, COLORREF c, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += p.Pixel(x, y) == c;
  return n;
}
}  // namespace

TEST(NewDrawer, RegisteredForItsCodeItDrawsThroughTheCanvasOnBothRoads) {
  HxConfSetTarget(u"@None");
  // Map (30, 40) is device (30, 80); the dot is 4 mm (15 px) above it.
  const std::vector<MapPin> pins{{_FPOINT(30, 40, 0), u"Well"}, {_FPOINT(90, 100, 0), u"Mill"}};
  for (bool gdip : {false, true}) {
    SCOPED_TRACE(gdip ? "GDI+" : "GDI");
    PaintPicture picture(120, 120);
    PaintPins(picture, gdip, &pins);
    EXPECT_EQ(picture.Pixel(30, 65), kPinDot);
    EXPECT_EQ(picture.Pixel(90, 5), kPinDot);
    EXPECT_GT(Count(picture, kPinStem, 30, 67, 31, 81), 10);  // the stem down to the point
    int ink = 0;  // the name right of the dot
    for (int y = 58; y < 73; ++y)
      for (int x = 36; x < 80; ++x) ink += picture.Pixel(x, y) != 0xFFFFFF;
    EXPECT_GT(ink, 20);
    EXPECT_EQ(Count(picture, kPinDot, 0, 85, 120, 120), 0);  // nothing below the lower pin
  }
  // Without the registration the entry is empty and nothing is drawn.
  PaintPicture plain(120, 120);
  PaintPins(plain, false, nullptr);
  EXPECT_EQ(Count(plain, 0xFFFFFF, 0, 0, 120, 120), 120 * 120);
}

// The painter keeps its canvases for the whole paint: a drawer's canvas still
// draws after a nested drawing pushed the drawing object aside (GDI alone)
// and put it back, which asks the painter for two other canvases.
TEST(NewDrawer, ItsCanvasStillDrawsAfterANestedDrawingThroughGdiAlone) {
  HxConfSetTarget(u"@None");
  constexpr COLORREF kGreen = RGB(0, 160, 0), kBlue = RGB(0, 0, 200);
  for (bool gdip : {false, true}) {
    SCOPED_TRACE(gdip ? "GDI+" : "GDI");
    PaintPicture picture(120, 120);
    int ran = 0;
    PaintWith(picture, gdip, [&](const PaintDrawArgs& a) {
      ++ran;
      a.painter.PushGraphics();
      const POINT left[] = {{10, 10}, {50, 10}, {50, 110}, {10, 110}, {10, 10}};
      a.painter.Canvas().FillPath(CanvasPath::Ring(left, 5), PaintCanvas::SolidPaint(kBlue, 255));
      a.painter.PopGraphics();
      EXPECT_EQ(&a.painter.Canvas(), &a.canvas);
      const POINT right[] = {{70, 10}, {110, 10}, {110, 110}, {70, 110}, {70, 10}};
      a.canvas.FillPath(CanvasPath::Ring(right, 5), PaintCanvas::SolidPaint(kGreen, 255));
    });
    EXPECT_EQ(ran, 1);
    EXPECT_GT(Count(picture, kBlue, 10, 10, 50, 110), 1000);
    EXPECT_GT(Count(picture, kGreen, 70, 10, 110, 110), 1000);
  }
}
