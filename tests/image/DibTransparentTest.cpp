/*
 * Draws bitmaps of one or two pixels one to one onto a small canvas and reads the pixels back, so
 * that keying, opacity, line colour, multiply and CMYK conversion each show as an exact colour.
 * Most tests fill the ground first, then go through DrawOneToOne, which picks the device context
 * route or the direct one and itself expects a result of 1. The last test draws no picture: it
 * makes a blit fail through a global hook and counts the blits that follow.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/DibBlend.h"
#include "image/DibTransparent.h"
#include "platform/gdi/GdiTestCanvas.h"
#include "util/PackedTestDib.h"

namespace {

// The result points into the vector's own storage, so the vector must outlive it and not be
// resized meanwhile.
const BITMAPINFOHEADER* Head(const std::vector<uint8_t>& d) {
  return reinterpret_cast<const BITMAPINFOHEADER*>(d.data());
}

// Draws a w x h DIB one to one at (0, 0) of a canvas first filled with `ground`.
void DrawOneToOne(GdiTestCanvas& c, const std::vector<uint8_t>& dib, int alpha, uint32_t word, COLORREF line = 0,
                  int flags = 0, bool direct = false) {
  const BITMAPINFOHEADER* h = Head(dib);
  auto draw = direct ? DrawDibTransparentDirect : DrawDibTransparent;
  // The target corners are inclusive, hence the minus 1, while the source window ends at the full
  // width and height: a 2 x 1 picture goes to (0, 0)-(1, 0) from source 0..2 by 0..1.
  EXPECT_EQ(draw(c.dc, 0, 0, h->biWidth - 1, h->biHeight - 1, h, 0, 0, h->biWidth, h->biHeight, alpha, word, line,
                 flags, nullptr),
            1);
}

void Fill(GdiTestCanvas& c, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  RECT r{0, 0, 64, 64};
  FillRect(c.dc, &r, b);
  DeleteObject(b);
}

}  // namespace

TEST(DibTransparent, ExactKeyLeavesWhiteOut) {
  GdiTestCanvas c(2, 1);
  Fill(c, RGB(0, 128, 0));
  DrawOneToOne(c, PackedTestDib(2, 1, 24, {0xFFFFFF, 0x0000FF}), 255, 0x80FFFFFF);
  EXPECT_EQ(c.At(0, 0), RGB(0, 128, 0));
  EXPECT_EQ(c.At(1, 0), RGB(0, 0, 255));
}

TEST(DibTransparent, ToleranceKeysNearColoursOnly) {
  // Key magenta with tolerance 20: distance 10 is left out, 27 is drawn.
  GdiTestCanvas c(2, 1);
  Fill(c, RGB(0, 128, 0));
  DrawOneToOne(c, PackedTestDib(2, 1, 24, {0xFF01FD, 0xFF03FA}), 255, 0xC2FF00FFu);
  EXPECT_EQ(c.At(0, 0), RGB(0, 128, 0));
  EXPECT_EQ(c.At(1, 0), RGB(255, 3, 250));
  // The limit here equals the distance, 10, so this also pins the bound as inclusive.
  EXPECT_EQ(IsNearColour(RGB(255, 1, 253), RGB(255, 0, 255), 10), 1);
  EXPECT_EQ(IsNearColour(RGB(255, 3, 250), RGB(255, 0, 255), 20), 0);
}

TEST(DibTransparent, AlphaZeroIsOpaqueWithoutAKeyAndInvisibleWithOne) {
  GdiTestCanvas c(1, 1);
  Fill(c, RGB(0, 128, 0));
  DrawOneToOne(c, PackedTestDib(1, 1, 24, {0x0000FF}), 0, 0);
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 255));
  // The first drawing has covered the pixel, so the ground must be laid again before the keyed one
  // can be seen to leave it alone. The blue pixel is not the key; it stays out because of alpha 0.
  Fill(c, RGB(0, 128, 0));
  DrawOneToOne(c, PackedTestDib(1, 1, 24, {0x0000FF}), 0, 0x80FFFFFF);
  EXPECT_EQ(c.At(0, 0), RGB(0, 128, 0));
}

TEST(DibTransparent, TwoColourImageTakesTheLineColourAndKeepsItsTable) {
  GdiTestCanvas c(2, 1);
  const std::vector<uint8_t> dib = PackedTestDib(2, 1, 1, {0, 1}, {0x000000, 0xFFFFFF});
  // The drawing gets a pointer into this vector, so comparing with a copy shows a line colour
  // written into the caller's table and left there.
  const std::vector<uint8_t> before = dib;
  DrawOneToOne(c, dib, 255, 0, RGB(255, 0, 0));
  EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(c.At(1, 0), RGB(255, 255, 255));
  EXPECT_EQ(dib, before);
}

TEST(DibTransparent, MultiplyKeepsUnderWhiteAndBlackensUnderBlack) {
  GdiTestCanvas c(2, 1);
  Fill(c, RGB(200, 100, 50));
  DrawOneToOne(c, PackedTestDib(2, 1, 24, {0xFFFFFF, 0x000000}), 255, 0, 0, 1);
  EXPECT_EQ(c.At(0, 0), RGB(200, 100, 50));
  EXPECT_EQ(c.At(1, 0), RGB(0, 0, 0));
}

TEST(DibTransparent, DirectBlendsByAlphaAndDrawsOpaquePixelsAsTheyAre) {
  GdiTestCanvas c(2, 1);
  Fill(c, RGB(0, 0, 0));
  DrawOneToOne(c, PackedTestDib(2, 1, 32, {0xFFFFFFFF, 0x00FFFFFF}), 128, 0, 0, 0, true);
  // Alpha 255 x 128 >> 8 = 127: 0 + (255 x 127 >> 8) = 126.
  EXPECT_EQ(GetRValue(c.At(0, 0)), 126);
  EXPECT_EQ(c.At(1, 0), RGB(0, 0, 0));
  // A keyed 24-bit picture at alpha 255 is drawn in its own colours, not a
  // step darker; the key still keeps the background.
  Fill(c, RGB(0, 0, 0));
  DrawOneToOne(c, PackedTestDib(2, 1, 24, {0xFFFFFF, 0x00FF00}), 255, 0x80FFFFFF, 0, 0, true);
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.At(1, 0), RGB(0, 255, 0));
}

TEST(DibTransparent, CmykPixelsShowAsRgb) {
  BYTE r, g, b;
  CmykToRgbBytes(0, 0, 0, 0, &r, &g, &b);
  EXPECT_EQ(RGB(r, g, b), RGB(255, 255, 255));
  CmykToRgbBytes(255, 0, 0, 0, &r, &g, &b);
  EXPECT_EQ(RGB(r, g, b), RGB(0, 255, 255));
  CmykToRgbBytes(0, 0, 0, 255, &r, &g, &b);
  EXPECT_EQ(RGB(r, g, b), RGB(0, 0, 0));
  GdiTestCanvas c(1, 1);
  // Cyan is byte 2 of the pixel: 0xFF0000 as written here.
  const std::vector<uint8_t> dib = PackedTestDib(1, 1, 32, {0x00FF0000});
  const BITMAPINFOHEADER* h = Head(dib);
  EXPECT_EQ(DrawCmykDib(c.dc, 0, 0, 0, 0, h, 0, 0, 1, 1, 0), 1);
  EXPECT_EQ(c.At(0, 0), RGB(0, 255, 255));
}

TEST(DibTransparent, ExpandAndPaletteFollowTheTable) {
  const std::vector<uint8_t> dib = PackedTestDib(3, 1, 1, {1, 0, 1}, {0x102030, 0x405060});
  BITMAPINFOHEADER* wide = ExpandDibTo24(Head(dib), nullptr);
  ASSERT_NE(wide, nullptr);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(wide + 1);
  // Pixel 0 has index 1, 0x405060, and blue is stored first, giving 0x60; pixel 1 has index 0,
  // 0x102030, so its blue at byte 3 is 0x30.
  EXPECT_EQ(p[0], 0x60);
  EXPECT_EQ(p[3], 0x30);
  std::free(wide);
  HPALETTE pal = CreatePaletteFromDib(Head(dib));
  ASSERT_NE(pal, nullptr);
  DeleteObject(pal);
  EXPECT_EQ(CreatePaletteFromDib(Head(PackedTestDib(1, 1, 24, {0}))), nullptr);
}

namespace {

// Fails the first blit onto the watched context and counts the ones after it.
struct BlendFailOnce {
  HDC watched = nullptr;
  int seen = 0;
  int after = 0;
  static bool Hook(const GdiBlitCall& call, void* user) {
    auto* self = static_cast<BlendFailOnce*>(user);
    // Blits to other contexts pass uncounted, so intermediate copies cannot use up the one
    // failure.
    if (call.dst != self->watched) return true;
    if (self->seen++ == 0) return false;
    ++self->after;
    return true;
  }
};

int BlendTilesAfterOneFailure(int w, int h) {
  GdiTestCanvas dst(w, h), src(w, h);
  BlendFailOnce state;
  state.watched = dst.dc;
  GdiSetBlitTestHook(&BlendFailOnce::Hook, &state);
  AlphaBlendDc(dst.dc, 0, 0, w, h, src.dc, 0, 0, 128, 0);
  // The hook holds the address of the local state, so it must be cleared before this function
  // returns.
  GdiSetBlitTestHook(nullptr, nullptr);
  return state.after;
}

}  // namespace

TEST(DibBlend, AlphaBlendDcRetriesInTilesOnlyWhenBothSidesExceed1000) {
  // One pixel past 1000 on both sides splits the retry into two columns by two rows, 4 blits. At
  // 1000 x 5000 the width is not above the limit, so nothing follows the failure.
  EXPECT_EQ(BlendTilesAfterOneFailure(1001, 1001), 4);
  EXPECT_EQ(BlendTilesAfterOneFailure(1000, 5000), 0);
}
