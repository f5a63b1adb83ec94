/*
 * Builds the cairo patterns that solid, hatch and texture brushes paint with; the caller gets a
 * reference and must drop it. Solid colours come from a small cache kept for the thread, while a
 * hatch cell is drawn anew on each call. A texture brush copies its part of the image once, when
 * constructed, so later changes to the image do not reach it; wrap mode and transform are read
 * only when a pattern is made. Bad constructor arguments are recorded in m_last, and such a brush
 * then yields a null pattern.
 */
#include "platform/gdiplus/GdipBrush.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Gdiplus {

int GdipExtendOf(WrapMode wrap, int clamp) {
  switch (wrap) {
    case WrapModeClamp: return clamp;
    case WrapModeTileFlipX: case WrapModeTileFlipY: case WrapModeTileFlipXY: return CAIRO_EXTEND_REFLECT;
    default: return CAIRO_EXTEND_REPEAT;
  }
}

namespace {

// The solid patterns of the colours this thread painted with last, kept
// (a reference each) and handed out again: cairo hands its patterns out from
// a pool that the threads share, so that a new one for each drawing is
// mostly memory that a picture on another core wrote last. A pattern made
// here is never changed after: every user only makes it a source.
class KeptColourPatterns {
 public:
  cairo_pattern_t* Get(const Color& c) {
    const ARGB argb = c.GetValue();
    // Folds the higher colour bits into the slot number. Colours can still collide: opaque white
    // and opaque red both land in slot 31, and each then replaces the other.
    Kept& k = m_kept[(argb ^ (argb >> 7) ^ (argb >> 17)) % kSlots];
    // The pointer test matters because an empty slot's argb is 0, which is also the value of fully
    // transparent black.
    if (!k.pattern || k.argb != argb) {
      k.pattern.reset(cairo_pattern_create_rgba(c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0));
      k.argb = argb;
      // A failed pattern goes to the caller and leaves the slot empty, so the next request for the
      // colour tries again.
      if (cairo_pattern_status(k.pattern.get()) != CAIRO_STATUS_SUCCESS) return k.pattern.release();
    }
    // The caller's own reference keeps the pattern alive even if its slot is refilled while it is
    // still in use.
    return cairo_pattern_reference(k.pattern.get());
  }

 private:
  struct Drop {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
  };
  struct Kept {
    ARGB argb = 0;
    std::unique_ptr<cairo_pattern_t, Drop> pattern;
  };
  static constexpr unsigned kSlots = 32;
  Kept m_kept[kSlots];
};

}  // namespace

cairo_pattern_t* GdipColorPattern(const Color& c) {
  thread_local KeptColourPatterns kept;
  return kept.Get(c);
}

Status SolidBrush::GetColor(Color* color) const {
  if (!color) return InvalidParameter;
  *color = m_color;
  return Ok;
}

cairo_pattern_t* SolidBrush::MakePattern() const { return GdipColorPattern(m_color); }

HatchBrush::HatchBrush(HatchStyle style, const Color& fore, const Color& back)
    : Brush(BrushTypeHatchFill), m_style(style), m_fore(fore), m_back(back) {
  if (style < HatchStyleMin || style > HatchStyleMax) m_last = InvalidParameter;
}

Status HatchBrush::GetForegroundColor(Color* c) const {
  if (!c) return InvalidParameter;
  *c = m_fore;
  return Ok;
}

Status HatchBrush::GetBackgroundColor(Color* c) const {
  if (!c) return InvalidParameter;
  *c = m_back;
  return Ok;
}

static uint32_t PremultipliedWord(const Color& c) {
  const uint32_t a = c.GetA();
  // Rounds to nearest, and never exceeds alpha, as premultiplied pixels require: 3 at alpha 128
  // gives (384 + 127) / 255 = 2.
  auto m = [a](uint32_t v) { return (v * a + 127) / 255; };
  return (a << 24) | (m(c.GetR()) << 16) | (m(c.GetG()) << 8) | m(c.GetB());
}

cairo_pattern_t* HatchBrush::MakePattern() const {
  // Leaves before Rows is asked for a style outside the valid range.
  if (m_last != Ok) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  const uint8_t* rows = Rows(m_style);
  const uint32_t fore = PremultipliedWord(m_fore), back = PremultipliedWord(m_back);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < 8; ++x) row[x] = (rows[y] & (0x80 >> x)) ? fore : back;
  }
  cairo_surface_mark_dirty(s);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
  // The pattern holds its own reference to the cell, so only this function's is dropped.
  cairo_surface_destroy(s);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  return p;
}

TextureBrush::TextureBrush(const Image* image, WrapMode wrap) : Brush(BrushTypeTextureFill), m_wrap(wrap) {
  Take(image, 0, 0, image ? int(image->GetWidth()) : 0, image ? int(image->GetHeight()) : 0, nullptr);
}

TextureBrush::TextureBrush(const Image* image, WrapMode wrap, const Rect& src)
    : Brush(BrushTypeTextureFill), m_wrap(wrap) {
  Take(image, src.X, src.Y, src.Width, src.Height, nullptr);
}

TextureBrush::TextureBrush(const Image* image, const RectF& src, const ImageAttributes* attr)
    : Brush(BrushTypeTextureFill) {
  // Clamp is taken as tile here, so attributes whose wrap mode was never set still repeat the
  // image.
  if (attr) m_wrap = attr->GetWrapMode() == WrapModeClamp ? WrapModeTile : attr->GetWrapMode();
  Take(image, int(std::lround(src.X)), int(std::lround(src.Y)), int(std::lround(src.Width)),
       int(std::lround(src.Height)), attr);
}

// Copies share one tile, which is not drawn on after Take; the wrap mode and transform stay
// separate.
TextureBrush::TextureBrush(const TextureBrush& o) : Brush(o), m_wrap(o.m_wrap), m_xf(o.m_xf) {
  if (o.m_tile) m_tile = cairo_surface_reference(o.m_tile);
}

TextureBrush::~TextureBrush() {
  if (m_tile) cairo_surface_destroy(m_tile);
}

void TextureBrush::Take(const Image* image, int x, int y, int w, int h, const ImageAttributes* attr) {
  if (!image || !image->Surface() || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > int(image->GetWidth()) ||
      y + h > int(image->GetHeight())) {
    m_last = InvalidParameter;
    return;
  }
  cairo_surface_t* area = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(area);
  // Replaces pixels instead of blending, so the image's alpha is copied as it is.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image->Surface(), -x, -y);
  cairo_paint(cr);
  cairo_destroy(cr);
  if (attr) {
    // Null means no adjustment applies, and the plain copy stays the tile.
    if (cairo_surface_t* adj = attr->Apply(area, ColorAdjustTypeBrush)) {
      cairo_surface_destroy(area);
      area = adj;
    }
  }
  m_tile = area;
}

Status TextureBrush::SetTransform(const Matrix* m) {
  if (!m) return InvalidParameter;
  m_xf = *m;
  return Ok;
}

cairo_pattern_t* TextureBrush::MakePattern() const {
  if (!m_tile) return nullptr;
  cairo_pattern_t* p = cairo_pattern_create_for_surface(m_tile);
  cairo_pattern_set_extend(p, cairo_extend_t(GdipExtendOf(m_wrap, CAIRO_EXTEND_NONE)));
  Matrix inv = m_xf;
  // cairo's pattern matrix runs from world to tile, the reverse of the brush transform: with a
  // shift of 10 to the right, world x 10 reads tile x 0.
  if (inv.Invert() == Ok) {
    const double* e = inv.Elements();
    cairo_matrix_t cm{e[0], e[1], e[2], e[3], e[4], e[5]};
    cairo_pattern_set_matrix(p, &cm);
  }
  return p;
}

}  // namespace Gdiplus
