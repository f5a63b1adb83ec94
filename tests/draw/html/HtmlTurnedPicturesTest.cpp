// Pictures of a turned HTML label turn whole: inline pictures (plain and
// with a mask colour) and a table's tiled background drawn through the
// canvas surface under the label's turn are held against the same label
// drawn level and turned as one picture by cairo (nearest-pixel sampling,
// the rule the device's blits follow), on GDI and with a GDI+ drawing
// object on the device.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "draw/html/HtmlCanvasSurface.h"
#include "draw/html/HtmlDrawer.h"
#include "draw/html/HtmlImages.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"
#include "support/TestDataPath.h"
#include "util/HxWideText.h"

namespace html {
namespace {

// A ground no pixel of four-by-two.png has.
constexpr COLORREF kGround = RGB(0, 128, 128);

// A w x h picture of the ground colour selected into a memory device context.
struct GroundPicture {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm;
  HGDIOBJ old;
  GroundPicture(int w, int h) : bm(GdiBitmap::Create(w, h, 32, false, true)) {
    for (int y = 0; y < h; ++y) bm->FillSpan(y, 0, w, 0x008080);
    old = SelectObject(dc, bm);
  }
  ~GroundPicture() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
  GroundPicture(const GroundPicture&) = delete;
  GroundPicture& operator=(const GroundPicture&) = delete;
};

// Pictures only, so that no run of text differs between the turned road and cairo's turn.
constexpr const char16_t* kMarkup =
    u"<img src=four-by-two.png width=1000% height=1000%> "
    u"<img src=four-by-two.png width=500% height=1500% mask=#ff00ff><br>"
    u"<table background=\"file: four-by-two.png\" cellpadding=7 cellspacing=0><tr><td>"
    u"<img src=four-by-two.png width=300% height=300%></td></tr></table>";

// The label drawn into (0, 0, size) on a picture, under turn when one is given.
SIZE DrawLabel(GroundPicture& picture, bool gdip, const CanvasTransform* turn) {
  std::unique_ptr<HxGdiGraphics> graphics(gdip ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr);
  EXPECT_EQ(graphics != nullptr, gdip);
  std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(graphics.get(), picture.dc);
  LOGFONTW lf{};
  lf.lfHeight = -12;
  std::char_traits<char16_t>::copy(lf.lfFaceName, u"DejaVu Sans", 11);
  CPPHtmlDrawer drawer;
  drawer.m_nDpi = 96;
  drawer.m_lfBase = lf;
  HtmlFileImageLoader loader({HxU16FromUtf8(KvtTestDataPath("draw/html").string())});
  drawer.m_pImageLoader = &loader;
  SIZE size;
  {
    HtmlCanvasSurface surface(*canvas, lf);
    size = drawer.Layout(surface, kMarkup, RECT{0, 0, 0, 0}, kLayoutMeasure | kLayoutBaseFont);
    if (turn) canvas->PushTransform(*turn);
    drawer.Layout(surface, kMarkup, RECT{0, 0, size.cx, size.cy}, kLayoutBaseFont);
    if (turn) canvas->PopTransform();
  }
  if (graphics) graphics->Flush();
  return size;
}

TEST(HtmlTurnedPictures, TurnWholeAsTheLevelLabelTurnedByCairo) {
  constexpr int kSide = 240;
  for (bool gdip : {false, true})
    for (double angle : {25.0, 90.0, -40.0}) {
      SCOPED_TRACE(std::string(gdip ? "gdip " : "gdi ") + std::to_string(angle));
      // Level, on a picture of the label's own size.
      GroundPicture probe(kSide, kSide);
      const SIZE size = DrawLabel(probe, gdip, nullptr);
      ASSERT_GT(size.cx, 60);
      ASSERT_GT(size.cy, 60);
      GroundPicture level(size.cx, size.cy);
      ASSERT_EQ(DrawLabel(level, gdip, nullptr).cx, size.cx);

      // The turn of the text painter: counter-clockwise, the label's centre on the picture's.
      const double t = angle * std::numbers::pi / 180;
      const float c = static_cast<float>(std::cos(t)), s = static_cast<float>(std::sin(t));
      const float tx = static_cast<float>(kSide / 2 - (size.cx / 2 * c + size.cy / 2 * s));
      const float ty = static_cast<float>(kSide / 2 - (size.cy / 2 * c - size.cx / 2 * s));
      const CanvasTransform turn{c, -s, s, c, tx, ty};
      GroundPicture turned(kSide, kSide);
      DrawLabel(turned, gdip, &turn);

      GroundPicture judged(kSide, kSide);
      cairo_surface_t* from = level.bm->LockSurface();
      cairo_surface_t* into = judged.bm->LockSurface();
      cairo_t* cr = cairo_create(into);
      cairo_matrix_t m;
      cairo_matrix_init(&m, turn.m11, turn.m12, turn.m21, turn.m22, turn.dx, turn.dy);
      cairo_set_matrix(cr, &m);
      cairo_set_source_surface(cr, from, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
      cairo_paint(cr);
      cairo_destroy(cr);
      cairo_surface_flush(into);
      judged.bm->UnlockSurface(into);
      level.bm->UnlockSurface(from);

      // Every pixel of the label's turned box: gaps show the ground where
      // cairo's turn has a picture; a pixel the mask lets through may take
      // its neighbour's ground (read back at the pixel's corner).
      int inside = 0, gaps = 0, differ = 0;
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const double dx = x + 0.5 - tx, dy = y + 0.5 - ty;
          const double u = dx * c - dy * s, v = dx * s + dy * c;
          if (u < 0 || v < 0 || u >= size.cx || v >= size.cy) continue;
          ++inside;
          const COLORREF want = GetPixel(judged.dc, x, y), got = GetPixel(turned.dc, x, y);
          if (got == want) continue;
          ++differ;
          if (got == kGround) ++gaps;
        }
      ASSERT_GT(inside, size.cx * size.cy * 9 / 10);
      EXPECT_EQ(gaps, 0);
      EXPECT_LE(differ, inside / 200) << inside;
    }
}

}  // namespace
}  // namespace html
