// Drawings under the clip a turned view makes of a rectangle (a staircase of
// some hundred boxes) on a 1024 x 512 ARGB picture: through the GDI+ layer, beside
// cairo alone handed every box of the clip, as the layer handed them before.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/BenchAlternate.h"
#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipPath.h"
#include "platform/gdiplus/GdipPen.h"

using namespace Gdiplus;

namespace {

constexpr int kW = 1024, kH = 512;

// The picture's rectangle turned by 20 degrees about its centre.
Region TurnedClip() {
  const double a = 20 * std::acos(-1.0) / 180, c = std::cos(a), s = std::sin(a);
  std::vector<PointF> pts;
  for (const auto& [x, y] : {std::pair{-420.0, -200.0}, {420.0, -200.0}, {420.0, 200.0}, {-420.0, 200.0}})
    pts.emplace_back(REAL(kW / 2 + x * c - y * s), REAL(kH / 2 + x * s + y * c));
  GraphicsPath p;
  p.AddPolygon(pts.data(), INT(pts.size()));
  return Region(&p);
}

// Figures of a map: `count` polylines of `n` points each, `size` pixels across.
std::vector<std::vector<PointF>> Figures(int count, int n, double size) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<std::vector<PointF>> out(static_cast<size_t>(count));
  for (auto& f : out) {
    const double cx = u(rng) * kW, cy = u(rng) * kH;
    for (int i = 0; i < n; ++i) {
      const double t = 2 * std::acos(-1.0) * i / n, r = size / 2 * (0.6 + 0.4 * u(rng));
      f.emplace_back(REAL(cx + r * std::cos(t)), REAL(cy + r * std::sin(t)));
    }
  }
  return out;
}

// What the layer set up on cairo before: every box of the clip, the half
// pixel, antialiasing and its tolerance.
cairo_t* CairoUnderBoxes(cairo_surface_t* s, const Region& clip) {
  cairo_t* cr = cairo_create(s);
  int n = 0;
  const pixman_box32_t* r = clip.Area().Rects(n);
  for (int i = 0; i < n; ++i) cairo_rectangle(cr, r[i].x1, r[i].y1, r[i].x2 - r[i].x1, r[i].y2 - r[i].y1);
  cairo_clip(cr);
  cairo_translate(cr, 0.5, 0.5);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_set_tolerance(cr, 0.1);
  return cr;
}

void Path(cairo_t* cr, const std::vector<PointF>& f, bool bClose) {
  cairo_move_to(cr, f[0].X, f[0].Y);
  for (size_t i = 1; i < f.size(); ++i) cairo_line_to(cr, f[i].X, f[i].Y);
  if (bClose) cairo_close_path(cr);
}

void Run(benchmark::State& state, bool bFill, int count, int n, double size) {
  Bitmap pic(kW, kH, PixelFormat32bppARGB);
  const Region clip = TurnedClip();
  const std::vector<std::vector<PointF>> figs = Figures(count, n, size);
  cairo_surface_t* s = pic.Surface();
  BenchAlternate(
      state,
      [&] {
        Graphics g(&pic);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        g.SetClip(&clip);
        SolidBrush brush(Color(160, 40, 120, 200));
        Pen pen(Color(255, 90, 60, 30), 1.5);
        for (const auto& f : figs)
          if (bFill) g.FillPolygon(&brush, f.data(), INT(f.size()));
          else g.DrawLines(&pen, f.data(), INT(f.size()));
      },
      [&] {
        for (const auto& f : figs) {
          cairo_t* cr = CairoUnderBoxes(s, clip);
          Path(cr, f, bFill);
          if (bFill) {
            cairo_set_source_rgba(cr, 40 / 255.0, 120 / 255.0, 200 / 255.0, 160 / 255.0);
            cairo_fill(cr);
          } else {
            cairo_set_source_rgb(cr, 90 / 255.0, 60 / 255.0, 30 / 255.0);
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
          }
          cairo_destroy(cr);
        }
      });
}

void BM_StrokesUnderTurnedClip(benchmark::State& state) { Run(state, false, 2000, 12, 24); }
void BM_SmallFillsUnderTurnedClip(benchmark::State& state) { Run(state, true, 2000, 12, 24); }
void BM_CountryFillsUnderTurnedClip(benchmark::State& state) { Run(state, true, 100, 400, 300); }
void BM_PictureFillUnderTurnedClip(benchmark::State& state) { Run(state, true, 1, 2000, 1400); }

BENCHMARK(BM_StrokesUnderTurnedClip)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SmallFillsUnderTurnedClip)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CountryFillsUnderTurnedClip)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PictureFillUnderTurnedClip)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
