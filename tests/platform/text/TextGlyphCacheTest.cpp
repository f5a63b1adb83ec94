#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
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
  const bool ok = face.Glyphs().AddRun(face, run, face.IsAliased(), d.m, out.data(), kW, d.clip);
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
  };
}

TEST(TextGlyphCache, RunsAddUpToTheMaskCairoDraws) {
  std::mt19937 rng(97);
  for (const FaceCase& c : FaceCases()) {
    auto face = TextFace::FromLogFont(c.lf);
    ASSERT_TRUE(face) << c.name;
    EXPECT_FALSE(face->File().bSynthBold || face->File().bSynthItalic) << c.name;
    int inked = 0;
    for (const Draw& d : RandomDraws(rng, c.bCjk, 60)) {
      const TextRun run = TextShape(*face, d.text);
      bool drawn = false;
      const std::vector<uint8_t> got = ByCache(*face, run, d, &drawn);
      ASSERT_TRUE(drawn) << c.name;
      const std::vector<uint8_t> want = ByCairo(*face, run, d);
      size_t differ = 0;
      for (size_t i = 0; i < want.size(); ++i) differ += got[i] != want[i];
      EXPECT_EQ(differ, 0u) << c.name << " text of " << d.text.size() << " at " << d.m.x0 << "," << d.m.y0
                            << " matrix " << d.m.xx << " " << d.m.yx << " " << d.m.xy << " " << d.m.yy;
      for (uint8_t v : want) inked += v != 0;
    }
    EXPECT_GT(inked, 1000) << c.name;  // the runs are mostly on the mask
  }
}

TEST(TextGlyphCache, SynthesisedBoldAndSlantAreLeftToCairo) {
  // Their ink reaches outside the glyph boxes cairo clips each run to.
  auto face = TextFace::FromLogFont(Font(u"MS Gothic", -14, 0, 0, FW_BOLD, 1, DEFAULT_QUALITY));
  ASSERT_TRUE(face);
  ASSERT_TRUE(face->File().bSynthBold && face->File().bSynthItalic);
  Draw d{u"", {}, {0, 0, kW, kH}};
  cairo_matrix_init_translate(&d.m, 19.5, 46);
  bool drawn = true;
  const std::vector<uint8_t> got = ByCache(*face, TextShape(*face, u"\u65e5\u65e5"), d, &drawn);
  EXPECT_FALSE(drawn);
  EXPECT_EQ(std::count(got.begin(), got.end(), 0), long(got.size()));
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
  auto face = TextFace::FromLogFont(Font(u"Arial", -11, 0, 0, FW_NORMAL, 0, DEFAULT_QUALITY));
  ASSERT_TRUE(face);
  const std::vector<Draw> draws = RandomDraws(rng, false, 40);
  std::vector<TextRun> runs;
  std::vector<std::vector<uint8_t>> want;
  for (const Draw& d : draws) {
    runs.push_back(TextShape(*face, d.text));
    want.push_back(ByCairo(*face, runs.back(), d));
  }
  constexpr int kThreads = 8;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (size_t i = 0; i < draws.size(); ++i) {
          const size_t k = (i * 7 + size_t(t) * 5) % draws.size();
          if (ByCache(*face, runs[k], draws[k]) != want[k]) ++wrong[t];
        }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
