// World-file names, 24-bit copies, blending, colour-key PNGs and the report texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "ImageTestUtil.h"
#include "image/DibPixels.h"
#include "image/ImageUtil.h"
#include "image/KvtImage.h"

#include "SheetTestKit.h"

using sheettest::ImagePtr;
using sheettest::PatternImage;

// The expected names keep the first and last letter of the extension and add a w, so tiff and tif
// both give tfw. A one-letter extension or none gives an empty name.
TEST(ImageUtil, WorldFileNames) {
  struct {
    const char16_t* path;
    const char16_t* world;
  } cases[] = {{u"/m/map.tiff", u"/m/map.tfw"}, {u"/m/map.tif", u"/m/map.tfw"}, {u"/m/a.png", u"/m/a.pgw"},
               {u"/m/a.jpeg", u"/m/a.jgw"},    {u"/m/map.tf", u"/m/map.tfw"},   {u"/m/map.t", u""},
               {u"/m/map", u""}};
  // The label is only the first three characters, narrowed for the message; each path in the table
  // is at least that long.
  for (auto c : cases) EXPECT_EQ(WorldFileNameOf(c.path), c.world) << std::string(c.path, c.path + 3);
  ImagePtr img = PatternImage(10, 10, 24);
  img->SetData(sheettest::PlaneFrame(_FRECT(0, 0, 100, 100)));
  const std::filesystem::path dir = imgtest::TempDir();
  const std::u16string tif = (dir / "map.tiff").u16string();
  ASSERT_EQ(KvtImage::SaveWorldFile(img.get(), tif), 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "map.tfw"));
  // A one-letter extension has no world-file name, so saving has nowhere to write and returns 0.
  EXPECT_EQ(KvtImage::SaveWorldFile(img.get(), (dir / "map.t").u16string()), 0);
}

TEST(ImageUtil, DupAs24AndDibTo24) {
  for (int bits : {1, 4, 8, 24, 32}) {
    ImagePtr img = PatternImage(9, 5, bits);
    ImagePtr copy(KvtImage::DupAs24(img.get()));
    ASSERT_NE(copy, nullptr) << bits;
    EXPECT_EQ(copy->GetBitCount(), 24);
  }
  // 16 bits is the depth that DupAs24 refuses, with null rather than a picture.
  ImagePtr deep = PatternImage(3, 3, 16);
  EXPECT_EQ(KvtImage::DupAs24(deep.get()), nullptr);
  ImagePtr img = PatternImage(9, 5, 8);
  BITMAPINFOHEADER* dib = KvtImage::DetachDib(img.get());
  BITMAPINFOHEADER* out = DibTo24(dib);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->biBitCount, 24);
  // The result is released with std::free, so DibTo24 has to return a block from malloc's family.
  std::free(out);
  EXPECT_EQ(DibTo24(nullptr), nullptr);
}

TEST(ImageUtil, BlendOpacityAndOver) {
  ImagePtr base = PatternImage(8, 8, 24), top = PatternImage(8, 8, 24, 3);
  // Two copies of one base, so that each blend starts from the same pixels and the results can be
  // compared.
  ImagePtr a(KvtImage::Dup(base.get(), 0)), b(KvtImage::Dup(base.get(), 0));
  // Opacity 0 stands for fully opaque, not invisible: it has to give the same pixels as 255, which
  // are those of the source.
  ASSERT_EQ(AlphaBlendImage(a.get(), 0, 0, 8, 8, top.get(), 0, 0, 0, 0), 1);
  ASSERT_EQ(AlphaBlendImage(b.get(), 0, 0, 8, 8, top.get(), 0, 0, 255, 0), 1);
  EXPECT_EQ(sheettest::SamePixels(a.get(), b.get()), 1.0);
  EXPECT_EQ(sheettest::SamePixels(a.get(), top.get()), 1.0);
  // 32 over a transparent 32: the result's alpha is 128 and the colour is the source's.
  ImagePtr dst = PatternImage(2, 1, 32), src = PatternImage(2, 1, 32);
  sheettest::SetValueAt(dst.get(), 0, 0, 0x00000000u);
  sheettest::SetValueAt(src.get(), 0, 0, 0x80405060u);  // alpha 128, red 0x40, green 0x50, blue 0x60
  ASSERT_EQ(AlphaBlendImage(dst.get(), 0, 0, 1, 1, src.get(), 0, 0, 255, 0), 1);
  EXPECT_EQ(sheettest::ValueAt(dst.get(), 0, 0), 0x80405060u);
  ImagePtr grey = PatternImage(2, 2, 8);
  // An 8-bit destination is refused with 0, even though the source is one that blended above.
  EXPECT_EQ(AlphaBlendImage(grey.get(), 0, 0, 1, 1, src.get(), 0, 0, 255, 0), 0);
}

TEST(ImageUtil, ColourKeyPngIsTransparentWhereTheKeyIs) {
  ImagePtr img = std::make_unique<KvtImage>();
  const RGBQUAD palette[2] = {{10, 20, 30, 0}, {200, 210, 220, 0}};
  ASSERT_TRUE(KvtImage::Create(img.get(), 8, 2, 1, 2, palette, 1));
  // Row 0 alternates between entries 0 and 1 while row 1 is all entry 1, so the key colour occurs
  // only at even x of the top row.
  for (int x = 0; x < 8; ++x) img->SetPixel(x, 0, x & 1);
  for (int x = 0; x < 8; ++x) img->SetPixel(x, 1, 1);
  const std::u16string path = (imgtest::TempDir() / "key.png").u16string();
  // RGBQUAD lists blue first and COLORREF keeps red in the low byte, so {10, 20, 30} becomes
  // 0x0A141E.
  const COLORREF key = 30 | 20 << 8 | 10 << 16;  // palette entry 0 as a COLORREF
  ASSERT_EQ(SavePngWithColourKey(path, KvtImage::GetDib(img.get()), key), 1);
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(imgtest::LibpngDecodeRgba(imgtest::ReadFileBytes(imgtest::ToPath(path)), &w, &h, &rgba));
  ASSERT_EQ(w, 8);
  EXPECT_EQ(rgba[3], 0);        // (0, 0) index 0
  EXPECT_EQ(rgba[4 + 3], 255);  // (1, 0) index 1
  // Alpha is the fourth byte of a pixel, and a row takes 4 x 8 = 32 bytes, so byte 35 is the alpha
  // of (0, 1).
  EXPECT_EQ(rgba[4 * 8 + 3], 255);
  // 16-bit DIBs are refused: the input comes back.
  ImagePtr deep = PatternImage(2, 2, 16);
  // The pointers themselves are compared: a refusal makes no copy, so a caller must check for the
  // same pointer before freeing both.
  EXPECT_EQ(DibTo32WithColourKey(KvtImage::GetDib(deep.get()), key), KvtImage::GetDib(deep.get()));
}

TEST(ImageUtil, ReportTexts) {
  EXPECT_EQ(FormatFixed(1.0, 3), u"1.000");
  // An exact half goes to the even neighbour; rounding away from zero would give -3.
  EXPECT_EQ(FormatFixed(-2.5, 0), u"-2");
  const _FPOINT a(0, 0), b(0, 5), c(3, 3), d(3, 9), e(5, 3);
  // Both lines run along +y, with lengths 5 and 6, so only the direction may count and not the
  // length or the position.
  EXPECT_EQ(FormatAngleDifference(a, b, c, d), u"0.000");
  EXPECT_EQ(FormatAngleDifference(a, b, c, e), u"90.000");  // north to east
}

TEST(ImageUtil, BlendByOpacityAdditivelyPastTheKeyAndTheEdges) {
  // Pixels as blue | green << 8 | red << 16 (| alpha << 24).
  auto at = [](const KvtImage* img, int x) {
    const int n = img->GetBitCount() / 8;
    const BYTE* p = DibTopDownRow(KvtImage::GetBits(img), KvtImage::GetDib(img), 0) + n * x;
    uint32_t v = 0;
    // Goes from the highest byte down, so byte 0 ends in the low bits. This is the reverse of what
    // set writes, for 3 and 4 bytes a pixel alike.
    for (int k = n - 1; k >= 0; --k) v = v << 8 | p[k];
    return v;
  };
  auto set = [](KvtImage* img, int x, uint32_t v) {
    const int n = img->GetBitCount() / 8;
    BYTE* p = DibTopDownRow(KvtImage::GetBits(img), KvtImage::GetDib(img), 0) + n * x;
    for (int k = 0; k < n; ++k) p[k] = static_cast<BYTE>(v >> (8 * k));
  };
  auto fill = [&](int bits, uint32_t v) {
    ImagePtr img = PatternImage(3, 1, bits);
    for (int x = 0; x < 3; ++x) set(img.get(), x, v);
    return img;
  };
  // Opacity 128 of an opaque source: k = 128. Plain: (100 x 127 + 200 x 128) / 255 = 150;
  // additive: (100 x 127 + 200 x 255) / 255 = 249.
  for (int options : {0, 1}) {
    ImagePtr dst = fill(24, 0x646464), src = fill(24, 0xC8C8C8);
    ASSERT_EQ(AlphaBlendImage(dst.get(), 0, 0, 3, 1, src.get(), 0, 0, 128, options), 1);
    // The divisions cut the fraction off: 38300 / 255 = 150.2 gives 0x96, and 63700 / 255 = 249.8
    // gives 0xF9, where rounding would give 0xFA.
    EXPECT_EQ(at(dst.get(), 0), options ? 0xF9F9F9u : 0x969696u) << options;
  }
  // The source's transparent colour is skipped; so are negative positions.
  ImagePtr dst = fill(24, 0x646464), src = fill(24, 0xC8C8C8);
  set(src.get(), 2, 0x102030);
  src->SetTransparentColor(0xC8C8C8);
  // Source column 0 lands at -1 and is dropped, column 1 lands at 0 and column 2 at 1. The source
  // must shift along with the clipped edge; starting again at its column 0 would leave pixel 1
  // unchanged.
  ASSERT_EQ(AlphaBlendImage(dst.get(), -1, 0, 3, 1, src.get(), 0, 0, 255, 0), 1);
  EXPECT_EQ(at(dst.get(), 0), 0x646464u);  // from source column 1, the key
  EXPECT_EQ(at(dst.get(), 1), 0x102030u);  // from source column 2
  EXPECT_EQ(at(dst.get(), 2), 0x646464u);  // beyond the source's row
  // 32 over an opaque 32: alpha 255 and the weighted colours, (200 x 128 + 100 x 127) / 255 = 150.
  ImagePtr opaque = fill(32, 0xFF646464u), half = fill(32, 0x80C8C8C8u);
  ASSERT_EQ(AlphaBlendImage(opaque.get(), 0, 0, 1, 1, half.get(), 0, 0, 255, 0), 1);
  EXPECT_EQ(at(opaque.get(), 0), 0xFF969696u);
  // Over a half-transparent 32: n = 128 + 127 x 128 / 255 = 191, colours (200 x 128 + 100 x 128 x 127 / 255) / 191 = 167.
  ImagePtr veil = fill(32, 0x80646464u);
  ASSERT_EQ(AlphaBlendImage(veil.get(), 0, 0, 1, 1, half.get(), 0, 0, 255, 0), 1);
  // Each step cuts its fraction: 127 x 128 / 255 = 63.7 counts as 63, so the alpha is 191 = 0xBF,
  // and 31974 / 191 = 167.4 gives 0xA7. Dividing the colours by 255 instead of the new alpha would
  // darken them to 125.
  EXPECT_EQ(at(veil.get(), 0), 0xBFA7A7A7u);
}
