// The pixel writer shared by every fill: a paint (solid colour or a tile
// anchored at the device origin, such as a hatch) written span by span
// through the clip, optionally under a ternary raster operation.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gdi/GdiDc.h"

struct GdiPaint {
  bool bNone = true;
  bool bSolid = false;
  uint32_t xrgb = 0;    // solid colour
  uint32_t stored = 0;  // solid colour as the target stores it
  int tw = 0, th = 0;   // tile size
  int ox = 0, oy = 0;   // tile origin on the device
  std::vector<uint32_t> tileXrgb;
  std::vector<uint32_t> tileStored;
  std::vector<uint8_t> tileOn;  // 0 where a transparent hatch leaves the target alone

  static GdiPaint Solid(const GdiBitmap& bm, uint32_t xrgb);
  // The paint of a brush in a device context (hatch background and pattern
  // colours from its background mode and colours).
  static GdiPaint FromBrush(const GdiDc& dc, const GdiBrush* brush, const GdiBitmap& bm);
  // The pattern colour at a device pixel, and whether the pattern covers it.
  bool At(int x, int y, uint32_t& xrgb) const;
};

class GdiSpanWriter {
 public:
  // rop3 is the operation byte of a raster operation over pattern and
  // destination; 0xF0 (pattern copy) is the plain fill.
  GdiSpanWriter(GdiBitmap& bm, const GdiArea& area, const GdiPaint& paint, uint8_t rop3 = 0xF0);
  void Span(int y, int x0, int x1);
  static void Callback(void* ctx, int y, int x0, int x1) { static_cast<GdiSpanWriter*>(ctx)->Span(y, x0, x1); }
  int Top() const { return m_box.top; }
  int Bottom() const { return m_box.bottom; }

 private:
  void Write(int y, int x0, int x1);
  GdiBitmap& m_bm;
  [[maybe_unused]] const GdiArea& m_area;
  const GdiPaint& m_paint;
  uint8_t m_rop;
  GdiBox m_box;
  const pixman_box32_t* m_rects;
  int m_nRects;
  std::vector<uint32_t> m_row;
};

// The result of a ternary raster operation byte on pattern, source and destination bits.
uint32_t GdiRop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d);

// The parts of row y between x0 and x1 (exclusive) that lie in the area.
void GdiClipIntervals(const GdiArea& area, int y, int x0, int x1, std::vector<std::pair<int, int>>& out);

// Fills an area (device pixels) with a brush.
void GdiFillArea(GdiDc& dc, const GdiArea& area, const GdiBrush* brush);
