#include <gtest/gtest.h>

#include <string>

#include "draw/html/HtmlDrawManager.h"
#include "draw/html/HtmlFakeSurface.h"
#include "tests/coord/ToolRunner.h"
#include "util/HxTestDir.h"

namespace html {
namespace {

TEST(HtmlDrawManager, GradientStripsStepBySixtyFourths) {
  CPPDrawManager m;
  FakeSurface s;
  m.PaintGradient(s, RECT{0, 0, 10, 5}, 0x000000, 0x0000FF, true);
  EXPECT_EQ(s.fills.size(), 10u);  // 54 of the 64 strips are empty
  EXPECT_EQ(s.fills[0].left, 0);
  EXPECT_EQ(s.fills.back().right, 10);
  EXPECT_EQ(CPPDrawManager::GradientStep(0, 0xFF, 0), 0u);
  EXPECT_EQ(CPPDrawManager::GradientStep(0, 0xFF, 63), 0xFBu);  // the last strip falls short of the end colour
  EXPECT_EQ(CPPDrawManager::GradientStep(0xFF0000, 0, 32), 0x7F0000u);  // 255 x 32 / 64

  FakeSurface v;
  m.PaintBackground(v, 4, RECT{0, 0, 4, 128}, 0xFF, 0, 0xFF00, 5, 0);
  EXPECT_EQ(v.fills.size(), 128u);  // two 64-pixel halves, one strip a pixel
  EXPECT_EQ(v.fillColors[0] & 0xFFFFFF, 0xFFu);
  EXPECT_EQ(v.fillColors[127] & 0xFFFFFF, CPPDrawManager::GradientStep(0xFF00, 0xFF, 63));
}

TEST(HtmlDrawManager, SolidFillsAndOpacity) {
  CPPDrawManager m;
  FakeSurface s;
  m.PaintBackground(s, 0, RECT{0, 0, 5, 5}, 0x123456, 0, 0, 5, 0);
  m.PaintBackground(s, 99, RECT{0, 0, 5, 5}, 0x80123456, 0, 0, 5, 0);
  m.PaintSolid(s, RECT{0, 0, 5, 5}, 0xFF123456);
  ASSERT_EQ(s.fillColors.size(), 3u);
  EXPECT_EQ(s.fillColors[0], 0xFF123456u);
  EXPECT_EQ(s.fillColors[1], 0x80123456u);
  EXPECT_EQ(s.fillColors[2], 0xFF123456u);
}

TEST(HtmlDrawManager, TexturePalettesAndTheSeededSequence) {
  CPPDrawManager m;
  const HtmlTexture t = m.BuildTexture(20, 10, 7, 0, 0, 0xFFFFFF, 0x808080, 0x000000);
  EXPECT_EQ(t.palette[0], 0u);         // the last colour
  EXPECT_EQ(t.palette[255], 0xFFFFFFu);  // the first colour
  EXPECT_EQ(t.palette[128], 0x808080u);  // (127 x middle + first) / 128
  for (uint8_t i : t.indices) EXPECT_EQ(i, 128);  // granularity 0: flat noise

  // The per-manager sequence has the C run-time's constants: seed 1 gives 41, 18467, 6334.
  HtmlRandom r;
  EXPECT_EQ(r.Next(), 41);
  EXPECT_EQ(r.Next(), 18467);
  EXPECT_EQ(r.Next(), 6334);

  // Two managers draw the same texture.
  CPPDrawManager a, b;
  EXPECT_EQ(a.BuildTexture(30, 20, 15, 5, 0, 0xFF, 0xFF00, 0xFF0000).indices,
            b.BuildTexture(30, 20, 15, 5, 0, 0xFF, 0xFF00, 0xFF0000).indices);
  EXPECT_TRUE(a.BuildTexture(0, 20, 7, 5, 0, 0, 0, 0).indices.empty());
  EXPECT_TRUE(a.BuildTexture(40000, 2, 7, 5, 0, 0, 0, 0).indices.empty());

  // Tinting by 100 % makes every entry the first colour.
  const HtmlTexture tinted = a.BuildTexture(4, 4, 9, 5, 150, 0x0000FF, 0x00FF00, 0xFF0000);
  EXPECT_EQ(tinted.palette[0], 0x0000FFu);
  EXPECT_EQ(tinted.palette[200], 0x0000FFu);
}

TEST(HtmlDrawManager, HardBumpEdges) {
  // 60 wide: edge band w = 10; the rightmost column is g + (W - x) * 128 / w, then noise - g (0 at g = 0).
  CPPDrawManager m;
  HtmlTexture t = m.BuildTexture(60, 20, 14, 0, 0, 0xFFFFFF, 0x808080, 0);
  EXPECT_EQ(t.At(59, 10), (60 - 59) * 128 / 10);
  EXPECT_EQ(t.At(0, 10), 255);
  // 300 wide: w = 16.
  t = m.BuildTexture(300, 20, 14, 0, 0, 0xFFFFFF, 0x808080, 0);
  EXPECT_EQ(t.At(299, 10), 128 / 16);
}

TEST(HtmlDrawManager, ColourSteps) {
  EXPECT_EQ(CPPDrawManager::GreyOf(0x0000FF), 0x4C4C4Cu);  // 0.299 x 255
  EXPECT_EQ(CPPDrawManager::Darken(0x808080, 0.5), 0x404040u);
  EXPECT_EQ(CPPDrawManager::Darken(0x808080, 1.0), 0x808080u);
  EXPECT_EQ(CPPDrawManager::Lighten(0x808080, 0.25), 0xA0A0A0u);
  EXPECT_EQ(CPPDrawManager::Lighten(0xF0F0F0, 1.0), 0xFFFFFFu);
  EXPECT_EQ(CPPDrawManager::Lighten(CPPDrawManager::Darken(0xC8C8C8, 0.75), 0.25), 0xBBBBBBu);
  EXPECT_EQ(CPPDrawManager::Invert(0x00FF10), 0xFF00EFu);
}

TEST(HtmlDrawManager, DoubleLinesAndFrames) {
  CPPDrawManager m;
  FakeSurface s;
  m.StrokeLine(s, 0, 10, 100, 10, 0xFF, 6, 1);
  m.StrokeLine(s, 10, 0, 10, 100, 0xFF, 6, 1);
  m.StrokeLine(s, 0, 0, 5, 5, 0xFF, 0, 1);
  m.StrokeLine(s, 0, 0, 5, 5, 0xFF, 1, 0);
  ASSERT_EQ(s.lines.size(), 4u);
  EXPECT_EQ(s.lines[1].y0, 12);
  EXPECT_EQ(s.lines[1].y1, 12);
  EXPECT_EQ(s.lines[3].x0, 12);
  EXPECT_EQ(s.lines[3].x1, 12);
  EXPECT_EQ(s.lines[3].y0, 0);

  FakeSurface f;
  m.StrokeFrame(f, RECT{0, 0, 50, 40}, 0xFF, 0xFF00, 6, 2);
  ASSERT_EQ(f.lines.size(), 8u);
  // Outer left side from (1, 39) up; the inner one 4 pixels further in.
  EXPECT_EQ(f.lines[0].x0, 1);
  EXPECT_EQ(f.lines[0].y0, 39);
  EXPECT_EQ(f.lines[2].x0, 5);
  EXPECT_EQ(f.lines[2].y0, 35);
  EXPECT_EQ(f.lines[2].color, 0xFFu);
  EXPECT_EQ(f.lines[4].color, 0xFF00u);  // right and bottom in the second colour
}

// A texture written as a BMP file reads in GDAL with its indices and its
// palette: the grey ramp with one entry changed.
TEST(HtmlDrawManager, TextureSavedAsBmpReadsInGdal) {
  if (!ToolAvailable("gdallocationinfo")) GTEST_FAIL() << "gdal-bin is not installed";
  HtmlTexture t;
  t.width = 5, t.height = 3;
  t.indices.resize(15);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) t.At(x, y) = static_cast<uint8_t>(x + 10 * y);
  t.SetGreyRamp();
  EXPECT_EQ(t.palette[0], 0u);
  EXPECT_EQ(t.palette[128], 0x808080u);
  EXPECT_EQ(t.palette[255], 0xFFFFFFu);
  t.palette[12] = 0x1E140Au;  // red 10, green 20, blue 30

  HtmlTexture copy;
  copy.CopyFrom(t);
  t.At(0, 0) = 99;
  t.palette[12] = 0;
  EXPECT_EQ(copy.At(0, 0), 0);
  EXPECT_EQ(copy.width, 5);

  HxTestDir dir;
  ASSERT_EQ(copy.SaveAsBmp(dir.WPath("t.bmp").c_str()), 1);
  bool ok = false;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const std::string v = RunTool({"gdallocationinfo", "-valonly", dir.Path("t.bmp"), std::to_string(x),
                                     std::to_string(y)}, "", ok);
      ASSERT_TRUE(ok);
      EXPECT_EQ(std::stoi(v), x + 10 * y) << x << "," << y;
    }
  const std::string info = RunTool({"gdalinfo", "-json", dir.Path("t.bmp")}, "", ok);
  ASSERT_TRUE(ok);
  const auto squeeze = [](std::string s) {
    std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
    return s;
  };
  const std::string table = squeeze(info);
  EXPECT_NE(table.find("\"size\":[5,3]"), std::string::npos) << info;
  EXPECT_NE(table.find("[11,11,11,255],[10,20,30,255],[13,13,13,255]"), std::string::npos) << info;

  // Nothing is written without a name, for an empty texture or into a missing folder.
  EXPECT_EQ(copy.SaveAsBmp(u""), 0);
  EXPECT_EQ(copy.SaveAsBmp(nullptr), 0);
  EXPECT_EQ(HtmlTexture{}.SaveAsBmp(dir.WPath("e.bmp").c_str()), 0);
  EXPECT_FALSE(dir.Exists("e.bmp"));
  EXPECT_EQ(copy.SaveAsBmp(dir.WPath("no/such/t.bmp").c_str()), 0);
}

TEST(HtmlDrawManager, MixedColoursAndBlendedPixels) {
  EXPECT_EQ(CPPDrawManager::MixColours(0x0000C8, 1, 0x640000, 3), 0x4B0032u);  // (50, 0, 75)
  EXPECT_EQ(CPPDrawManager::MixColours(0x123456, 0, 0xFFFFFF, 0), 0x123456u);
  struct Case {
    int percent;
    COLORREF out;
  } cases[] = {{25, 0x3F3F3F}, {0, 0x000000}, {-5, 0x000000}, {100, 0xFFFFFF}, {150, 0xFFFFFF}, {50, 0x7F7F7F}};
  for (const Case& c : cases) {
    COLORREF target[2] = {0x000000, 0x000000};
    const COLORREF source[2] = {0xFFFFFF, 0xFFFFFF};
    CPPDrawManager::BlendPixels(target, source, 2, c.percent);
    EXPECT_EQ(target[0], c.out) << c.percent;
    EXPECT_EQ(target[1], c.out) << c.percent;
  }
}

}  // namespace
}  // namespace html

namespace {

// The factor array of a shadow mask, hard and soft, and a target darkened by it.
TEST(HtmlDrawManager, ShadowMaskFactorsAndDarkeningByThem) {
  // A 9 x 9 mask, white but for a black pixel in the middle (4, 4).
  std::vector<COLORREF> mask(81, 0xFFFFFF);
  mask[4 * 9 + 4] = 0;
  const struct {
    const char* name;
    bool soft;
    int bx, by;
    int x, y;
    double want;
  } cases[] = {{"hard: the pixel's own byte", false, 0, 0, 4, 4, 0.0},
               {"hard: white", false, 0, 0, 3, 4, 1.0},
               {"soft 3 x 3: the black one in the window", true, 3, 3, 3, 3, 8.0 / 9},
               {"soft 3 x 3: out of reach", true, 3, 3, 2, 4, 1.0},
               {"soft 7 x 7: three away", true, 7, 7, 1, 7, 48.0 / 49},
               {"soft 7 x 1: along the row only", true, 7, 1, 1, 4, 6.0 / 7},
               {"soft 7 x 1: another row", true, 7, 1, 4, 3, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> f = html::CPPDrawManager::ShadowFactors(mask.data(), 9, 9, c.soft, c.bx, c.by);
    ASSERT_EQ(f.size(), 81u);
    EXPECT_NEAR(f[static_cast<size_t>(c.y) * 9 + c.x], c.want, 1e-12);
  }
  // Outside the mask counts as white: a grey corner pixel's 3 x 3 mean.
  std::vector<COLORREF> grey(9, 0xFFFFFF);
  grey[0] = 0x808080;
  EXPECT_NEAR(html::CPPDrawManager::ShadowFactors(grey.data(), 3, 3, true, 3, 3)[0], (8 * 255.0 + 128) / 9 / 255, 1e-12);
  // A shadow colour of 0x808080 darkens what lies under it to about half.
  std::vector<COLORREF> target = {0xC8C8C8, 0xC8C8C8};
  const double factors[2] = {128.0 / 255, 1.0};
  html::CPPDrawManager::DarkenByFactors(target.data(), factors, 2);
  EXPECT_EQ(target[0], 0x646464u);
  EXPECT_EQ(target[1], 0xC8C8C8u);
}

}  // namespace
