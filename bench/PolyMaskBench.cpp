// The polygon scan converter: a 10,000-vertex star filled into a 4096 x 4096
// mask beside cairo's aliased A1 fill of the same polygon, and the inner
// points of 255 rings of 2,000 vertices (the label pass of a countries map).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <vector>

#include "geom/PolyMask.h"

namespace {

constexpr int kMaskSide = 4096;

// A star of n vertices whose radius wobbles, centred in the mask.
std::vector<int> StarPolygon(int n) {
  std::vector<int> xy;
  xy.reserve(2 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    const double r = (i % 2 ? 1900.0 : 1200.0) * (0.9 + 0.1 * std::sin(7 * a));
    xy.push_back(static_cast<int>(2048 + r * std::cos(a)));
    xy.push_back(static_cast<int>(2048 + r * std::sin(a)));
  }
  return xy;
}

void BM_PolyMaskFill(benchmark::State& state) {
  const std::vector<int> xy = StarPolygon(10000);
  const size_t stride = kMaskSide / 8;
  std::vector<unsigned char> mask(stride * kMaskSide);
  PolyMask pm;
  for (auto _ : state) {
    std::fill(mask.begin(), mask.end(), 0);
    pm.FillMask(xy.data(), nullptr, 10000, kMaskSide, kMaskSide, mask.data());
    benchmark::DoNotOptimize(mask.data());
  }
}
BENCHMARK(BM_PolyMaskFill)->Unit(benchmark::kMillisecond);

void BM_CairoA1Fill(benchmark::State& state) {
  const std::vector<int> xy = StarPolygon(10000);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A1, kMaskSide, kMaskSide);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  for (auto _ : state) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_move_to(cr, xy[0], xy[1]);
    for (size_t i = 2; i < xy.size(); i += 2) cairo_line_to(cr, xy[i], xy[i + 1]);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_surface_flush(s);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_CairoA1Fill)->Unit(benchmark::kMillisecond);

// 255 wobbly rings of 2,000 vertices spread over a world-sized frame.
std::vector<std::vector<_FPOINT>> CountryRings() {
  std::vector<std::vector<_FPOINT>> rings(255);
  for (int k = 0; k < 255; ++k) {
    const double cx = -170 + (k % 17) * 20, cy = -80 + (k / 17) * 10, r = 4.5;
    for (int i = 0; i < 2000; ++i) {
      const double a = 2 * M_PI * i / 2000;
      const double rr = r * (0.6 + 0.3 * std::sin(5 * a + k) + 0.1 * std::sin(37 * a));
      rings[static_cast<size_t>(k)].emplace_back(cx + rr * std::cos(a), cy + rr * std::sin(a));
    }
  }
  return rings;
}

void BM_FindInnerPointCountries(benchmark::State& state) {
  const auto rings = CountryRings();
  PolyMask pm;
  pm.SetPosition(static_cast<int>(state.range(0)), 0);
  for (auto _ : state) {
    int found = 0;
    for (const auto& ring : rings) {
      _FPOINT p;
      found += pm.FindInnerPoint(ring.data(), nullptr, static_cast<int>(ring.size()), &p);
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindInnerPointCountries)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
