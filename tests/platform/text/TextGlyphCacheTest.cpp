#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/TextFace.h"
#include "platform/text/TextGlyphCache.h"
#include "platform/text/TextRender.h"
#include "platform/text/TextShape.h"
#include "platform/text/TextTestFont.h"

namespace {

constexpr int kW = 160, kH = 120;

// A run drawn at a transform into a clear 8-bit mask, within a clip.
struct Draw {
  std::u16string text;
  cairo_matrix_t m;
  TextMaskBox clip{0, 0, kW, kH};
};

// What cairo's show_glyphs makes of it.
std::vector<uint8_t> ByCairo(const TextFace& face, const TextRun& run, const Draw& d) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kW, kH);
  cairo_t* cr = cairo_create(s);
  cairo_rectangle(cr, d.clip.left, d.clip.top, d.clip.right - d.clip.left, d.clip.bottom - d.clip.top);
  cairo_clip(cr);
  cairo_set_matrix(cr, &d.m);
  TextDrawRun(cr, face, run, face.IsAliased());
  cairo_destroy(cr);
  cairo_surface_flush(s);
  std::vector<uint8_t> out(size_t(kW) * kH);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < kH; ++y) std::memcpy(&out[size_t(y) * kW], cairo_image_surface_get_data(s) + y * stride, kW);
  cairo_surface_destroy(s);
  return out;
}

std::vector<uint8_t> ByCache(const TextFace& face, const TextRun& run, const Draw& d, bool* drawn = nullptr) {
  std::vector<uint8_t> out(size_t(kW) * kH, 0);
  const bool ok = face.Glyphs().AddRun(face, run, face.IsAliased(), d.m, out.data(), kW, kW, kH, d.clip);
  if (drawn) *drawn = ok;
  return out;
}

LOGFONTW Font(const char16_t* name, LONG height, LONG width, LONG esc, LONG weight, BYTE italic, BYTE quality) {
  LOGFONTW lf = TextTestFont(name, height, width, esc);
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfQuality = quality;
  return lf;
}

// Random runs of Latin, accented and Japanese text at random whole, half and
// fractional positions under translations, turns, scales and shears, some clipped.
std::vector<Draw> RandomDraws(std::mt19937& rng, bool bCjk, int n) {
  const std::u16string latin = u"AVWaffiTyj.,;g0123456789 \u00e9\u00c5\u00df";
  const std::u16string cjk = u"\u65e5\u672c\u8a9e\u6771\u4eac\u5730\u56f3\u3042\u30ab";
  const std::u16string& pool = bCjk ? cjk : latin;
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<Draw> out;
  for (int i = 0; i < n; ++i) {
    Draw d;
    const int len = 1 + int(rng() % 9);
    for (int k = 0; k < len; ++k) d.text += pool[rng() % pool.size()];
    const double halves[] = {0, 0.5, -0.5, 0.49999999, 0.25};
    const double tx = 10 + int(rng() % 60) + (i % 2 ? halves[rng() % 5] : u(rng));
    const double ty = 30 + int(rng() % 50) + (i % 3 ? halves[rng() % 5] : u(rng));
    cairo_matrix_init_translate(&d.m, tx, ty);
    switch (i % 5) {
      case 1: cairo_matrix_rotate(&d.m, (u(rng) - 0.5) * 3); break;
      case 2: cairo_matrix_scale(&d.m, 0.5 + u(rng) * 1.5, 0.5 + u(rng) * 1.5); break;
      case 3: {
        cairo_matrix_t shear{1, 0, u(rng) - 0.5, 1, 0, 0};
        cairo_matrix_multiply(&d.m, &shear, &d.m);
        break;
      }
      default: break;
    }
    if (i % 4 == 3) {
      const int l = int(rng() % 60), t = int(rng() % 50);
      d.clip = TextMaskBox{l, t, l + 10 + int(rng() % 80), t + 10 + int(rng() % 60)};
    }
    out.push_back(d);
  }
  return out;
}

struct FaceCase {
  const char* name;
  LOGFONTW lf;
  bool bCjk;
  bool bSynth = false;  // emboldened or slanted by FreeType: the font has no such style
};

std::vector<FaceCase> FaceCases() {
  return {
      {"Arial 13", Font(u"Arial", -13, 0, 0, FW_NORMAL, 0, DEFAULT_QUALITY), false},
      {"Arial 9 narrow", Font(u"Arial", -9, 3, 0, FW_NORMAL, 0, DEFAULT_QUALITY), false},
      {"Times bold 17", Font(u"Times New Roman", -17, 0, 0, FW_BOLD, 0, DEFAULT_QUALITY), false},
      {"Arial aliased 12", Font(u"Arial", -12, 0, 0, FW_NORMAL, 0, NONANTIALIASED_QUALITY), false},
      {"MS Gothic 15", Font(u"MS Gothic", -15, 0, 0, FW_NORMAL, 0, DEFAULT_QUALITY), true},
      {"@MS Gothic 16 (upright CJK)", Font(u"@MS Gothic", -16, 0, 2700, FW_NORMAL, 0, DEFAULT_QUALITY), true},
      {"Arial 40", Font(u"Arial", -40, 0, 0, FW_NORMAL, 0, DEFAULT_QUALITY), false},
      {"MS UI Gothic heavy 12 (grid labels)", Font(u"MS UI Gothic", -12, 0, 0, 800, 0, DEFAULT_QUALITY), false, true},
      {"MS Gothic bold 15", Font(u"MS Gothic", -15, 0, 0, FW_BOLD, 0, DEFAULT_QUALITY), true, true},
      {"MS Gothic italic 14", Font(u"MS Gothic", -14, 0, 0, FW_NORMAL, 1, DEFAULT_QUALITY), false, true},
      {"MS Gothic bold italic 21", Font(u"MS Gothic", -21, 0, 0, FW_BOLD, 1, DEFAULT_QUALITY), true, true},
      {"MS Mincho bold 9 narrow", Font(u"MS Mincho", -9, 4, 0, FW_BOLD, 0, DEFAULT_QUALITY), false, true},
      {"MS Gothic bold italic aliased 13", Font(u"MS Gothic", -13, 0, 0, FW_BOLD, 1, NONANTIALIASED_QUALITY), false,
       true},
      {"@MS Gothic bold 16 (upright CJK)", Font(u"@MS Gothic", -16, 0, 2700, FW_BOLD, 0, DEFAULT_QUALITY), true, true},
      {"MS Gothic italic 36", Font(u"MS Gothic", -36, 0, 0, FW_NORMAL, 1, DEFAULT_QUALITY), true, true},
  };
}

// cairo's metrics of an upright glyph of the face, in pixels from its origin.
cairo_text_extents_t UprightExtents(const TextFace& face, uint32_t index) {
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* pc = cairo_create(probe);
  face.Apply(pc, false, false);
  const cairo_glyph_t g{index, 0, 0};
  cairo_text_extents_t ext{};
  cairo_glyph_extents(pc, &g, 1, &ext);
  cairo_destroy(pc);
  cairo_surface_destroy(probe);
  return ext;
}

// The bytes of two masks that differ.
size_t Differ(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(TextGlyphCache, RunsAddUpToTheMaskCairoDraws) {
  std::mt19937 rng(97);
  for (const FaceCase& c : FaceCases()) {
    auto face = TextFace::FromLogFont(c.lf);
    ASSERT_TRUE(face) << c.name;
    EXPECT_EQ(face->File().bSynthBold || face->File().bSynthItalic, c.bSynth) << c.name;
    int inked = 0;
    for (const Draw& d : RandomDraws(rng, c.bCjk, 60)) {
      const TextRun run = TextShape(*face, d.text);
      bool drawn = false;
      const std::vector<uint8_t> got = ByCache(*face, run, d, &drawn);
      ASSERT_TRUE(drawn) << c.name;
      const std::vector<uint8_t> want = ByCairo(*face, run, d);
      EXPECT_EQ(Differ(got, want), 0u) << c.name << " text of " << d.text.size() << " at " << d.m.x0 << ","
                                       << d.m.y0 << " matrix " << d.m.xx << " " << d.m.yx << " " << d.m.xy << " "
                                       << d.m.yy << " clip " << d.clip.left << "," << d.clip.top << ","
                                       << d.clip.right << "," << d.clip.bottom;
      for (uint8_t v : want) inked += v != 0;
    }
    EXPECT_GT(inked, 1000) << c.name;  // the runs are mostly on the mask
  }
}

TEST(TextGlyphCache, FacesEmboldenedOrSlantedByFreeTypeGiveCairosMasks) {
  // Fonts of one weight and no italic, asked for heavier weights or italic,
  // at random sizes, widths, escapements and qualities.
  const char16_t* const families[] = {u"MS Gothic", u"MS Mincho", u"MS UI Gothic", u"MS PGothic"};
  std::mt19937 rng(797);
  std::uniform_real_distribution<double> u(0, 1);
  int faces = 0, draws = 0;
  for (int i = 0; i < 120; ++i) {
    const LONG weights[] = {FW_NORMAL, 600, FW_BOLD, 800, 900};
    const LONG weight = weights[rng() % 5];
    const BYTE italic = BYTE(weight == FW_NORMAL || rng() % 2);
    const LONG height = -LONG(6 + rng() % 40), width = rng() % 4 ? 0 : LONG(2 + rng() % 20);
    const LONG esc = rng() % 4 ? 0 : LONG(rng() % 3600);
    const BYTE quality = rng() % 5 ? DEFAULT_QUALITY : NONANTIALIASED_QUALITY;
    auto face = TextFace::FromLogFont(Font(families[rng() % 4], height, width, esc, weight, italic, quality));
    ASSERT_TRUE(face);
    if (!(face->File().bSynthBold || face->File().bSynthItalic)) continue;
    ++faces;
    for (const Draw& d : RandomDraws(rng, rng() % 2 == 0, 4)) {
      const TextRun run = TextShape(*face, d.text);
      bool drawn = false;
      const std::vector<uint8_t> got = ByCache(*face, run, d, &drawn);
      ASSERT_TRUE(drawn);
      ++draws;
      EXPECT_EQ(Differ(got, ByCairo(*face, run, d)), 0u)
          << "face " << i << " height " << height << " width " << width << " weight " << weight << " italic "
          << int(italic) << " quality " << int(quality) << " at " << d.m.x0 << "," << d.m.y0 << " matrix " << d.m.xx
          << " " << d.m.yx << " " << d.m.xy << " " << d.m.yy;
    }
  }
  EXPECT_GT(faces, 100);  // the families have no bold or italic of their own
  EXPECT_GT(draws, 400);
}

TEST(TextGlyphCache, SlantedInkPastTheGlyphBoxShowsUnlessTheClipCutsIntoTheBox) {
  // cairo clips a run to its glyphs' boxes only where the clip cuts into
  // them; otherwise the ink of a slanted glyph's top, right of its box, shows.
  auto face = TextFace::FromLogFont(Font(u"MS Gothic", -40, 0, 0, FW_BOLD, 1, DEFAULT_QUALITY));
  ASSERT_TRUE(face);
  ASSERT_TRUE(face->File().bSynthBold && face->File().bSynthItalic);
  const TextRun run = TextShape(*face, u"l");
  ASSERT_EQ(run.glyphs.size(), 1u);
  const cairo_text_extents_t ext = UprightExtents(*face, run.glyphs[0].index);
  const int x = 40, y = 80;
  const int right = x + int(std::ceil(ext.x_bearing + ext.width));  // the box's right edge on the mask
  auto inkRightOf = [&](const std::vector<uint8_t>& m) {
    int n = 0;
    for (int row = 0; row < kH; ++row)
      for (int col = right; col < kW; ++col) n += m[size_t(row) * kW + col] != 0;
    return n;
  };
  const TextMaskBox clips[] = {{0, 0, kW, kH}, {0, 0, kW, y - 2}};
  for (const TextMaskBox& clip : clips) {
    Draw d{u"l", {1, 0, 0, 1, double(x), double(y)}, clip};
    bool drawn = false;
    const std::vector<uint8_t> got = ByCache(*face, run, d, &drawn);
    ASSERT_TRUE(drawn);
    const std::vector<uint8_t> want = ByCairo(*face, run, d);
    EXPECT_EQ(Differ(got, want), 0u) << clip.bottom;
    if (clip.bottom == kH) EXPECT_GT(inkRightOf(want), 0);
    else EXPECT_EQ(inkRightOf(want), 0);
  }
}

TEST(TextGlyphCache, UprightAndTurnedGlyphsInOneRunAreLeftToCairo) {
  auto face = TextFace::FromLogFont(Font(u"@MS Gothic", -16, 0, 2700, FW_NORMAL, 0, DEFAULT_QUALITY));
  ASSERT_TRUE(face);
  const TextRun run = TextShape(*face, u"\u6771\u4eacTokyo");
  Draw d{u"", {}, {0, 0, kW, kH}};
  cairo_matrix_init_translate(&d.m, 20, 40);
  bool drawn = true;
  const std::vector<uint8_t> got = ByCache(*face, run, d, &drawn);
  EXPECT_FALSE(drawn);
  EXPECT_EQ(std::count(got.begin(), got.end(), 0), long(got.size()));  // the mask is left as it was
}

TEST(TextGlyphCache, TransformsThatAreNotFiniteOrHugeAreLeftToCairo) {
  auto face = TextFace::FromLogFont(Font(u"Arial", -13, 0, 0, FW_NORMAL, 0, DEFAULT_QUALITY));
  ASSERT_TRUE(face);
  const TextRun run = TextShape(*face, u"Abc");
  const cairo_matrix_t cases[] = {
      {NAN, 0, 0, 1, 10, 10}, {1, 0, 0, 1, INFINITY, 10}, {1000, 0, 0, 1000, 10, 10}};
  for (const cairo_matrix_t& m : cases) {
    Draw d{u"", m, {0, 0, kW, kH}};
    bool drawn = true;
    ByCache(*face, run, d, &drawn);
    EXPECT_FALSE(drawn) << m.xx << " " << m.x0;
  }
  // Far off the mask: nothing to draw, nothing drawn.
  Draw far{u"", {1, 0, 0, 1, -1e12, 3e15}, {0, 0, kW, kH}};
  bool drawn = false;
  const std::vector<uint8_t> got = ByCache(*face, run, far, &drawn);
  EXPECT_TRUE(drawn);
  EXPECT_EQ(std::count(got.begin(), got.end(), 0), long(got.size()));
}

TEST(TextGlyphCache, ImagesStayWithinTheFaceBound) {
  auto face = TextFace::FromLogFont(Font(u"Arial", -30, 0, 0, FW_NORMAL, 0, DEFAULT_QUALITY));
  ASSERT_TRUE(face);
  std::u16string all;
  for (char16_t ch = 0x21; ch < 0x7F; ++ch) all += ch;
  const TextRun run = TextShape(*face, all);
  // Every angle is a transform of its own: far more images than the bound holds.
  for (int deg = 0; deg < 360; ++deg) {
    Draw d{u"", {}, {0, 0, kW, kH}};
    cairo_matrix_init_translate(&d.m, 40, 60);
    cairo_matrix_rotate(&d.m, deg * M_PI / 180);
    ByCache(*face, run, d);
    ASSERT_LE(face->Glyphs().Bytes(), TextGlyphCache::kMaxFaceBytes);
  }
  EXPECT_LE(TextGlyphCache::AllBytes(), TextGlyphCache::kMaxBytes);
}

TEST(TextGlyphCache, PaintsOnManyThreadsGetTheMasksOfOne) {
  std::mt19937 rng(1997);
  // A face of the font's own and one emboldened by FreeType (the grid's labels).
  const std::shared_ptr<const TextFace> faces[2] = {
      TextFace::FromLogFont(Font(u"Arial", -11, 0, 0, FW_NORMAL, 0, DEFAULT_QUALITY)),
      TextFace::FromLogFont(Font(u"MS UI Gothic", -11, 0, 0, 800, 0, DEFAULT_QUALITY))};
  ASSERT_TRUE(faces[0] && faces[1]);
  ASSERT_TRUE(faces[1]->File().bSynthBold);
  const std::vector<Draw> draws = RandomDraws(rng, false, 40);
  std::vector<TextRun> runs;
  std::vector<std::vector<uint8_t>> want;
  for (size_t i = 0; i < draws.size(); ++i) {
    runs.push_back(TextShape(*faces[i % 2], draws[i].text));
    want.push_back(ByCairo(*faces[i % 2], runs.back(), draws[i]));
  }
  constexpr int kThreads = 8;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (size_t i = 0; i < draws.size(); ++i) {
          const size_t k = (i * 7 + size_t(t) * 5) % draws.size();
          if (ByCache(*faces[k % 2], runs[k], draws[k]) != want[k]) ++wrong[t];
        }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace

namespace {

// A run shown in one colour over a colour surface inside a clip of whole-pixel
// boxes: by cairo's show_glyphs, or from the glyph images' coverage painted
// with no clip. The pixels, and whether the glyph images drew it.
struct ColourDraw {
  cairo_matrix_t m;
  std::vector<TextMaskBox> clip;  // empty: no clip
  bool bClipped = false;
  double rgba[4];
  cairo_format_t format;
};

std::vector<uint32_t> OverColour(const TextFace& face, const TextRun& run, const ColourDraw& d, bool bImages,
                                 bool* drawn) {
  cairo_surface_t* s = cairo_image_surface_create(d.format, kW, kH);
  cairo_t* cr = cairo_create(s);
  // A background of bands, some of them translucent.
  for (int y = 0; y < kH; y += 10) {
    cairo_set_source_rgba(cr, (y % 30) / 30.0, 0.8, 1 - (y % 50) / 50.0, y % 20 ? 1.0 : 0.5);
    cairo_rectangle(cr, 0, y, kW, 10);
    cairo_fill(cr);
  }
  if (d.bClipped) {
    for (const TextMaskBox& b : d.clip) cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
    if (d.clip.empty()) cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
  }
  cairo_set_source_rgba(cr, d.rgba[0], d.rgba[1], d.rgba[2], d.rgba[3]);
  if (!bImages) {
    cairo_set_matrix(cr, &d.m);
    TextDrawRun(cr, face, run, face.IsAliased());
  } else {
    // The clip's boxes as cairo keeps them.
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    std::vector<TextMaskBox> boxes;
    for (int i = 0; i < list->num_rectangles; ++i) {
      const cairo_rectangle_t& r = list->rectangles[i];
      boxes.push_back(TextMaskBox{int(r.x), int(r.y), int(r.x + r.width), int(r.y + r.height)});
    }
    cairo_rectangle_list_destroy(list);
    TextGlyphCache::Coverage cover;
    *drawn = face.Glyphs().ComposeRun(face, run, face.IsAliased(), d.rgba[3] == 1, d.m, kW, kH, d.bClipped ? boxes.data() : nullptr,
                                      int(boxes.size()), d.clip.size() <= 1, cover);
    if (*drawn && !cover.pixels.empty()) {
      cairo_surface_t* mask =
          cairo_image_surface_create_for_data(cover.pixels.data(), CAIRO_FORMAT_A8, cover.box.right - cover.box.left,
                                              cover.box.bottom - cover.box.top, cover.stride);
      cairo_reset_clip(cr);
      cairo_mask_surface(cr, mask, cover.box.left, cover.box.top);
      cairo_surface_destroy(mask);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  std::vector<uint32_t> out(size_t(kW) * kH);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < kH; ++y)
    std::memcpy(&out[size_t(y) * kW], cairo_image_surface_get_data(s) + y * stride, size_t(kW) * 4);
  cairo_surface_destroy(s);
  return out;
}

}  // namespace

TEST(TextGlyphCache, RunsOverAColourSurfaceFromTheGlyphImagesGiveCairosPixels) {
  // Faces of their font's own and faces emboldened or slanted by FreeType, in
  // opaque and translucent colours, under turns, scales and shears, with no
  // clip, a box that holds the run or cuts into it, or several boxes.
  const char16_t* const families[] = {u"MS Gothic", u"MS Mincho", u"MS UI Gothic", u"MS PGothic",
                                      u"Arial",     u"Times New Roman", u"Courier New"};
  const double alphas[] = {1, 1, 254 / 255.0, 0.5, 40 / 255.0};
  std::mt19937 rng(9797);
  int synthesised = 0, synthRuns = 0, synthDrawn = 0;
  for (int i = 0; i < 300; ++i) {
    const LONG weight = LONG(400 + 100 * (rng() % 6));
    const BYTE italic = BYTE(rng() % 2);
    const LONG height = -LONG(6 + rng() % 40), width = rng() % 5 ? 0 : LONG(3 + rng() % 15);
    const BYTE quality = rng() % 6 ? DEFAULT_QUALITY : NONANTIALIASED_QUALITY;
    const int family = int(rng() % 7);
    auto face = TextFace::FromLogFont(Font(families[family], height, width, 0, weight, italic, quality));
    ASSERT_TRUE(face);
    const bool bSynth = face->File().bSynthBold || face->File().bSynthItalic;
    synthesised += bSynth;
    for (const Draw& base : RandomDraws(rng, family < 4 && rng() % 2, 3)) {
      ColourDraw d;
      d.m = base.m;
      d.format = rng() % 2 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
      d.rgba[0] = (rng() % 256) / 255.0, d.rgba[1] = (rng() % 256) / 255.0, d.rgba[2] = (rng() % 256) / 255.0;
      d.rgba[3] = alphas[rng() % 5];
      switch (rng() % 4) {
        case 0: break;
        case 1: d.bClipped = true, d.clip = {base.clip}; break;
        case 2: {
          // Two or three boxes side by side or above each other, some apart.
          d.bClipped = true;
          const int l = int(rng() % 60), t = int(rng() % 60);
          const int w = 10 + int(rng() % 50), h = 10 + int(rng() % 40), gap = int(rng() % 3) * 3;
          for (int k = 0, n = 2 + int(rng() % 2); k < n; ++k)
            d.clip.push_back(rng() % 2 ? TextMaskBox{l + k * (w + gap), t, l + k * (w + gap) + w, t + h}
                                       : TextMaskBox{l, t + k * (h + gap), l + w, t + k * (h + gap) + h});
          break;
        }
        default: d.bClipped = true, d.clip = {{0, 0, kW, kH}}; break;
      }
      const TextRun run = TextShape(*face, base.text);
      synthRuns += bSynth;
      bool byImages = false;
      const std::vector<uint32_t> got = OverColour(*face, run, d, true, &byImages);
      if (!byImages) continue;
      synthDrawn += bSynth;
      size_t differ = 0;
      const std::vector<uint32_t> want = OverColour(*face, run, d, false, nullptr);
      for (size_t k = 0; k < want.size(); ++k) differ += got[k] != want[k];
      EXPECT_EQ(differ, 0u) << "face " << i << " family " << family << " height " << height << " width " << width
                            << " weight " << weight << " italic " << int(italic) << " quality " << int(quality)
                            << " alpha " << d.rgba[3] << " clip boxes " << d.clip.size() << " at " << d.m.x0 << ","
                            << d.m.y0 << " matrix " << d.m.xx << " " << d.m.yx << " " << d.m.xy << " " << d.m.yy;
    }
  }
  EXPECT_GT(synthesised, 150);
  // Most runs of those faces are drawn from the images; the rest (where two
  // glyphs composited one after the other ink one pixel) by cairo.
  EXPECT_GT(synthDrawn, synthRuns * 8 / 10);
}

TEST(TextGlyphCache, SlantedInkPastTheRunsBoxIsLostWhereItsGlyphBoxesOverlap) {
  // Over a colour surface cairo composites the glyphs of a run one by one,
  // and the slanted top of the last one shows right of the run's box; when
  // the glyphs' boxes overlap it adds them into a mask of that box instead,
  // and that ink is lost. The glyph images give the same pixels either way.
  auto face = TextFace::FromLogFont(Font(u"MS Gothic", -40, 0, 0, FW_NORMAL, 1, DEFAULT_QUALITY));
  ASSERT_TRUE(face);
  ASSERT_TRUE(face->File().bSynthItalic);
  TextRun apart = TextShape(*face, u"ll");
  ASSERT_EQ(apart.glyphs.size(), 2u);
  TextRun close = apart;
  close.glyphs[1].x = close.glyphs[0].x + 3;  // the second box over the first
  const cairo_text_extents_t ext = UprightExtents(*face, apart.glyphs[1].index);
  for (const TextRun* run : {&apart, &close}) {
    ColourDraw d;
    cairo_matrix_init_translate(&d.m, 30, 80);
    d.format = CAIRO_FORMAT_RGB24;
    d.rgba[0] = 0.1, d.rgba[1] = 0.2, d.rgba[2] = 0.7, d.rgba[3] = 0.5;
    bool byImages = false;
    const std::vector<uint32_t> got = OverColour(*face, *run, d, true, &byImages);
    ASSERT_TRUE(byImages);
    const std::vector<uint32_t> want = OverColour(*face, *run, d, false, nullptr);
    ColourDraw blank = d;
    blank.rgba[3] = 0;
    const std::vector<uint32_t> background = OverColour(*face, *run, blank, false, nullptr);
    size_t differ = 0, pastBox = 0;
    const int right = 30 + int(std::ceil(run->glyphs[1].x + ext.x_bearing + ext.width));
    for (size_t k = 0; k < want.size(); ++k) {
      differ += got[k] != want[k];
      pastBox += int(k % kW) >= right && want[k] != background[k];
    }
    EXPECT_EQ(differ, 0u);
    if (run == &apart) EXPECT_GT(pastBox, 0u);
    else EXPECT_EQ(pastBox, 0u);
  }
}
