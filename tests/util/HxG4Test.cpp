#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "HxTestDir.h"
#include "util/HxG4.h"
#include "util/HxG4Tables.h"

namespace {
struct Image {
  int width, height;
  std::vector<BYTE> bits;
  Image(int w, int h, BYTE fill = 0xFF) : width(w), height(h), bits(HxFaxCodec::Stride(w) * h, fill) {}
  BYTE* Row(int y) { return bits.data() + HxFaxCodec::Stride(width) * y; }
  void Set(int x, int y, bool white) {
    BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
    if (white) Row(y)[x >> 3] |= m; else Row(y)[x >> 3] &= static_cast<BYTE>(~m);
  }
  bool Get(int x, int y) { return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
};

std::vector<BYTE> Encode(Image& img, int flags = 0) {
  HxMemFile out(TRUE);
  HxFaxCodec c;
  c.SetFile(&out);
  EXPECT_EQ(c.EncodeRows(img.bits.data(), img.width, img.height, flags, nullptr), 1);
  return std::vector<BYTE>(out.GetBufferPtr(), out.GetBufferPtr() + out.GetLength());
}

Image Decode(const std::vector<BYTE>& code, int w, int h) {
  Image img(w, h, 0x5A);
  HxMemFile in(const_cast<BYTE*>(code.data()), static_cast<unsigned>(code.size()), 0, FALSE);
  HxFaxCodec c;
  c.SetFile(&in);
  EXPECT_EQ(c.DecodeRows(img.bits.data(), w, h, nullptr), 1);
  return img;
}

bool SamePixels(Image& a, Image& b) {
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.Get(x, y) != b.Get(x, y)) return false;
  return true;
}

// The bit string of a code sequence, for comparing with the tables.
std::string BitsOf(const std::vector<BYTE>& bytes, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += ((bytes[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
  return s;
}
std::string CodeOf(const HxFaxCode& c) {
  std::string s;
  for (int i = c.length - 1; i >= 0; --i) s += ((c.code >> i) & 1) ? '1' : '0';
  return s;
}
}  // namespace

TEST(HxG4, AllWhiteRowIsOneV0Code) {
  Image img(1728, 1);
  std::vector<BYTE> code = Encode(img);
  EXPECT_EQ(BitsOf(code, 1 + 24), "1" "000000000001" "000000000001");
}

TEST(HxG4, AllBlackFirstRowIsHorizontalWithZeroWhiteRun) {
  Image img(1728, 1, 0x00);
  std::vector<BYTE> code = Encode(img);
  std::string want = CodeOf(kHxFaxModes[8]) + CodeOf(kHxFaxWhite[0]) + CodeOf(kHxFaxBlack[63 + 27]) + CodeOf(kHxFaxBlack[0]);
  EXPECT_EQ(BitsOf(code, want.size()), want);
}

TEST(HxG4, LongWhiteRunUsesExtendedMakeUpCodes) {
  Image img(3000, 1);
  for (int x = 2700; x < 3000; ++x) img.Set(x, 0, false);
  std::vector<BYTE> code = Encode(img);
  std::string want = CodeOf(kHxFaxModes[8]) + CodeOf(kHxFaxWhite[103]) + CodeOf(kHxFaxWhite[63 + 2]) + CodeOf(kHxFaxWhite[12]);
  EXPECT_EQ(BitsOf(code, want.size()), want);
}

TEST(HxG4, RandomImagesRoundTripAndFlagFlipsRows) {
  std::mt19937 rng(7);
  for (int w : {1, 7, 33, 200, 1728}) {
    Image img(w, 37);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < w; ++x)
        if (rng() % (y % 3 == 0 ? 2 : 9) == 0) img.Set(x, y, false);
    Image back = Decode(Encode(img), w, img.height);
    EXPECT_TRUE(SamePixels(img, back)) << w;
    Image flipped = Decode(Encode(img, 1), w, img.height);
    bool upsideDown = true;
    for (int y = 0; y < img.height && upsideDown; ++y)
      for (int x = 0; x < w; ++x)
        if (flipped.Get(x, y) != img.Get(x, img.height - 1 - y)) upsideDown = false;
    EXPECT_TRUE(upsideDown) << w;
  }
}

TEST(HxG4, BusyWideRowsAreCodedInFull) {
  Image img(40000, 2);
  for (int x = 0; x < 40000; x += 2) img.Set(x, 0, false);  // 40000 changes in one row
  Image back = Decode(Encode(img), 40000, 2);
  EXPECT_TRUE(SamePixels(img, back));
}

TEST(HxG4, CutStreamDecodesWhatIsThereAndLeavesTheRestBlack) {
  Image img(64, 40);
  for (int y = 0; y < 40; ++y) img.Set(y, y, false);
  std::vector<BYTE> code = Encode(img);
  code.resize(code.size() / 2);
  Image back = Decode(code, 64, 40);
  EXPECT_TRUE(back.Get(63, 0));
  for (int x = 0; x < 64; ++x) EXPECT_FALSE(back.Get(x, 39));
}

TEST(HxG4, GarbageInputNeverCrashes) {
  std::mt19937 rng(3);
  for (int i = 0; i < 50; ++i) {
    std::vector<BYTE> junk(rng() % 300);
    for (auto& b : junk) b = static_cast<BYTE>(rng());
    Decode(junk, 1 + rng() % 500, 1 + rng() % 20);
  }
}

TEST(HxG4, DibFileRoundTripAndOnlyOneBitDibs) {
  std::vector<BYTE> dib(40 + 8 + HxFaxCodec::Stride(50) * 10, 0xFF);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  *h = BITMAPINFOHEADER{40, 50, 10, 1, 1, 0, 0, 0, 0, 2, 0};
  std::memset(dib.data() + 40, 0, 4);
  dib[48 + 13] = 0x0F;
  HxMemFile file(TRUE);
  int rc = 0;
  EXPECT_GT(HxG4WriteDib(dib.data(), &file, nullptr, &rc), 48u);
  EXPECT_EQ(rc, 1);
  file.SeekToBegin();
  BYTE* back = nullptr;
  uint64_t size = HxG4ReadDib(&file, &back, nullptr, &rc);
  ASSERT_EQ(size, dib.size());
  for (int y = 0; y < 10; ++y)  // pixels (padding bits aside)
    EXPECT_EQ(std::memcmp(back + 48 + y * 8, dib.data() + 48 + y * 8, 6), 0);
  std::free(back);
  h->biBitCount = 24;
  HxFaxCodec c;
  c.SetFile(&file);
  EXPECT_EQ(c.EncodeDib(dib.data(), 0, nullptr), 0);
  HxMemFile shortFile(TRUE);
  shortFile.Write("abc", 3);
  shortFile.SeekToBegin();
  EXPECT_EQ(HxG4ReadDib(&shortFile, &back, nullptr, &rc), 0u);
  EXPECT_EQ(rc, -1);
}

TEST(HxG4, LibtiffDecodesOurStream) {
  std::mt19937 rng(11);
  Image img(123, 29);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if ((x / 5 + y) % 4 == 0 || rng() % 11 == 0) img.Set(x, y, false);
  std::vector<BYTE> code = Encode(img);
  HxTestDir dir;
  std::string path = dir.Path("g4.tif");
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, img.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, img.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, img.height);
  ASSERT_GT(TIFFWriteRawStrip(t, 0, code.data(), static_cast<tmsize_t>(code.size())), 0);
  TIFFClose(t);
  t = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(t, nullptr);
  std::vector<BYTE> line(TIFFScanlineSize(t));
  for (int y = 0; y < img.height; ++y) {
    ASSERT_EQ(TIFFReadScanline(t, line.data(), static_cast<uint32_t>(y)), 1);
    for (int x = 0; x < img.width; ++x) {
      bool tiffWhite = !((line[x >> 3] >> (7 - (x & 7))) & 1);  // min-is-white: 1 is black
      ASSERT_EQ(tiffWhite, img.Get(x, y)) << x << "," << y;
    }
  }
  TIFFClose(t);
}
