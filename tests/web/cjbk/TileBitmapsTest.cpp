// The crop-and-enlarge of tile bitmaps (outside values per depth, the
// one-pixel bleed, the size refusals), the compiled-in tile pictures and the
// one-URL GET of the tile schemes against nginx.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "image/RasterDesc.h"
#include "util/HxFile.h"
#include "util/HxOpenFile.h"
#include "web/WebTestKit.h"
#include "web/cjbk/TileBitmaps.h"

namespace tile_bitmaps_test {
namespace fs = std::filesystem;
using webtest::W;

struct Freed {
  void operator()(void* p) const { std::free(p); }
};
using Dib = std::unique_ptr<BITMAPINFOHEADER, Freed>;

const BYTE* Bits(const BITMAPINFOHEADER* d) { return reinterpret_cast<const BYTE*>(d) + 40 + 4 * d->biClrUsed; }
uint32_t Stride(const BITMAPINFOHEADER* d) { return DibRowBytes(static_cast<uint64_t>(d->biWidth) * d->biBitCount); }
// Pixel (x, storage row y) of a 24-bit DIB as 0xRRGGBB.
uint32_t Px24(const BITMAPINFOHEADER* d, int x, int y) {
  const BYTE* p = Bits(d) + static_cast<size_t>(y) * Stride(d) + 3 * x;
  return (p[2] << 16) | (p[1] << 8) | p[0];
}

TEST(CropScaleTileDib, OutsideColumnsAndRectanglesOutside) {
  Dib src(webtest::MakeDib(64, 64, 24, 0, [](int, int, BYTE* p, RGBQUAD*) { p[0] = 10, p[1] = 20, p[2] = 30; }));
  const int f = 2;
  Dib out(CropScaleTileDib(-10, 0, 32, 32, f, src.get()));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->biWidth, 64);
  EXPECT_EQ(out->biHeight, 64);
  // The first 10 x f columns lie outside: white, but for the bleed column.
  for (int x = 0; x < 10 * f - 1; ++x) EXPECT_EQ(Px24(out.get(), x, 5), 0xFFFFFFu) << x;
  EXPECT_EQ(Px24(out.get(), 10 * f - 1, 5), 0x1E140Au);  // the bleed
  EXPECT_EQ(Px24(out.get(), 10 * f, 5), 0x1E140Au);
  // Wholly right of the source, and impossible sizes.
  EXPECT_EQ(CropScaleTileDib(64, 0, 8, 8, 2, src.get()), nullptr);
  EXPECT_EQ(CropScaleTileDib(0, 0, 0, 8, 2, src.get()), nullptr);
  EXPECT_EQ(CropScaleTileDib(0, 0, 8, 8, 0, src.get()), nullptr);
  EXPECT_EQ(CropScaleTileDib(0, 0, 8, 8, 2, nullptr), nullptr);
  // An output above 1 GiB is refused before it is allocated.
  EXPECT_EQ(CropScaleTileDib(0, 0, 64, 64, 300, src.get()), nullptr);
  Dib fits(CropScaleTileDib(0, 0, 64, 64, 16, src.get()));
  EXPECT_TRUE(fits);
}

TEST(CropScaleTileDib, ContentEndingAtColumn100BleedsRightAndDown) {
  // Content in columns 0..100 and the top rows; white beyond.
  Dib src(webtest::MakeDib(256, 256, 24, 0, [](int x, int y, BYTE* p, RGBQUAD*) {
    const bool inside = x <= 100 && y >= 56;  // y counted from the top: storage rows 0..199
    p[0] = p[1] = p[2] = inside ? 50 : 255;
  }));
  Dib out(CropScaleTileDib(0, 0, 256, 256, 1, src.get()));
  ASSERT_TRUE(out);
  EXPECT_EQ(Px24(out.get(), 100, 10), 0x323232u);
  EXPECT_EQ(Px24(out.get(), 101, 10), 0x323232u);  // column 101 repeats column 100
  EXPECT_EQ(Px24(out.get(), 102, 10), 0xFFFFFFu);
  // Storage row 199 is the last content row; row 200 repeats it.
  EXPECT_EQ(Px24(out.get(), 50, 199), 0x323232u);
  EXPECT_EQ(Px24(out.get(), 50, 200), 0x323232u);
  EXPECT_EQ(Px24(out.get(), 50, 201), 0xFFFFFFu);
}

TEST(CropScaleTileDib, OutsideValuesPerDepth) {
  struct Case {
    int bits;
    bool darkFirst;  // palette entry 0 black
    int expectedBit;
  } cases[] = {{1, true, 1}, {1, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.darkFirst);
    Dib src(webtest::MakeDib(8, 8, 1, 2, [&](int, int, BYTE*, RGBQUAD* pal) {
      pal[0] = c.darkFirst ? RGBQUAD{0, 0, 0, 0} : RGBQUAD{255, 255, 255, 0};
      pal[1] = c.darkFirst ? RGBQUAD{255, 255, 255, 0} : RGBQUAD{0, 0, 0, 0};
    }));
    Dib out(CropScaleTileDib(-8, 0, 16, 8, 1, src.get()));
    ASSERT_TRUE(out);
    EXPECT_EQ((Bits(out.get())[0] >> 7) & 1, c.expectedBit);  // an outside pixel: the lighter entry
    EXPECT_EQ(Bits(out.get())[1], 0);                         // the source's clear bits
  }
  // 4 bits: 15 outside; 8 bits: 255; 16 bits: 0xFFFF; 32 bits: 0xFF bytes.
  for (int bits : {4, 8, 16, 32}) {
    SCOPED_TRACE(bits);
    const int colours = bits <= 8 ? (1 << bits) : 0;
    Dib src(webtest::MakeDib(8, 8, bits, colours, [&](int x, int, BYTE* p, RGBQUAD*) {
      if (bits == 4) p[0] = 0;  // the fill writes whole bytes; 0 everywhere
      else std::memset(p, 0, bits / 8);
      (void)x;
    }));
    if (bits == 4) std::memset(const_cast<BYTE*>(Bits(src.get())), 0, Stride(src.get()) * 8);
    Dib out(CropScaleTileDib(-4, 0, 8, 8, 1, src.get()));
    ASSERT_TRUE(out);
    const BYTE* row = Bits(out.get()) + 3 * Stride(out.get());
    if (bits == 4) {
      EXPECT_EQ(row[0], 0xFF);  // columns 0, 1 outside
      EXPECT_EQ(row[2], 0x00);  // columns 4, 5 from the source
    } else if (bits == 8) {
      EXPECT_EQ(row[0], 255);
      EXPECT_EQ(row[2], 255);
      EXPECT_EQ(row[3], 0);  // the bleed copies column 4 into column 3
      EXPECT_EQ(row[4], 0);
    } else {
      EXPECT_EQ(row[0], 0xFF);
      EXPECT_EQ(row[bits / 8], 0xFF);
      EXPECT_EQ(row[4 * bits / 8], 0x00);
      EXPECT_EQ(row[3 * bits / 8], 0xFF);  // no bleed at 16 and 32 bits
    }
  }
}

// A result of more than 1 GiB is not made: null, before anything is reserved.
TEST(CropScaleTileDib, ResultsAboveOneGiBAreNull) {
  struct Case {
    int bits, factor;
  } cases[] = {{1, 11585}, {8, 4200}, {24, 2400}, {32, 2100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const int colours = c.bits <= 8 ? (1 << c.bits) : 0;
    Dib src(webtest::MakeDib(8, 8, c.bits, colours, [](int, int, BYTE*, RGBQUAD*) {}));
    ASSERT_TRUE(src);
    const uint64_t side = 8ull * static_cast<uint64_t>(c.factor);
    ASSERT_GT(DibRowBytes(side * static_cast<uint64_t>(c.bits)) * (side + 2), uint64_t{1} << 30);
    EXPECT_EQ(CropScaleTileDib(0, 0, 8, 8, c.factor, src.get()), nullptr);
  }
  // A small one of the same sources is made.
  Dib src(webtest::MakeDib(8, 8, 24, 0, [](int, int, BYTE*, RGBQUAD*) {}));
  Dib out(CropScaleTileDib(0, 0, 8, 8, 64, src.get()));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->biWidth, 512);
}

TEST(TilePictures, BlankTileIsCompiledIn) {
  Dib blank(LoadPngResource(u"BLANKTILE"));
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->biWidth, 256);
  EXPECT_EQ(blank->biHeight, 256);
  EXPECT_EQ(LoadPngResource(u"NO-SUCH-PICTURE"), nullptr);
  EXPECT_EQ(LoadPngResource(nullptr), nullptr);
}

TEST(HttpRead, StatusesSchemesAndByteCount) {
  webtest::SettingsScope settings;
  const std::string root = settings.Dir().Path("www");
  fs::create_directories(root);
  webtest::WritePng(root + "/a.png", std::unique_ptr<BITMAPINFOHEADER, Freed>(webtest::ColourTile(1)).get());
  { std::ofstream(root + "/empty.txt"); }
  webtest::TileNginx nginx(settings.Dir().Path("nginx"), root);
  ASSERT_TRUE(nginx.Up());
  struct Case {
    const char* name;
    std::u16string url;
    int status;
    bool body;
  } cases[] = {
      {"ftp", u"ftp://127.0.0.1/a.png", 0, false},
      {"malformed", u"http//nonsense", 0, false},
      {"404", nginx.Url("e404/a.png"), 404, false},
      {"200", nginx.Url("a.png"), 200, true},
      {"empty 200", nginx.Url("empty.txt"), 200, false},
      {"refused", u"http://127.0.0.1:1/a.png", -1, false},
      {"redirect to ftp", nginx.Url("toftp/a.png"), -1, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = settings.Dir().WPath("get" + std::to_string(n++));
    std::unique_ptr<HxFile> file(HxCreateHxFile(path.c_str(), 0));
    ASSERT_TRUE(file);
    int64_t bytes = 77;
    EXPECT_EQ(_HttpRead(c.url, file.get(), &bytes), c.status);
    file->Close();
    EXPECT_EQ(bytes > 0, c.body);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(webtest::N(path))), c.body ? bytes : 0);
  }
}

}  // namespace tile_bitmaps_test
