// The demo map's labels brought onto the picture: 29 off-screen pieces of
// smoothed text 98 pixels high and 133 to 644 wide, shrunk 3.5 times
// through Graphics::DrawImage with the text painter's image attributes (an
// opacity matrix and the key colour mapped away), beside cairo drawing the
// same pieces with those attributes applied to a copy first (the pixels are
// the same). On a 1024 x 512 picture and on a 256 x 128 one that cuts most
// of them off.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchAlternate.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipGraphics.h"

using namespace Gdiplus;

namespace {

struct Piece {
  std::unique_ptr<Bitmap> bitmap;
  int x, y;
};

std::vector<Piece> Pieces(int pictureW, int pictureH) {
  const char16_t* names[] = {u"Mongolia", u"Kazakhstan", u"Democratic Republic of the Congo", u"Peru",
                             u"Brazil", u"Saudi Arabia", u"Algeria", u"Indonesia", u"Australia", u"Canada"};
  std::vector<Piece> out;
  for (int i = 0; i < 29; ++i) {
    const std::u16string name = names[i % 10];
    // As the painter sizes them: the text's extent and a margin.
    Font font(u"DejaVu Sans", 42, FontStyleRegular, UnitPixel);
    RectF extent;
    {
      Bitmap one(1, 1, PixelFormat32bppARGB);
      Graphics(&one).MeasureString(reinterpret_cast<const WCHAR*>(name.c_str()), int(name.size()), &font,
                                   PointF(0, 0), &extent);
    }
    const int w = int(extent.Width * 1.25f) + 32, h = 98;
    auto b = std::make_unique<Bitmap>(w, h, PixelFormat32bppARGB);
    {
      Graphics g(b.get());
      g.SetTextRenderingHint(TextRenderingHintAntiAlias);
      const Graphics::StringStamp stamp{16, 16, 0xFF202020u};
      g.DrawStringStamps(reinterpret_cast<const WCHAR*>(name.c_str()), int(name.size()), &font, RectF(0, 0, 0, 0),
                         nullptr, &stamp, 1);
    }
    out.push_back({std::move(b), (i * 131) % pictureW - 20, (i * 71) % pictureH - 10});
  }
  return out;
}

ImageAttributes PainterAttributes() {
  ImageAttributes attr;
  ColorMatrix m{};
  for (int i = 0; i < 5; ++i) m.m[i][i] = 1;
  attr.SetColorMatrix(&m, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
  ColorMap key{Color(0xFFFFFFFFu), Color(0)};
  attr.SetRemapTable(1, &key, ColorAdjustTypeBitmap);
  return attr;
}

void Labels(benchmark::State& state, int pictureW, int pictureH) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = GdiBitmap::Create(pictureW, pictureH, 32, false, true);
  SelectObject(dc, bm);
  const std::vector<Piece> pieces = Pieces(pictureW, pictureH);
  const ImageAttributes attr = PainterAttributes();
  Graphics g(dc);
  g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
  auto ours = [&] {
    for (const Piece& p : pieces) {
      const int sw = int(p.bitmap->GetWidth()), sh = int(p.bitmap->GetHeight());
      g.DrawImage(p.bitmap.get(), Rect(p.x, p.y, int(sw / 3.5), int(sh / 3.5)), 0, 0, sw, sh, UnitPixel, &attr);
    }
    g.Flush();
  };
  auto cairoRoad = [&] {
    cairo_surface_t* target = bm->LockSurface();
    cairo_t* cr = cairo_create(target);
    for (const Piece& p : pieces) {
      const int sw = int(p.bitmap->GetWidth()), sh = int(p.bitmap->GetHeight());
      const int dw = int(sw / 3.5), dh = int(sh / 3.5);
      cairo_surface_t* adjusted = attr.Apply(p.bitmap->Surface(), ColorAdjustTypeBitmap);
      cairo_save(cr);
      cairo_rectangle(cr, p.x, p.y, dw, dh);
      cairo_clip(cr);
      cairo_translate(cr, p.x, p.y);
      cairo_scale(cr, double(dw) / sw, double(dh) / sh);
      cairo_pattern_t* pattern = cairo_pattern_create_for_surface(adjusted);
      cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
      cairo_pattern_set_filter(pattern, CAIRO_FILTER_BEST);
      cairo_set_source(cr, pattern);
      cairo_pattern_destroy(pattern);
      cairo_rectangle(cr, 0, 0, sw, sh);
      cairo_fill(cr);
      cairo_restore(cr);
      cairo_surface_destroy(adjusted);
    }
    cairo_destroy(cr);
    bm->UnlockSurface(target);
  };
  BenchAlternate(state, ours, cairoRoad);
  DeleteDC(dc);
  DeleteObject(bm);
}

void BM_DemoLabelPieces(benchmark::State& state) { Labels(state, int(state.range(0)), int(state.range(1))); }
BENCHMARK(BM_DemoLabelPieces)->Args({1024, 512})->Args({256, 128})->Unit(benchmark::kMillisecond);

}  // namespace
