// The pixels a drawing clipped to a region's one-box extent must leave as
// they were: those of the extent outside the region, copied before the
// drawing and put back after it. cairo fills and strokes under a clip of
// several boxes by cutting the figure against every box in a sweep whose
// tied events are taken in the order of their addresses in memory, so the
// same drawing could give other bytes from one paint to the next; under one
// box it makes no such cut.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/gdi/GdiRegion.h"

namespace Gdiplus {

class GdipOutsideKeep {
 public:
  // Copies the pixels of `s` within `box` (device pixels) that lie outside
  // `region`. False, nothing kept, when `s` is not an image surface of
  // 4-byte pixels.
  bool Take(cairo_surface_t* s, const GdiArea& region, const GdiBox& box);
  // Puts the kept pixels back into the surface they came from.
  void PutBack();

 private:
  cairo_surface_t* m_s = nullptr;  // not owned: the canvas holds it while it draws
  std::vector<pixman_box32_t> m_boxes;  // surface pixels
  std::vector<uint32_t> m_pixels;  // the boxes' pixels, box by box, row by row
};

}  // namespace Gdiplus
