/*
 * Tests a Group 4 fax coder for one-bit images, alone and inside a DIB file. Most tests draw into
 * a small image type, pass it through Encode and Decode, and compare pixels; others compare the
 * first coded bits with the code tables, or let libtiff decode the stream as an independent judge.
 * Damaged input is covered too: cut streams, random bytes and headers that claim too many rows.
 */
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
// One bit a pixel, with the leftmost pixel in the highest bit and 1 for white. Rows are Stride
// bytes apart, so the end of a row can hold padding bits that belong to no pixel.
struct Image {
  int width, height;
  std::vector<BYTE> bits;
  Image(int w, int h, BYTE fill = 0xFF) : width(w), height(h), bits(HxFaxCodec::Stride(w) * h, fill) {}
  BYTE* Row(int y) { return bits.data() + HxFaxCodec::Stride(width) * y; }
  void Set(int x, int y, bool white) {
    // Pixel 10 lies in byte 1, under the mask 0x80 >> 2 = 0x20.
    BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
    if (white) Row(y)[x >> 3] |= m; else Row(y)[x >> 3] &= static_cast<BYTE>(~m);
  }
  bool Get(int x, int y) { return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
};

// Codes the image into a memory file that owns its buffer and returns a copy of the bytes, since
// the buffer goes with the file.
std::vector<BYTE> Encode(Image& img, int flags = 0) {
  HxMemFile out(TRUE);
  HxFaxCodec c;
  c.SetFile(&out);
  EXPECT_EQ(c.EncodeRows(img.bits.data(), img.width, img.height, flags, nullptr), 1);
  return std::vector<BYTE>(out.GetBufferPtr(), out.GetBufferPtr() + out.GetLength());
}

Image Decode(const std::vector<BYTE>& code, int w, int h) {
  // Filled with a mix of ones and zeros, so that rows the decoder fails to write do not pass for
  // white or black.
  Image img(w, h, 0x5A);
  // The FALSE leaves the block with the caller: the memory file neither frees nor grows it.
  HxMemFile in(const_cast<BYTE*>(code.data()), static_cast<unsigned>(code.size()), 0, FALSE);
  HxFaxCodec c;
  c.SetFile(&in);
  EXPECT_EQ(c.DecodeRows(img.bits.data(), w, h, nullptr), 1);
  return img;
}

// Compares by pixel and not by byte, which leaves the padding bits out.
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
// The code sits in the low bits of its field and is read from the highest used bit down: code 1 of
// length 3 gives 001. The leading zeros are part of the code.
std::string CodeOf(const HxFaxCode& c) {
  std::string s;
  for (int i = c.length - 1; i >= 0; --i) s += ((c.code >> i) & 1) ? '1' : '0';
  return s;
}
}  // namespace

TEST(HxG4, AllWhiteRowIsOneV0Code) {
  Image img(1728, 1);
  std::vector<BYTE> code = Encode(img);
  // The first row is coded against an imaginary white row, so nothing changes and one bit is
  // enough. The two 12-bit end-of-line codes after it mark the end of the image.
  EXPECT_EQ(BitsOf(code, 1 + 24), "1" "000000000001" "000000000001");
}

TEST(HxG4, AllBlackFirstRowIsHorizontalWithZeroWhiteRun) {
  Image img(1728, 1, 0x00);
  std::vector<BYTE> code = Encode(img);
  // Entries 0 to 63 are the codes for those run lengths, and entry 63 + k is the code for 64 * k.
  // The row is 1728 = 27 * 64 black pixels, so a zero rest has to follow; the white run of 0 comes
  // first because a row starts with white.
  std::string want = CodeOf(kHxFaxModes[8]) + CodeOf(kHxFaxWhite[0]) + CodeOf(kHxFaxBlack[63 + 27]) + CodeOf(kHxFaxBlack[0]);
  EXPECT_EQ(BitsOf(code, want.size()), want);
}

TEST(HxG4, LongWhiteRunUsesExtendedMakeUpCodes) {
  Image img(3000, 1);
  for (int x = 2700; x < 3000; ++x) img.Set(x, 0, false);
  std::vector<BYTE> code = Encode(img);
  // The white run of 2700 is 2560 + 128 + 12: entry 103 is 63 + 40 for 40 * 64, entry 65 is for 2
  // * 64, and entry 12 is the rest.
  std::string want = CodeOf(kHxFaxModes[8]) + CodeOf(kHxFaxWhite[103]) + CodeOf(kHxFaxWhite[63 + 2]) + CodeOf(kHxFaxWhite[12]);
  EXPECT_EQ(BitsOf(code, want.size()), want);
}

TEST(HxG4, RandomImagesRoundTripAndFlagFlipsRows) {
  std::mt19937 rng(7);
  // Widths 1, 7 and 33 end inside a byte; 1728 fills its bytes exactly.
  for (int w : {1, 7, 33, 200, 1728}) {
    Image img(w, 37);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < w; ++x)
        if (rng() % (y % 3 == 0 ? 2 : 9) == 0) img.Set(x, y, false);
    Image back = Decode(Encode(img), w, img.height);
    EXPECT_TRUE(SamePixels(img, back)) << w;
    // With flag 1 the rows are coded from the last to the first, so decoded row y has to equal row
    // height - 1 - y.
    Image flipped = Decode(Encode(img, 1), w, img.height);
    bool upsideDown = true;
    for (int y = 0; y < img.height && upsideDown; ++y)
      for (int x = 0; x < w; ++x)
        if (flipped.Get(x, y) != img.Get(x, img.height - 1 - y)) upsideDown = false;
    EXPECT_TRUE(upsideDown) << w;
  }
}

TEST(HxG4, BusyWideRowsAreCodedInFull) {
  // The second row stays white but is coded against the first, so the whole list of changes is
  // needed as a reference as well.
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
  // Row 0 is black only at x = 0 and lies in the part that was kept. Row 39 is never reached, and
  // its black shows that the decoder clears the rest instead of leaving the old fill.
  EXPECT_TRUE(back.Get(63, 0));
  for (int x = 0; x < 64; ++x) EXPECT_FALSE(back.Get(x, 39));
}

TEST(HxG4, GarbageInputNeverCrashes) {
  std::mt19937 rng(3);
  for (int i = 0; i < 50; ++i) {
    // Lengths run from 0 to 299, so an empty stream can occur. Decode still expects a return of 1
    // whatever the bytes are.
    std::vector<BYTE> junk(rng() % 300);
    for (auto& b : junk) b = static_cast<BYTE>(rng());
    Decode(junk, 1 + rng() % 500, 1 + rng() % 20);
  }
}

TEST(HxG4, DibFileRoundTripAndOnlyOneBitDibs) {
  // A 40-byte header, two 4-byte colours, then ten rows of 8 bytes: 50 pixels need 7 bytes, padded
  // to a multiple of 4.
  std::vector<BYTE> dib(40 + 8 + HxFaxCodec::Stride(50) * 10, 0xFF);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  *h = BITMAPINFOHEADER{40, 50, 10, 1, 1, 0, 0, 0, 0, 2, 0};
  std::memset(dib.data() + 40, 0, 4);
  // Byte 13 is byte 5 of the second stored row: pixels 40 to 43 turn black, and 44 to 47 stay
  // white.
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
  // The header pointer looks into the same block, so this changes the DIB itself; with 24 bits a
  // pixel the coder returns 0.
  h->biBitCount = 24;
  HxFaxCodec c;
  c.SetFile(&file);
  EXPECT_EQ(c.EncodeDib(dib.data(), 0, nullptr), 0);
  HxMemFile shortFile(TRUE);
  // Three bytes cannot hold the header, so the reader returns size 0 and sets the code to -1.
  shortFile.Write("abc", 3);
  shortFile.SeekToBegin();
  EXPECT_EQ(HxG4ReadDib(&shortFile, &back, nullptr, &rc), 0u);
  EXPECT_EQ(rc, -1);
}

// A header claiming tens of millions of rows over a hundred coded bytes is
// refused before its pixels are made; a file whose rows all fit its bytes
// (one bit a row at best) still reads, and so does one truncated mid-rows.
TEST(HxG4, ReadDibRefusesRowsItsBytesCannotHold) {
  const std::vector<BYTE> claim{
      0x28, 0x00, 0x00, 0x00, 0x25, 0x00, 0x00, 0x00, 0x17, 0x00, 0x00, 0xFC, 0x01, 0x00, 0x01, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x69, 0x0C, 0xFF,
      0xA2, 0x00, 0xFF, 0x38, 0x23, 0xA1, 0xE0, 0x82, 0x1D, 0x89, 0x06, 0x07, 0x30, 0xF9, 0x43, 0xE8,
      0x32, 0x87, 0xE1, 0x8A, 0x04, 0x08, 0x71, 0x09, 0xEC, 0x10, 0x54, 0x50, 0xE5, 0x0E, 0x92, 0x23,
      0xA1, 0xD8, 0x8B, 0x41, 0x41, 0x12, 0x1C, 0x98, 0xE5, 0x0E, 0x08, 0x8E, 0x88, 0xF8, 0xAB, 0x28,
      0x71, 0x04, 0x08, 0x44, 0x6E, 0x08, 0x13, 0x49, 0x09, 0xC7, 0x23, 0x1C, 0xA8, 0x62, 0x38, 0x89,
      0x43, 0xB1, 0xB3, 0x8E, 0x21, 0x63, 0xB0, 0x44, 0x7A, 0xD4, 0x1C, 0x11, 0x43, 0x86, 0x5D, 0xC6,
      0x10, 0x2A, 0x06, 0x47, 0x56, 0x22, 0x10, 0x51, 0xCC, 0x39, 0x18, 0xE2, 0x1E, 0x10, 0x42, 0x91,
      0x43, 0x94, 0x3E, 0x99, 0x1D, 0x11, 0xE4, 0xD3, 0x2E, 0xA0, 0x02, 0x00, 0x20,
  };
  Image white(37, 4000);
  std::vector<BYTE> whole(40 + 8);
  *reinterpret_cast<BITMAPINFOHEADER*>(whole.data()) = BITMAPINFOHEADER{40, 37, -4000, 1, 1, 0, 0, 0, 0, 2, 0};
  // A white row costs one bit, so 4000 rows take 500 bytes and the end mark 3 more. This is about
  // as dense as real rows get, and a stricter bound on the row count would refuse it.
  const std::vector<BYTE> rows = Encode(white);
  whole.insert(whole.end(), rows.begin(), rows.end());
  Image stripes(64, 200);
  for (int y = 0; y < stripes.height; ++y)
    for (int x = 0; x < stripes.width; ++x) stripes.Set(x, y, (x + y) % 3 != 0);
  std::vector<BYTE> cut(40 + 8);
  *reinterpret_cast<BITMAPINFOHEADER*>(cut.data()) = BITMAPINFOHEADER{40, 64, 200, 1, 1, 0, 0, 0, 0, 2, 0};
  const std::vector<BYTE> striped = Encode(stripes);
  // The header still claims all 200 rows. Striped rows cost many bits each, so even half of the
  // bytes is well above one bit a row.
  cut.insert(cut.end(), striped.begin(), striped.begin() + striped.size() / 2);
  struct Case {
    const char* name;
    // A reference, as the vectors outlive the loop.
    const std::vector<BYTE>& file;
    int result;
  };
  for (const Case& c : {Case{"claimed rows", claim, -3}, Case{"white rows", whole, 1}, Case{"cut rows", cut, 1}}) {
    SCOPED_TRACE(c.name);
    HxMemFile file(const_cast<BYTE*>(c.file.data()), static_cast<unsigned>(c.file.size()), 0, FALSE);
    BYTE* dib = nullptr;
    int rc = 0;
    const uint64_t size = HxG4ReadDib(&file, &dib, nullptr, &rc);
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(dib != nullptr, c.result == 1);
    EXPECT_EQ(size != 0, c.result == 1);
    // A refused file leaves the pointer null, and free accepts that.
    std::free(dib);
  }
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
  // The whole image is one strip, so the coded stream can be stored as strip 0.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, img.height);
  // The raw write stores the bytes without coding them again; the scanline reads below then run
  // libtiff's own decoder over them.
  ASSERT_GT(TIFFWriteRawStrip(t, 0, code.data(), static_cast<tmsize_t>(code.size())), 0);
  TIFFClose(t);
  t = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(t, nullptr);
  std::vector<BYTE> line(TIFFScanlineSize(t));
  // Rows are read in order because each one is decoded against the row before it.
  for (int y = 0; y < img.height; ++y) {
    ASSERT_EQ(TIFFReadScanline(t, line.data(), static_cast<uint32_t>(y)), 1);
    for (int x = 0; x < img.width; ++x) {
      bool tiffWhite = !((line[x >> 3] >> (7 - (x & 7))) & 1);  // min-is-white: 1 is black
      ASSERT_EQ(tiffWhite, img.Get(x, y)) << x << "," << y;
    }
  }
  TIFFClose(t);
}
