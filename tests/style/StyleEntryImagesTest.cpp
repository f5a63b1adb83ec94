// Entry images: kinds, copies that stay walkable, comparisons and releases.
#include "style/StyleEntryImages.h"

#include <gtest/gtest.h>

#include <cstring>

#include "style/StyleFixtures.h"
#include "style/VSymbol.h"

namespace {

// Builds a DIB block whose header says what the arguments say, with filler bytes for colours and
// pixels. A colour count above 256 goes into the header but adds no table bytes, and a width or
// height of 0 or less adds no pixels, so impossible headers can be made without huge blocks.
StyleBlock Dib(int32_t width, int32_t height, uint16_t bits, uint32_t colours, size_t extra = 0) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biClrUsed = colours;
  // Rows are padded to 4 bytes: 16 pixels of 24 bits are 384 bits, and (384 + 31) / 32 * 4 = 48
  // bytes; 3 pixels of 8 bits take 4 bytes. The 64-bit cast keeps the product from overflowing.
  const uint64_t row = (static_cast<uint64_t>(width > 0 ? width : 0) * bits + 31) / 32 * 4;
  const uint64_t size = 40 + 4ull * (colours <= 256 ? colours : 0) + row * (height > 0 ? height : 0) + extra;
  std::vector<uint8_t> bytes(size, 0x11);
  std::memcpy(bytes.data(), &h, sizeof h);
  return StyleBlock::Adopt(std::move(bytes));
}

// A size of 0 is the answer for a header that cannot be right or does not fit its block: too many
// colours, no width, or pixels that run past the end.
TEST(StyleEntryImagesTest, DibSizesComeFromTheHeaderAndMustFit) {
  EXPECT_EQ(StyleDibSize(Dib(16, 16, 24, 0)), 40u + 48u * 16u);
  EXPECT_EQ(StyleDibSize(Dib(3, 2, 8, 256)), 40u + 1024u + 4u * 2u);
  EXPECT_EQ(StyleDibSize(Dib(3, 2, 8, 100000)), 0u);
  EXPECT_EQ(StyleDibSize(Dib(0, 2, 24, 0)), 0u);
  // Keeps 100 of the 808 bytes, so the header is whole but most of the pixel rows are gone.
  StyleBlock shortDib = StyleBlock::FromBytes(Dib(16, 16, 24, 0).Data(), 100);
  EXPECT_EQ(StyleDibSize(shortDib), 0u);
}

// The kind follows the first word of the block, not Pattern: a symbol under kPatternBitmap is
// still a symbol. Extension fields add kStyleImageExtended on top, and a pen with Line2D has it
// without any block.
TEST(StyleEntryImagesTest, KindsFollowTheBlockAndTheExtensionFields) {
  const std::vector<uint8_t> symbol = FixtureSymbol();
  _POLBRUSH brush;
  brush.Pattern = kPatternBitmap;
  brush.Image = StyleBlock::FromBytes(symbol.data(), symbol.size());
  brush.ImageSize = static_cast<int32_t>(symbol.size());
  EXPECT_EQ(PolBrushImageKind(&brush), kStyleImageSymbol);
  brush.ImageSize = 0;
  EXPECT_EQ(PolBrushImageKind(&brush), kStyleImageNone);
  // ImageSize is still 0 here. That hides a symbol on a brush but not a DIB, whereas the point
  // pattern below reports no DIB until its ImageSize is set.
  brush.Image = Dib(2, 2, 24, 0);
  brush.ExBrush = 1;
  EXPECT_EQ(PolBrushImageKind(&brush), kStyleImageDib | kStyleImageExtended);

  _PNTPAT pat;
  pat.Image = Dib(2, 2, 24, 0);
  EXPECT_EQ(PntPatImageKind(&pat), kStyleImageNone);  // no ImageSize
  pat.ImageSize = 52;
  // ExPat 1 does not count as extended; the bit 0x10000000 does.
  pat.ExPat = 1;
  EXPECT_EQ(PntPatImageKind(&pat), kStyleImageDib);
  pat.ExPat = 0x10000000;
  EXPECT_EQ(PntPatImageKind(&pat), kStyleImageDib | kStyleImageExtended);

  _ARCPEN pen;
  pen.Line2D = 3;
  EXPECT_EQ(ArcPenImageKind(&pen), kStyleImageExtended);
  EXPECT_EQ(PolBrushImageKind(nullptr), 0);
}

// The block has 20 bytes behind the 644 of the symbol. The copy takes only what the symbol's own
// header accounts for, while ImageSize is carried over as it stands, so afterwards it is 20 more
// than the block's size.
TEST(StyleEntryImagesTest, BrushSymbolCopyTakesHeaderPlusDataBytes) {
  std::vector<uint8_t> bytes = FixtureSymbol();
  const size_t symbolSize = bytes.size();
  bytes.resize(symbolSize + 20, 0xEE);
  _POLBRUSH brush;
  brush.Pattern = kPatternBitmap;
  brush.Image = StyleBlock::FromBytes(bytes.data(), bytes.size());
  brush.ImageSize = static_cast<int32_t>(bytes.size());
  _POLBRUSH copy;
  CopyPolBrush(&copy, &brush);
  EXPECT_EQ(copy.Image.Size(), symbolSize);
  EXPECT_EQ(copy.ImageSize, brush.ImageSize);
  EXPECT_EQ(VSymbolCheck(copy.Image.Data(), copy.Image.Size()), symbolSize);
}

// A symbol cut in the middle of a part would send a walk over its parts past the end. The clone
// therefore stops at the last whole part: of 320 bytes it keeps 56 + 164 = 220 and its header
// counts one segment. ImageSize stays at 320.
TEST(StyleEntryImagesTest, ShortPointPatternSymbolClonesToWholeParts) {
  const std::vector<uint8_t> symbol = FixtureSymbol();  // parts of 164, 236 and 188 bytes
  _PNTPAT pat;
  pat.Image = StyleBlock::FromBytes(symbol.data(), symbol.size());
  pat.ImageSize = 56 + 164 + 100;  // cuts into the second part
  _PNTPAT copy;
  ClonePntPat(&copy, &pat);
  ASSERT_TRUE(copy.Image);
  EXPECT_EQ(copy.Image.Size(), 56u + 164u);
  uint64_t walked = 0;
  EXPECT_EQ(VSymbolCheck(copy.Image.Data(), copy.Image.Size(), &walked), 56u + 164u);
  EXPECT_EQ(walked, 56u + 164u);
  EXPECT_EQ(VSymbolGetHeader(copy.Image.Data()).SegCount, 1);
  EXPECT_EQ(copy.ImageSize, pat.ImageSize);

  pat.ImageSize = static_cast<int32_t>(symbol.size());
  ClonePntPat(&copy, &pat);
  EXPECT_EQ(copy.Image.Size(), symbol.size());
}

// VSymbolSize decides whether the symbol is copied, even though the block itself is present; the
// pattern DIB does not depend on it.
TEST(StyleEntryImagesTest, PenCopyDropsASymbolWithoutSize) {
  _ARCPEN pen = FixturePen();
  pen.VSymbolSize = 0;
  _ARCPEN copy;
  CopyArcPen(&copy, &pen);
  EXPECT_FALSE(copy.VSymbol);
  EXPECT_TRUE(copy.PatternDib);
}

// Two comparisons with different aims: ArcPenEquals passes over the caption and Alpha,
// ArcPenDrawsAlike over the caption but not over Alpha or Color2. Neither result may stand in for
// the other. Setting b back to a isolates the changes.
TEST(StyleEntryImagesTest, PenEqualityIgnoresCaptionAndOpacityButDrawingDoesNot) {
  const _ARCPEN a = FixturePen();
  _ARCPEN b = a;
  SetStyleCaption(b.Caption, u"other");
  EXPECT_EQ(ArcPenEquals(&a, &b), 1);
  EXPECT_EQ(ArcPenDrawsAlike(&a, &b), 1);
  b.Alpha = a.Alpha + 1;
  EXPECT_EQ(ArcPenEquals(&a, &b), 1);
  EXPECT_EQ(ArcPenDrawsAlike(&a, &b), 0);
  b = a;
  b.Color2 = a.Color2 ^ 1;
  EXPECT_EQ(ArcPenDrawsAlike(&a, &b), 0);
  b = a;
  b.DashStyle[a.DashCount] = 9.0f;  // beyond the used dashes
  EXPECT_EQ(ArcPenEquals(&a, &b), 1);
  b.Width = 1.0f;
  EXPECT_EQ(ArcPenEquals(&a, &b), 0);
}

// The first call empties the block and clears what describes it, the size and for pens the
// kVpatAttached bit, so the second finds nothing left to release.
TEST(StyleEntryImagesTest, ReleasingTwiceIsHarmless) {
  _ARCPEN pen = FixturePen();
  ArcPenFreeImages(&pen);
  ArcPenFreeImages(&pen);
  EXPECT_FALSE(pen.PatternDib);
  EXPECT_EQ(pen.VSymbolSize, 0);
  EXPECT_EQ(pen.VpatFlags & kVpatAttached, 0);
  _POLBRUSH brush = FixtureBrush();
  PolBrushFreeImage(&brush);
  PolBrushFreeImage(&brush);
  EXPECT_EQ(brush.ImageSize, 0);
  _PNTPAT pat = FixturePntPat();
  PntPatFreeImage(&pat);
  PntPatFreeImage(&pat);
  EXPECT_FALSE(pat.Image);
}

// The setters keep the block and its size field in step, so callers need not set ImageSize
// themselves; the DIB that replaces the symbol brings it to 40 + 16 * 48 = 808. Pixel sizes are
// packed with the height in the upper 32 bits and the width in the lower.
TEST(StyleEntryImagesTest, AttachingSetsSizesAndFactor) {
  const std::vector<uint8_t> symbol = FixtureSymbol();
  _PNTPAT pat;
  SetPntPatSymbol(&pat, StyleBlock::FromBytes(symbol.data(), symbol.size()));
  EXPECT_EQ(pat.ImageSize, static_cast<int32_t>(symbol.size()));
  EXPECT_EQ(pat.Factor, 1.0f);
  SetPntPatBitmap(&pat, Dib(16, 16, 24, 0));
  EXPECT_EQ(pat.ImageSize, 808);
  EXPECT_EQ(PntPatPixelSize(&pat, 96.0), (uint64_t{16} << 32) | 16u);
  _ARCPEN pen;
  SetArcPenSymbol(&pen, StyleBlock::FromBytes(symbol.data(), symbol.size()));
  EXPECT_NE(pen.VpatFlags & kVpatAttached, 0);
  // At 25.4 dots per inch one millimetre is one dot, so the frame's 4 by 6 mm come out as 4 and 6.
  double out[3];
  // The fixture's frame is 4 mm wide and 6 mm high.
  EXPECT_EQ(ArcPenSymbolSize(&pen, 25.4, out), (uint64_t{6} << 32) | 4u);
  EXPECT_DOUBLE_EQ(out[2], 1.0);
}

}  // namespace
