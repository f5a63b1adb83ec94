/*
 * Checks the image class in memory: identity, allocation and fill, palette choice, ownership of
 * the DIB, copying, depth conversion and the mapping between pixels and map positions. Most tests
 * create a small image with known pixels, run one operation and read the result through PixelRow
 * or GetPixelValues. Two rules recur: rows lie bottom-up and are padded to four bytes, and colours
 * are stored blue first. Conversions return a new image that the caller owns, or null with an
 * error code, and leave their source as it was.
 */
#include "image/KvtImage.h"
#include "util/HxProgress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using ImagePtr = std::unique_ptr<KvtImage>;

// Row y is counted from the top, while memory begins with the bottom row. For a height of 3, row 0
// therefore starts two row lengths into the bits.
const BYTE* PixelRow(const KvtImage& img, int y) {
  return KvtImage::GetBits(&img) + static_cast<size_t>(KvtImage::GetHeight(&img) - 1 - y) * KvtImage::GetRowBytes(&img);
}

// A progress object that asks for a stop once the reported count reaches the given number of rows.
// A result of 0 lets the work go on, 1 ends it.
class StopAfter : public HxProgress {
public:
  explicit StopAfter(int rows) : m_rows(rows) {}
  int Step(int done, int) override { return done >= m_rows ? 1 : 0; }
private:
  int m_rows;
};

}  // namespace

TEST(KvtImage, RegistryFollowsLifetimeAndSetId) {
  // The image is created with new because its destruction in the middle of the test is part of
  // what is checked.
  auto* img = new KvtImage;
  const int id = img->GetId();
  EXPECT_GT(id, 0);
  EXPECT_EQ(KvtImage::FromId(id), img);
  EXPECT_EQ(KvtImage::IsRegistered(img), 1);
  // The new id lies far above the ones handed out so far. The old id must stop finding the image,
  // so that an image is not reachable under two numbers.
  img->SetId(id + 100000);
  EXPECT_EQ(KvtImage::FromId(id), nullptr);
  EXPECT_EQ(KvtImage::FromId(id + 100000), img);
  KvtImage other;
  // Ids handed out later continue above one set by hand. Otherwise the counter could reach that
  // number again and give it to a second image.
  EXPECT_GT(other.GetId(), id + 100000);
  delete img;
  EXPECT_EQ(KvtImage::FromId(id + 100000), nullptr);
  EXPECT_EQ(KvtImage::IsRegistered(nullptr), 0);
}

TEST(KvtImage, NewImageHasFourZeroControlPointsAndNoDib) {
  KvtImage img;
  EXPECT_EQ(img.GetControlPointCount(), 4);
  const _BPOS zero{};
  // The records are compared byte by byte, so each field of a new control point has to be zero,
  // not just the used mark.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::memcmp(&img.ControlPointData()[i], &zero, sizeof zero), 0);
  EXPECT_EQ(KvtImage::GetDib(&img), nullptr);
  EXPECT_EQ(KvtImage::GetBits(&img), nullptr);
  EXPECT_EQ(img.GetWidth(), 0);
  EXPECT_EQ(img.GetDibSize(), 0u);
  // The static getters accept a null image and answer null.
  EXPECT_EQ(KvtImage::GetDib(nullptr), nullptr);
}

TEST(KvtImage, CreateExFillsEveryDepth) {
  struct Case {
    int bits;
    int flags;
    COLORREF fill;
    std::vector<BYTE> first;  // bytes of the first pixel (the first byte for packed depths)
  };
  // With flag 0 the fill colour is ignored and the image is white. With flag 1 the colour
  // 0x00336699 has red 0x99 and blue 0x33, so memory holds 33 66 99. At 32 bits the top byte
  // becomes the fourth byte, except that plain white 0x00FFFFFF also sets it to FF.
  const Case cases[] = {
      {24, 0, 0x00336699, {0xFF, 0xFF, 0xFF}},
      {24, 1, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF}},
      {24, 1, 0x00FFFFFF, {0xFF, 0xFF, 0xFF}},
      {24, 1, 0x00336699, {0x33, 0x66, 0x99}},
      {24, 1, 0x00000000, {0, 0, 0}},
      {32, 1, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
      {32, 1, 0x00FFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
      {32, 1, 0x00336699, {0x33, 0x66, 0x99, 0x00}},
      {32, 1, 0x80336699, {0x33, 0x66, 0x99, 0x80}},
      {16, 0, 0, {0xFF, 0xFF}},
      {48, 0, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {64, 0, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      // Grey ramps: black (index 0) and white (the last index).
      {1, 1, 0x00000000, {0x00}},
      {1, 1, 0x00FFFFFF, {0xFF}},
      {4, 1, 0x00000000, {0x00}},
      {4, 1, 0x00888888, {0x88}},
      {8, 1, 0x00101010, {0x10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bits " << c.bits << " fill " << std::hex << c.fill);
    KvtImage img;
    ASSERT_EQ(KvtImage::CreateEx(&img, 5, 3, c.bits, 0, nullptr, c.flags, c.fill), 1);
    const BITMAPINFOHEADER* h = KvtImage::GetDib(&img);
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, 5);
    EXPECT_EQ(h->biHeight, 3);
    EXPECT_EQ(h->biBitCount, c.bits);
    EXPECT_EQ(img.GetColorCount(), c.bits <= 8 ? 1 << c.bits : 0);
    // Rows are rounded up to whole 32 bit words. Five pixels of 24 bits are 120 bits, and (120 +
    // 31) / 32 = 4 words make 16 bytes.
    EXPECT_EQ(KvtImage::GetRowBytes(&img), static_cast<int>(((5 * c.bits + 31) / 32) * 4));
    for (int y = 0; y < 3; ++y) {
      const BYTE* row = PixelRow(img, y);
      // Below 8 bits several pixels share a byte, so the step is 0 and only the first byte of the
      // row is compared. At 4 bits, index 8 in both halves gives 0x88.
      const int step = c.bits >= 8 ? c.bits / 8 : 0;
      for (int x = 0; x < (step ? 5 : 1); ++x)
        EXPECT_EQ(std::vector<BYTE>(row + x * step, row + x * step + c.first.size()), c.first);
    }
    // The 8 spare rows behind the image are part of the allocation.
    BYTE* spareEnd = KvtImage::GetBits(&img) + static_cast<size_t>(KvtImage::GetRowBytes(&img)) * (3 + 8) - 1;
    *spareEnd = 0x5A;
    // The spare rows do not count towards the size: at 24 bits it is 40 + 0 + 16 * 3 = 88 bytes.
    EXPECT_EQ(img.GetDibSize(), 40u + 4u * img.GetColorCount() + KvtImage::GetRowBytes(&img) * 3u);
  }
}

TEST(KvtImage, CreateExPicksNearestPaletteEntryFirstOnTies) {
  // Entries: red, green, blue. Costs use 11 |db| + 59 |dg| + 30 |dr|.
  const RGBQUAD table[3] = {{0, 0, 200, 0}, {0, 200, 0, 0}, {200, 0, 0, 0}};
  struct Case {
    COLORREF fill;
    int index;
  };
  const Case cases[] = {
      {0x000000C8, 0},   // exact red
      {0x0000C800, 1},   // exact green
      {0x00C80000, 2},   // exact blue
      {0x00640064, 0},   // r 100, b 100: red costs 30*100+11*100, blue 11*100+30*100: tie -> first
      {0x00009600, 1},   // g 150: green (2950) beats every grey of the ramp (6150 at best)
  };
  for (const Case& c : cases) {
    KvtImage img;
    // The grey ramp competes as well. For the tie at 4100 its darkest entry, grey 3 at index 3,
    // costs 59 * 3 + 41 * 97 = 4154 and so just loses to red.
    ASSERT_EQ(KvtImage::CreateEx(&img, 3, 2, 8, 3, table, 1, c.fill), 1);
    EXPECT_EQ(PixelRow(img, 1)[2], c.index) << std::hex << c.fill;
  }
  // A palette of three colours is grown by the grey ramp to 256 entries.
  KvtImage img;
  ASSERT_EQ(KvtImage::Create(&img, 2, 2, 8, 3, table, 0), 1);
  EXPECT_EQ(img.GetColorCount(), 256);
  EXPECT_EQ(img.GetPalette()[0].rgbRed, 200);
  EXPECT_EQ(img.GetPalette()[2].rgbBlue, 200);
  // The added entries take their grey from their own index and do not start again at 0, so entry 3
  // is grey 3 and entry 255 is white.
  EXPECT_EQ(img.GetPalette()[3].rgbGreen, 3);
  EXPECT_EQ(img.GetPalette()[255].rgbRed, 255);
}

TEST(KvtImage, CreateExRefusesBadSizesWithoutAllocating) {
  struct Case {
    int w, h, bits;
  };
  // Each limit is tried on its own. 1000000 x 1000000 and 40000 x 40000 fail by their total: the
  // latter needs 6,400,000,000 bytes at 32 bits, more than a 32 bit size can hold. The last three
  // have depths that do not exist.
  const Case cases[] = {{0, 5, 24}, {5, 0, 24}, {1000001, 1, 8}, {1, 1000001, 8}, {1000000, 1000000, 24},
                        {40000, 40000, 32}, {5, 5, 3}, {5, 5, 0}, {5, 5, 65}};
  for (const Case& c : cases) {
    KvtImage img;
    // The image gets a 2 x 2 DIB first, so the test can tell a refusal from a call that dropped
    // the old DIB before failing.
    ASSERT_EQ(KvtImage::Create(&img, 2, 2, 8, 0, nullptr, 0), 1);
    EXPECT_EQ(KvtImage::CreateEx(&img, c.w, c.h, c.bits, 0, nullptr, 0, 0), 0) << c.w << "x" << c.h;
    EXPECT_EQ(img.GetWidth(), 2);  // the old DIB stays
  }
}

TEST(KvtImage, SetDibDetachAndSetResolution) {
  KvtImage a;
  ASSERT_EQ(KvtImage::Create(&a, 4, 4, 4, 0, nullptr, 0), 1);
  // Detaching hands the block to the caller and leaves the image without one, so a second call has
  // nothing to give.
  BITMAPINFOHEADER* dib = KvtImage::DetachDib(&a);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(KvtImage::GetDib(&a), nullptr);
  EXPECT_EQ(KvtImage::DetachDib(&a), nullptr);  // a second detach right after the first
  KvtImage empty;
  EXPECT_EQ(KvtImage::DetachDib(&empty), nullptr);
  // In a DIB header a colour count of 0 means the full palette of the depth. SetDib writes the
  // real number, 16 for 4 bits.
  dib->biClrUsed = 0;
  KvtImage b;
  // SetDib returns the DIB it replaces. Here b had none, so the result is null and nothing has to
  // be freed.
  EXPECT_EQ(KvtImage::SetDib(&b, dib), nullptr);
  EXPECT_EQ(b.GetColorCount(), 16);  // normalised
  KvtImage::SetResolution(&b, 300);
  EXPECT_EQ(b.GetResolution(), 300);
  // 300 dots per inch divided by 0.0254 metres per inch is 11811.02, stored as a whole number.
  EXPECT_EQ(KvtImage::GetDib(&b)->biXPelsPerMeter, 11811);
  EXPECT_EQ(KvtImage::GetDib(&b)->biYPelsPerMeter, 11811);
  // Setting null gives the old block back, and the caller frees it with std::free.
  std::free(KvtImage::SetDib(&b, nullptr));
  EXPECT_EQ(b.GetBitCount(), 0);
}

TEST(KvtImage, PackedDibHelpersKeepTheFortyByteRule) {
  KvtImage img;
  ASSERT_EQ(KvtImage::Create(&img, 3, 2, 8, 0, nullptr, 0), 1);
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(&img);
  // Three 8 bit pixels are padded to four bytes, so the size is 40 + 1024 + 8 = 1072.
  EXPECT_EQ(GetPackedDibSize(dib), 40u + 1024u + 4u * 2);
  BITMAPINFOHEADER* copy = DuplicatePackedDib(dib);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, dib, GetPackedDibSize(dib)), 0);
  // Any header length but 40 makes the size 0, and the copy is then refused. The palette's place
  // is computed from that length, so another header must not slip through.
  copy->biSize = 124;
  EXPECT_EQ(GetPackedDibSize(copy), 0u);
  EXPECT_EQ(DuplicatePackedDib(copy), nullptr);
  std::free(copy);
  EXPECT_EQ(GetPackedDibSize(nullptr), 0u);
}

TEST(KvtImage, DupCopiesPropertiesMaskControlPointsAndPixels) {
  KvtImage img;
  ASSERT_EQ(KvtImage::CreateEx(&img, 20, 3, 24, 0, nullptr, 1, 0x00123456), 1);
  img.SetTitle(u"pic");
  img.SetTransparentColor(0x00FF00FF);
  img.SetRotation(0.5);
  KvtImage::SetCmyk(&img, 1);
  // The zeroed mask has a single marked byte, so the copy can be recognised by it.
  auto* mask = static_cast<BYTE*>(std::calloc(KvtImage::MaskBytes(20, 3), 1));
  mask[5] = 0xA5;
  KvtImage::SetMask(&img, mask);
  _BPOS points[5] = {};
  points[4].Used = 1;
  points[4].W = 2.5;
  img.AssignControlPoints(points, 5);
  ImagePtr copy(KvtImage::Dup(&img, 1));
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->GetId(), img.GetId());
  EXPECT_EQ(copy->GetTitle(), u"pic");
  EXPECT_EQ(copy->HasTransparentColor(), 1);
  EXPECT_EQ(copy->GetTransparentColor(), 0x00FF00FFu);
  EXPECT_EQ(copy->GetRotation(), 0.5);
  EXPECT_EQ(KvtImage::IsCmyk(copy.get()), 1);
  EXPECT_EQ(copy->GetControlPointCount(), 5);
  // EXPECT_EQ takes its arguments by reference, and a reference to a double needs proper
  // alignment. The value is therefore copied into a local first.
  const double weight = copy->ControlPointData()[4].W;  // records of 76 bytes are not 8-aligned
  EXPECT_EQ(weight, 2.5);
  // The copy must have its own mask block. With a shared one, both images would refer to the same
  // memory when they are destroyed.
  ASSERT_NE(KvtImage::GetMask(copy.get()), KvtImage::GetMask(&img));
  EXPECT_EQ(KvtImage::GetMask(copy.get())[5], 0xA5);
  EXPECT_EQ(std::memcmp(KvtImage::GetDib(copy.get()), KvtImage::GetDib(&img), img.GetDibSize()), 0);
  KvtImage::ResetControlPoints(copy.get());
  EXPECT_EQ(copy->GetControlPointCount(), 4);
}

TEST(KvtImage, DepthConversionsKeepPixelValues) {
  // 1-bit checkerboard with a two-colour palette.
  const RGBQUAD two[2] = {{10, 20, 30, 0}, {200, 150, 100, 0}};
  KvtImage one;
  ASSERT_EQ(KvtImage::Create(&one, 13, 5, 1, 2, two, 0), 1);
  for (int y = 0; y < 5; ++y) {
    BYTE* row = const_cast<BYTE*>(PixelRow(one, y));
    for (int x = 0; x < 13; ++x) {
      // The leftmost pixel is the highest bit of a byte. Pixel 10 is in byte 1 under the mask 0x80
      // >> 2 = 0x20.
      const BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<BYTE>(((x + y) & 1) ? (row[x >> 3] | m) : (row[x >> 3] & ~m));
    }
  }
  // The error starts at -1, so the check for 0 proves that a successful conversion writes it.
  int error = -1;
  ImagePtr four(KvtImage::Convert1To4(&one, &error, nullptr));
  ASSERT_TRUE(four);
  EXPECT_EQ(error, 0);
  // The chain 1 to 4 to 8 to 24 bits is compared with the direct conversions, which must give the
  // same indices and colours.
  ImagePtr eight(KvtImage::Convert4To8(four.get(), &error, nullptr));
  ASSERT_TRUE(eight);
  ImagePtr wide(KvtImage::Convert8To24(eight.get(), &error, nullptr));
  ASSERT_TRUE(wide);
  ImagePtr wide4(KvtImage::Convert4To24(four.get(), nullptr, nullptr));
  ImagePtr wide1(KvtImage::Convert1To24(&one, nullptr, nullptr));
  ImagePtr eight1(KvtImage::Convert1To8(&one, nullptr, nullptr));
  ASSERT_TRUE(wide4 && wide1 && eight1);
  std::vector<int> v8, v8b;
  ASSERT_TRUE(eight->GetPixelValues(v8, 0));
  ASSERT_TRUE(eight1->GetPixelValues(v8b, 0));
  EXPECT_EQ(v8, v8b);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) {
      const RGBQUAD& c = two[(x + y) & 1];
      EXPECT_EQ(v8[y * 13 + x], (x + y) & 1);
      for (const KvtImage* w : {wide.get(), wide4.get(), wide1.get()}) {
        const BYTE* p = PixelRow(*w, y) + 3 * x;
        ASSERT_EQ(p[0], c.rgbBlue);
        ASSERT_EQ(p[1], c.rgbGreen);
        ASSERT_EQ(p[2], c.rgbRed);
      }
    }
  // 24 -> 32 gives alpha 255; 32 -> 24 gives the colours back.
  ImagePtr alpha(KvtImage::ConvertTo32(wide.get(), -1, 255, &error));
  ASSERT_TRUE(alpha);
  ImagePtr back(KvtImage::Convert32To24(alpha.get(), &error, nullptr));
  ASSERT_TRUE(back);
  for (int y = 0; y < 5; ++y) {
    // Thirteen pixels take 39 bytes. The 40th byte of the row is padding and is left out of the
    // comparison.
    EXPECT_EQ(std::memcmp(PixelRow(*back, y), PixelRow(*wide, y), 39), 0);
    for (int x = 0; x < 13; ++x) EXPECT_EQ(PixelRow(*alpha, y)[4 * x + 3], 255);
  }
  // The colour key gives alpha 0 exactly on the key.
  ImagePtr keyed(one.ColorKeyToAlpha(RGB(100, 150, 200), 77, &error));
  // The key is palette entry 1, which the table lists blue first as 200, 150, 100. Squares with an
  // odd x + y therefore get alpha 0 and the others the given 77.
  ASSERT_TRUE(keyed);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) EXPECT_EQ(PixelRow(*keyed, y)[4 * x + 3], ((x + y) & 1) ? 0 : 77);
}

TEST(KvtImage, ConversionsRefuseOtherDepthsAndStopOnRequest) {
  KvtImage rgb;
  ASSERT_EQ(KvtImage::Create(&rgb, 8, 8, 24, 0, nullptr, 0), 1);
  KvtImage pal;
  ASSERT_EQ(KvtImage::Create(&pal, 8, 8, 8, 0, nullptr, 0), 1);
  EXPECT_EQ(KvtImage::Convert1To24(&rgb, nullptr, nullptr), nullptr);
  EXPECT_EQ(KvtImage::Convert4To24(&pal, nullptr, nullptr), nullptr);
  EXPECT_EQ(KvtImage::Convert8To24(&rgb, nullptr, nullptr), nullptr);
  EXPECT_EQ(KvtImage::Convert1To8(&pal, nullptr, nullptr), nullptr);
  EXPECT_EQ(KvtImage::Convert32To24(&rgb, nullptr, nullptr), nullptr);
  EXPECT_EQ(KvtImage::Convert8To4(&rgb, 16, nullptr, nullptr), nullptr);
  EXPECT_EQ(KvtImage::ReduceTo4Bit(&pal, 16, nullptr, nullptr), nullptr);
  EXPECT_EQ(KvtImage::Convert8To24(nullptr, nullptr, nullptr), nullptr);
  // The image has eight rows, so the stop comes while the conversion is running. The unfinished
  // image must not be handed out, and the error is 9.
  StopAfter stop(3);
  int error = 0;
  EXPECT_EQ(KvtImage::Convert8To24(&pal, &error, &stop), nullptr);
  EXPECT_EQ(error, 9);
}

TEST(KvtImage, ReductionsAndBilevel) {
  KvtImage rgb;
  ASSERT_EQ(KvtImage::Create(&rgb, 32, 16, 24, 0, nullptr, 0), 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      BYTE* p = const_cast<BYTE*>(PixelRow(rgb, y)) + 3 * x;
      p[0] = p[1] = p[2] = static_cast<BYTE>(x < 16 ? 0 : 255);
      // The lower half changes only blue, which splits black and white into four colours in all.
      if (y >= 8) p[0] = 200;
    }
  ImagePtr four(KvtImage::ReduceTo4Bit(&rgb, 16, nullptr, nullptr));
  ASSERT_TRUE(four);
  EXPECT_EQ(four->GetBitCount(), 4);
  ImagePtr eight(KvtImage::ReduceTo8Bit(&rgb, 64, nullptr, nullptr));
  ASSERT_TRUE(eight);
  ImagePtr back(KvtImage::Convert8To24(eight.get(), nullptr, nullptr));
  ImagePtr back4(KvtImage::Convert4To24(four.get(), nullptr, nullptr));
  ASSERT_TRUE(back && back4);
  // Four distinct colours survive both reductions within the histogram's 8-level cells.
  for (int y = 0; y < 16; ++y)
    for (int i = 0; i < 96; ++i) {
      ASSERT_NEAR(PixelRow(*back, y)[i], PixelRow(rgb, y)[i], 8) << y << " " << i;
      ASSERT_NEAR(PixelRow(*back4, y)[i], PixelRow(rgb, y)[i], 8) << y << " " << i;
    }
  // A threshold at 128: black stays black, white stays white.
  ImagePtr bw(KvtImage::ConvertToBilevel(&rgb, 0, 128, nullptr, nullptr));
  ASSERT_TRUE(bw);
  EXPECT_EQ(bw->GetBitCount(), 1);
  std::vector<int> v;
  ASSERT_TRUE(bw->GetPixelValues(v, 0));
  // Both pixels are in the top row, where the colours are still pure black and pure white.
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[31], 1);
  // Ordered dither of a flat mid grey sets about half the pixels of a 16 x 16 tile.
  KvtImage grey;
  ASSERT_EQ(KvtImage::CreateEx(&grey, 16, 16, 24, 0, nullptr, 1, 0x00808080), 1);
  ImagePtr dithered(KvtImage::ConvertToBilevel(&grey, 1, 128, nullptr, nullptr));
  ASSERT_TRUE(dithered);
  ASSERT_TRUE(dithered->GetPixelValues(v, 0));
  int set = 0;
  for (int value : v) set += value;
  // The tile has 256 pixels and the grey is 128 of 256, so exactly half of them are set.
  EXPECT_EQ(set, 128);
  // A bilevel image is not accepted as a source again.
  EXPECT_EQ(KvtImage::ConvertToBilevel(dithered.get(), 0, 128, nullptr, nullptr), nullptr);
}

TEST(KvtImage, PixelValuesByteOrderFlags) {
  KvtImage img;
  // Red 3, green 2 and blue 1 lie in memory as 1, 2, 3. Flag 0 puts the first byte lowest, flag 2
  // puts it highest.
  ASSERT_EQ(KvtImage::CreateEx(&img, 1, 1, 24, 0, nullptr, 1, RGB(3, 2, 1)), 1);
  std::vector<int> v;
  ASSERT_TRUE(img.GetPixelValues(v, 0));
  EXPECT_EQ(v[0], 0x030201);  // first byte (blue) lowest
  ASSERT_TRUE(img.GetPixelValues(v, 2));
  EXPECT_EQ(v[0], 0x010203);
  KvtImage pal;
  const RGBQUAD table[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  ASSERT_EQ(KvtImage::CreateEx(&pal, 1, 1, 1, 2, table, 1, RGB(6, 5, 4)), 1);
  ASSERT_TRUE(pal.GetPixelValues(v, 1));
  // With flag 1 a palette image gives the colour of the entry and not its index. The fill matches
  // entry 1 exactly, so the colour is that entry's.
  EXPECT_EQ(v[0], static_cast<int>(RGB(6, 5, 4)));
}

TEST(KvtImage, GeoreferenceRoundTrips) {
  KvtImage empty;
  _FPOINT in(1, 2), out;
  EXPECT_EQ(KvtImage::PixelToWorld(&empty, &in, &out), 0);
  EXPECT_EQ(KvtImage::WorldToPixel(&empty, &in, &out), 0);

  KvtImage img;
  ASSERT_EQ(KvtImage::Create(&img, 200, 100, 8, 0, nullptr, 0), 1);
  img.SetCoordType(1);
  // The corners run lower left, upper left, upper right, lower right, with map y growing upwards.
  const _FPOINT axis[4] = {_FPOINT(1000, 500), _FPOINT(1000, 600), _FPOINT(1400, 600), _FPOINT(1400, 500)};
  ASSERT_EQ(img.SetCorners(axis), 1);
  ASSERT_EQ(KvtImage::PixelToWorld(&img, &in, &out), 1);
  // 400 map units over 200 columns make 2 per pixel, and 100 over 100 rows make 1. Pixel (1, 2) is
  // thus at 1000 + 2 and 600 - 2.
  EXPECT_DOUBLE_EQ(out.x, 1002);
  EXPECT_DOUBLE_EQ(out.y, 598);
  _FPOINT corner(0, 100);
  ASSERT_EQ(KvtImage::PixelToWorld(&img, &corner, &out), 1);
  EXPECT_DOUBLE_EQ(out.x, 1000);
  EXPECT_DOUBLE_EQ(out.y, 500);

  // A frame turned by 30 degrees around (0, 0).
  const double c = std::cos(0.5235987755982988), s = std::sin(0.5235987755982988);
  _FPOINT turned[4];
  // Rotation about the map origin moves the corners as well as turning them, so the mapping cannot
  // rely on sides parallel to the axes.
  for (int i = 0; i < 4; ++i) turned[i] = _FPOINT(axis[i].x * c - axis[i].y * s, axis[i].x * s + axis[i].y * c);
  KvtImage rot;
  ASSERT_EQ(KvtImage::Create(&rot, 200, 100, 8, 0, nullptr, 0), 1);
  rot.SetCoordType(1);
  ASSERT_EQ(rot.SetCorners(turned), 1);
  for (KvtImage* image : {&img, &rot}) {
    for (const _FPOINT& p : {_FPOINT(0, 0), _FPOINT(37.5, 12.25), _FPOINT(199, 99), _FPOINT(100, 50)}) {
      _FPOINT world, pixel;
      ASSERT_EQ(KvtImage::PixelToWorld(image, &p, &world), 1);
      ASSERT_EQ(KvtImage::WorldToPixel(image, &world, &pixel), 1);
      EXPECT_NEAR(pixel.x, p.x, 1e-6);
      EXPECT_NEAR(pixel.y, p.y, 1e-6);
      _LPOINT lp;
      ASSERT_EQ(image->MapToPixel(world, lp), 1);
      // The whole pixel number is the nearest one, not the one below: column 37.5 expects 38.
      EXPECT_EQ(lp.x, std::lround(p.x));
    }
  }
  // The rotated frame's pixel (0, 0) is its upper-left corner.
  _FPOINT origin(0, 0);
  ASSERT_EQ(KvtImage::PixelToWorld(&rot, &origin, &out), 1);
  EXPECT_NEAR(out.x, turned[1].x, 1e-9);
  EXPECT_NEAR(out.y, turned[1].y, 1e-9);
}
