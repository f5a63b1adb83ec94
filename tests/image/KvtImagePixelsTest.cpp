// Pixel values and lists, control points, reference points, the mask as an
// image and the sample-depth reduction of deep DIBs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "image/DibPixels.h"
#include "image/DibSampleDepth.h"
#include "image/DibColour.h"
#include "image/KvtImage.h"
#include "util/HxProgress.h"

namespace {

// Uses EXPECT rather than ASSERT because a gtest ASSERT needs a void function, so a failed create
// is recorded and the image is still returned.
std::unique_ptr<KvtImage> PixImage(int w, int h, int bits, int colours = 0, const RGBQUAD* pal = nullptr) {
  std::unique_ptr<KvtImage> img(new KvtImage);
  EXPECT_EQ(KvtImage::CreateEx(img.get(), w, h, bits, colours, pal, 1, 0), 1);
  return img;
}

// Row y counts from the top, whichever way the DIB stores its rows, so tests can poke bytes at
// picture coordinates.
BYTE* PixRow(const KvtImage* img, int y) { return DibTopDownRow(KvtImage::GetBits(img), KvtImage::GetDib(img), y); }

// A packed DIB of 16-bit samples, rows bottom-up, malloc'ed.
BITMAPINFOHEADER* DeepDib(int w, int h, int bits, const std::vector<uint16_t>& samples) {
  // Rows are padded to whole 32-bit units: three 16-bit samples are 48 bits, 48 + 31 = 79, masked
  // to 64, hence 8 bytes.
  const size_t row = static_cast<size_t>(((w * bits + 31) & ~31) / 8);
  // calloc leaves the row padding and every header field not set below at zero. The block comes
  // from the C heap because the tests release whatever the reduction returns with free.
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + row * h));
  dib->biSize = sizeof(BITMAPINFOHEADER);
  dib->biWidth = w;
  dib->biHeight = h;
  dib->biPlanes = 1;
  dib->biBitCount = static_cast<WORD>(bits);
  BYTE* px = reinterpret_cast<BYTE*>(dib + 1);
  // Samples per pixel: 1 for 16 bits, 3 for 48 and 4 for 64.
  const int per = bits / 16;
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w * per; ++i) {
      // The caller lists samples top row first. The row index is flipped on writing, and each
      // sample is stored low byte first.
      const uint16_t s = samples[static_cast<size_t>(y * w * per + i)];
      px[row * (h - 1 - y) + 2 * i] = static_cast<BYTE>(s);
      px[row * (h - 1 - y) + 2 * i + 1] = static_cast<BYTE>(s >> 8);
    }
  return dib;
}

}  // namespace

TEST(KvtImagePixels, ByteOrdersOfSinglePixelsAndLists) {
  auto rgb = PixImage(2, 2, 24);
  BYTE* p = PixRow(rgb.get(), 1) + 3;  // pixel (1, 1): blue 1, green 2, red 3
  p[0] = 1, p[1] = 2, p[2] = 3;
  int v = 0;
  // The single-pixel value has blue in the high byte and red in the low one, the same order a list
  // has with flag 2. With flag 0 the list has red high instead.
  ASSERT_EQ(rgb->GetPixel(1, 1, &v), 1);
  EXPECT_EQ(v, 0x010203);
  std::vector<int> list;
  ASSERT_EQ(rgb->GetPixelsInRect(1, 1, 1, 1, &list, 2), 1);
  EXPECT_EQ(list, std::vector<int>{0x010203});
  ASSERT_EQ(rgb->GetPixelsInRect(1, 1, 1, 1, &list, 0), 1);
  EXPECT_EQ(list, std::vector<int>{0x030201});
  auto quad = PixImage(1, 1, 32);
  std::memcpy(PixRow(quad.get(), 0), "\x01\x02\x03\x04", 4);
  ASSERT_EQ(quad->GetPixels(&list, 2), 1);
  EXPECT_EQ(list[0], 0x01020304);
  ASSERT_EQ(quad->GetPixels(&list, 0), 1);
  EXPECT_EQ(static_cast<uint32_t>(list[0]), 0x01040302u);  // b1 | b2 << 8 | b3 << 16 | b0 << 24
  // Rectangles must lie inside; one pixel gives one value.
  EXPECT_EQ(rgb->GetPixelsInRect(0, 0, 2, 1, &list, 0), 0);
  auto deep = PixImage(2, 2, 48);
  // The two failures differ: -1 for a depth SetPixel does not handle, 0 for a position outside the
  // image.
  EXPECT_EQ(deep->SetPixel(0, 0, 1), -1);
  EXPECT_EQ(rgb->SetPixel(2, 0, 1), 0);
}

TEST(KvtImagePixels, ListsWrittenBackLeaveEveryPixelUnchanged) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    for (unsigned flags : {0u, 2u}) {
      auto img = PixImage(5, 3, bits, bits <= 8 ? 1 << bits : 0);
      const int rowBytes = KvtImage::GetRowBytes(img.get());
      // The factor 37 is odd, so the bytes (11, 48, 85 and so on) do not repeat within 256 steps
      // and misplaced pixels show up. The palettes are full size, so every index this produces has
      // an entry.
      for (int i = 0; i < rowBytes * 3; ++i) KvtImage::GetBits(img.get())[i] = static_cast<BYTE>(i * 37 + 11);
      std::vector<int> before, after;
      // The rectangle starts at x = 1, so at 1 and 4 bits per pixel it begins inside a byte and
      // the reader and writer must shift.
      ASSERT_EQ(img->GetPixelsInRect(1, 0, 4, 2, &before, flags), 1);
      // Overwriting with zeros first matters: without it, a writer that did nothing would pass the
      // final comparison.
      std::vector<int> scrambled(before.size(), 0);
      ASSERT_EQ(img->SetPixelsInRect(1, 0, 4, 2, &scrambled, flags), 1);
      ASSERT_EQ(img->SetPixelsInRect(1, 0, 4, 2, &before, flags), 1);
      ASSERT_EQ(img->GetPixelsInRect(1, 0, 4, 2, &after, flags), 1);
      EXPECT_EQ(after, before) << bits << " flags " << flags;
    }
  }
}

TEST(KvtImagePixels, PaletteColoursMapBackToTheLowestIndex) {
  RGBQUAD pal[256] = {};
  // RGBQUAD order is blue, green, red, so this is red 30. Entries 3 and 9 are equal on purpose,
  // which makes the way back from colour to index ambiguous.
  pal[3] = {10, 20, 30, 0};
  pal[9] = {10, 20, 30, 0};
  auto img = PixImage(2, 1, 8, 256, pal);
  PixRow(img.get(), 0)[0] = 9;
  std::vector<int> list;
  ASSERT_EQ(img->GetPixels(&list, 1), 1);
  EXPECT_EQ(list[0], (30 << 16) | (20 << 8) | 10);  // flag 2 clear: red high
  ASSERT_EQ(img->SetPixels(&list, 1), 1);            // the writer's flag 1: red high
  // The pixel held 9 and comes back as 3: the colour survives the round trip, the index does not.
  EXPECT_EQ(PixRow(img.get(), 0)[0], 3);
  // The image has two pixels, so a list of one value is refused.
  const std::vector<int> shorter(1, 0);
  EXPECT_EQ(img->SetPixels(&shorter, 0), 0);
}

TEST(KvtImageControlPoints, GrowthAppendAndRemove) {
  KvtImage img;
  EXPECT_EQ(img.GetControlPointCount(), 4);
  EXPECT_EQ(img.GetControlPointCapacity(), 4);
  ASSERT_NE(img.GetControlPoint(3), nullptr);
  EXPECT_EQ(img.GetControlPoint(4), nullptr);
  // Index -1 asks for a new record at the end, whereas index 4, one past the last, gave null
  // above.
  _BPOS* added = img.GetControlPoint(-1);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(static_cast<double>(added->W), 1.0);
  EXPECT_EQ(added->Used, 0);
  EXPECT_EQ(img.GetControlPointCount(), 5);
  EXPECT_EQ(img.GetControlPointCapacity(), 1 + 8 + 256);
  _BPOS r;
  std::memset(&r, 0, sizeof r);
  for (int i = 0; i < 10; ++i) {
    PackedPointSet(&r.P, _FPOINT(i, 2 * i));
    r.Value = i;
    // r.Used is zero here, yet ten records count as used below, so appending marks the record
    // itself. The ten fit in the spare capacity, which therefore stays at 265.
    ASSERT_EQ(img.AppendControlPoint(r), 1);
  }
  EXPECT_EQ(img.GetControlPointCapacity(), 265);
  EXPECT_EQ(img.CountUsedControlPoints(), 10);
  // Indices 0 to 3 are the corners and cannot be removed. Index 4 is the blank record added above,
  // so values 0 to 9 sit at 5 to 14, and removing 5 moves value 1 into its place.
  EXPECT_EQ(img.RemoveControlPoint(2), 0);
  ASSERT_EQ(img.RemoveControlPoint(5), 1);
  EXPECT_EQ(img.GetControlPoint(5)->Value, 1);
  EXPECT_EQ(img.GetControlPointCount(), 14);
  // The half sizes give a box of 2.2 to 4.2 by 5.1 to 7.1. Only value 3, at (3, 6), lies in it;
  // its neighbours (2, 4) and (4, 8) miss it in y.
  const double at[2] = {3.2, 6.1}, half[2] = {1, 1};
  EXPECT_EQ(img.GetControlPoint(img.FindNearestControlPoint(at, half, 1))->Value, 3);
  std::vector<_BPOS> two(2, r);
  EXPECT_EQ(img.SetControlPoints(two), 2);
  // Two records were stored, yet asking for corner index 2 yields one and the count reads 3, then
  // the full read returns 4. The order of these checks is part of what they test.
  ASSERT_NE(img.GetControlPoint(2), nullptr);
  EXPECT_EQ(img.GetControlPointCount(), 3);
  std::vector<_BPOS> all;
  EXPECT_EQ(img.GetControlPoints(all), 4);
  // Pins the record's byte layout, so a changed field or packing fails here.
  EXPECT_EQ(sizeof(_BPOS), 76u);
}

TEST(KvtImageControlPoints, NearestSearchSkipsCornersAndKeepsTheFirstOfATie) {
  KvtImage img;
  _BPOS r;
  std::memset(&r, 0, sizeof r);
  r.Used = 1;
  // A corner record right on the point, then two records one unit away on either side.
  PackedPointSet(&r.P, _FPOINT(5, 5));
  ASSERT_EQ(img.SetControlPoint(1, r), 1);
  // Setting replaces existing records only: 4 is past the end, and -1 does not append as it does
  // in GetControlPoint.
  EXPECT_EQ(img.SetControlPoint(4, r), 0);
  EXPECT_EQ(img.SetControlPoint(-1, r), 0);
  PackedPointSet(&r.P, _FPOINT(6, 5));
  ASSERT_EQ(img.AppendControlPoint(r), 1);
  PackedPointSet(&r.P, _FPOINT(4, 5));
  ASSERT_EQ(img.AppendControlPoint(r), 1);
  const double at[2] = {5, 5}, half[2] = {1, 1}, narrow[2] = {0.5, 0.5};
  // With a last argument of 0 the corners take part, and corner 1 wins at distance zero.
  EXPECT_EQ(img.FindNearestControlPoint(at, half, 0), 1);
  EXPECT_EQ(img.FindNearestControlPoint(at, half, 1), 4);  // the box's edge counts; the tie keeps the lower index
  EXPECT_EQ(img.FindNearestControlPoint(at, narrow, 1), -1);
  // A record not in use is never found.
  img.GetControlPoint(4)->Used = 0;
  EXPECT_EQ(img.FindNearestControlPoint(at, half, 1), 5);
  // A corner counts too once its Used is set: these are corner 1 and record 5.
  EXPECT_EQ(img.CountUsedControlPoints(), 2);
}

TEST(KvtImageSmallOps, RefPointsAndTheMaskAsAnImage) {
  KvtImage img;
  _LPOINT p;
  EXPECT_EQ(img.SetRefPoint(4, _LPOINT(1, 2, 3)), 0);
  img.GetRefPoint(4, p);
  EXPECT_EQ(p, _LPOINT(0, 0, 0));
  ASSERT_EQ(img.SetRefPoint(2, _LPOINT(7, 8, 9)), 1);
  EXPECT_EQ(img.GetRefPointFlag(2), 1);
  img.ClearRefPoints();
  EXPECT_EQ(img.GetRefPointFlag(2), 0);
  // Clearing resets the flags but keeps the coordinates, so the flag must be consulted to know
  // whether a point is valid.
  EXPECT_EQ(img.GetRefPoint(2, p), _LPOINT(7, 8));
  ASSERT_EQ(KvtImage::CreateEx(&img, 10, 2, 24, 0, nullptr, 1, 0), 1);
  EXPECT_EQ(img.GetMaskRowBytes(), 0);
  // Mask rows are padded to whole bytes, not to four: 10 pixels take 2 bytes, 2 rows take 4. Rows
  // run from the top and the high bit is leftmost, so pixel (9, 1) is byte 2 + 1, bit 0x40. The
  // test does not free the block after handing it to SetMask.
  BYTE* mask = static_cast<BYTE*>(std::calloc(4, 1));
  mask[0] = 0x80;  // pixel (0, 0)
  mask[3] = 0x40;  // pixel (9, 1)
  KvtImage::SetMask(&img, mask);
  EXPECT_EQ(img.GetMaskRowBytes(), 2);
  // The caller owns the image MaskToImage returns.
  std::unique_ptr<KvtImage> m(img.MaskToImage());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetBitCount(), 1);
  int v = -1;
  m->GetPixel(0, 0, &v);
  EXPECT_EQ(m->GetPalette()[v].rgbRed, 255);
  m->GetPixel(9, 1, &v);
  EXPECT_EQ(v, 1);
  m->GetPixel(8, 1, &v);
  EXPECT_EQ(v, 0);
}

namespace {

// Records what the reduction tells its progress object, in order.
struct SampleDepthProgress : HxProgress {
  std::vector<std::pair<int, int>> calls;  // (-2, option) for SetOption, (-3, 0) for IsCancelled
  int Step(int done, int total) override {
    calls.emplace_back(done, total);
    return 1;  // asks to stop: the reduction goes on regardless
  }
  void SetOption(int option) override { calls.emplace_back(-2, option); }
  int IsCancelled() override {
    calls.emplace_back(-3, 0);
    return 1;
  }
};

}  // namespace

TEST(DibSampleDepth, GreySamplesStretchOrShift) {
  int done = 0;
  BITMAPINFOHEADER* dib = DeepDib(3, 1, 16, {1000, 500, 0});
  // The result must replace the old pointer, since the reduction may hand back another block.
  dib = ReduceDibSampleDepth(dib, 16, 1, nullptr, &done);
  ASSERT_EQ(done, 1);
  EXPECT_EQ(dib->biBitCount, 8);
  EXPECT_EQ(dib->biClrUsed, 256u);
  // The 8-bit result has a palette of 256 four-byte entries, 1024 bytes, between header and
  // pixels.
  const BYTE* px = reinterpret_cast<const BYTE*>(dib + 1) + 1024;
  EXPECT_EQ(px[0], 255);
  // Flag 1 scales by the largest sample: 500 * 255 / 1000 = 127.5, cut to 127.
  EXPECT_EQ(px[1], 127);
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(reinterpret_cast<const RGBQUAD*>(dib + 1)[200].rgbGreen, 200);
  std::free(dib);
  // Fewer than 8 significant bits shift left; more than 24 keep nothing.
  for (const auto& [bitsKept, expect] : {std::pair{8, 0x34}, std::pair{16, 0x12}, std::pair{4, 0x40}, std::pair{30, 0x00}}) {
    BITMAPINFOHEADER* g = DeepDib(1, 1, 16, {0x1234});
    g = ReduceDibSampleDepth(g, bitsKept, 0, nullptr, &done);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(g + 1)[1024], expect);
    std::free(g);
  }
  // With a largest sample of zero there is nothing to scale by, and the result must stay black.
  BITMAPINFOHEADER* zero = DeepDib(2, 2, 16, {0, 0, 0, 0});
  zero = ReduceDibSampleDepth(zero, 16, 1, nullptr, &done);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(zero + 1)[1024], 0);
  std::free(zero);
}

TEST(DibSampleDepth, ColourSamplesBecomeBlueGreenRed) {
  int done = 0;
  // Source samples run red, green, blue; the result stores them reversed.
  BITMAPINFOHEADER* dib = DeepDib(1, 2, 48, {0xFFFF, 0x8000, 0, 0x1000, 0x2000, 0x3000});
  dib = ReduceDibSampleDepth(dib, 16, 0, nullptr, &done);
  ASSERT_EQ(done, 1);
  EXPECT_EQ(dib->biBitCount, 24);
  const BYTE* px = reinterpret_cast<const BYTE*>(dib + 1);
  // Top row stored last: rows of 4 bytes.
  EXPECT_EQ(px[4], 0x00);
  EXPECT_EQ(px[5], 0x80);
  EXPECT_EQ(px[6], 0xFF);
  EXPECT_EQ(px[0], 0x30);
  std::free(dib);
  BITMAPINFOHEADER* rgba = DeepDib(1, 1, 64, {0x1000, 0x2000, 0x4000, 0xAB00});
  rgba = ReduceDibSampleDepth(rgba, 16, 1, nullptr, &done);
  const BYTE* q = reinterpret_cast<const BYTE*>(rgba + 1);
  EXPECT_EQ(rgba->biBitCount, 32);
  EXPECT_EQ(q[0], 255);        // blue, the largest sample
  // The largest sample is sought among the colours only. Were alpha's 0xAB00 counted, blue would
  // not reach 255. Red gives 63.
  EXPECT_EQ(q[2], 0x1000 * 255 / 0x4000);
  EXPECT_EQ(q[3], 0xAB);       // alpha: its high byte, never stretched
  std::free(rgba);
  // Another depth is left alone, and so is its progress object.
  SampleDepthProgress untouched;
  BITMAPINFOHEADER* other = DeepDib(1, 1, 32, {0, 0});
  EXPECT_EQ(ReduceDibSampleDepth(other, 16, 0, &untouched, &done), other);
  // An earlier call left done at 1, so the refusal writes the 0 itself.
  EXPECT_EQ(done, 0);
  EXPECT_TRUE(untouched.calls.empty());
  std::free(other);
}

TEST(DibSampleDepth, ATinyGreyImageGrowsAndKeepsItsPixels) {
  int done = 0;
  // The pixels take 8 bytes before and after, but the new palette adds 1024, so the block has to
  // grow and the pixels have to move behind the palette.
  BITMAPINFOHEADER* dib = DeepDib(2, 2, 16, {0x0100, 0x0200, 0x0300, 0x0400});
  dib = ReduceDibSampleDepth(dib, 16, 0, nullptr, &done);
  ASSERT_EQ(done, 1);
  const BYTE* px = reinterpret_cast<const BYTE*>(dib + 1) + 1024;
  // Bottom row (3, 4) first, rows of 4 bytes.
  EXPECT_EQ(px[0], 3);
  EXPECT_EQ(px[1], 4);
  EXPECT_EQ(px[4], 1);
  EXPECT_EQ(px[5], 2);
  std::free(dib);
}


TEST(DibSampleDepth, ProgressReportsRowsOfBothPasses) {
  // 70 rows: the step mask is 63, so rows 1 and 65 of each pass report.
  std::vector<uint16_t> samples(70);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(i * 100);
  using Calls = std::vector<std::pair<int, int>>;
  struct Case {
    int flags;
    Calls want;
  };
  const Case cases[] = {
      {1, Calls{{-2, 0}, {1, 140}, {65, 140}, {71, 140}, {135, 140}, {-3, 0}}},
      {0, Calls{{-2, 0}, {1, 70}, {65, 70}, {-3, 0}}},
  };
  for (const Case& c : cases) {
    SampleDepthProgress progress;
    int done = 0;
    BITMAPINFOHEADER* dib = DeepDib(1, 70, 16, samples);
    dib = ReduceDibSampleDepth(dib, 16, c.flags, &progress, &done);
    // Step and IsCancelled both ask to stop, and the result must still be complete.
    EXPECT_EQ(done, 1) << "flags " << c.flags;
    EXPECT_EQ(progress.calls, c.want) << "flags " << c.flags;
    std::free(dib);
  }
}

TEST(DibSampleDepth, NarrowRowsStayAlignedAndTheEqualisingFlag) {
  // Width 3: 16-bit rows of 8 bytes become 8-bit rows of 4 bytes.
  int done = 0;
  BITMAPINFOHEADER* dib = DeepDib(3, 2, 16, {0x0100, 0x0200, 0x0300, 0x0400, 0x0500, 0x0600});
  dib = ReduceDibSampleDepth(dib, 16, 0, nullptr, &done);
  ASSERT_EQ(done, 1);
  EXPECT_EQ(dib->biSizeImage, 8u);
  const BYTE* px = reinterpret_cast<const BYTE*>(dib + 1) + 1024;
  // The fourth value is the padding byte of the bottom row, which must be zero.
  EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3], px[4], px[5], px[6]}), (std::vector<int>{4, 5, 6, 0, 1, 2, 3}));
  std::free(dib);
  // Flag bit 1: the 8-bit result comes out histogram-equalised.
  const std::vector<uint16_t> narrow = {0x1000, 0x1100, 0x1100, 0x1200, 0x1300, 0x1300};
  BITMAPINFOHEADER* plain = ReduceDibSampleDepth(DeepDib(3, 2, 16, narrow), 16, 0, nullptr, &done);
  BITMAPINFOHEADER* equalised = ReduceDibSampleDepth(DeepDib(3, 2, 16, narrow), 16, 2, nullptr, &done);
  ASSERT_EQ(done, 1);
  const BYTE* before = reinterpret_cast<const BYTE*>(plain + 1) + 1024;
  EXPECT_EQ(before[0], 0x12);
  // Works in place, so the unequalised pixel has to be checked before this call.
  EqualizeDib(plain);
  const BYTE* want = reinterpret_cast<const BYTE*>(plain + 1) + 1024;
  const BYTE* got = reinterpret_cast<const BYTE*>(equalised + 1) + 1024;
  EXPECT_EQ(want[0], 4) << "equalising spreads the four values over the counts";
  EXPECT_EQ(std::vector<BYTE>(got, got + 8), std::vector<BYTE>(want, want + 8));
  std::free(plain);
  std::free(equalised);
}
