// A label's edge as the smoothed text road stamps it: the coverage of a
// 29-letter name at the off-screen height (about 100 pixels), composited at
// the 16 places of an edge three pixels wide and once more for the text,
// beside pixman compositing each stamp's solid colour through the mask in
// turn (the pixels are the same).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <vector>

#include "BenchAlternate.h"
#include "platform/gdiplus/GdipStampOver.h"

namespace {

void BM_LabelEdgeStamps(benchmark::State& state) {
  const int mw = 1400, mh = 110, edge = static_cast<int>(state.range(0));
  cairo_surface_t* maskSurface = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
  cairo_t* cr = cairo_create(maskSurface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 80);
  cairo_move_to(cr, 4, 84);
  cairo_show_text(cr, "Democratic Republic of the Congo");
  cairo_destroy(cr);
  cairo_surface_flush(maskSurface);
  const uint8_t* mask = cairo_image_surface_get_data(maskSurface);
  const int mstride = cairo_image_surface_get_stride(maskSurface);
  const int pw = mw + 2 * edge + 8, ph = mh + 2 * edge + 8;
  std::vector<GdipMaskStamp> stamps;
  for (int i = 0; i <= edge; ++i)
    for (int j = 0; j <= edge; ++j) stamps.push_back({2 * i, 2 * j, 0xFFFFFFFFu});
  stamps.push_back({edge, edge, 0xFF202060u});
  std::vector<uint32_t> ours(size_t(pw) * size_t(ph)), theirs(ours.size());
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, pw, ph, theirs.data(), pw * 4);
  pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, mw, mh,
                                               reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(mask)), mstride);
  std::vector<pixman_image_t*> solids;
  for (const GdipMaskStamp& s : stamps) {
    const pixman_color_t c{uint16_t(((s.colour >> 16) & 0xFF) * 0x101), uint16_t(((s.colour >> 8) & 0xFF) * 0x101),
                           uint16_t((s.colour & 0xFF) * 0x101), 0xFFFF};
    solids.push_back(pixman_image_create_solid_fill(&c));
  }
  BenchAlternate(
      state,
      [&] {
        std::fill(ours.begin(), ours.end(), 0u);
        GdipCompositeStampsOver(GdipStampPicture{ours.data(), pw, ph, pw * 4}, GdipStampMask{mask, mw, mh, mstride},
                                stamps.data(), static_cast<int>(stamps.size()));
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        std::fill(theirs.begin(), theirs.end(), 0u);
        for (size_t s = 0; s < stamps.size(); ++s)
          pixman_image_composite32(PIXMAN_OP_OVER, solids[s], m, dst, 0, 0, 0, 0, stamps[s].x, stamps[s].y, mw, mh);
        benchmark::DoNotOptimize(theirs.data());
      });
  if (ours != theirs) state.SkipWithError("the stamped pixels differ from pixman's");
  for (pixman_image_t* s : solids) pixman_image_unref(s);
  pixman_image_unref(m);
  pixman_image_unref(dst);
  cairo_surface_destroy(maskSurface);
}

}  // namespace

BENCHMARK(BM_LabelEdgeStamps)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
