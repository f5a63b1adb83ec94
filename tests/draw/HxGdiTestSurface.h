// A white 32-bit memory device context and a drawing object on it, with pixel reads.
#pragma once

#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdiplus/GdipGraphics.h"

struct HxGdiTestSurface {
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HxGdiGraphics* g = nullptr;
  int w, h;
  HxGdiTestSurface(int width, int height, uint32_t fill = 0xFFFFFF) : w(width), h(height) {
    dc = CreateCompatibleDC(nullptr);
    bm = GdiBitmap::Create(w, h, 32, false, true);
    for (int y = 0; y < h; ++y) bm->FillSpan(y, 0, w, fill);
    SelectObject(dc, bm);
    g = HxGdiContext::Get()->CreateGraphics(dc);
    g->SetSmoothingMode(Gdiplus::SmoothingModeNone);
  }
  ~HxGdiTestSurface() {
    delete g;
    DeleteDC(dc);
    DeleteObject(bm);
  }
  // 0xRRGGBB of a pixel.
  uint32_t At(int x, int y) {
    g->Flush();
    return bm->GetPixel(x, y) & 0xFFFFFF;
  }
  bool Dark(int x, int y) { return (At(x, y) & 0xFF) < 128; }
  int CountDark() {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += Dark(x, y);
    return n;
  }
  // Pixels not white.
  int CountInked() {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += At(x, y) != 0xFFFFFF;
    return n;
  }
  // Pixels that differ from those of a surface of the same size.
  int CountApart(HxGdiTestSurface& other) {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += At(x, y) != other.At(x, y);
    return n;
  }
};
