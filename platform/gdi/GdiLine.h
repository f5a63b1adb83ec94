// The one-pixel line rasteriser of cosmetic pens, drawing as GDI does: one
// pixel per step along the major axis, the last pixel of a line left out, and
// the dash pattern running on from one segment of a polyline to the next,
// with the gaps in the background colour when the background is opaque.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiRegion.h"

class GdiLineRaster {
 public:
  // dashes: on, off, ... lengths in pixels (empty for solid). Colours are 0x00RRGGBB.
  GdiLineRaster(GdiBitmap& bm, const GdiArea& area, uint32_t fg, const std::vector<int>& dashes, bool bOpaqueGaps,
                uint32_t bg);
  // Starts the dash pattern afresh (each polyline call does).
  void ResetDash();
  // Draws from a to b without b; the dash pattern goes on from the last call.
  void Segment(POINT a, POINT b);
  void Polyline(const POINT* p, size_t n, bool bClose = false);
  // Moves the dash pattern on by n pixels without drawing.
  void Skip(int64_t n) { Advance(n); }

 private:
  template <int Bpp, int Clip, bool Dashed>
  void Run(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t iFrom, int64_t iTo);
  void Draw(int bpp, int clip, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t iFrom, int64_t iTo);
  void Advance(int64_t n);
  void Plot(int x, int y, uint32_t v);

  GdiBitmap& m_bm;
  const GdiArea& m_area;
  GdiBox m_box;
  bool m_bSingleRect;
  uint32_t m_fg, m_bg;
  bool m_bOpaqueGaps;
  std::vector<int> m_dashes;
  int64_t m_nPattern = 0;
  size_t m_nDash = 0;
  int m_nLeft = 0;
};
