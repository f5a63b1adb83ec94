// The 1024 x 768 picture of the drawing benchmarks and the random walks
// they draw.
#pragma once

#include <random>
#include <vector>

#include "platform/gdi/Gdi.h"

constexpr int kW = 1024, kH = 768;

// Random walks of 20 vertices with steps of up to 20 pixels, like map arcs.
inline std::vector<POINT> Polylines(int count, int vertices) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> x(0, kW - 1), y(0, kH - 1), step(-20, 20);
  std::vector<POINT> pts;
  pts.reserve(size_t(count) * size_t(vertices));
  for (int i = 0; i < count; ++i) {
    POINT p{x(rng), y(rng)};
    for (int v = 0; v < vertices; ++v) {
      pts.push_back(p);
      p.x += step(rng);
      p.y += step(rng);
    }
  }
  return pts;
}

struct Picture {
  Picture() {
    BITMAPINFO bmi{};
    bmi.bmiHeader = BITMAPINFOHEADER{40, kW, kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    dc = CreateCompatibleDC(nullptr);
    bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0);
    old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, kW, kH, WHITENESS);
  }
  ~Picture() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
};

