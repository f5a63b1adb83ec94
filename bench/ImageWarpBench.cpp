// The quadrilateral warp of a 2000 x 2000 24-bit image through a turned
// quadrilateral, beside cairo's nearest-neighbour transform of the same picture.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "image/KvtImage.h"

namespace {

// Times two ways of resampling a square picture turned about its centre, for comparison of their
// per-iteration times. TurnedQuad gives the warp its four corners, while the cairo side reaches
// the same turn through its transformation matrix, so both depend on kSide and kTurn.
constexpr int kSide = 2000;
constexpr double kTurn = 0.3;  // radians

// The source's corners turned about its centre: top-left, top-right, bottom-right, bottom-left.
void TurnedQuad(_FPOINT quad[4]) {
  const double c = std::cos(kTurn), s = std::sin(kTurn), h = kSide / 2.0;
  // Offsets from the centre. With h = 1000 the top-left corner lands near (340.2, -250.9), outside
  // the picture.
  const double corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  for (int k = 0; k < 4; ++k)
    quad[k] = _FPOINT(h + corners[k][0] * c - corners[k][1] * s, h + corners[k][0] * s + corners[k][1] * c);
}

void BM_WarpQuadEx(benchmark::State& state) {
  KvtImage src;
  KvtImage::CreateEx(&src, kSide, kSide, 24, 0, nullptr, 1, 0x336699);
  _FPOINT quad[4];
  TurnedQuad(quad);
  for (auto _ : state) {
    // The result is owned here and freed within the timed iteration.
    std::unique_ptr<KvtImage> out(src.WarpQuadEx(kSide, kSide, quad, nullptr, nullptr, nullptr));
    benchmark::DoNotOptimize(out.get());
  }
}
BENCHMARK(BM_WarpQuadEx)->Unit(benchmark::kMillisecond);

void BM_CairoNearestTransform(benchmark::State& state) {
  cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(dst);
    cairo_translate(cr, kSide / 2.0, kSide / 2.0);
    // Negative because cairo maps source to output: output corner k then samples the source at
    // quad[k].
    cairo_rotate(cr, -kTurn);
    cairo_translate(cr, -kSide / 2.0, -kSide / 2.0);
    // Set after the transform, since cairo fixes the pattern to the matrix current at this call.
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(dst);
  }
  cairo_surface_destroy(src);
  cairo_surface_destroy(dst);
}
BENCHMARK(BM_CairoNearestTransform)->Unit(benchmark::kMillisecond);

}  // namespace
