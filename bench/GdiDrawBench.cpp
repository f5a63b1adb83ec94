// One-pixel polylines and polygon fills on a 1024 x 768 picture through the
// drawing layer, beside the same work done by plain cairo (antialiasing off):
// each side on its own, and both alternating in one run with their ratio.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <random>
#include <vector>

#include "BenchCanvas.h"
#include "bench/BenchAlternate.h"
#include "platform/gdi/Gdi.h"

namespace {

// Times the same polylines and polygons through the GDI calls and through cairo, with point lists
// built before the clock starts. The single benchmarks let the library choose the number of
// rounds; the paired ones put both loops in lambdas and hand them to BenchAlternate. Each loop
// steps through one flat point array, so its stride has to equal the vertex count given to the
// generator. Pens, brushes, colours and line widths are set once, outside the timing.
void BM_GdiPolylines(benchmark::State& state) {
  const auto pts = Polylines(100000, 20);
  Picture pic;
  HPEN pen = CreatePen(static_cast<int>(state.range(0)), 1, RGB(0, 0, 255));
  SelectObject(pic.dc, pen);
  for (auto _ : state)
    for (size_t i = 0; i < pts.size(); i += 20) Polyline(pic.dc, pts.data() + i, 20);
  // A GDI object must not be deleted while a DC has it selected, so a stock pen takes its place
  // first.
  SelectObject(pic.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}
BENCHMARK(BM_GdiPolylines)->Arg(PS_SOLID)->Arg(PS_DOT)->Unit(benchmark::kMillisecond);

void BM_CairoPolylines(benchmark::State& state) {
  const auto pts = Polylines(100000, 20);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgb(cr, 0, 0, 1);
  for (auto _ : state)
    for (size_t i = 0; i < pts.size(); i += 20) {
      // The half pixel moves the line onto pixel centres. At x = 10 a vertical line of width 1
      // then covers 10 to 11, one whole pixel column; without it the line would straddle two, from
      // 9.5 to 10.5.
      cairo_move_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
      for (size_t v = 1; v < 20; ++v) cairo_line_to(cr, pts[i + v].x + 0.5, pts[i + v].y + 0.5);
      // Stroking also empties the path, so the next polyline starts afresh.
      cairo_stroke(cr);
    }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_CairoPolylines)->Unit(benchmark::kMillisecond);

// Returns count * vertices points in one array, polygon i starting at i * vertices. The corners
// are scattered up to 50 pixels about a centre inside the picture, so the outlines usually cross
// themselves and some reach past the edges: a centre at x = 10 can have a corner at -40. The fixed
// seed gives both sides the same polygons.
std::vector<POINT> Polygons(int count, int vertices) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> x(0, kW - 1), y(0, kH - 1), off(-50, 50);
  std::vector<POINT> pts;
  for (int i = 0; i < count; ++i) {
    const POINT c{x(rng), y(rng)};
    for (int v = 0; v < vertices; ++v) pts.push_back(POINT{c.x + off(rng), c.y + off(rng)});
  }
  return pts;
}

void BM_GdiPolygons(benchmark::State& state) {
  const auto pts = Polygons(10000, 10);
  Picture pic;
  HBRUSH br = CreateSolidBrush(RGB(0, 200, 0));
  SelectObject(pic.dc, br);
  // Polygon draws an outline as well as the inside; the null pen leaves just the fill, which is
  // all that cairo_fill does.
  SelectObject(pic.dc, GetStockObject(NULL_PEN));
  for (auto _ : state)
    for (size_t i = 0; i < pts.size(); i += 10) Polygon(pic.dc, pts.data() + i, 10);
  SelectObject(pic.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(br);
}
BENCHMARK(BM_GdiPolygons)->Unit(benchmark::kMillisecond);

void BM_CairoPolygons(benchmark::State& state) {
  const auto pts = Polygons(10000, 10);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Matches GDI's default alternate fill mode. Cairo's own default is the winding rule, which
  // would fill other parts of self-crossing polygons.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgb(cr, 0, 0.8, 0);
  for (auto _ : state)
    for (size_t i = 0; i < pts.size(); i += 10) {
      cairo_move_to(cr, pts[i].x, pts[i].y);
      for (size_t v = 1; v < 10; ++v) cairo_line_to(cr, pts[i + v].x, pts[i + v].y);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_CairoPolygons)->Unit(benchmark::kMillisecond);

// Cairo's picture, set up as the drawing benchmarks use it.
struct CairoPicture {
  // Has to be declared before cr, whose initialiser uses it: members are initialised in the order
  // of declaration.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(s);
  CairoPicture() { cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE); }
  ~CairoPicture() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
};

void BM_PolylinesBesideCairo(benchmark::State& state) {
  const auto pts = Polylines(100000, 20);
  Picture pic;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  SelectObject(pic.dc, pen);
  CairoPicture c;
  cairo_set_line_width(c.cr, 1);
  cairo_set_source_rgb(c.cr, 0, 0, 1);
  // The lambdas capture by reference and run only inside BenchAlternate below, while the pen, the
  // picture and the points are still alive.
  auto ours = [&] {
    for (size_t i = 0; i < pts.size(); i += 20) Polyline(pic.dc, pts.data() + i, 20);
  };
  auto peer = [&] {
    for (size_t i = 0; i < pts.size(); i += 20) {
      cairo_move_to(c.cr, pts[i].x + 0.5, pts[i].y + 0.5);
      for (size_t v = 1; v < 20; ++v) cairo_line_to(c.cr, pts[i + v].x + 0.5, pts[i + v].y + 0.5);
      cairo_stroke(c.cr);
    }
  };
  BenchAlternate(state, ours, peer);
  SelectObject(pic.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}
// A fixed count of 20 rounds replaces the library's own choice by elapsed time.
BENCHMARK(BM_PolylinesBesideCairo)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PolygonsBesideCairo(benchmark::State& state) {
  const auto pts = Polygons(10000, 10);
  Picture pic;
  HBRUSH br = CreateSolidBrush(RGB(0, 200, 0));
  SelectObject(pic.dc, br);
  SelectObject(pic.dc, GetStockObject(NULL_PEN));
  CairoPicture c;
  cairo_set_fill_rule(c.cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgb(c.cr, 0, 0.8, 0);
  auto ours = [&] {
    for (size_t i = 0; i < pts.size(); i += 10) Polygon(pic.dc, pts.data() + i, 10);
  };
  auto peer = [&] {
    for (size_t i = 0; i < pts.size(); i += 10) {
      // No half pixel here: a fill is bounded by its corner coordinates and has no line width to
      // centre on a pixel.
      cairo_move_to(c.cr, pts[i].x, pts[i].y);
      for (size_t v = 1; v < 10; ++v) cairo_line_to(c.cr, pts[i + v].x, pts[i + v].y);
      cairo_close_path(c.cr);
      cairo_fill(c.cr);
    }
  };
  BenchAlternate(state, ours, peer);
  SelectObject(pic.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(br);
}
BENCHMARK(BM_PolygonsBesideCairo)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
