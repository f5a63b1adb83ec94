// The 1024 x 768 picture of the drawing benchmarks and the random walks
// they draw.
#pragma once

#include <vector>

#include "bench/BenchWalks.h"
#include "platform/gdi/Gdi.h"

constexpr int kW = 1024, kH = 768;

// Random walks of 20 vertices with steps of up to 20 pixels, like map arcs.
inline std::vector<POINT> Polylines(int count, int vertices) { return BenchWalks(count, vertices, kW, kH); }

struct Picture {
  explicit Picture(int w = kW, int h = kH) {
    BITMAPINFO bmi{};
    bmi.bmiHeader = BITMAPINFOHEADER{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    dc = CreateCompatibleDC(nullptr);
    bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0);
    old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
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

