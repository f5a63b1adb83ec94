// A white memory device context (32 bits unless asked) for drawing tests, with pixel reads.
#pragma once

#include <vector>

#include "platform/gdi/GdiDc.h"
#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipGraphics.h"

struct GdipTestSurface {
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  GdipTestSurface(int w, int h, uint32_t fill = 0xFFFFFF, int bpp = 32) {
    dc = CreateCompatibleDC(nullptr);
    bm = GdiBitmap::Create(w, h, bpp, false, true);
    for (int y = 0; y < h; ++y) bm->FillSpan(y, 0, w, fill);
    SelectObject(dc, bm);
  }
  ~GdipTestSurface() {
    DeleteDC(dc);
    DeleteObject(bm);
  }
  uint32_t At(int x, int y) const { return bm->GetPixel(x, y) & 0xFFFFFF; }
  int R(int x, int y) const { return int(At(x, y) >> 16); }
  int G(int x, int y) const { return int((At(x, y) >> 8) & 0xFF); }
  int B(int x, int y) const { return int(At(x, y) & 0xFF); }
};

// The pixels of the surface's top left w x h, row after row, as At reads them.
std::vector<uint32_t> PixelsOf(const GdipTestSurface& s, int w, int h);

// The pixels of a picture, row after row, as its GetPixel reads them.
std::vector<Gdiplus::ARGB> PixelsOf(const Gdiplus::Bitmap& picture);
