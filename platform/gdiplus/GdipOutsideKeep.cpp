/*
 * Take maps a device-space box onto the surface's own pixels, cuts the region out of it and packs
 * what remains into one flat buffer, rectangle after rectangle. PutBack walks the same rectangles
 * in the same order, so the buffer needs no index. Each Take drops whatever an earlier one held,
 * and PutBack empties the store once it has written it.
 */
#include "platform/gdiplus/GdipOutsideKeep.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Gdiplus {
namespace {

uint32_t* PixelAt(cairo_surface_t* s, int x, int y) {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                     ptrdiff_t(y) * cairo_image_surface_get_stride(s)) +
         x;
}

}  // namespace

bool GdipOutsideKeep::Take(cairo_surface_t* s, const GdiArea& region, const GdiBox& box) {
  m_s = nullptr;
  m_boxes.clear();
  m_pixels.clear();
  if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t format = cairo_image_surface_get_format(s);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  // Device pixel (x, y) is the surface's (x + ox, y + oy).
  double dx = 0, dy = 0;
  cairo_surface_get_device_offset(s, &dx, &dy);
  // Pixels are copied one to one, so a fractional offset cannot be served. The bound of 2^24 keeps
  // the offsets exact as int.
  if (dx != std::floor(dx) || dy != std::floor(dy) || std::fabs(dx) > 1 << 24 || std::fabs(dy) > 1 << 24)
    return false;
  const int ox = int(dx), oy = int(dy);
  m_s = s;
  // The surface's edges in device pixels: with ox = 10 and a width of 100, x runs from -10 to 90.
  const GdiBox on{std::max(box.left, -ox), std::max(box.top, -oy),
                  std::min(box.right, cairo_image_surface_get_width(s) - ox),
                  std::min(box.bottom, cairo_image_surface_get_height(s) - oy)};
  if (on.IsEmpty()) return true;
  GdiArea outside(on.left, on.top, on.right, on.bottom);
  outside.Subtract(region);
  // cairo must finish pending drawing before the pixel memory is read directly.
  cairo_surface_flush(s);
  int n = 0;
  const pixman_box32_t* r = outside.Rects(n);
  size_t count = 0;
  for (int i = 0; i < n; ++i) count += size_t(r[i].x2 - r[i].x1) * size_t(r[i].y2 - r[i].y1);
  m_pixels.resize(count);
  m_boxes.reserve(size_t(n));
  uint32_t* to = m_pixels.data();
  for (int i = 0; i < n; ++i) {
    const pixman_box32_t b{r[i].x1 + ox, r[i].y1 + oy, r[i].x2 + ox, r[i].y2 + oy};
    m_boxes.push_back(b);
    const size_t w = size_t(b.x2 - b.x1);
    for (int y = b.y1; y < b.y2; ++y, to += w) std::memcpy(to, PixelAt(s, b.x1, y), w * 4);
  }
  return true;
}

void GdipOutsideKeep::PutBack() {
  if (!m_s || m_boxes.empty()) return;
  cairo_surface_flush(m_s);
  const uint32_t* from = m_pixels.data();
  for (const pixman_box32_t& b : m_boxes) {
    const size_t w = size_t(b.x2 - b.x1);
    for (int y = b.y1; y < b.y2; ++y, from += w) std::memcpy(PixelAt(m_s, b.x1, y), from, w * 4);
  }
  // Tells cairo that the memory changed behind its back.
  cairo_surface_mark_dirty(m_s);
  m_boxes.clear();
  m_pixels.clear();
}

}  // namespace Gdiplus
