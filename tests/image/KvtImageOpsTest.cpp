// Rectangle copies, joins, turns, crops and warps of KvtImage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "geom/PointInPolygon.h"
#include "image/DibPixels.h"
#include "image/KvtImage.h"
#include "image/RasterResize.h"
#include "util/HxConf.h"
#include "util/HxProgress.h"
#include "../util/HxTestDir.h"
#include "ImageTestUtil.h"

namespace {

using ImagePtr = std::unique_ptr<KvtImage>;

// Gives a picture filled with white whose frame counts one map unit per pixel, from (0, 0) to (w,
// h). Many tests rely on both: an untouched pixel reads as white, and expected frames can be
// worked out from pixel counts. The checks inside are EXPECT because a fatal assertion cannot be
// used in a function that returns a value.
ImagePtr OpsImage(int w, int h, int bits, int colours = 0, const RGBQUAD* palette = nullptr) {
  ImagePtr img(new KvtImage);
  EXPECT_EQ(KvtImage::CreateEx(img.get(), w, h, bits, colours, palette, 1, 0xFFFFFFu), 1);
  img->SetCoordType(1);
  img->SetBounds(_FRECT(0, 0, w, h));
  return img;
}

// Row 0 is the top row, whatever the order in memory. The pointer is writable even for a const
// image, and y is not checked.
BYTE* OpsRow(const KvtImage* img, int y) { return DibTopDownRow(KvtImage::GetBits(img), KvtImage::GetDib(img), y); }

// A distinct value for every pixel of an image of bytes-per-pixel n.
void OpsFillDistinct(KvtImage* img) {
  const int bits = img->GetBitCount(), w = img->GetWidth(), h = KvtImage::GetHeight(img);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* row = OpsRow(img, y);
      // Neighbours differ by 7 across and 13 down, which exposes a shift by one pixel or row.
      // Values do repeat in larger pictures: (13, 0) and (0, 7) both give 92. Each further byte of
      // a pixel adds 31, so (1, 0) at 24 bits holds 8, 39 and 70. Pixels of 1 and 4 bits share
      // bytes and go through the bit helpers.
      const int v = (x * 7 + y * 13 + 1) & 0xFF;
      if (bits == 1)
        DibSetBit(row, x, (x * 3 + y) % 5 < 2);
      else if (bits == 4)
        DibSetNibble(row, x, v & 15);
      else
        for (int k = 0; k < bits / 8; ++k) row[x * (bits / 8) + k] = static_cast<BYTE>(v + 31 * k);
    }
}

// The pixel (x, y) as an integer of up to 64 bits.
uint64_t OpsPixel(const KvtImage* img, int x, int y) {
  const int bits = img->GetBitCount();
  const BYTE* row = OpsRow(img, y);
  if (bits == 1) return DibGetBit(row, x);
  if (bits == 4) return DibGetNibble(row, x);
  uint64_t v = 0;
  // Starts at the highest byte, so the pixel's first byte ends up lowest. A 24-bit pixel therefore
  // reads as 0xRRGGBB, with blue in the low byte.
  for (int k = bits / 8 - 1; k >= 0; --k) v = (v << 8) | row[x * (bits / 8) + k];
  return v;
}

// The same two colours in opposite order: a set bit is white with the first palette and black with
// the second. Tests use the pair to tell copying colours from copying bits.
const RGBQUAD kGreyPal[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
const RGBQUAD kInvPal[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};

}  // namespace

TEST(KvtImageCopy, PaletteSourceWritesItsColoursIntoTrueColour) {
  RGBQUAD pal[256] = {};
  pal[7] = {10, 20, 30, 0};
  ImagePtr src = OpsImage(4, 4, 8, 256, pal);
  OpsRow(src.get(), 1)[2] = 7;
  ImagePtr dst = OpsImage(4, 4, 24);
  ASSERT_EQ(dst->CopyRect(0, 0, 4, 4, src.get(), 0, 0), 1);
  // Entry 7 is blue 10, green 20, red 30, that is 0x0A, 0x14 and 0x1E, read with blue lowest.
  EXPECT_EQ(OpsPixel(dst.get(), 2, 1), 0x1E140Au);
  // The other way round is refused and writes nothing.
  ImagePtr eight = OpsImage(4, 4, 8, 256, pal);
  EXPECT_EQ(eight->CopyRect(0, 0, 4, 4, dst.get(), 0, 0), 0);
  // Both pixels were equal when the image was made, and the refused source differs at (2, 1), so a
  // partial write would make them unequal.
  EXPECT_EQ(OpsRow(eight.get(), 1)[2], OpsRow(eight.get(), 0)[0]);
}

TEST(KvtImageCopy, TrueColourIntoThirtyTwoBitsKeepsTheFourthByte) {
  ImagePtr src = OpsImage(3, 2, 24);
  OpsFillDistinct(src.get());
  ImagePtr dst = OpsImage(3, 2, 32);
  // Each column gets its own fourth byte, 0x40 to 0x42, so a copy that wrote a fixed value there,
  // or moved the byte along, would be noticed.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) OpsRow(dst.get(), y)[4 * x + 3] = static_cast<BYTE>(0x40 + x);
  ASSERT_EQ(dst->CopyRect(0, 0, 3, 2, src.get(), 0, 0), 1);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(OpsPixel(dst.get(), x, 1) & 0xFFFFFF, OpsPixel(src.get(), x, 1));
    EXPECT_EQ(OpsRow(dst.get(), 1)[4 * x + 3], 0x40 + x);
  }
}

TEST(KvtImageCopy, ClippingSkipsNegativeColumnsAndStopsAtTheEdge) {
  ImagePtr src = OpsImage(10, 3, 8);
  OpsFillDistinct(src.get());
  ImagePtr dst = OpsImage(6, 3, 8);
  ImagePtr before(KvtImage::Dup(dst.get(), 0));
  // The rectangle covers destination columns -3 to 6. The first three are skipped together with
  // their source columns, so column 0 shows source column 3, and column 6 falls off the right
  // edge.
  ASSERT_EQ(dst->CopyRect(-3, 0, 10, 3, src.get(), 0, 0), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(OpsPixel(dst.get(), x, y), OpsPixel(src.get(), x + 3, y)) << x << "," << y;
  // Wholly outside: done, nothing written.
  ASSERT_EQ(before->CopyRect(20, 20, 5, 5, src.get(), 0, 0), 1);
  // The duplicate was taken before the copy and is still white, 0xFF at 8 bits.
  EXPECT_EQ(OpsPixel(before.get(), 0, 0), 0xFFu);
}

TEST(KvtImageCopy, DeepImagesCopyEveryByte) {
  for (int bits : {16, 48, 64}) {
    ImagePtr src = OpsImage(5, 4, bits);
    OpsFillDistinct(src.get());
    ImagePtr dst = OpsImage(5, 4, bits);
    // Source and destination offsets differ, so mixing them up would show. The two checks below
    // take opposite corners of the 3 x 2 rectangle: (2, 1) goes to (1, 1) and (4, 2) to (3, 2).
    ASSERT_EQ(dst->CopyRect(1, 1, 3, 2, src.get(), 2, 1), 1) << bits;
    EXPECT_EQ(OpsPixel(dst.get(), 1, 1), OpsPixel(src.get(), 2, 1)) << bits;
    EXPECT_EQ(OpsPixel(dst.get(), 3, 2), OpsPixel(src.get(), 4, 2)) << bits;
  }
}

TEST(KvtImageCopy, KeyedCopySkipsTheKeyColour) {
  ImagePtr src = OpsImage(2, 1, 24);
  OpsRow(src.get(), 0)[0] = 1;  // pixel 0 not white, pixel 1 white
  ImagePtr dst = OpsImage(2, 1, 24);
  // A black destination separates "skipped" (0) from "copied white" (0xFFFFFF) for pixel 1.
  std::memset(OpsRow(dst.get(), 0), 0, 6);
  ASSERT_EQ(dst->CopyRectKeyed(0, 0, 2, 1, src.get(), 0, 0, 0xFFFFFF), 1);
  EXPECT_EQ(OpsPixel(dst.get(), 0, 0), 0xFFFF01u);
  EXPECT_EQ(OpsPixel(dst.get(), 1, 0), 0u);
  // A key above 0xFFFFFF equals no 24-bit pixel, so nothing is skipped and the white pixel arrives
  // too.
  ASSERT_EQ(dst->CopyRectKeyed(0, 0, 2, 1, src.get(), 0, 0, 0x1000000), 1);
  EXPECT_EQ(OpsPixel(dst.get(), 1, 0), 0xFFFFFFu);
}

TEST(KvtImageCopy, MaskedCopyInvertsBitsBetweenOppositePalettes) {
  ImagePtr src = OpsImage(8, 1, 1, 2, kGreyPal);
  OpsRow(src.get(), 0)[0] = 0xF0;
  // Mask rows are padded to 16 bits, so 8 pixels take two bytes. The buffer comes from calloc and
  // is not freed here after SetMask.
  BYTE* mask = static_cast<BYTE*>(std::calloc(2, 1));
  mask[0] = 0x3C;  // pixels 2 to 5 belong to the image
  KvtImage::SetMask(src.get(), mask);
  ImagePtr dst = OpsImage(8, 1, 1, 2, kInvPal);
  // With the inverted palette zero bits are white. The source's pixels 2 and 3 are white and stay
  // 0, while 4 and 5 are black and become 1, which gives 0x0C; outside the mask the old bits
  // remain.
  OpsRow(dst.get(), 0)[0] = 0x00;
  ASSERT_EQ(dst->CopyRectMasked(0, 0, 8, 1, src.get(), 0, 0), 1);
  EXPECT_EQ(OpsRow(dst.get(), 0)[0], 0x0C);  // 2, 3 set in the source -> cleared; 4, 5 clear -> set
}

TEST(KvtImageCopy, JoinStacksImagesAndUnitesTheirFrames) {
  ImagePtr a = OpsImage(100, 20, 24);
  ImagePtr b = OpsImage(80, 30, 24);
  std::memset(KvtImage::GetBits(b.get()), 0, static_cast<size_t>(KvtImage::GetRowBytes(b.get())) * 30);
  // The second frame lies directly under the first one, which spans y from 0 to 20, so the united
  // frame has no gap: -30 to 20 is 50 units for 50 rows.
  b->SetBounds(_FRECT(0, -30, 80, 0));
  // With code 3 the second image goes below: rows 0 to 19 come from the first, 20 to 49 from the
  // second. The second is only 80 wide, so columns 80 to 99 of its rows keep the white background.
  // The result is a new image that the caller owns.
  std::unique_ptr<KvtImage> j(a->JoinImages(b.get(), 3, 0));
  ASSERT_TRUE(j);
  EXPECT_EQ(j->GetWidth(), 100);
  EXPECT_EQ(KvtImage::GetHeight(j.get()), 50);
  EXPECT_EQ(OpsPixel(j.get(), 0, 20), 0u);
  EXPECT_EQ(OpsPixel(j.get(), 79, 49), 0u);
  EXPECT_EQ(OpsPixel(j.get(), 80, 20), 0xFFFFFFu);
  EXPECT_EQ(OpsPixel(j.get(), 50, 19), 0xFFFFFFu);
  _FRECT f;
  j->GetBounds(f);
  EXPECT_DOUBLE_EQ(f.y1, -30);
  EXPECT_DOUBLE_EQ(f.y2, 20);
  EXPECT_DOUBLE_EQ(f.x2, 100);
}

TEST(KvtImageCopy, ConvertToDepthOfReturnsTheSameObjectForEqualDepths) {
  ImagePtr a = OpsImage(3, 3, 24);
  ImagePtr b = OpsImage(3, 3, 24);
  // With equal depths the source itself comes back, not a copy. A caller that puts the result into
  // an owning pointer must compare it with the source first, or the object is deleted twice.
  EXPECT_EQ(KvtImage::ConvertToDepthOf(a.get(), b.get()), a.get());
  ImagePtr c = OpsImage(3, 3, 32);
  std::unique_ptr<KvtImage> d(KvtImage::ConvertToDepthOf(c.get(), a.get()));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetBitCount(), 24);
  ImagePtr s16 = OpsImage(3, 3, 16);
  // 16-bit images are not converted; null is the answer, not the source.
  EXPECT_EQ(KvtImage::ConvertToDepthOf(s16.get(), a.get()), nullptr);
}

TEST(KvtImageTurn, TurnCodesMoveEveryPixelWhereTheMapSays) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    // The 3 x 2 size is not square, so a turn that forgets to swap the sides shows at once, and
    // below 8 bits each row ends within a byte.
    ImagePtr src = OpsImage(3, 2, bits, bits <= 8 ? (1 << bits) : 0);
    OpsFillDistinct(src.get());
    for (int code = 0; code <= 4; ++code) {
      int error = -1;
      std::unique_ptr<KvtImage> t(src->TurnFlip(code, &error, nullptr));
      ASSERT_TRUE(t);
      EXPECT_EQ(error, 0);
      const bool swap = code <= 1;
      ASSERT_EQ(t->GetWidth(), swap ? 2 : 3);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
          int dx, dy;
          // The constants are width - 1 = 2 and height - 1 = 1. Code 0 turns clockwise: the top
          // left pixel (0, 0) goes to (1, 0), the top right of the 2 x 3 result. Code 1 turns the
          // other way, 2 is the half turn, 3 swaps top and bottom, and 4 swaps left and right.
          switch (code) {
            case 0: dx = 1 - y; dy = x; break;
            case 1: dx = y; dy = 2 - x; break;
            case 2: dx = 2 - x; dy = 1 - y; break;
            case 3: dx = x; dy = 1 - y; break;
            default: dx = 2 - x; dy = y; break;
          }
          EXPECT_EQ(OpsPixel(t.get(), dx, dy), OpsPixel(src.get(), x, y)) << bits << " code " << code;
        }
    }
    // Clockwise then counter-clockwise gives the image back.
    std::unique_ptr<KvtImage> cw(src->TurnFlip(0, nullptr, nullptr));
    std::unique_ptr<KvtImage> back(cw->TurnFlip(1, nullptr, nullptr));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(OpsPixel(back.get(), x, y), OpsPixel(src.get(), x, y));
    // Two left-right flips give it back too.
    std::unique_ptr<KvtImage> flip(src->TurnFlip(4, nullptr, nullptr));
    std::unique_ptr<KvtImage> again(flip->TurnFlip(4, nullptr, nullptr));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(OpsPixel(again.get(), x, y), OpsPixel(src.get(), x, y)) << bits;
  }
  ImagePtr one = OpsImage(2, 2, 8);
  // 4 is the last valid code; anything that is not a turn gives null rather than an unchanged
  // copy.
  EXPECT_EQ(one->TurnFlip(5, nullptr, nullptr), nullptr);
}

TEST(KvtImageTurn, BilevelTurnOfWidthTenEqualsTheEightBitTurn) {
  ImagePtr b = OpsImage(10, 7, 1, 2, kGreyPal);
  OpsFillDistinct(b.get());
  // The 8-bit copy serves as the reference. Pixel values are compared directly, which works
  // because the conversion keeps bits 0 and 1 as indices 0 and 1. Width 10 leaves two pixels in
  // the second byte, where a turn working on whole bytes needs extra care.
  std::unique_ptr<KvtImage> e(KvtImage::Convert1To8(b.get(), nullptr, nullptr));
  ASSERT_TRUE(e);
  std::unique_ptr<KvtImage> tb(b->TurnFlip(0, nullptr, nullptr)), te(e->TurnFlip(0, nullptr, nullptr));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(OpsPixel(tb.get(), x, y), OpsPixel(te.get(), x, y));
}

TEST(KvtImageTurn, CropsTakeTheirRectangleAndFrame) {
  ImagePtr src = OpsImage(100, 10, 8);
  OpsFillDistinct(src.get());
  // A rectangle whose left and right columns are equal is refused, although the bounds are
  // inclusive.
  EXPECT_EQ(src->Crop(0, 0, 0, 5), nullptr);
  // Both ends belong to the rectangle: columns 2 to 4 and rows 3 to 5 make a 3 x 3 picture whose
  // last pixel is source (4, 5).
  std::unique_ptr<KvtImage> c(src->Crop(2, 3, 4, 5));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->GetWidth(), 3);
  EXPECT_EQ(KvtImage::GetHeight(c.get()), 3);
  EXPECT_EQ(OpsPixel(c.get(), 2, 2), OpsPixel(src.get(), 4, 5));
  // Columns 0 to 49 are 50 pixels, so at one unit per pixel the frame must end at 50 and not at
  // 49.
  std::unique_ptr<KvtImage> half(src->Crop(0, 0, 49, 9));
  _FRECT f;
  half->GetBounds(f);
  EXPECT_NEAR(f.x1, 0, 1e-9);
  EXPECT_NEAR(f.x2, 50, 1e-9);
  // Past the image: the excess stays white.
  std::unique_ptr<KvtImage> over(src->Crop(98, 0, 101, 9));
  EXPECT_EQ(OpsPixel(over.get(), 3, 0), 0xFFu);
  // In place: overlapping rows move safely.
  ImagePtr inplace(KvtImage::Dup(src.get(), 0));
  // Columns 5 to 60 and rows 2 to 8 leave 56 x 7 pixels. Source and result share one buffer here,
  // so the comparison below needs the untouched src.
  ASSERT_EQ(inplace->CropInPlace(5, 2, 60, 8), 1);
  EXPECT_EQ(inplace->GetWidth(), 56);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 56; ++x) ASSERT_EQ(OpsPixel(inplace.get(), x, y), OpsPixel(src.get(), x + 5, y + 2));
  // The picture is now 56 wide, so a crop starting at column 200 has nothing to take and returns
  // 0.
  EXPECT_EQ(inplace->CropInPlace(200, 0, 300, 5), 0);
}

// A crop takes the mask's bits of its rectangle with the pixels, in a new
// image or in place; mask bits past the old image are 0.
TEST(KvtImageTurn, CropsCutTheMaskWithThePixels) {
  for (int inPlace = 0; inPlace < 2; ++inPlace) {
    ImagePtr src = OpsImage(20, 4, 8);
    BYTE* mask = static_cast<BYTE*>(std::calloc(KvtImage::MaskBytes(20, 4), 1));
    // A mask row of 20 pixels takes 4 bytes. The two marks at (5, 2) and (19, 3) move to (1, 1)
    // and (15, 2) when the crop starts at (4, 1).
    DibSetBit(mask + 4 * 2, 5, 1);
    DibSetBit(mask + 4 * 3, 19, 1);
    KvtImage::SetMask(src.get(), mask);
    std::unique_ptr<KvtImage> crop;
    KvtImage* c = src.get();
    if (inPlace) {
      ASSERT_EQ(src->CropInPlace(4, 1, 10, 3), 1);
    } else {
      // Goes two columns past the old image, to a width of 18. The crop in place stops at column
      // 10 and is 7 wide, so the second mark appears only in this round.
      crop.reset(src->Crop(4, 1, 21, 3));
      ASSERT_TRUE(crop);
      c = crop.get();
    }
    // The mask row length depends on the cropped width: 2 bytes for 7 pixels, 4 bytes for 18.
    // Using the source's length would read the wrong rows.
    const int w = c->GetWidth(), row = (w + 15) / 16 * 2;
    const BYTE* bits = KvtImage::GetMask(c);
    ASSERT_TRUE(bits) << inPlace;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(DibGetBit(bits + row * y, x), (x == 1 && y == 1) || (x == 15 && y == 2) ? 1 : 0)
            << inPlace << ": " << x << "," << y;
  }
}

TEST(KvtImageTurn, CropResampleTakesRowsFromTheTop) {
  ImagePtr src = OpsImage(12, 10, 24);
  OpsFillDistinct(src.get());
  // The arguments are the output size, then the source rectangle's left, top, width and height.
  // With equal sizes no pixel may change, so both the integer and the floating-point form must
  // give an exact copy.
  std::unique_ptr<KvtImage> same(src->CropResample(5, 3, 2, 1, 5, 3));
  std::unique_ptr<KvtImage> samef(src->CropResampleF(5, 3, 2.0, 1.0, 5.0, 3.0));
  ASSERT_TRUE(same && samef);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(OpsPixel(same.get(), x, y), OpsPixel(src.get(), x + 2, y + 1)) << x << "," << y;
      EXPECT_EQ(OpsPixel(samef.get(), x, y), OpsPixel(src.get(), x + 2, y + 1)) << x << "," << y;
    }
  // The frame follows the same rows: the top three of ten.
  std::unique_ptr<KvtImage> top(src->CropResample(12, 3, 0, 0, 12, 3));
  _FRECT f;
  top->GetBounds(f);
  // Rows count downwards but the frame's y goes up, so the top three of ten rows cover y from 7 to
  // 10, not 0 to 3.
  EXPECT_NEAR(f.y1, 7, 1e-9);
  EXPECT_NEAR(f.y2, 10, 1e-9);
}

TEST(KvtImageTurn, CropToPolygonMarksTheInsideOfAnLShape) {
  ImagePtr src = OpsImage(20, 20, 24);
  const std::vector<_LPOINT> l = {{3, 4}, {9, 4}, {9, 6}, {5, 6}, {5, 10}, {3, 10}};
  // The result is the polygon's bounding box with both ends included: x from 3 to 9 and y from 4
  // to 10, which makes 7 x 7.
  std::unique_ptr<KvtImage> c(src->CropToPolygon(&l));
  ASSERT_TRUE(c);
  ASSERT_EQ(c->GetWidth(), 7);
  ASSERT_EQ(KvtImage::GetHeight(c.get()), 7);
  const BYTE* mask = KvtImage::GetMask(c.get());
  ASSERT_TRUE(mask);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      // In crop coordinates the L is 6 wide for two rows and 2 wide for six. The right and lower
      // edges do not count as inside, so column 6 and row 6 of the box stay clear in the mask.
      const bool inside = (y < 2 && x < 6) || (x < 2 && y < 6);
      EXPECT_EQ(DibGetBit(mask + 2 * y, x), inside ? 1 : 0) << x << "," << y;
    }
}

TEST(KvtImageWarp, IdentityQuadCopiesAndDoubleSizeMakesBlocks) {
  ImagePtr src = OpsImage(5, 4, 24);
  OpsFillDistinct(src.get());
  // Names the source points that belong to the output's corners: top left, top right, bottom
  // right, bottom left. They are pixel edges, not centres, so the full picture runs to 5 and 4
  // rather than 4 and 3.
  const _FPOINT quad[4] = {{0, 0}, {5, 0}, {5, 4}, {0, 4}};
  std::unique_ptr<KvtImage> same(src->WarpQuadEx(5, 4, quad, nullptr, nullptr, nullptr));
  std::unique_ptr<KvtImage> twice(src->WarpQuadEx(10, 8, quad, nullptr, nullptr, nullptr));
  ASSERT_TRUE(same && twice);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(OpsPixel(same.get(), x, y), OpsPixel(src.get(), x, y));
      // At double size source pixel (x, y) fills a 2 x 2 block, and k runs over its four places: k
      // = 3 is (2x + 1, 2y + 1).
      for (int k = 0; k < 4; ++k) EXPECT_EQ(OpsPixel(twice.get(), 2 * x + k % 2, 2 * y + k / 2), OpsPixel(src.get(), x, y));
    }
  // Margins continue the map; what falls outside the source is background.
  const int margins[4] = {2, 2, 2, 2};
  // The margins come on top of the requested size, 5 + 2 + 2 = 9 columns, so output (2, 2) is
  // where the source's (0, 0) now lies.
  std::unique_ptr<KvtImage> m(src->WarpQuadEx(5, 4, quad, margins, nullptr, nullptr));
  ASSERT_EQ(m->GetWidth(), 9);
  EXPECT_EQ(OpsPixel(m.get(), 0, 0), 0xFFFFFFu);
  EXPECT_EQ(OpsPixel(m.get(), 2, 2), OpsPixel(src.get(), 0, 0));
  // Outputs beyond the byte limit are refused with 90.
  int error = 0;
  // At 24 bits this would be 60000 x 60000 x 3 = 10.8 billion bytes.
  EXPECT_EQ(src->WarpQuadEx(60000, 60000, quad, nullptr, &error, nullptr), nullptr);
  EXPECT_EQ(error, 90);
}

TEST(KvtImageWarp, BackgroundColourComesFromTheSettings) {
  ImagePtr src = OpsImage(4, 4, 24);
  // Eight source columns are squeezed into four output columns, two for each: output column 0 has
  // its centre at source -3, outside, and column 3 at source 3, inside.
  const _FPOINT half[4] = {{-4, 0}, {4, 0}, {4, 4}, {-4, 4}};  // the left half lies outside the source
  HxTestDir dir;
  dir.Write("s.ini", "[KvtImageImpl]\nBackColor=255,0,0\n");
  HxConfSetTarget(dir.WPath("s.ini").c_str());
  std::unique_ptr<KvtImage> red(src->WarpQuadEx(4, 4, half, nullptr, nullptr, nullptr));
  // Reset before the assertion, because a failing ASSERT leaves the test and the red background
  // would stay set for later ones.
  HxConfSetTarget(u"@None");
  ASSERT_TRUE(red);
  EXPECT_EQ(OpsPixel(red.get(), 0, 0), 0xFF0000u);  // blue, green, red bytes: red only
  EXPECT_EQ(OpsPixel(red.get(), 3, 0), 0xFFFFFFu);
}

TEST(KvtImageWarp, ResizeInterpolatesEightAndTwentyFourBitsAndWarpsTheRest) {
  ImagePtr src = OpsImage(13, 9, 24);
  OpsFillDistinct(src.get());
  std::unique_ptr<KvtImage> r(src->Resize(20, 7, 1, nullptr));
  ASSERT_TRUE(r);
  ImagePtr expect = OpsImage(20, 7, 24);
  // The direct call to ResizeDib supplies the expected picture, so this checks that Resize hands
  // over to it unchanged. Note that ResizeDib returns 0 on success, while CopyRect and its like
  // return 1.
  ASSERT_EQ(ResizeDib(KvtImage::GetDib(src.get()), KvtImage::GetDib(expect.get()), 1, nullptr), 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(OpsPixel(r.get(), x, y), OpsPixel(expect.get(), x, y));
  ImagePtr deep = OpsImage(4, 4, 32);
  OpsFillDistinct(deep.get());
  std::unique_ptr<KvtImage> d(deep->Resize(8, 8, 1, nullptr));
  ASSERT_TRUE(d);
  // 32 bits go through the warp even in mode 1, which picks pixels and does not mix them: doubled
  // from 4 to 8, the last pixel equals source (3, 3) exactly.
  EXPECT_EQ(OpsPixel(d.get(), 7, 7), OpsPixel(deep.get(), 3, 3));
}

TEST(KvtImageWarp, ResizeScalesControlPointPixelsByEachAxisOwnRatio) {
  // A 40 x 20 picture with a control point at pixel (10, 5): resized to
  // another aspect ratio the point's x follows the width ratio and its y the
  // height ratio; its map position stays. Both resize roads: the
  // interpolating one (8 and 24 bits, mode 1) and the warp (the rest).
  const struct { int bits, mode, w, h; double x, y; } cases[] = {
      {24, 1, 20, 60, 5, 15},    // half as wide, three times as high
      {24, 0, 80, 10, 20, 2.5},  // twice as wide, half as high
      {32, 1, 60, 40, 15, 10},
      {8, 1, 10, 30, 2.5, 7.5},
  };
  for (const auto& c : cases) {
    ImagePtr src = OpsImage(40, 20, c.bits);
    OpsFillDistinct(src.get());
    _BPOS cp;
    // Clears every field first, so that members not set below have a defined value.
    std::memset(&cp, 0, sizeof cp);
    PackedPointSet(&cp.P, _FPOINT(10, 5));
    PackedPointSet(&cp.R, _FPOINT(100, 200));
    ASSERT_EQ(src->AppendControlPoint(cp), 1);
    // Taken from the count, so it stays right even if a new image already has control points.
    const int at = src->GetControlPointCount() - 1;
    std::unique_ptr<KvtImage> r(src->Resize(c.w, c.h, c.mode, nullptr));
    ASSERT_TRUE(r) << c.bits << " " << c.w << " x " << c.h;
    EXPECT_EQ(r->GetWidth(), c.w);
    EXPECT_EQ(KvtImage::GetHeight(r.get()), c.h);
    ASSERT_EQ(r->GetControlPointCount(), src->GetControlPointCount());
    const _FPOINT moved = PackedPointGet(&r->GetControlPoint(at)->P);
    EXPECT_DOUBLE_EQ(moved.x, c.x) << c.bits << " " << c.w << " x " << c.h;
    EXPECT_DOUBLE_EQ(moved.y, c.y) << c.bits << " " << c.w << " x " << c.h;
    const _FPOINT map = PackedPointGet(&r->GetControlPoint(at)->R);
    EXPECT_EQ(map.x, 100);
    EXPECT_EQ(map.y, 200);
    // The warp road samples the source's own frame at the output's pixel
    // centres: column j takes source column floor((j + 0.5) x 40 / w).
    if (c.mode != 1 || c.bits == 32) {
      // Taking the pixel's centre matters when enlarging: with w = 60, column 20 gives 20.5 x 40 /
      // 60 = 13.67, so source column 13.
      const auto sx = [&](int j) { return static_cast<int>(std::floor((j + 0.5) * 40 / c.w)); };
      const auto sy = [&](int i) { return static_cast<int>(std::floor((i + 0.5) * 20 / c.h)); };
      for (int j : {0, c.w / 3, c.w - 1})
        for (int i : {0, c.h / 3, c.h - 1})
          EXPECT_EQ(OpsPixel(r.get(), j, i), OpsPixel(src.get(), sx(j), sy(i)))
              << c.w << " x " << c.h << " at " << j << " " << i;
    }
  }
}

TEST(KvtImageWarp, RotateByNinetyDegreesTurnsTheContent) {
  ImagePtr src = OpsImage(200, 100, 8);
  OpsFillDistinct(src.get());
  std::unique_ptr<KvtImage> r(src->Rotate(90, nullptr, nullptr));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetWidth(), 100);
  EXPECT_EQ(KvtImage::GetHeight(r.get()), 200);
  // Positive angles turn counter-clockwise: the source's top right pixel becomes the top left one.
  EXPECT_EQ(OpsPixel(r.get(), 0, 0), OpsPixel(src.get(), 199, 0));
  double o[2];
  // Takes the cosine and the sine, here of 90 degrees, and keeps them for the RotateOffset calls
  // that follow, so it must come first. A step (1, 0) then becomes (0, 1), and (0, 1) becomes (-1,
  // 0).
  SetRotateOffsetAngle(0, 1);
  RotateOffset(1, 0, o);
  EXPECT_DOUBLE_EQ(o[0], 0);
  EXPECT_DOUBLE_EQ(o[1], 1);
  RotateOffset(0, 1, o);
  EXPECT_DOUBLE_EQ(o[0], -1);
  EXPECT_DOUBLE_EQ(o[1], 0);
}

TEST(KvtImageWarp, UnrotateCoversTheBoxOfTheCorners) {
  ImagePtr src = OpsImage(40, 20, 24);
  // A black picture can be told from the white background that fills the rest of the box.
  std::memset(KvtImage::GetBits(src.get()), 0, static_cast<size_t>(KvtImage::GetRowBytes(src.get())) * 20);
  const double a = 30 * M_PI / 180, c = std::cos(a), s = std::sin(a);
  // Corners 0 lower left, 1 upper left, 2 upper right, 3 lower right of a 40 x 20 frame turned by 30 degrees.
  auto turn = [&](double x, double y) { return _FPOINT(1000 + x * c - y * s, 2000 + x * s + y * c); };
  // Rotated about (1000, 2000), the 40 x 20 frame needs a box of 40 cos 30 + 20 sin 30 = 44.64 by
  // 40 sin 30 + 20 cos 30 = 37.32 units, running from x = 990 to 1034.64.
  const _FPOINT q[4] = {turn(0, 0), turn(0, 20), turn(40, 20), turn(40, 0)};
  ASSERT_EQ(src->SetCorners(q), 1);
  std::unique_ptr<KvtImage> u(src->Unrotate());
  ASSERT_TRUE(u);
  _FRECT box;
  u->GetBounds(box);
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const _FPOINT& p : q) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  EXPECT_NEAR(box.x1, minX, 1e-9);
  EXPECT_NEAR(box.x2, maxX, 1e-9);
  EXPECT_NEAR(box.y1, minY, 1e-9);
  EXPECT_NEAR(box.y2, maxY, 1e-9);
  // The centre shows the picture (black), the corners of the box the background.
  EXPECT_EQ(OpsPixel(u.get(), u->GetWidth() / 2, KvtImage::GetHeight(u.get()) / 2), 0u);
  EXPECT_EQ(OpsPixel(u.get(), 0, 0), 0xFFFFFFu);
}

namespace {

// Control points 0 to 3 of an 8 x 8 image at its corners (bottom-left,
// top-left, top-right, bottom-right) over the map square (0, 0)-(8, 8).
void FrameCornerControlPoints(KvtImage* img) {
  // Pixel y goes down and map y goes up, so pixel (0, 8) pairs with map (0, 0). The positions are
  // pixel edges, hence 8 and not 7. With these four points map (x, y) is pixel (x, 8 - y), one
  // unit per pixel, which is what the expected values in the tests below build on.
  const _FPOINT pixel[4] = {{0, 8}, {0, 0}, {8, 0}, {8, 8}};
  const _FPOINT map[4] = {{0, 0}, {0, 8}, {8, 8}, {8, 0}};
  std::vector<_BPOS> cps(4);
  for (int k = 0; k < 4; ++k) {
    // The whole record is cleared before the used mark, the weight and the two positions are
    // filled in, so nothing undefined reaches SetControlPoints.
    std::memset(&cps[k], 0, sizeof(_BPOS));
    cps[k].Used = 1;
    cps[k].W = 1.0;
    PackedPointSet(&cps[k].P, pixel[k]);
    PackedPointSet(&cps[k].R, map[k]);
  }
  ASSERT_EQ(img->SetControlPoints(cps), 4);
}

_COORDINFO FrameOfBox(const _FRECT& box) {
  CoordInfo c;
  // The coordinate type is set along with the bounds; the result is a value, independent of the
  // local object.
  c.SetCoordType(1);
  c.SetBounds(box);
  return c.GetCoordInfo();
}

}  // namespace

TEST(KvtImageWarpToFrame, CornerControlPointsReproduceTheImage) {
  ImagePtr src = OpsImage(8, 8, 24);
  OpsFillDistinct(src.get());
  FrameCornerControlPoints(src.get());
  src->SetTitle(u"scan");
  const _COORDINFO target = FrameOfBox(_FRECT(500, 600, 580, 680));
  // With useCorners 1 the four points are tied to the target frame's corners and their map
  // positions do not count, so a frame far away at (500, 600) works. With 0 the map positions
  // decide, and the frame must contain them.
  for (int useCorners : {1, 0}) {
    SCOPED_TRACE(useCorners);
    _COORDINFO own = FrameOfBox(_FRECT(0, 0, 8, 8));
    // Placing the map positions needs the target frame to hold them.
    const _COORDINFO& frame = useCorners ? target : own;
    int error = -1;
    std::unique_ptr<KvtImage> w(src->WarpToFrame(8, 8, &frame, useCorners, nullptr, &error, nullptr));
    ASSERT_TRUE(w);
    EXPECT_EQ(error, 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(OpsPixel(w.get(), x, y), OpsPixel(src.get(), x, y)) << x << "," << y;
    EXPECT_EQ(w->GetTitle(), u"scan");
    _FRECT b;
    w->GetBounds(b);
    EXPECT_EQ(b.x1, useCorners ? 500 : 0);
    EXPECT_EQ(b.y2, useCorners ? 680 : 8);
    // The requested size wins: twice the size shows 2 x 2 blocks.
    std::unique_ptr<KvtImage> big(src->WarpToFrame(16, 16, &frame, useCorners, nullptr, nullptr, nullptr));
    ASSERT_TRUE(big);
    // At twice the size output (5, 13) lies in the block of source (2, 6), both halves rounded
    // down. The frame's 80 x 80 units have no influence on the pixel count.
    EXPECT_EQ(OpsPixel(big.get(), 5, 13), OpsPixel(src.get(), 2, 6));
  }
}

TEST(KvtImageWarpToFrame, MapPositionsPlaceTheTargetFrame) {
  ImagePtr src = OpsImage(8, 8, 8);
  OpsFillDistinct(src.get());
  FrameCornerControlPoints(src.get());
  // The lower-left quarter of the map square: y upwards in the map, so the
  // output shows the bottom rows of the image.
  const _COORDINFO quarter = FrameOfBox(_FRECT(0, 0, 4, 4));
  // Map y from 0 to 4 is pixel rows 4 to 8 counted from the top, so output row 0 must be source
  // row 4.
  std::unique_ptr<KvtImage> q(src->WarpToFrame(4, 4, &quarter, 0, nullptr, nullptr, nullptr));
  ASSERT_TRUE(q);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(OpsPixel(q.get(), x, y), OpsPixel(src.get(), x, 4 + y)) << x << "," << y;
  // A frame reaching beyond the image leaves background there.
  const _COORDINFO wide = FrameOfBox(_FRECT(-8, 0, 8, 8));
  std::unique_ptr<KvtImage> h(src->WarpToFrame(16, 8, &wide, 0, nullptr, nullptr, nullptr));
  ASSERT_TRUE(h);
  EXPECT_EQ(OpsPixel(h.get(), 9, 3), OpsPixel(src.get(), 1, 3));
  EXPECT_EQ(OpsPixel(h.get(), 7, 3), 255u);  // white in the grey palette
  EXPECT_EQ(OpsPixel(h.get(), 0, 0), 255u);
  // Margins grow the output and continue the map.
  const int margins[4] = {1, 2, 3, 4};
  const _COORDINFO own = FrameOfBox(_FRECT(0, 0, 8, 8));
  // The margins are left, top, right and bottom: 8 + 1 + 3 = 12 columns and 8 + 2 + 4 = 14 rows.
  // Four different numbers make any swap visible.
  std::unique_ptr<KvtImage> m(src->WarpToFrame(8, 8, &own, 0, margins, nullptr, nullptr));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetWidth(), 12);
  EXPECT_EQ(KvtImage::GetHeight(m.get()), 14);
  EXPECT_EQ(OpsPixel(m.get(), 1 + 3, 2 + 5), OpsPixel(src.get(), 3, 5));
}

TEST(KvtImageWarpToFrame, TurnedTargetFrameTurnsThePicture) {
  ImagePtr src = OpsImage(8, 8, 24);
  OpsFillDistinct(src.get());
  FrameCornerControlPoints(src.get());
  // The same square with its lower-left corner at the map's (8, 0) and its
  // upper-left at (0, 0): the picture turns a quarter clockwise.
  CoordInfo c;
  c.SetCoordType(1);
  // The order is lower left, upper left, upper right, lower right. The output's upper left sits at
  // map (0, 0), the source's lower left corner, so output (0, 0) must show source (0, 7).
  const _FPOINT corners[4] = {{8, 0}, {0, 0}, {0, 8}, {8, 8}};
  ASSERT_EQ(c.SetCorners(corners), 1);
  const _COORDINFO turned = c.GetCoordInfo();
  // Makes sure that the frame really counts as turned; otherwise the comparison below would not
  // exercise the turned case.
  ASSERT_EQ(FrameIsRotated(turned), 1);
  std::unique_ptr<KvtImage> t(src->WarpToFrame(8, 8, &turned, 0, nullptr, nullptr, nullptr));
  ASSERT_TRUE(t);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(OpsPixel(t.get(), x, y), OpsPixel(src.get(), y, 7 - x)) << x << "," << y;
}

TEST(KvtImageWarpToFrame, RefusesWhatCannotBeMapped) {
  ImagePtr src = OpsImage(8, 8, 24);
  const _COORDINFO own = FrameOfBox(_FRECT(0, 0, 8, 8));
  std::vector<_BPOS> none;
  src->SetControlPoints(none);
  ASSERT_EQ(src->GetControlPointCount(), 0);
  EXPECT_EQ(src->WarpToFrame(8, 8, &own, 0, nullptr, nullptr, nullptr), nullptr);  // no control points
  FrameCornerControlPoints(src.get());
  EXPECT_EQ(src->WarpToFrame(0, 8, &own, 0, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(src->WarpToFrame(8, 8, nullptr, 0, nullptr, nullptr, nullptr), nullptr);
  // A frame without height has no area onto which pixels could be mapped.
  const _COORDINFO flat = FrameOfBox(_FRECT(0, 0, 8, 0));
  EXPECT_EQ(src->WarpToFrame(8, 8, &flat, 0, nullptr, nullptr, nullptr), nullptr);
  // Four control points on one spot give no map.
  std::vector<_BPOS> same(4);
  for (_BPOS& r : same) {
    std::memset(&r, 0, sizeof r);
    r.Used = 1;
    PackedPointSet(&r.P, _FPOINT(3, 3));
    PackedPointSet(&r.R, _FPOINT(2, 2));
  }
  ASSERT_EQ(src->SetControlPoints(same), 4);
  EXPECT_EQ(src->WarpToFrame(8, 8, &own, 0, nullptr, nullptr, nullptr), nullptr);
  int error = 0;
  // Valid points are put back first, so that the size is the only remaining reason to refuse and
  // the code 90 belongs to it.
  FrameCornerControlPoints(src.get());
  EXPECT_EQ(src->WarpToFrame(60000, 60000, &own, 1, nullptr, &error, nullptr), nullptr);
  EXPECT_EQ(error, 90);
}

TEST(KvtImageTurn, BilevelByteColumnTurnsEqualThePixelMapping) {
  // The sizes go below, on and above the byte boundaries, and widths up to 33 also cross the
  // 32-bit row alignment, so partial bytes occur on either side of the turn.
  for (int h : {1, 7, 8, 9, 17}) {
    for (int w = 1; w <= 33; ++w) {
      ImagePtr src = OpsImage(w, h, 1, 2, kGreyPal);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) DibSetBit(OpsRow(src.get(), y), x, (x * 5 + y * 3 + x * y) % 7 < 3);
      for (int code : {0, 1}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h << " code " << code);
        std::unique_ptr<KvtImage> t(src->TurnFlip(code, nullptr, nullptr));
        ASSERT_TRUE(t);
        ASSERT_EQ(t->GetWidth(), h);
        ASSERT_EQ(KvtImage::GetHeight(t.get()), w);
        // The pixel mapping into a new picture of 0xFF bytes, padding included.
        const int rowBytes = KvtImage::GetRowBytes(t.get());
        // The expected rows start as 0xFF because the comparison covers whole rows, padding bits
        // included: a turn that left zeros after the last pixel would fail.
        std::vector<BYTE> expect(static_cast<size_t>(rowBytes) * w, 0xFF);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            // For a 10 x 7 picture and code 0, pixel (0, 0) goes to (6, 0); with code 1 it goes to
            // (0, 9).
            const int dx = code == 0 ? h - 1 - y : y, dy = code == 0 ? x : w - 1 - x;
            DibSetBit(&expect[static_cast<size_t>(rowBytes) * dy], dx, DibGetBit(OpsRow(src.get(), y), x));
          }
        for (int y = 0; y < w; ++y)
          ASSERT_EQ(std::memcmp(OpsRow(t.get(), y), &expect[static_cast<size_t>(rowBytes) * y], rowBytes), 0)
              << "row " << y;
      }
    }
  }
}

namespace {

// Asks to stop every counting of exactly `total` steps (all when 0).
class TurnStopOnTotal : public HxProgress {
public:
  explicit TurnStopOnTotal(int total) : m_total(total) {}
  // A result other than 0 asks the running work to stop. Looking only at the total lets a test
  // interrupt one loop and leave another, with a different number of steps, alone.
  int Step(int, int total) override { return m_total == 0 || total == m_total ? 1 : 0; }
private:
  int m_total;
};

}  // namespace

TEST(KvtImageTurn, StoppedByteColumnTurnFallsBackToThePixelMapping) {
  // 40 x 3 gives the two ways of turning different totals, 5 and 3, so the progress object can
  // stop the first without touching the second.
  ImagePtr src = OpsImage(40, 3, 1, 2, kGreyPal);
  OpsFillDistinct(src.get());
  TurnStopOnTotal columnsOnly(5);  // 40 pixels are 5 byte columns; the pixel mapping counts 3 rows
  int error = -1;
  // Stopping the fast way does not stop the turn: the pixel mapping takes over, and its result
  // counts as a success with error 0.
  std::unique_ptr<KvtImage> t(src->TurnFlip(1, &error, &columnsOnly));
  ASSERT_TRUE(t);
  EXPECT_EQ(error, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 40; ++x) EXPECT_EQ(OpsPixel(t.get(), y, 39 - x), OpsPixel(src.get(), x, y));
  TurnStopOnTotal always(0);
  // With both ways stopped there is no picture, and the error is 9.
  EXPECT_EQ(src->TurnFlip(0, &error, &always), nullptr);
  EXPECT_EQ(error, 9);
}

TEST(KvtImageTurn, BilevelPolygonCropWhitensTheOutsideAndEraseWhitensTheInside) {
  const std::vector<_LPOINT> l = {{3, 4}, {9, 4}, {9, 6}, {5, 6}, {5, 10}, {3, 10}};
  // Uses crop coordinates, with (3, 4) of the source as the origin, and leaves out the right and
  // lower edges of the box.
  auto insideCrop = [](int x, int y) { return (y < 2 && x < 6) || (x < 2 && y < 6); };
  // The lighter palette entry fills the outside: entry 1 with white first, entry 0 with it inverted.
  for (const RGBQUAD* pal : {kGreyPal, kInvPal}) {
    ImagePtr src = OpsImage(20, 20, 1, 2, pal);
    OpsFillDistinct(src.get());
    std::unique_ptr<KvtImage> c(src->CropToPolygonBilevel(&l));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->GetWidth(), 7);
    // The outside is written into the pixels themselves, so this crop needs no mask, unlike
    // CropToPolygon.
    EXPECT_EQ(KvtImage::GetMask(c.get()), nullptr);
    // The index that looks white: 1 with the normal palette, 0 with the inverted one. A crop that
    // always wrote set bits would turn the outside black in the second round.
    const uint64_t light = pal == kGreyPal ? 1 : 0;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x)
        EXPECT_EQ(OpsPixel(c.get(), x, y), insideCrop(x, y) ? OpsPixel(src.get(), x + 3, y + 4) : light)
            << x << "," << y;
  }
  ImagePtr deep = OpsImage(20, 20, 24);
  EXPECT_EQ(deep->CropToPolygonBilevel(&l), nullptr);
  // A polygon without width or height crops and erases nothing.
  const std::vector<_LPOINT> flat = {{3, 4}, {9, 4}, {6, 4}};
  // All three points have y = 4, so the polygon has no height. Both calls refuse it, one with null
  // and the other with 0.
  EXPECT_EQ(deep->CropToPolygon(&flat), nullptr);
  EXPECT_EQ(deep->ErasePolygon(&flat), 0);
  // Erasing: inside white, the rest kept; 32 bits take a plain copy, so the whole box whitens.
  for (int bits : {24, 32}) {
    ImagePtr img = OpsImage(20, 20, bits);
    OpsFillDistinct(img.get());
    // ErasePolygon changes the image itself, so the expected values for the kept pixels must be
    // saved first.
    ImagePtr before(KvtImage::Dup(img.get(), 0));
    ASSERT_EQ(img->ErasePolygon(&l), 1);
    const uint64_t white = 0xFFFFFF;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool inBox = x >= 3 && x <= 9 && y >= 4 && y <= 10;
        // The box includes both its ends, x from 3 to 9 and y from 4 to 10. At 32 bits all 49
        // pixels turn white; at 24 bits only those inside the L do, and column 9 and row 10 stay.
        const bool erased = bits == 32 ? inBox : inBox && insideCrop(x - 3, y - 4);
        const uint64_t got = OpsPixel(img.get(), x, y) & 0xFFFFFF;
        if (erased)
          EXPECT_EQ(got, white) << bits << " at " << x << "," << y;
        else
          EXPECT_EQ(got, OpsPixel(before.get(), x, y) & 0xFFFFFF) << bits << " at " << x << "," << y;
      }
  }
}

TEST(KvtImageWarp, FortyFiveDegreesNibblesAtTheEdgeAndMargins) {
  // 45 degrees: the output's four corners lie outside the turned picture; the
  // frame becomes the box around the turned extent.
  ImagePtr src = OpsImage(200, 100, 24);
  OpsFillDistinct(src.get());
  std::unique_ptr<KvtImage> r(src->Rotate(45, nullptr, nullptr));
  ASSERT_TRUE(r);
  const int w = r->GetWidth(), h = KvtImage::GetHeight(r.get());
  // Both sides of the box are (200 + 100) / sqrt(2) = 212.13 long, which is 150 x sqrt(2). The
  // margin of 2 allows for rounding to whole pixels.
  EXPECT_NEAR(w, 150 * std::sqrt(2.0), 2);
  EXPECT_NEAR(h, 150 * std::sqrt(2.0), 2);
  for (const auto& [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
    EXPECT_EQ(OpsPixel(r.get(), x, y), 0xFFFFFFu) << x << "," << y;
  EXPECT_NE(OpsPixel(r.get(), w / 2, h / 2), 0xFFFFFFu);
  _FRECT b;
  r->GetBounds(b);
  // Half a side is 106.07. The turn keeps the frame's centre at (100, 50), so x runs from -6.07 to
  // 206.07 and y from -56.07 to 156.07.
  const double half = 150 / std::sqrt(2.0);
  EXPECT_NEAR(b.x1, 100 - half, 1e-6);
  EXPECT_NEAR(b.x2, 100 + half, 1e-6);
  EXPECT_NEAR(b.y1, 50 - half, 1e-6);
  EXPECT_NEAR(b.y2, 50 + half, 1e-6);
  // A 4-bit pixel pair straddling the source's left edge: the outer pixel
  // keeps the background, the inner one takes source column 0.
  ImagePtr four = OpsImage(4, 4, 4, 16);
  OpsFillDistinct(four.get());
  const _FPOINT shifted[4] = {{-1, 0}, {3, 0}, {3, 4}, {-1, 4}};
  // Lies wholly outside the source, so the result is pure background. It supplies the expected
  // value without the test having to know which index the background gets in a 4-bit palette.
  const _FPOINT outside[4] = {{-9, 0}, {-5, 0}, {-5, 4}, {-9, 4}};
  std::unique_ptr<KvtImage> s(four->WarpQuadEx(4, 4, shifted, nullptr, nullptr, nullptr));
  std::unique_ptr<KvtImage> bg(four->WarpQuadEx(4, 4, outside, nullptr, nullptr, nullptr));
  ASSERT_TRUE(s && bg);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(OpsPixel(s.get(), 0, y), OpsPixel(bg.get(), 0, y)) << y;
    for (int x = 1; x < 4; ++x) EXPECT_EQ(OpsPixel(s.get(), x, y), OpsPixel(four.get(), x - 1, y)) << x << "," << y;
  }
  // With margins an output side of one pixel is refused.
  const _FPOINT quad[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const int none[4] = {0, 0, 0, 0}, ten[4] = {10, 10, 10, 10};
  EXPECT_EQ(four->WarpQuadEx(1, 4, quad, none, nullptr, nullptr), nullptr);
  // The limit applies to the size with margins added: 1 + 10 + 10 = 21 columns are accepted, while
  // the call before, with margins of 0, stays at one.
  std::unique_ptr<KvtImage> wide(four->WarpQuadEx(1, 4, quad, ten, nullptr, nullptr));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->GetWidth(), 21);
  EXPECT_EQ(four->WarpQuad(0, 4, quad, nullptr, nullptr), nullptr);
}

namespace {

// The blue, green and red of pixel (x, y), through the palette for palette images.
uint32_t OpsColour(const KvtImage* img, int x, int y) {
  // Gives one form, blue lowest, for palette and true-colour images alike, so pictures of
  // different depth can be compared. At 32 bits the fourth byte is dropped.
  const uint64_t v = OpsPixel(img, x, y);
  if (img->GetBitCount() <= 8) {
    const RGBQUAD& q = img->GetPalette()[v];
    return q.rgbBlue | q.rgbGreen << 8 | q.rgbRed << 16;
  }
  return static_cast<uint32_t>(v & 0xFFFFFF);
}

}  // namespace

TEST(KvtImageCopy, ConvertToDepthOfFollowsTheDepthTable) {
  const RGBQUAD grey16[16] = {{0, 0, 0, 0},       {17, 17, 17, 0},    {34, 34, 34, 0},    {51, 51, 51, 0},
                              {68, 68, 68, 0},    {85, 85, 85, 0},    {102, 102, 102, 0}, {119, 119, 119, 0},
                              {136, 136, 136, 0}, {153, 153, 153, 0}, {170, 170, 170, 0}, {187, 187, 187, 0},
                              {204, 204, 204, 0}, {221, 221, 221, 0}, {238, 238, 238, 0}, {255, 255, 255, 0}};
  std::vector<RGBQUAD> grey256(256);
  for (int i = 0; i < 256; ++i) grey256[static_cast<size_t>(i)] = {BYTE(i), BYTE(i), BYTE(i), 0};
  // Each depth gets a palette spelled out here, so the colours to be kept do not depend on a
  // default.
  auto make = [&](int bits) {
    ImagePtr img = bits == 1   ? OpsImage(24, 20, 1, 2, kGreyPal)
                   : bits == 4 ? OpsImage(24, 20, 4, 16, grey16)
                   : bits == 8 ? OpsImage(24, 20, 8, 256, grey256.data())
                               : OpsImage(24, 20, bits);
    OpsFillDistinct(img.get());
    return img;
  };
  for (int from : {1, 4, 8, 24, 32})
    for (int to : {1, 4, 8, 24, 32}) {
      // For equal depths the source itself would come back, and then two owning pointers would
      // delete the same object.
      if (from == to) continue;
      // Only the partner's depth matters; its 2 x 2 size must not show in the result, which stays
      // 24 pixels wide.
      ImagePtr src = make(from), partner = OpsImage(2, 2, to, to <= 8 ? 1 << to : 0);
      std::unique_ptr<KvtImage> out(KvtImage::ConvertToDepthOf(src.get(), partner.get()));
      ASSERT_TRUE(out) << from << " -> " << to;
      ASSERT_NE(out.get(), src.get());
      EXPECT_EQ(out->GetBitCount(), to) << from << " -> " << to;
      EXPECT_EQ(out->GetWidth(), 24);
      std::set<uint64_t> used;
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) used.insert(OpsPixel(out.get(), x, y));
      // Reducing true colour to 8 bits may use 236 indices at most; coming from a smaller depth,
      // any of the 256 may occur.
      if (to == 8) EXPECT_LE(used.size(), from >= 24 ? 236u : 256u) << from;
      if (to == 4) EXPECT_LE(out->GetColorCount(), 16) << from;
      // Widening keeps every colour.
      if (to >= 24 && to > from)
        for (int y = 0; y < 20; ++y)
          for (int x = 0; x < 24; ++x)
            ASSERT_EQ(OpsColour(out.get(), x, y), OpsColour(src.get(), x, y)) << from << " -> " << to << " at " << x;
    }
  ImagePtr rgb = make(24), s16 = OpsImage(2, 2, 16);
  EXPECT_EQ(KvtImage::ConvertToDepthOf(rgb.get(), s16.get()), nullptr);
  EXPECT_EQ(KvtImage::ConvertTo32Bit(s16.get()), nullptr);
  EXPECT_EQ(KvtImage::ConvertTo32Bit(nullptr), nullptr);
  // A 32-bit image's copy is another object with the same pixels.
  ImagePtr deep = make(32);
  // Unlike ConvertToDepthOf, this makes a new object even when the depth is already right, so the
  // result can go straight into an owning pointer.
  std::unique_ptr<KvtImage> copy(KvtImage::ConvertTo32Bit(deep.get()));
  ASSERT_TRUE(copy);
  ASSERT_NE(copy.get(), deep.get());
  EXPECT_EQ(OpsPixel(copy.get(), 5, 7), OpsPixel(deep.get(), 5, 7));
}

namespace {

// Writes pixel (x, y) from an integer laid out as OpsPixel reads it.
void OpsSetPixel(KvtImage* img, int x, int y, uint64_t v) {
  const int bits = img->GetBitCount();
  BYTE* row = OpsRow(img, y);
  if (bits == 1) return DibSetBit(row, x, static_cast<int>(v & 1));
  if (bits == 4) return DibSetNibble(row, x, static_cast<int>(v & 15));
  // Writes the lowest byte first, the reverse of the way OpsPixel collects them, so a value
  // written here reads back unchanged.
  for (int k = 0; k < bits / 8; ++k) row[x * (bits / 8) + k] = static_cast<BYTE>(v >> (8 * k));
}

// One pixel's worth of copying: both depths, the destination before, the source, and the
// destination wanted afterwards. The values are laid out as OpsPixel reads them.
struct DarkenCase {
  int dstBits, srcBits;
  uint64_t dst, src, want;
};

}  // namespace

// The darker copy keeps the smaller byte of true-colour pixels, clears
// 1-bit pixels only where the source is 0 and copies the other depths.
TEST(KvtImageCopy, DarkenCopyKeepsTheDarkerValueByDepth) {
  RGBQUAD pal[256] = {};
  pal[5] = {0x10, 0x90, 0x50, 0};  // blue, green, red of index 5
  // True colour takes the smaller value byte by byte: 0x205080 with 0x802050 gives 0x202050. Index
  // 5 counts as its colour 0x509010, so 0x404040 becomes 0x404010. The destination's fourth byte
  // survives sources of 8 and 24 bits, but between two 32-bit images it joins in: 0xAA and 0x11
  // give 0x11. Depths 4, 8 and 16 are overwritten even with a larger value, as 0x3 by 0xA.
  const DarkenCase cases[] = {
      {1, 1, 1, 0, 0},
      {1, 1, 1, 1, 1},
      {1, 1, 0, 1, 0},
      {1, 1, 0, 0, 0},
      {4, 4, 0x3, 0xA, 0xA},
      {8, 8, 0x10, 0x80, 0x80},
      {16, 16, 0x0102, 0xFFEE, 0xFFEE},
      {24, 8, 0x404040, 5, 0x404010},
      {24, 24, 0x205080, 0x802050, 0x202050},
      {24, 32, 0x205080, 0x01802050, 0x202050},
      {32, 8, 0xAA404040, 5, 0xAA404010},
      {32, 24, 0xAA205080, 0x802050, 0xAA202050},
      {32, 32, 0xAA205080, 0x11802050, 0x11202050},
  };
  for (const DarkenCase& t : cases) {
    const int colours = t.srcBits <= 8 ? (1 << t.srcBits) : 0;
    ImagePtr src = OpsImage(2, 2, t.srcBits, colours, t.srcBits <= 8 ? pal : nullptr);
    ImagePtr dst = OpsImage(2, 2, t.dstBits, t.dstBits <= 8 ? (1 << t.dstBits) : 0, t.dstBits <= 8 ? pal : nullptr);
    OpsSetPixel(src.get(), 0, 1, t.src);
    OpsSetPixel(dst.get(), 1, 0, t.dst);
    // The left neighbour gets the same value as the target. At 1 and 4 bits the two share a byte,
    // so this catches a write that touches the whole byte.
    OpsSetPixel(dst.get(), 0, 0, t.dst);
    const uint64_t neighbour = OpsPixel(dst.get(), 0, 0);
    SCOPED_TRACE(testing::Message() << t.dstBits << " from " << t.srcBits << ", dst " << std::hex << t.dst
                                    << ", src " << t.src);
    // Goes from column 0 to column 1, so at 4 bits the value has to move from one half of the byte
    // to the other.
    ASSERT_EQ(dst->CopyRectDarken(1, 0, 1, 1, src.get(), 0, 1), 1);
    EXPECT_EQ(OpsPixel(dst.get(), 1, 0), t.want);
    EXPECT_EQ(OpsPixel(dst.get(), 0, 0), neighbour);  // outside the rectangle (the other nibble, bit, pixel)
    EXPECT_TRUE(dst->IsModified());
  }
}

TEST(KvtImageCopy, DarkenCopyRefusesWhatThePlainCopyRefusesAndClipsLikeIt) {
  // Refused: a null source and a 24-bit source into 8 bits; nothing written, flag unchanged.
  ImagePtr eight = OpsImage(3, 2, 8);
  ImagePtr colour = OpsImage(3, 2, 24);
  // A black source would darken the white destination at every pixel, so even a partial write
  // would show.
  std::memset(KvtImage::GetBits(colour.get()), 0, static_cast<size_t>(KvtImage::GetRowBytes(colour.get())) * 2);
  // Cleared first, so that the check after the refused calls speaks only about those calls.
  eight->SetModified(0);
  EXPECT_EQ(eight->CopyRectDarken(0, 0, 3, 2, colour.get(), 0, 0), 0);
  EXPECT_EQ(eight->CopyRectDarken(0, 0, 3, 2, nullptr, 0, 0), 0);
  EXPECT_FALSE(eight->IsModified());
  EXPECT_EQ(OpsPixel(eight.get(), 1, 1), 0xFFu);
  // Clipping: negative destination columns are skipped, the copy stops at the right edge.
  ImagePtr src = OpsImage(10, 3, 24);
  OpsFillDistinct(src.get());
  ImagePtr dst = OpsImage(6, 3, 24);  // white: the darker value is the source's
  ASSERT_EQ(dst->CopyRectDarken(-3, 0, 10, 3, src.get(), 0, 0), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(OpsPixel(dst.get(), x, y), OpsPixel(src.get(), x + 3, y)) << x << "," << y;
  // Wholly outside: done, nothing written, marked modified.
  ImagePtr out = OpsImage(4, 4, 24);
  // Cleared so that the last check proves a point easily missed: a copy that clips to nothing
  // still counts as done and sets the flag, while a refused one does not.
  out->SetModified(0);
  ASSERT_EQ(out->CopyRectDarken(20, 20, 5, 5, src.get(), 0, 0), 1);
  EXPECT_EQ(OpsPixel(out.get(), 0, 0), 0xFFFFFFu);
  EXPECT_TRUE(out->IsModified());
}
