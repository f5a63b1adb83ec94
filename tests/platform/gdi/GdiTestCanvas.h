// A small white picture in a memory device context, and ways to read its
// pixels back as text rows for readable expectations.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

class GdiTestCanvas {
 public:
  GdiTestCanvas(int w, int h, int bpp = 24, bool bottomUp = true) : m_w(w), m_h(h) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = bottomUp ? h : -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
    dc = CreateCompatibleDC(nullptr);
    bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
  }
  ~GdiTestCanvas() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }

  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }

  // One text row per pixel row: '.' for white, '#' for black, 'o' for any other colour.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (int y = 0; y < m_h; ++y) {
      std::string r;
      for (int x = 0; x < m_w; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        r += c == RGB(255, 255, 255) ? '.' : c == RGB(0, 0, 0) ? '#' : 'o';
      }
      out.push_back(r);
    }
    return out;
  }

  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < m_h; ++y)
      for (int x = 0; x < m_w; ++x) n += GetPixel(dc, x, y) == c;
    return n;
  }

  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ old = nullptr;
  void* bits = nullptr;

 private:
  int m_w, m_h;
};
