/*
 * Turns pen and brush records of the style data into GDI+ objects and checks what comes out. A
 * test fills a record through PenEntry or BrushEntry, passes it to CreateArcPenGdip or
 * HxGdiCreateBrush, and holds the result in PenPtr or BrushPtr so that the matching function
 * releases it. Widths, caps, colours and types are read back from the object; where these cannot
 * tell enough, the brush paints an HxGdiTestSurface and pixels are compared. The functions for
 * dashes, gradient rectangles and dithering are also called directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "HxGdiTestDib.h"
#include "HxGdiTestSurface.h"
#include "draw/HxGdiObjects.h"
#include "platform/gdiplus/GdipPen.h"
#include "style/StyleRecords.h"

namespace G = Gdiplus;

namespace {

_ARCPEN PenEntry(float widthMm, uint32_t style) {
  _ARCPEN e;
  e.Width = widthMm;
  e.Style = style;
  e.Color = RGB(10, 20, 30);
  return e;
}

// Red and blue differ so that a result shows which of the two colours was used. Pattern and mode
// are cut to a byte.
_POLBRUSH BrushEntry(int pattern, int mode) {
  _POLBRUSH e;
  e.Pattern = uint8_t(pattern);
  e.Mode = uint8_t(mode);
  e.Color = RGB(255, 0, 0);
  e.ColorTP = RGB(0, 0, 255);
  return e;
}

// Frees the pen also when an ASSERT leaves the test early; unique_ptr does not call it for a null
// pointer.
struct PenDeleter {
  void operator()(G::Pen* p) const { HxGdiDeletePen(p); }
};
struct BrushDeleter {
  void operator()(G::Brush* b) const { HxGdiDeleteBrush(b); }
};
using PenPtr = std::unique_ptr<G::Pen, PenDeleter>;
using BrushPtr = std::unique_ptr<G::Brush, BrushDeleter>;

}  // namespace

// The expected width is mm / 25.4 * dpi + 0.1, but at least 1 pixel: 0.25 mm at 96 dpi gives
// 0.9449 + 0.1 = 1.0449, while 0.2 mm gives 0.856 and is raised to 1. A dpi of 0 counts as 96.
TEST(HxGdiPens, WidthsAtNinetySixDpiAreNotRounded) {
  const struct {
    float mm;
    int dpi;
    float px;
  } cases[] = {{0, 96, 1.0f}, {-1, 96, 1.0f}, {0.2f, 96, 1.0f}, {0.25f, 96, 1.0449f},
               {1.0f, 96, 3.8795f}, {1.0f, 0, 3.8795f}, {1.0f, 192, 7.659f}};
  for (const auto& c : cases) {
    _ARCPEN e = PenEntry(c.mm, kPenSolid);
    PenPtr pen(CreateArcPenGdip(&e, c.dpi, 0));
    ASSERT_TRUE(pen);
    EXPECT_NEAR(pen->GetWidth(), c.px, 1e-3) << c.mm << " mm at " << c.dpi;
  }
}

// Both pens have the same style, so the width alone decides: at 1.99 pixels the flat caps and
// miter joins are replaced, at the least width of 1 pixel they stay.
TEST(HxGdiPens, WideDashedPensBecomeRoundCapped) {
  const uint32_t flatMiterDash = kPenDash | kPenCapFlat | kPenJoinMiter;
  _ARCPEN wide = PenEntry(0.5f, flatMiterDash);
  PenPtr p(CreateArcPenGdip(&wide, 96, 0));
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->GetWidth(), 1.99f, 0.01f);
  EXPECT_EQ(p->GetDashStyle(), G::DashStyleDash);
  EXPECT_EQ(p->GetStartCap(), G::LineCapRound);
  EXPECT_EQ(p->GetLineJoin(), G::LineJoinRound);
  _ARCPEN thin = PenEntry(0.2f, flatMiterDash);
  PenPtr q(CreateArcPenGdip(&thin, 96, 0));
  ASSERT_TRUE(q);
  EXPECT_EQ(q->GetWidth(), 1.0f);
  EXPECT_EQ(q->GetStartCap(), G::LineCapFlat);
  EXPECT_EQ(q->GetLineJoin(), G::LineJoinMiter);
}

// GDI+ measures custom dashes in multiples of the pen width, so the record's millimetres are
// divided by the width the pen really got: 3 mm is 11.339 pixels, and 11.339 / 3.8795 = 2.923.
TEST(HxGdiPens, UserDashesAreInPenWidths) {
  _ARCPEN e = PenEntry(1.0f, kPenUserStyle);
  e.DashCount = 2;
  e.DashStyle[0] = 3;
  e.DashStyle[1] = 1;
  PenPtr p(CreateArcPenGdip(&e, 96, 0));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetDashStyle(), G::DashStyleCustom);
  const std::vector<float> d = p->Dashes();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_NEAR(d[0], 2.923f, 1e-3);
  EXPECT_NEAR(d[1], 0.974f, 1e-3);
}

// Entries are taken in pairs of dash and gap. A pair of zeros after a real one is still written
// and counted before the walk ends, so 2,1,0,0 gives 4; at the start it gives 0, although 1,1
// follows. With a count of 3 the unpaired last entry is dropped.
TEST(HxGdiPens, DashWalkStopsAtAnEmptyPair) {
  const struct {
    float dashes[6];
    int count, expect;
  } cases[] = {
      {{2, 1, 0, 0, 0, 0}, 6, 4},
      {{3, 2, 0, 0, 0, 0}, 6, 4},
      {{2, 1, 1, 1, 0, 0}, 6, 6},
      {{2, 1, 1, 0, 0, 0}, 3, 2},
      {{0, 0, 1, 1, 0, 0}, 6, 0},
  };
  for (const auto& c : cases) {
    _ARCPEN e = PenEntry(1.0f, kPenUserStyle);
    e.DashCount = uint8_t(c.count);
    for (int i = 0; i < 6; ++i) e.DashStyle[i] = c.dashes[i];
    float out[kMaxDashCount];
    const float w = HxGdiPenWidth(e.Width, 96);
    ASSERT_EQ(HxGdiPenDashes(&e, 96, w, out), c.expect) << c.dashes[0] << "," << c.dashes[1];
    for (int i = 0; i < c.expect; ++i) EXPECT_NEAR(out[i], c.dashes[i] / 25.4 * 96 / w, 1e-4);
  }
}

// A null style still yields a pen object, with alpha 0, rather than a null pointer. A hatch
// pattern gives the pen a hatch brush.
TEST(HxGdiPens, NullPenIsTransparentAndPatternPensPaintWithABrush) {
  _ARCPEN n = PenEntry(1.0f, kPenNull);
  PenPtr p(CreateArcPenGdip(&n, 96, 0));
  ASSERT_TRUE(p);
  G::Color c;
  p->GetColor(&c);
  EXPECT_EQ(c.GetA(), 0);
  _ARCPEN h = PenEntry(1.0f, kPenDash);
  h.Pattern = kPatternCross;
  PenPtr q(CreateArcPenGdip(&h, 96, 0));
  ASSERT_TRUE(q);
  ASSERT_NE(q->GetBrush(), nullptr);
  EXPECT_EQ(q->GetBrush()->GetType(), G::BrushTypeHatchFill);
  // Alpha applies to colour pens only when asked for.
  _ARCPEN a = PenEntry(0.2f, kPenSolid);
  a.Alpha = 100;
  PenPtr with(CreateArcPenGdip(&a, 96, 1)), without(CreateArcPenGdip(&a, 96, 0));
  with->GetColor(&c);
  EXPECT_EQ(c.GetA(), 100);
  without->GetColor(&c);
  EXPECT_EQ(c.GetA(), 255);
}

// Pattern 20 takes its background from ColorTP, blue being 0xFF0000FF in ARGB order, while the
// cross and diagonal hatches get opaque white. The transparent mode sets the whole background
// value to 0.
TEST(HxGdiBrushes, HatchBackgroundsFollowTheMode) {
  const struct {
    int pattern, mode, hatch;
    G::ARGB back;
  } cases[] = {
      {kPatternCross, kBrushModeTransparent, G::HatchStyleCross, 0},
      {kPatternCross, kBrushModeNone, G::HatchStyleCross, 0xFFFFFFFFu},
      {20, kBrushModeNone, 10, 0xFF0000FFu},
      {20, kBrushModeTransparent, 10, 0},
      {kPatternBDiagonal, kBrushModeNone, G::HatchStyleBackwardDiagonal, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    _POLBRUSH e = BrushEntry(c.pattern, c.mode);
    BrushPtr b(HxGdiCreateBrush(&e, nullptr, 0, nullptr, 0));
    ASSERT_TRUE(b);
    ASSERT_EQ(b->GetType(), G::BrushTypeHatchFill);
    auto* h = static_cast<G::HatchBrush*>(b.get());
    EXPECT_EQ(h->GetHatchStyle(), c.hatch);
    G::Color back;
    h->GetBackgroundColor(&back);
    EXPECT_EQ(back.GetValue(), c.back) << c.pattern << " mode " << c.mode;
  }
}

// Rectangles are left, top, width, height. The linear one starts a pixel outside the box and adds
// 3 to its extents, so x from 10 to 20 becomes 9 and 13. For the 40 x 20 ellipse box the half
// diagonal 22.36 counts as 22: left is 20 - 22 - 1 = -3 and the size 2 * 22 + 2 = 46.
TEST(HxGdiBrushes, GradientRectangles) {
  const POINT two[] = {{10, 10}, {20, 30}};
  int r[4];
  ASSERT_EQ(HxGdiLinearGradientRect(two, 2, r), 1);
  EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int>{9, 9, 13, 23}));
  const struct {
    POINT p[3];
    int n;
    int ok;
    int rect[4];
  } cases[] = {
      {{{0, 0}, {40, 20}}, 2, 1, {-3, -13, 46, 46}},
      {{{40, 20}, {0, 0}}, 2, 1, {-3, -13, 46, 46}},
      {{{0, 0}, {40, 0}}, 2, 1, {-1, -21, 42, 42}},  // a flat box: the circle of the half diagonal
      {{{0, 0}, {0, 40}}, 2, 1, {-21, -1, 42, 42}},
      {{{5, 5}, {5, 5}, {5, 5}}, 3, 0, {}},           // all points equal: no ellipse
  };
  for (const auto& c : cases) {
    ASSERT_EQ(HxGdiEllipseGradientRect(c.p, c.n, r), c.ok);
    if (c.ok) EXPECT_EQ(std::vector<int>(r, r + 4), std::vector<int>(c.rect, c.rect + 4));
  }
}

// Points that cannot carry the gradient lead to a solid brush, not to a null result. ring5 counts
// as closed because its last point repeats the first; the three open points do not.
TEST(HxGdiBrushes, GradientModesAndTheirFallbacks) {
  const POINT same[] = {{5, 5}, {5, 5}, {5, 5}};
  const POINT ring5[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const POINT three[] = {{0, 0}, {10, 0}, {10, 10}};
  const struct {
    int mode;
    const POINT* pts;
    int n;
    int type;
  } cases[] = {
      {kBrushModePathGradient, same, 3, G::BrushTypeSolidColor},
      {kBrushModePathGradientEc, ring5, 5, G::BrushTypePathGradient},
      {kBrushModePathGradientSurf, ring5, 5, G::BrushTypePathGradient},
      {kBrushModePathGradientSurf, three, 3, G::BrushTypeSolidColor},
      {12, three, 3, G::BrushTypeLinearGradient},
      {12, nullptr, 0, G::BrushTypeSolidColor},
      {kBrushModeNone, three, 3, G::BrushTypeSolidColor},
      {kBrushModeTransparent, nullptr, 0, G::BrushTypeTextureFill},
  };
  for (const auto& c : cases) {
    _POLBRUSH e = BrushEntry(kPatternSolid, c.mode);
    BrushPtr b(HxGdiCreateBrush(&e, c.pts, c.n, nullptr, 0));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetType(), c.type) << "mode " << c.mode << " n " << c.n;
  }
}

TEST(HxGdiBrushes, PathGradientOverARingStopsWhereItCloses) {
  // A square with a spike: the repeated first point closes the ring before the spike.
  const POINT closed[] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}, {2, 2}, {20, 30}};
  const POINT open[] = {{2, 2}, {12, 2}, {12, 12}, {20, 30}, {2, 12}};
  const POINT all[] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
  for (int k = 0; k < 2; ++k) {
    _POLBRUSH e = BrushEntry(kPatternSolid, kBrushModePathGradientSurf);
    // With both colours black, all that the gradient covers is dark, and what lies outside its
    // path stays white.
    e.Color = RGB(0, 0, 0);
    e.ColorTP = RGB(0, 0, 0);
    BrushPtr b(HxGdiCreateBrush(&e, k ? open : closed, k ? 5 : 6, nullptr, 0));
    ASSERT_TRUE(b);
    HxGdiTestSurface s(40, 40);
    s.g->FillPolygon(b.get(), all, 4);
    EXPECT_TRUE(s.Dark(7, 7));
    // At y = 20 the spike of the open ring spans x from 10 to about 15.6, so this pixel is inside
    // it; the closed ring ends at y = 12.
    EXPECT_EQ(s.Dark(14, 20), k == 1) << k;
  }
}

// A bitmap pattern needs an image whose header is accepted: the one of 40 bytes is, the one of 56
// is not. Solid, hatch and number 40 answer 1 without an image.
TEST(HxGdiBrushes, NeedsGdip) {
  HxGdiTestDib dib(2, 2, 24);
  std::vector<uint8_t> vsym(64, 0), head56(64, 0);
  vsym[0] = 0x56;  // not a DIB header
  head56[0] = 56;
  const struct {
    int pattern;
    const std::vector<uint8_t>* image;
    int expect;
  } cases[] = {
      {kPatternSymbol, nullptr, 0}, {kPatternAurora, nullptr, 0}, {kPatternBitmap, &vsym, 0},
      {kPatternBitmap, &head56, 0}, {kPatternBitmap, nullptr, 0}, {kPatternBitmap, &dib.bytes, 1},
      {kPatternSolid, nullptr, 1},  {kPatternCross, nullptr, 1},  {40, nullptr, 1},
  };
  for (const auto& c : cases) {
    _POLBRUSH e = BrushEntry(c.pattern, 0);
    if (c.image) e.Image = StyleBlock::FromBytes(c.image->data(), c.image->size());
    EXPECT_EQ(PolBrushNeedsGdip(&e), c.expect) << c.pattern;
  }
}

// The tile has 8 rows of 24 bytes, 192 in all, behind a 40-byte header. A channel is 255 where it
// reaches the cell's threshold, else 0: row 1, column 0 has 192, so 128 stays dark there.
TEST(HxGdiBrushes, DitherKeepsEachChannelAtOrAboveItsThreshold) {
  BITMAPINFOHEADER* dib = HxGdiDitherDib(RGB(128, 128, 128));
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biSizeImage, 192u);
  const uint8_t* px = reinterpret_cast<const uint8_t*>(dib) + 40;
  const struct {
    int row, col, v;
  } cases[] = {{0, 0, 255}, {0, 1, 255}, {1, 0, 0}, {0, 2, 255}, {7, 0, 0}, {3, 1, 255}, {5, 2, 0}};
  for (const auto& c : cases)
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(px[c.row * 24 + c.col * 3 + ch], c.v) << c.row << "," << c.col;
  std::free(dib);
  // Channels separately: red 200 passes the threshold 192, green 100 does not.
  dib = HxGdiDitherDib(RGB(200, 100, 0));
  px = reinterpret_cast<const uint8_t*>(dib) + 40;
  // Pixels are stored blue, green, red, so offset 2 is the red byte and 1 the green.
  EXPECT_EQ(px[24 + 2], 255);
  EXPECT_EQ(px[24 + 1], 0);
  std::free(dib);
}

// Grey 128 dithers into white and black cells; the black ones equal ColorTP and leave the red
// surface visible.
TEST(HxGdiBrushes, TransparentScreenLetsItsKeyColourThrough) {
  _POLBRUSH e = BrushEntry(kPatternSolid, kBrushModeTransparent);
  e.Color = RGB(128, 128, 128);
  e.ColorTP = RGB(0, 0, 0);
  BrushPtr b(HxGdiCreateBrush(&e, nullptr, 0, nullptr, 0));
  ASSERT_TRUE(b);
  HxGdiTestSurface s(8, 8, 0xFF0000);
  s.g->GetGraphics()->SetPixelOffsetMode(G::PixelOffsetModeHalf);  // texels on pixels
  EXPECT_EQ(s.g->FillRect(b.get(), 0, 0, 8, 8), 1);
  EXPECT_EQ(s.At(0, 7), 0xFFFFFFu);  // memory row 0 is the tile's bottom row
  EXPECT_EQ(s.At(0, 6), 0xFF0000u);  // black there: see-through
}

// The 4 x 4 image takes 40 + 4 * 12 = 88 bytes; 400 rows would need 4800 behind the header, so the
// brush is refused.
TEST(HxGdiBrushes, BitmapBrushesRefuseBadDibs) {
  HxGdiTestDib dib(4, 4, 24);
  dib.Fill(0x00FF00);
  _POLBRUSH e = BrushEntry(kPatternBitmap, 0);
  e.Image = StyleBlock::FromBytes(dib.bytes.data(), dib.bytes.size());
  BrushPtr ok(HxGdiCreateBrush(&e, nullptr, 0, nullptr, 0));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->GetType(), G::BrushTypeTextureFill);
  // The same header claiming more rows than the block holds.
  dib.Header()->biHeight = 400;
  e.Image = StyleBlock::FromBytes(dib.bytes.data(), dib.bytes.size());
  EXPECT_EQ(HxGdiCreateBrush(&e, nullptr, 0, nullptr, 0), nullptr);
}

// The pixels of a GDI+ hatch have a fixed size, so a magnified pattern has to become a texture. At
// 1.4 the plain hatch is still used.
TEST(HxGdiBrushes, MagnifiedHatchIsATexture) {
  _POLBRUSH e = BrushEntry(kPatternCross, kBrushModeTransparent);
  BrushPtr b(HxGdiCreateBrush(&e, nullptr, 0, nullptr, 2.0));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetType(), G::BrushTypeTextureFill);
  BrushPtr plain(HxGdiCreateBrush(&e, nullptr, 0, nullptr, 1.4));
  EXPECT_EQ(plain->GetType(), G::BrushTypeHatchFill);
}
