// Thinning and thickening of two-colour 1-bit images.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image/BilevelMorph.h"
#include "image/KvtImage.h"

namespace {

// A 1-bit image from rows of '#' (dark) and '.' (light); palette 0 white, 1
// black unless darkZero.
std::unique_ptr<KvtImage> Bilevel(const std::vector<std::string>& rows, bool darkZero = false) {
  auto img = std::make_unique<KvtImage>();
  const RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0};
  const RGBQUAD pal[2] = {darkZero ? black : white, darkZero ? white : black};
  KvtImage::Create(img.get(), static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 1, 2, pal, 1);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) {
      const bool dark = rows[y][x] == '#';
      img->SetPixel(static_cast<int>(x), static_cast<int>(y), dark != darkZero ? 1 : 0);
    }
  return img;
}

std::vector<std::string> Rows(const KvtImage* img, bool darkZero = false) {
  std::vector<std::string> out;
  for (int y = 0; y < KvtImage::GetHeight(img); ++y) {
    std::string row;
    for (int x = 0; x < img->GetWidth(); ++x) {
      int v = 0;
      img->GetPixel(x, y, &v);
      row += (v == 1) != darkZero ? '#' : '.';
    }
    out.push_back(row);
  }
  return out;
}

}  // namespace

TEST(BilevelMorph, ThinLinesAndIsolatedPixelsStay) {
  const std::vector<std::vector<std::string>> cases = {
      {"..........", "....#.....", "..........", ".........."},
      {"..........", ".########.", "..........", ".........."},
      {"....#.....", "....#.....", "....#.....", "....#....."},
      {"#.........", ".#........", "..#.......", "...#......"},
  };
  for (const auto& rows : cases) {
    auto img = Bilevel(rows);
    ASSERT_EQ(ThinBilevelImage(img.get(), 64, nullptr), 1);
    EXPECT_EQ(Rows(img.get()), rows);
  }
}

TEST(BilevelMorph, ThickBarThinsToOneLine) {
  for (bool darkZero : {false, true}) {
    std::vector<std::string> rows(9, std::string(30, '.'));
    for (int y = 2; y <= 6; ++y)
      for (int x = 3; x <= 26; ++x) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
    auto img = Bilevel(rows, darkZero);
    ASSERT_EQ(ThinBilevelImage(img.get(), 10, nullptr), 1);  // raised to 64
    const std::vector<std::string> got = Rows(img.get(), darkZero);
    for (int x = 8; x <= 21; ++x) {
      int dark = 0;
      for (const std::string& r : got) dark += r[static_cast<size_t>(x)] == '#';
      EXPECT_EQ(dark, 1) << "column " << x << (darkZero ? " dark 0" : " dark 1");
    }
  }
}

// Pass numbers live in signed bytes: a ring asked larger than 129 rows is
// held at 129, so a bar too thick for the passes it allows is thinned as far
// as 129 takes it, never into pixels it did not have.
TEST(BilevelMorph, RingSizesAbove129AreHeldThere) {
  std::vector<std::string> rows(300, std::string(300, '.'));
  for (int y = 5; y <= 294; ++y)
    for (int x = 5; x <= 294; ++x) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
  auto at = [&rows](int ring) {
    auto img = Bilevel(rows);
    EXPECT_EQ(ThinBilevelImage(img.get(), ring, nullptr), 1) << ring;
    return Rows(img.get());
  };
  const std::vector<std::string> held = at(129);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (held[y][x] == '#') ASSERT_EQ(rows[y][x], '#') << x << ", " << y;
  EXPECT_NE(held, rows);
  for (int ring : {130, 1000}) EXPECT_EQ(at(ring), held) << ring;
}

TEST(BilevelMorph, RefusesOtherImages) {
  auto one = std::make_unique<KvtImage>();
  const RGBQUAD pal[1] = {{0, 0, 0, 0}};
  KvtImage::Create(one.get(), 8, 8, 1, 1, pal, 1);
  KvtImage::GetDib(one.get())->biClrUsed = 1;
  EXPECT_EQ(ThinBilevelImage(one.get(), 64, nullptr), 0);
  auto four = std::make_unique<KvtImage>();
  KvtImage::Create(four.get(), 8, 8, 4, 16, nullptr, 1);
  EXPECT_EQ(ThinBilevelImage(four.get(), 64, nullptr), 0);
  EXPECT_EQ(DilateDarkBilevel(four.get(), nullptr), nullptr);
}

TEST(BilevelMorph, ThickeningGrowsByOnePixel) {
  for (bool darkZero : {false, true}) {
    auto img = Bilevel({"#......", ".......", ".......", "...#...", ".......", "......."}, darkZero);
    img->SetPathName(u"/x/a.tif");
    std::unique_ptr<KvtImage> big(DilateDarkBilevel(img.get(), nullptr));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetPathName(), u"");
    // The corner pixel reaches the inner pixel beside it; the border rows and
    // columns themselves keep the source's pixels.
    const std::vector<std::string> want = {"#......", ".#.....", "..###..", "..###..", "..###..", "......."};
    EXPECT_EQ(Rows(big.get(), darkZero), want);
  }
}
