// Images drawn shrunk with the best filter: the road that skips the
// transparent parts gives, pixel for pixel, what cairo draws, on generated
// mostly transparent images (text-like strokes and blots) at scales from 1.1
// to 20 (the box kernel past 16) and whole ones, on both surface formats,
// under clips of one or more rectangles, partly off the surface; with image
// attributes applied as the source is read, what cairo draws of the copy
// the attributes make; and it leaves to cairo what it does not reproduce.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipShrink.h"

namespace {

using Gdiplus::GdipDrawShrunk;
using Gdiplus::GdipShrinkDrawing;

// A mostly transparent image with a transparent edge: strokes and blots of
// random colours and opacities, some at full opacity, as smoothed text is.
cairo_surface_t* MakeSource(std::mt19937& rng, int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  std::uniform_real_distribution<double> u(0, 1);
  const int marks = 1 + static_cast<int>(rng() % 12);
  for (int i = 0; i < marks; ++i) {
    cairo_set_source_rgba(cr, u(rng), u(rng), u(rng), u(rng) < 0.5 ? 1.0 : u(rng));
    const double x = 1 + u(rng) * (w - 2), y = 1 + u(rng) * (h - 2);
    if (rng() % 2) {
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, 1 + u(rng) * (w - 2), 1 + u(rng) * (h - 2));
      cairo_set_line_width(cr, 0.5 + u(rng) * 6);
      cairo_stroke(cr);
    } else {
      cairo_arc(cr, x, y, 0.5 + u(rng) * h / 3, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  }
  cairo_destroy(cr);
  // The edge cleared, as the off-screen bitmaps have it.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    if (y == 0 || y == h - 1) std::memset(row, 0, size_t(w) * 4);
    row[0] = row[w - 1] = 0;
  }
  cairo_surface_mark_dirty(s);
  return s;
}

cairo_surface_t* MakeTarget(std::mt19937& rng, cairo_format_t format, int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(format, w, h);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t grey = 0x40 + (rng() % 0x80);
      const uint32_t a = format == CAIRO_FORMAT_ARGB32 ? 0xFF : 0x00;
      reinterpret_cast<uint32_t*>(data + y * stride)[x] = (a << 24) | (grey << 16) | ((grey ^ 0x20) << 8) | (grey >> 1);
    }
  cairo_surface_mark_dirty(s);
  return s;
}

cairo_surface_t* Copy(cairo_surface_t* s) {
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  cairo_surface_t* c = cairo_image_surface_create(cairo_image_surface_get_format(s), w, h);
  cairo_surface_flush(s);
  std::memcpy(cairo_image_surface_get_data(c), cairo_image_surface_get_data(s),
              size_t(cairo_image_surface_get_stride(s)) * h);
  cairo_surface_mark_dirty(c);
  return c;
}

struct Clip {
  std::vector<cairo_rectangle_t> rects;  // none: the destination alone
};

void ApplyClip(cairo_t* cr, const Clip& clip, double dx, double dy, double dw, double dh) {
  for (const cairo_rectangle_t& r : clip.rects) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  if (!clip.rects.empty()) cairo_clip(cr);
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
}

// The drawing as the graphics object made it through cairo alone.
void DrawThroughCairo(cairo_surface_t* target, cairo_surface_t* source, cairo_filter_t filter, const Clip& clip,
                      float dx, float dy, float dw, float dh, float sx, float sy, float sw, float sh) {
  cairo_t* cr = cairo_create(target);
  ApplyClip(cr, clip, dx, dy, dw, dh);
  cairo_translate(cr, dx, dy);
  cairo_scale(cr, dw / sw, dh / sh);
  cairo_translate(cr, -sx, -sy);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(source);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(p, filter);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_rectangle(cr, sx, sy, sw, sh);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
}

bool DrawShrunk(cairo_surface_t* target, cairo_surface_t* source, cairo_filter_t filter, const Clip& clip, float dx,
                float dy, float dw, float dh, float sx, float sy, float sw, float sh,
                const Gdiplus::GdipPixelMap* map = nullptr) {
  cairo_t* cr = cairo_create(target);
  ApplyClip(cr, clip, dx, dy, dw, dh);
  const bool drawn =
      GdipDrawShrunk(cr, source, filter, GdipShrinkDrawing{dx, dy, dw / sw, dh / sh, -sx, -sy, sx, sy, sw, sh}, map);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  return drawn;
}

// The first pixel that differs ("" when none); the unused byte of RGB24 is
// not compared.
std::string FirstDifference(cairo_surface_t* a, cairo_surface_t* b) {
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  const uint32_t mask = cairo_image_surface_get_format(a) == CAIRO_FORMAT_RGB24 ? 0xFFFFFFu : 0xFFFFFFFFu;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t pa = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) +
                                                            y * cairo_image_surface_get_stride(a))[x];
      const uint32_t pb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) +
                                                            y * cairo_image_surface_get_stride(b))[x];
      if ((pa & mask) != (pb & mask)) {
        char text[96];
        snprintf(text, sizeof text, "(%d, %d): cairo %08x, shrunk %08x", x, y, pa, pb);
        return text;
      }
    }
  return "";
}

}  // namespace

TEST(GdipShrink, ShrunkImagesArePixelForPixelWhatCairoDraws) {
  std::mt19937 rng(20261228);
  std::uniform_real_distribution<double> u(0, 1);
  for (int n = 0; n < 240; ++n) {
    const int sw = 8 + static_cast<int>(rng() % 400), sh = 8 + static_cast<int>(rng() % 140);
    cairo_surface_t* source = MakeSource(rng, sw, sh);
    const cairo_filter_t filter = CAIRO_FILTER_BEST;
    // Scales from 1.1 to 20 (past 16 the best filter turns to the box),
    // now and then a different one across than down.
    const double exact[] = {2, 3, 3.5, 4, 16, 17};
    const double k = n % 10 == 9 ? exact[(n / 10) % 6] : 1.1 + std::pow(u(rng), 2) * 19;
    const double ky = n % 5 == 0 ? 1.1 + u(rng) * 8 : k;
    // Part of the source now and then, as a piece of a wider bitmap.
    const int sx = n % 7 == 3 ? 1 + static_cast<int>(rng() % (sw / 4 + 1)) : 0;
    const int dw = std::max(1, static_cast<int>((sw - sx) / k)), dh = std::max(1, static_cast<int>(sh / ky));
    const cairo_format_t format = n % 2 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    const int tw = 40 + static_cast<int>(rng() % 160), th = 30 + static_cast<int>(rng() % 90);
    // Anywhere, now and then partly off the surface.
    const int dx = static_cast<int>(rng() % (tw + dw)) - dw / 2, dy = static_cast<int>(rng() % (th + dh)) - dh / 2;
    Clip clip;
    if (n % 4 == 1) clip.rects.push_back({0, 0, double(tw), double(th)});
    if (n % 4 == 2)
      for (int r = 0; r < 3; ++r)
        clip.rects.push_back({double(rng() % tw), double(rng() % th), double(1 + rng() % tw), double(1 + rng() % 20)});
    cairo_surface_t* cairoTarget = MakeTarget(rng, format, tw, th);
    cairo_surface_t* shrunkTarget = Copy(cairoTarget);
    DrawThroughCairo(cairoTarget, source, filter, clip, float(dx), float(dy), float(dw), float(dh), float(sx), 0,
                     float(sw - sx), float(sh));
    const bool drawn = DrawShrunk(shrunkTarget, source, filter, clip, float(dx), float(dy), float(dw), float(dh),
                                  float(sx), 0, float(sw - sx), float(sh));
    const std::string what = "case " + std::to_string(n) + ": " + std::to_string(sw) + "x" + std::to_string(sh) +
                             " to " + std::to_string(dw) + "x" + std::to_string(dh) + " at " + std::to_string(dx) +
                             "," + std::to_string(dy);
    // Drawn unless it falls wholly outside the clip or the surface (and
    // then neither road changes a pixel).
    EXPECT_TRUE(drawn || FirstDifference(cairoTarget, shrunkTarget) == "") << what;
    EXPECT_EQ(FirstDifference(cairoTarget, shrunkTarget), "") << what;
    cairo_surface_destroy(cairoTarget);
    cairo_surface_destroy(shrunkTarget);
    cairo_surface_destroy(source);
  }
}

TEST(GdipShrink, WhatItDoesNotReproduceIsLeftToCairo) {
  std::mt19937 rng(7);
  cairo_surface_t* source = MakeSource(rng, 120, 40);
  struct Case {
    const char* what;
    float dx, dy, dw, dh;
    cairo_filter_t filter;
    bool opaqueEdge;
  } cases[] = {
      {"a destination off whole pixels", 10.5f, 4, 30, 10, CAIRO_FILTER_BEST, false},
      {"an enlargement", 0, 0, 240, 80, CAIRO_FILTER_BEST, false},
      {"the good filter", 0, 0, 30, 10, CAIRO_FILTER_GOOD, false},
      {"a source whose edge is not transparent", 0, 0, 30, 10, CAIRO_FILTER_BEST, true},
  };
  for (const Case& c : cases) {
    cairo_surface_t* s = source;
    if (c.opaqueEdge) {
      s = Copy(source);
      reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s))[5] = 0xFF102030;
      cairo_surface_mark_dirty(s);
    }
    cairo_surface_t* target = MakeTarget(rng, CAIRO_FORMAT_RGB24, 64, 32);
    cairo_surface_t* before = Copy(target);
    EXPECT_FALSE(DrawShrunk(target, s, c.filter, Clip{}, c.dx, c.dy, c.dw, c.dh, 0, 0, 120, 40)) << c.what;
    EXPECT_EQ(FirstDifference(before, target), "") << c.what << ": nothing drawn";
    cairo_surface_destroy(before);
    cairo_surface_destroy(target);
    if (s != source) cairo_surface_destroy(s);
  }
  cairo_surface_destroy(source);
}

namespace {

using Gdiplus::Color;
using Gdiplus::ColorMap;
using Gdiplus::ColorMatrix;
using Gdiplus::ImageAttributes;

// Attributes as the painters set them, and others: an opacity, the key
// colour remapped away (a colour found in the piece or not), a colour key
// over a range, a tint that skips greys, a matrix that inks every pixel.
void RandomAttributes(std::mt19937& rng, ImageAttributes& attr, cairo_surface_t* source) {
  std::uniform_real_distribution<float> u(0, 1);
  ColorMatrix m{};
  for (int i = 0; i < 5; ++i) m.m[i][i] = 1;
  const int kind = static_cast<int>(rng() % 6);
  if (kind == 0 || kind == 1 || rng() % 3 == 0) m.m[3][3] = u(rng);
  if (kind == 3) m.m[0][0] = u(rng), m.m[1][2] = u(rng) - 0.5f, m.m[2][1] = u(rng);
  if (kind == 5) m.m[4][0] = u(rng), m.m[4][3] = u(rng) * 0.5f;
  if (kind != 2 || rng() % 2)
    attr.SetColorMatrix(&m, kind == 3 && rng() % 2 ? Gdiplus::ColorMatrixFlagsSkipGrays : Gdiplus::ColorMatrixFlagsDefault,
                        Gdiplus::ColorAdjustTypeBitmap);
  if (kind == 1 || kind == 4) {
    // A colour of the piece itself, unpremultiplied, now and then.
    cairo_surface_flush(source);
    const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    const uint32_t p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(source) +
                                                         (h / 2) * cairo_image_surface_get_stride(source))[w / 2];
    ColorMap map{Color(rng() % 2 && (p >> 24) == 255 ? p : 0xFF000000u | (rng() & 0xFFFFFFu)), Color(0)};
    attr.SetRemapTable(1, &map, Gdiplus::ColorAdjustTypeBitmap);
  }
  if (kind == 2) {
    const uint8_t lo = static_cast<uint8_t>(rng() % 200);
    attr.SetColorKey(Color(255, lo, lo, lo), Color(255, uint8_t(lo + 55), uint8_t(lo + 55), uint8_t(lo + 55)),
                     Gdiplus::ColorAdjustTypeBitmap);
  }
}

// A piece written on an opaque key colour, as vertical text is.
void PaintKeyBackground(cairo_surface_t* s, uint32_t key) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    for (int x = 0; x < w; ++x) {
      // Over the key: ink plus the key times what the ink leaves.
      const uint32_t p = row[x], a = p >> 24;
      uint32_t out = 0xFF000000u;
      for (int sh = 0; sh < 24; sh += 8)
        out |= std::min<uint32_t>(255, ((p >> sh) & 0xFF) + ((key >> sh) & 0xFF) * (255 - a) / 255) << sh;
      row[x] = out;
    }
  }
  cairo_surface_mark_dirty(s);
}

}  // namespace

// Every vector width this processor has gives cairo's pixels.
class GdipShrinkLanes : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { taken = Gdiplus::GdipShrinkLanes(GetParam()); }
  void TearDown() override { Gdiplus::GdipShrinkLanes(256); }
  int taken = 0;
};

INSTANTIATE_TEST_SUITE_P(Widths, GdipShrinkLanes, ::testing::Values(128, 256));

TEST_P(GdipShrinkLanes, AttributesAppliedAsTheSourceIsReadGiveWhatCairoDrawsOfTheAdjustedCopy) {
  // A processor without AVX2 sums 128 bits wide whatever is asked.
  EXPECT_TRUE(taken == GetParam() || (taken == 128 && !__builtin_cpu_supports("avx2")));
  std::mt19937 rng(20261229);
  std::uniform_real_distribution<double> u(0, 1);
  int drawnHere = 0;
  for (int n = 0; n < 2000; ++n) {
    const int sw = 1 + static_cast<int>(rng() % 160), sh = 1 + static_cast<int>(rng() % 70);
    cairo_surface_t* source = sw > 2 && sh > 2 ? MakeSource(rng, sw, sh)
                                               : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
    if (n % 5 == 4) PaintKeyBackground(source, rng() % 2 ? 0xFEFEFE : 0xFFFFFF);
    ImageAttributes attr;
    RandomAttributes(rng, attr, source);
    if (n % 5 == 4) {
      ColorMap key[2] = {{Color(0xFFFEFEFEu), Color(0)}, {Color(0xFFFFFFFFu), Color(0)}};
      attr.SetRemapTable(2, key, Gdiplus::ColorAdjustTypeBitmap);
    }
    const double ratios[] = {1, 2, 3, 3.5, 4, 4.2, 16, 17};
    const double k = n % 3 == 0 ? ratios[(n / 3) % 8] : 1 + std::pow(u(rng), 2) * 12;
    const double ky = n % 7 == 0 ? 1 + u(rng) * 6 : k;
    const int dw = std::max(1, static_cast<int>(sw / k)), dh = std::max(1, static_cast<int>(sh / ky));
    const cairo_format_t format = n % 2 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    const int tw = 20 + static_cast<int>(rng() % 80), th = 10 + static_cast<int>(rng() % 40);
    const int dx = static_cast<int>(rng() % (tw + dw)) - dw / 2, dy = static_cast<int>(rng() % (th + dh)) - dh / 2;
    Clip clip;
    if (n % 4 == 2)
      for (int r = 0; r < 2; ++r)
        clip.rects.push_back({double(rng() % tw), double(rng() % th), double(1 + rng() % tw), double(1 + rng() % 12)});
    cairo_surface_t* cairoTarget = MakeTarget(rng, format, tw, th);
    cairo_surface_t* shrunkTarget = Copy(cairoTarget);
    cairo_surface_t* before = Copy(cairoTarget);
    // The copy the attributes make, drawn by cairo.
    cairo_surface_t* adjusted = attr.Apply(source, Gdiplus::ColorAdjustTypeBitmap);
    DrawThroughCairo(cairoTarget, adjusted ? adjusted : source, CAIRO_FILTER_BEST, clip, float(dx), float(dy),
                     float(dw), float(dh), 0, 0, float(sw), float(sh));
    // Drawn twice: with the attributes, then with a copy of them, which maps
    // through what the first drawing's map kept.
    const std::string identity = attr.Identity(Gdiplus::ColorAdjustTypeBitmap);
    const ImageAttributes alike = attr;
    const auto adjust = [](const void* a, uint32_t p) {
      return static_cast<const ImageAttributes*>(a)->AdjustPixel(p, Gdiplus::ColorAdjustTypeBitmap);
    };
    const Gdiplus::GdipPixelMap map{adjust, &attr, identity}, again{adjust, &alike, identity};
    cairo_surface_t* secondTarget = Copy(shrunkTarget);
    const bool drawn = DrawShrunk(shrunkTarget, source, CAIRO_FILTER_BEST, clip, float(dx), float(dy), float(dw),
                                  float(dh), 0, 0, float(sw), float(sh), &map);
    EXPECT_EQ(DrawShrunk(secondTarget, source, CAIRO_FILTER_BEST, clip, float(dx), float(dy), float(dw), float(dh), 0,
                         0, float(sw), float(sh), &again),
              drawn);
    drawnHere += drawn;
    const std::string what = "case " + std::to_string(n) + ": " + std::to_string(sw) + "x" + std::to_string(sh) +
                             " to " + std::to_string(dw) + "x" + std::to_string(dh) + " at " + std::to_string(dx) +
                             "," + std::to_string(dy);
    // Not drawn here, nothing has changed (the caller then draws through cairo).
    EXPECT_EQ(FirstDifference(drawn ? cairoTarget : before, shrunkTarget), "") << what << (drawn ? "" : ", not drawn");
    EXPECT_EQ(FirstDifference(shrunkTarget, secondTarget), "") << what << ", drawn again with the same map";
    cairo_surface_destroy(secondTarget);
    cairo_surface_destroy(before);
    if (adjusted) cairo_surface_destroy(adjusted);
    cairo_surface_destroy(cairoTarget);
    cairo_surface_destroy(shrunkTarget);
    cairo_surface_destroy(source);
  }
  // Most drawings are done here (the rest: enlargements, inked edges, maps that ink transparency).
  EXPECT_GT(drawnHere, 900);
}

namespace {

// A premultiplied pixel's red raised by one within its alpha (transparent
// stays so): a map that changes most pixels of a source.
uint32_t RaiseRed(const void*, uint32_t p) {
  const uint32_t a = p >> 24;
  return p == 0 ? 0u : (a << 24) | (std::min(a, ((p >> 16) & 0xFF) + 1) << 16) | (p & 0xFFFF);
}

// A copy of `source` with every pixel through `map` when given.
cairo_surface_t* MappedCopy(cairo_surface_t* source, const Gdiplus::GdipPixelMap* map) {
  const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(source);
  cairo_surface_flush(out);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(source) +
                                                           y * cairo_image_surface_get_stride(source))[x];
      reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(out) + y * cairo_image_surface_get_stride(out))[x] =
          map ? map->map(map->context, p) : p;
    }
  cairo_surface_mark_dirty(out);
  return out;
}

}  // namespace

// Ink a few pixels wide in rows transparent for hundreds of pixels either
// side (a label's off-screen bitmap), at every column from the first past
// the edge to the last before it, and a source with no ink at all: what
// cairo draws, in every vector width, with a map and without.
TEST_P(GdipShrinkLanes, LoneInkInLongTransparentRowsIsFoundAtEveryColumn) {
  const int sw = 331, sh = 24;
  const Gdiplus::GdipPixelMap map{RaiseRed, nullptr, "lone"};
  std::mt19937 rng(331);
  for (int column = 0; column < sw - 1; ++column) {
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
    cairo_surface_flush(source);
    unsigned char* data = cairo_image_surface_get_data(source);
    const int stride = cairo_image_surface_get_stride(source);
    // Column 0 stands for none: a source with no ink.
    for (int y = 3; column > 0 && y < 3 + column % 7; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      row[column] = 0xFF203040u;
      if (column + 1 < sw - 1) row[column + 1] = 0x80102018u;
    }
    cairo_surface_mark_dirty(source);
    for (const Gdiplus::GdipPixelMap* m : {static_cast<const Gdiplus::GdipPixelMap*>(nullptr), &map}) {
      const double k = column % 3 == 0 ? 3.5 : 2 + (column % 11) * 0.7;
      const int dw = std::max(1, static_cast<int>(sw / k)), dh = std::max(1, static_cast<int>(sh / k));
      cairo_surface_t* cairoTarget = MakeTarget(rng, CAIRO_FORMAT_RGB24, dw + 6, dh + 6);
      cairo_surface_t* shrunkTarget = Copy(cairoTarget);
      cairo_surface_t* adjusted = MappedCopy(source, m);
      DrawThroughCairo(cairoTarget, adjusted, CAIRO_FILTER_BEST, Clip{}, 3, 3, float(dw), float(dh), 0, 0, float(sw),
                       float(sh));
      EXPECT_TRUE(DrawShrunk(shrunkTarget, source, CAIRO_FILTER_BEST, Clip{}, 3, 3, float(dw), float(dh), 0, 0,
                             float(sw), float(sh), m));
      EXPECT_EQ(FirstDifference(cairoTarget, shrunkTarget), "")
          << "ink at column " << column << (m ? ", mapped" : "") << ", " << GetParam() << " bits";
      for (cairo_surface_t* s : {cairoTarget, shrunkTarget, adjusted}) cairo_surface_destroy(s);
    }
    cairo_surface_destroy(source);
  }
}

// Ink whose rows differ from column to column (a tall letter beside short
// ones, a staircase, a frame just inside the transparent edge, one pixel
// by each edge or alone, none at all), shrunk at several scales, placed
// inside, across the edges of and partly off the picture: what cairo
// draws, in every vector width, with a map and without.
TEST_P(GdipShrinkLanes, InkOfEveryReachDownAndAcrossIsWhatCairoDraws) {
  const int sw = 97, sh = 43;
  using Marks = std::vector<std::pair<int, int>>;
  const auto column = [](int x, int y1, int y2, Marks& m) {
    for (int y = y1; y < y2; ++y) m.push_back({x, y});
  };
  struct Case {
    const char* what;
    Marks marks;
  };
  std::vector<Case> cases = {{"none", {}},
                             {"one pixel alone", {{48, 20}}},
                             {"one pixel by the left edge", {{1, 20}}},
                             {"one pixel by the right edge", {{sw - 2, 20}}},
                             {"one pixel by the top edge", {{48, 1}}},
                             {"one pixel by the bottom edge", {{48, sh - 2}}},
                             {"one pixel in a corner", {{sw - 2, sh - 2}}},
                             {"a frame just inside the edge", {}},
                             {"a tall letter beside short ones", {}},
                             {"a staircase", {}}};
  for (int x = 1; x < sw - 1; ++x) cases[7].marks.push_back({x, 1}), cases[7].marks.push_back({x, sh - 2});
  for (int y = 2; y < sh - 2; ++y) cases[7].marks.push_back({1, y}), cases[7].marks.push_back({sw - 2, y});
  column(30, 2, sh - 2, cases[8].marks);
  column(31, 2, sh - 2, cases[8].marks);
  for (int x = 34; x < 80; ++x) column(x, 24 + x % 3, 34, cases[8].marks);
  for (int x = 1; x < sw - 1; ++x) column(x, 1 + x % (sh - 3), 2 + (x * 7) % (sh - 3), cases[9].marks);
  const Gdiplus::GdipPixelMap map{RaiseRed, nullptr, "reach"};
  std::mt19937 rng(97);
  for (const Case& c : cases) {
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
    cairo_surface_flush(source);
    unsigned char* data = cairo_image_surface_get_data(source);
    const int stride = cairo_image_surface_get_stride(source);
    for (const auto& [x, y] : c.marks) {
      const uint32_t a = 0x40 + (rng() % 0xC0);
      reinterpret_cast<uint32_t*>(data + y * stride)[x] = (a << 24) | ((a / 2) << 16) | ((a / 3) << 8) | (a / 4);
    }
    cairo_surface_mark_dirty(source);
    for (const double k : {2.0, 3.5, 5.3, 17.0})
      for (const Gdiplus::GdipPixelMap* m : {static_cast<const Gdiplus::GdipPixelMap*>(nullptr), &map}) {
        const int dw = std::max(1, static_cast<int>(sw / k)), dh = std::max(1, static_cast<int>(sh / k));
        cairo_surface_t* adjusted = MappedCopy(source, m);
        const int tw = dw + 8, th = dh + 8;
        for (const auto& [dx, dy] : {std::pair{4, 4}, std::pair{-dw / 2, 4}, std::pair{4, -dh / 2},
                                     std::pair{tw - dw / 2, th - dh / 2}}) {
          cairo_surface_t* cairoTarget = MakeTarget(rng, CAIRO_FORMAT_ARGB32, tw, th);
          cairo_surface_t* shrunkTarget = Copy(cairoTarget);
          DrawThroughCairo(cairoTarget, adjusted, CAIRO_FILTER_BEST, Clip{}, float(dx), float(dy), float(dw),
                           float(dh), 0, 0, float(sw), float(sh));
          EXPECT_TRUE(DrawShrunk(shrunkTarget, source, CAIRO_FILTER_BEST, Clip{}, float(dx), float(dy), float(dw),
                                 float(dh), 0, 0, float(sw), float(sh), m));
          EXPECT_EQ(FirstDifference(cairoTarget, shrunkTarget), "")
              << c.what << " shrunk " << k << " times at " << dx << "," << dy << (m ? ", mapped" : "") << ", "
              << GetParam() << " bits";
          cairo_surface_destroy(cairoTarget);
          cairo_surface_destroy(shrunkTarget);
        }
        cairo_surface_destroy(adjusted);
      }
    cairo_surface_destroy(source);
  }
}

// Pieces of a few widths shrunk by turns, as a picture's labels come (the
// kernels across made once are taken again, past others made between):
// what cairo draws of each, in every vector width.
TEST_P(GdipShrinkLanes, PiecesOfAFewWidthsByTurnsAreWhatCairoDraws) {
  std::mt19937 rng(644);
  const int widths[] = {134, 300, 645, 211, 457, 99};  // each its own scale across
  const int turns[] = {0, 1, 0, 2, 1, 0, 3, 4, 5, 0, 2, 5, 1, 3, 0, 4, 4, 2};
  const Gdiplus::GdipPixelMap map{RaiseRed, nullptr, "turns"};
  for (size_t n = 0; n < std::size(turns); ++n) {
    const int sw = widths[turns[n]], sh = 98;
    cairo_surface_t* source = MakeSource(rng, sw, sh);
    const int dw = static_cast<int>(sw / 3.5), dh = static_cast<int>(sh / 3.5);
    const Gdiplus::GdipPixelMap* m = n % 2 ? &map : nullptr;
    cairo_surface_t* adjusted = MappedCopy(source, m);
    cairo_surface_t* cairoTarget = MakeTarget(rng, CAIRO_FORMAT_RGB24, dw + 4, dh + 4);
    cairo_surface_t* shrunkTarget = Copy(cairoTarget);
    DrawThroughCairo(cairoTarget, adjusted, CAIRO_FILTER_BEST, Clip{}, 2, 2, float(dw), float(dh), 0, 0, float(sw),
                     float(sh));
    EXPECT_TRUE(DrawShrunk(shrunkTarget, source, CAIRO_FILTER_BEST, Clip{}, 2, 2, float(dw), float(dh), 0, 0,
                           float(sw), float(sh), m));
    EXPECT_EQ(FirstDifference(cairoTarget, shrunkTarget), "")
        << "turn " << n << ", " << sw << " wide" << (m ? ", mapped" : "") << ", " << GetParam() << " bits";
    for (cairo_surface_t* s : {cairoTarget, shrunkTarget, adjusted, source}) cairo_surface_destroy(s);
  }
}

// A drawing without attributes, after one whose attributes ink transparent
// pixels (left to cairo), is drawn here as before.
TEST(GdipShrink, DrawingWithoutAttributesAfterOnesThatInkTransparency) {
  std::mt19937 rng(11);
  cairo_surface_t* source = MakeSource(rng, 120, 60);
  const auto ink = [](const void*, uint32_t p) { return p | 0xFF000000u; };
  const Gdiplus::GdipPixelMap inking{ink, nullptr, "ink"};
  cairo_surface_t* cairoTarget = MakeTarget(rng, CAIRO_FORMAT_ARGB32, 60, 40);
  cairo_surface_t* shrunkTarget = Copy(cairoTarget);
  cairo_surface_t* inked = Copy(cairoTarget);
  EXPECT_FALSE(DrawShrunk(inked, source, CAIRO_FILTER_BEST, Clip{}, 5, 4, 40, 20, 0, 0, 120, 60, &inking));
  DrawThroughCairo(cairoTarget, source, CAIRO_FILTER_BEST, Clip{}, 5, 4, 40, 20, 0, 0, 120, 60);
  EXPECT_TRUE(DrawShrunk(shrunkTarget, source, CAIRO_FILTER_BEST, Clip{}, 5, 4, 40, 20, 0, 0, 120, 60));
  EXPECT_EQ(FirstDifference(cairoTarget, shrunkTarget), "");
  for (cairo_surface_t* s : {source, cairoTarget, shrunkTarget, inked}) cairo_surface_destroy(s);
}

// Attributes made alike have one identity; any setting that changes a
// pixel gives another, so that no drawing maps through another's pixels.
TEST(GdipShrink, AttributesShareAnIdentityOnlyWhenAlike) {
  const auto bitmap = Gdiplus::ColorAdjustTypeBitmap;
  const auto made = [&](int change) {
    ImageAttributes a;
    ColorMatrix m{};
    for (int i = 0; i < 5; ++i) m.m[i][i] = 1;
    m.m[3][3] = 0.5f;
    if (change == 1) m.m[3][3] = 0.75f;
    if (change == 2) m.m[4][0] = 0.25f;
    a.SetColorMatrix(&m, change == 3 ? Gdiplus::ColorMatrixFlagsSkipGrays : Gdiplus::ColorMatrixFlagsDefault, bitmap);
    if (change != 4)
      a.SetColorKey(Color(255, 250, 250, change == 5 ? 249 : 250), Color(255, 255, change == 6 ? 254 : 255, 255),
                    bitmap);
    ColorMap map[2] = {{Color(0xFFFEFEFEu), Color(0)}, {Color(0xFF102030u), Color(change == 7 ? 1 : 0)}};
    if (change != 8) a.SetRemapTable(change == 9 ? 1 : 2, map, bitmap);
    if (change == 10) a.SetColorKey(Color(1, 2, 3, 4), Color(5, 6, 7, 8), Gdiplus::ColorAdjustTypeBrush);
    return a;
  };
  const std::string base = made(0).Identity(bitmap);
  EXPECT_EQ(made(0).Identity(bitmap), base);
  // Another kind's settings leave the bitmap's pixels as they are.
  EXPECT_EQ(made(10).Identity(bitmap), base);
  for (int change = 1; change <= 9; ++change) EXPECT_NE(made(change).Identity(bitmap), base) << "change " << change;
  // The bitmap kind without settings of its own takes the default kind's.
  ImageAttributes fallback;
  fallback.SetColorKey(Color(255, 1, 1, 1), Color(255, 2, 2, 2));
  EXPECT_NE(fallback.Identity(bitmap), ImageAttributes().Identity(bitmap));
}

// A pixel through a colour matrix is every entry's product summed, zeros
// and all, in the order of the rows (the sum the attributes' copy has
// always held), here against the written-out sum over matrices with zero,
// negative zero and other entries and pixels of every opacity.
TEST(GdipShrink, ColourMatricesAdjustAsTheFullSumDoes) {
  std::mt19937 rng(99);
  const float entries[] = {0.0f, -0.0f, 1.0f, 0.5f, -0.25f, 0.3f, 2.0f};
  for (int n = 0; n < 400; ++n) {
    ColorMatrix m{};
    for (auto& row : m.m)
      for (float& e : row) e = entries[rng() % 7];
    ImageAttributes attr;
    attr.SetColorMatrix(&m, Gdiplus::ColorMatrixFlagsDefault, Gdiplus::ColorAdjustTypeBitmap);
    for (int k = 0; k < 250; ++k) {
      const uint32_t a = uint32_t(rng() % 256);
      const uint32_t c[3] = {uint32_t(rng() % (a + 1)), uint32_t(rng() % (a + 1)), uint32_t(rng() % (a + 1))};
      const uint32_t premultiplied = a << 24 | c[0] << 16 | c[1] << 8 | c[2];
      // Unpremultiplied as the attributes read it, then the full sum.
      auto un = [a](uint32_t v) { return a == 255 ? v : a == 0 ? 0 : std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
      const double v[4] = {un(c[0]) / 255.0, un(c[1]) / 255.0, un(c[2]) / 255.0, a / 255.0};
      uint32_t o[4];
      for (int j = 0; j < 4; ++j) {
        double t = m.m[4][j];
        for (int i = 0; i < 4; ++i) t += v[i] * m.m[i][j];
        o[j] = static_cast<uint32_t>(std::lround(std::clamp(t, 0.0, 1.0) * 255));
      }
      auto pre = [&](uint32_t x) { return o[3] == 255 ? x : o[3] == 0 ? 0 : (x * o[3] + 127) / 255; };
      const uint32_t want = o[3] == 0 ? 0 : o[3] << 24 | pre(o[0]) << 16 | pre(o[1]) << 8 | pre(o[2]);
      ASSERT_EQ(attr.AdjustPixel(premultiplied, Gdiplus::ColorAdjustTypeBitmap), want) << n << " " << k;
    }
  }
}
