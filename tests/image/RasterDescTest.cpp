/*
 * Pins down the numeric contract of the raster layer: descriptor fields and checks, packed DIB
 * reading, stream positions, file replacement and progress calls. Descriptor tests build an Image,
 * copy or alter its descriptor d and compare status codes, where 0 is success and failures are
 * negative. A copy of d still points at the image's own header and pixels, so a header change made
 * through the copy shows in the image too. The progress test and its callback share g_calls and
 * g_answer, which are reset before each run.
 */
#include "ImageTestUtil.h"
#include "image/RasterDesc.h"
#include "image/RasterIo.h"
#include "image/RasterProgress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>

using imgtest::Image;

TEST(RasterDesc, CreateImageGivesHeaderPaletteAndWholeRegion) {
  Image img(10, 3, 8);
  const BITMAPINFOHEADER* h = img.Dib();
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biClrUsed, 256u);
  // Rows are padded to four bytes: 10 pixels of 8 bits take 12 bytes, and three rows take 36.
  EXPECT_EQ(h->biSizeImage, 12u * 3);
  EXPECT_EQ(img.d.nRowBytes, 12u);
  EXPECT_EQ(img.d.nColors, 256);
  EXPECT_EQ(img.d.nFlags & 1u, 1u);
  EXPECT_EQ(img.d.lpPalette[200].rgbGreen, 200);
  // Region edges are inclusive, so 10 columns end at 9 and 3 rows at 2.
  EXPECT_EQ(img.d.nRight, 9);
  EXPECT_EQ(img.d.nBottom, 2);
  EXPECT_EQ(img.d.lpBits, reinterpret_cast<BYTE*>(const_cast<BITMAPINFOHEADER*>(h)) + 40 + 1024);
}

TEST(RasterDesc, CreateImageWithZeroWidthGivesMinusOneAndClearedDescriptor) {
  RASTERDESC d;
  // Junk in the descriptor makes the null pointers below proof that the failing call cleared it.
  std::memset(&d, 0x5A, sizeof(d));
  EXPECT_EQ(RasterCreateImage(&d, 0, 5, 8), -1);
  EXPECT_EQ(d.lpHeader, nullptr);
  EXPECT_EQ(d.lpBits, nullptr);
}

TEST(RasterDesc, CreateImageRefusesPixelBlocksBeyondTheLimit) {
  RASTERDESC d;
  // One row takes 300000 bytes, so the block would need 30,000,000,000 bytes, more than 32 bits
  // can count.
  EXPECT_EQ(RasterCreateImage(&d, 100000, 100000, 24), -14);
  EXPECT_EQ(d.lpHeader, nullptr);
}

TEST(RasterDesc, DefaultRampsDifferFromTheGreyTest) {
  Image four(4, 4, 4);
  EXPECT_EQ(four.d.lpPalette[1].rgbRed, 16);
  EXPECT_EQ(four.d.lpPalette[15].rgbRed, 240);
  EXPECT_EQ(four.d.nFlags & 1u, 1u);  // set by the default ramp
  EXPECT_EQ(RasterIsGreyPalette(&four.d), 0);
  RASTERDESC viaDib;
  RasterDescFromDib(four.Dib(), &viaDib);
  EXPECT_EQ(viaDib.nFlags, 0u);  // 0, 16 ... 240 is not a grey ramp
  // Steps of 17 reach 15 * 17 = 255, the full range that the grey test wants; the default steps of
  // 16 stop at 240.
  for (int i = 0; i < 16; ++i) four.d.lpPalette[i] = RGBQUAD{BYTE(17 * i), BYTE(17 * i), BYTE(17 * i), 0};
  RasterDescFromDib(four.Dib(), &viaDib);
  EXPECT_EQ(viaDib.nFlags, 1u);

  Image one(4, 4, 1);
  EXPECT_EQ(one.d.nFlags, 0u);
  RasterDescFromDib(one.Dib(), &viaDib);
  EXPECT_EQ(viaDib.nFlags, 0u);  // 1-bit images are never marked grey
  Image eight(4, 4, 8);
  RasterDescFromDib(eight.Dib(), &viaDib);
  EXPECT_EQ(viaDib.nFlags, 1u);
}

TEST(RasterDesc, CheckRunsItsStepsInOrder) {
  Image img(8, 8, 24);
  RASTERDESC d = img.d;
  // With both pointers null the answer is -42, which shows that the pixel pointer is tested before
  // the header.
  d.lpBits = nullptr;
  d.lpHeader = nullptr;
  EXPECT_EQ(RasterCheckDesc(&d), -42);
  d = img.d;
  d.lpHeader = nullptr;
  EXPECT_EQ(RasterCheckDesc(&d), -1);

  d = img.d;
  // The corners are given in reverse; once the check has run, the edges are in ascending order.
  RasterSetRegion(&d, 6, 5, 2, 1);
  EXPECT_EQ(RasterCheckDesc(&d), 0);
  EXPECT_EQ(d.nLeft, 2);
  EXPECT_EQ(d.nRight, 6);
  EXPECT_EQ(d.nTop, 1);
  EXPECT_EQ(d.nBottom, 5);

  d = img.d;
  d.nLeft = -1;  // compared unsigned: swapped to the right, then beyond the width
  EXPECT_EQ(RasterCheckDesc(&d), -1);
  d = img.d;
  // Eight 24-bit pixels need 24 bytes, so 23 is one short.
  d.nRowBytes = 23;
  EXPECT_EQ(RasterCheckDesc(&d), -1);
}

TEST(RasterDesc, CheckLimitIs262140AndDepthComesLast) {
  // A header only: the check never touches the pixels.
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = 300000;
  h.biHeight = 1;
  h.biBitCount = 8;
  BYTE pixel = 0;
  RASTERDESC d{};
  d.lpBits = &pixel;
  d.lpHeader = &h;
  d.nRowBytes = 300000;
  // The inclusive edge 262139 means 262140 columns. The image is 300000 wide, so the next value
  // fails on the limit and not on the width.
  d.nRight = 262139;
  EXPECT_EQ(RasterCheckDesc(&d), 0);
  d.nRight = 262140;
  EXPECT_EQ(RasterCheckDesc(&d), -1);
  d.nRight = 10;
  h.biBitCount = 32;
  // 300000 pixels of four bytes fill this row exactly, which leaves the depth as the only thing to
  // refuse.
  d.nRowBytes = 1200000;
  EXPECT_EQ(RasterCheckDesc(&d), -26);
  EXPECT_EQ(RasterCheckDescAny(&d), 0);
  h.biBitCount = 24;
  h.biCompression = 1;
  EXPECT_EQ(RasterCheckDesc(&d), -12);
  EXPECT_EQ(RasterCheckDescAny(&d), -12);
}

TEST(RasterDesc, CommonSizeTakesTheSmallerRegion) {
  Image a(10, 10, 8), b(5, 20, 8);
  int cols = 0, rows = 0;
  // Columns and rows are chosen separately, so the result, 5 x 10, is the size of neither image.
  RasterCommonSize(&a.d, &b.d, &cols, &rows);
  EXPECT_EQ(cols, 5);
  EXPECT_EQ(rows, 10);
}

TEST(RasterDesc, ReadPackedDibDefaultsTheColourCount) {
  Image img(3, 2, 8);
  img.Row(0)[2] = 77;
  RASTERDESC d = img.d;
  d.lpHeader->biClrUsed = 0;  // as a file written by another program might say
  MemStreamWriter w;
  ASSERT_TRUE(w.WriteAll(d.lpHeader, 40));
  ASSERT_TRUE(w.WriteAll(d.lpPalette, 1024));
  ASSERT_TRUE(w.WriteAll(d.lpBits, 8));
  // The header belongs to img, so the count is put back once the altered copy is in the stream.
  d.lpHeader->biClrUsed = 256;
  MemStreamReader r(w.Bytes().data(), w.Bytes().size());
  BITMAPINFOHEADER* dib = ReadPackedDib(&r);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biClrUsed, 256u);
  EXPECT_EQ(PackedDibSize(dib), 40u + 1024 + 8);
  RASTERDESC back;
  RasterDescFromDib(dib, &back);
  EXPECT_EQ(RasterRow(&back, 0)[2], 77);
  BITMAPINFOHEADER* copy = DupPackedDib(dib);
  EXPECT_EQ(std::memcmp(copy, dib, PackedDibSize(dib)), 0);
  std::free(copy);
  std::free(dib);
}

TEST(RasterDesc, ReadPackedDibRefusesAnAbsurdHeader) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = 200000;
  h.biHeight = 200000;
  h.biBitCount = 24;
  // The stream holds the header alone, while the size it claims is 200000 * 3 * 200000 bytes, or
  // 120 GB.
  MemStreamReader r(&h, sizeof(h));
  EXPECT_EQ(ReadPackedDib(&r), nullptr);
}

TEST(RasterIo, MemoryWriterAssemblesSeeksBackByOffset) {
  MemStreamWriter w;
  std::vector<uint8_t> pixels(10, 0xAB), header(54, 0x11);
  // Seeking past the end of an empty writer leaves a gap of 54 bytes. The header fills it after
  // the pixels are written, giving 54 + 10 = 64 bytes.
  EXPECT_EQ(w.Seek(54, RASTER_SEEK_SET), 54);
  EXPECT_TRUE(w.WriteAll(pixels.data(), 10));
  EXPECT_EQ(w.Seek(0, RASTER_SEEK_SET), 0);
  EXPECT_TRUE(w.WriteAll(header.data(), 54));
  void* block = nullptr;
  ASSERT_EQ(w.ToGlobal(&block), 0);
  std::vector<uint8_t> bytes = imgtest::TakeBlock(block);
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[53], 0x11);
  EXPECT_EQ(bytes[54], 0xAB);
}

TEST(RasterIo, EmptyMemoryWriterGivesNoBlock) {
  MemStreamWriter w;
  // A non-null start value shows that the failing call itself sets the pointer to null.
  void* block = reinterpret_cast<void*>(1);
  EXPECT_EQ(w.ToGlobal(&block), -14);
  EXPECT_EQ(block, nullptr);
}

TEST(RasterIo, MemoryReaderStopsAtItsEnd) {
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  MemStreamReader r(data, 5);
  uint8_t buf[8] = {};
  // Two before the end of five bytes is position 3, so a read of eight gets the last two bytes, 4
  // and 5.
  EXPECT_EQ(r.Seek(-2, RASTER_SEEK_END), 3);
  EXPECT_EQ(r.Read(buf, 8), 2u);
  EXPECT_EQ(buf[0], 4);
  EXPECT_EQ(r.Read(buf, 8), 0u);
  EXPECT_EQ(r.Seek(-9, RASTER_SEEK_END), -1);
}

TEST(RasterIo, FileSeekFromTheEndAndDiscard) {
  const std::u16string path = imgtest::TempPath("seek.bin");
  RasterFile f;
  ASSERT_TRUE(f.Create(RasterPath(path.c_str())));
  EXPECT_TRUE(f.WriteAll("abcdef", 6));
  EXPECT_EQ(f.Seek(-2, RASTER_SEEK_END), 4);
  char c[2];
  EXPECT_EQ(f.Read(c, 2), 2u);
  EXPECT_EQ(c[0], 'e');
  f.Discard();
  EXPECT_FALSE(std::filesystem::exists(imgtest::ToPath(path)));
}

TEST(RasterIo, EncodeReplacesTheOldFileOnlyWhenItSucceeds) {
  const std::u16string path = imgtest::TempPath("encode.bin");
  const std::filesystem::path os = imgtest::ToPath(path);
  imgtest::WriteFileBytes(os, {'o', 'l', 'd'});
  // The mode is set on the old file so that the test can see it carried over to the replacement.
  std::filesystem::permissions(os, std::filesystem::perms(0640));
  // Temporary files of this target would be named "...encode.bin-XXXXXX...".
  const auto leftovers = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(os.parent_path()))
      n += e.path().filename().string().find(os.filename().string() + "-") != std::string::npos;
    return n;
  };
  // The callback writes its bytes and then reports -3. That code comes back unchanged, and the old
  // content stays.
  EXPECT_EQ(RasterEncodeToFile(path.c_str(), [](RasterFile& f) { return f.WriteAll("partial", 7) ? -3 : -4; }), -3);
  EXPECT_EQ(imgtest::ReadFileBytes(os), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(leftovers(), 0);
  EXPECT_EQ(RasterEncodeToFile(path.c_str(), [](RasterFile& f) { return f.WriteAll("new", 3) ? 0 : -4; }), 0);
  EXPECT_EQ(imgtest::ReadFileBytes(os), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(std::filesystem::status(os).permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(leftovers(), 0);
  std::filesystem::remove(os);
}

namespace {
std::vector<std::pair<int, int>> g_calls;
int g_answer = 15;
int Record(int done, int total) {
  g_calls.emplace_back(done, total);
  // The opening call, with done at -1, is answered with the row mask; the call for 17 rows asks
  // for a stop, and other calls answer 0.
  return done == -1 ? g_answer : (done == 17 ? 1 : 0);
}
}  // namespace

TEST(RasterProgress, MaskFromTheFirstCallSelectsRowsAndStopsAreAcknowledged) {
  g_calls.clear();
  g_answer = 15;
  RasterProgressState p(Record);
  p.Begin(40);
  // Mask 15 lets through rows 0, 16 and 32, reported as 1, 17 and 33 rows done. The stop asked for
  // at 17 is acknowledged by (-99, 0); this loop goes on regardless, so 33 still arrives.
  for (int i = 0; i < 40; ++i) p.Row(i, i, 40);
  const std::vector<std::pair<int, int>> want = {{-1, 40}, {1, 40}, {17, 40}, {-99, 0}, {33, 40}};
  EXPECT_EQ(g_calls, want);

  g_calls.clear();
  g_answer = 0;
  RasterProgressState q(Record);
  q.Begin(40);
  for (int i = 0; i < 40; ++i) q.Row(i, i, 40);
  // A mask of 0 turns row reports off, leaving just the opening call.
  EXPECT_EQ(g_calls.size(), 1u);
}
