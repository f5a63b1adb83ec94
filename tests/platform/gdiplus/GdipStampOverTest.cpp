// A mask stamped in opaque colours a row at a time against pixman compositing
// each solid colour OVER through the mask one stamp after another, pixel for
// pixel: random coverage (with runs of none and of full), translucent and
// opaque pictures, stamps partly or wholly off the picture, at SSE and at the
// processor's widest lanes.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdiplus/GdipStampOver.h"

namespace {

struct Case {
  int pw, ph, mw, mh;
  std::vector<uint32_t> picture;
  std::vector<uint8_t> mask;  // rows padded to a stride of a multiple of 4
  int mstride;
  std::vector<GdipMaskStamp> stamps;
};

// `wide`: masks and pictures some hundreds of pixels wide, as a label's
// off-screen text is.
Case RandomCase(std::mt19937& rng, bool wide = false) {
  std::uniform_int_distribution<int> byte(0, 255), size(1, 90), pct(0, 99), across(400, 1400);
  Case c;
  c.pw = size(rng) + 8, c.ph = size(rng) / 2 + 4, c.mw = size(rng), c.mh = size(rng) / 2 + 1;
  if (wide) c.pw = across(rng), c.mw = across(rng);
  c.mstride = (c.mw + 3) / 4 * 4;
  c.picture.resize(size_t(c.pw) * size_t(c.ph));
  const bool opaque = pct(rng) < 40;
  for (uint32_t& p : c.picture) {
    // Premultiplied: no channel above the alpha.
    const int a = opaque ? 255 : pct(rng) < 50 ? 0 : byte(rng);
    std::uniform_int_distribution<int> ch(0, a);
    p = uint32_t(a) << 24 | uint32_t(ch(rng)) << 16 | uint32_t(ch(rng)) << 8 | uint32_t(ch(rng));
  }
  c.mask.assign(size_t(c.mstride) * size_t(c.mh), 0);
  for (int y = 0; y < c.mh; ++y)
    for (int x = 0; x < c.mw;) {
      // Runs of none, of full and of partial coverage.
      const int kind = pct(rng) % 3, run = 1 + pct(rng) % (wide ? 70 : 20);
      for (int k = 0; k < run && x < c.mw; ++k, ++x)
        c.mask[size_t(y * c.mstride + x)] = uint8_t(kind == 0 ? 0 : kind == 1 ? 255 : byte(rng));
    }
  const int n = 1 + pct(rng) % 20;
  std::uniform_int_distribution<int> sx(-c.mw - 2, c.pw + 2), sy(-c.mh - 2, c.ph + 2), grid(0, 4);
  const bool grid0 = pct(rng) < 50;
  const int gx = sx(rng) / 2, gy = sy(rng) / 2;
  const auto anyColour = [&] {
    return uint32_t(byte(rng)) << 24 | uint32_t(byte(rng)) << 16 | uint32_t(byte(rng)) << 8 | uint32_t(byte(rng));
  };
  // An edge's stamps share one colour, which some of the picture may
  // already have; the text's own comes last.
  const uint32_t edge = anyColour();
  if (grid0 && pct(rng) < 50)
    for (uint32_t& p : c.picture)
      if (pct(rng) < 30) p = 0xFF000000u | edge;
  for (int s = 0; s < n; ++s) {
    const uint32_t colour = grid0 && s + 1 < n ? edge : anyColour();
    // As an edge's stamps lie: on a grid of even steps; or anywhere.
    if (grid0) c.stamps.push_back({gx + 2 * grid(rng), gy + 2 * grid(rng), colour});
    else c.stamps.push_back({sx(rng), sy(rng), colour});
  }
  return c;
}

// What pixman gives, one stamp after another.
std::vector<uint32_t> ByPixman(const Case& c) {
  std::vector<uint32_t> out = c.picture;
  std::vector<uint8_t> mask = c.mask;
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, c.pw, c.ph, out.data(), c.pw * 4);
  pixman_image_t* m =
      pixman_image_create_bits(PIXMAN_a8, c.mw, c.mh, reinterpret_cast<uint32_t*>(mask.data()), c.mstride);
  for (const GdipMaskStamp& s : c.stamps) {
    const pixman_color_t colour{uint16_t(((s.colour >> 16) & 0xFF) * 0x101),
                                uint16_t(((s.colour >> 8) & 0xFF) * 0x101), uint16_t((s.colour & 0xFF) * 0x101),
                                0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
    pixman_image_composite32(PIXMAN_OP_OVER, solid, m, dst, 0, 0, 0, 0, s.x, s.y, c.mw, c.mh);
    pixman_image_unref(solid);
  }
  pixman_image_unref(m);
  pixman_image_unref(dst);
  return out;
}

// The case's stamps composited here, at `width` lanes.
std::vector<uint32_t> Stamped(const Case& c, int width) {
  std::vector<uint32_t> got = c.picture;
  GdipCompositeStampsOver(GdipStampPicture{got.data(), c.pw, c.ph, c.pw * 4},
                          GdipStampMask{c.mask.data(), c.mw, c.mh, c.mstride}, c.stamps.data(), int(c.stamps.size()),
                          width);
  return got;
}

}  // namespace

class GdipStampOverSizes : public testing::TestWithParam<bool> {};

TEST_P(GdipStampOverSizes, RowsOfStampsArePixmansCompositesOneAfterAnother) {
  std::mt19937 rng(99);
  const bool wide = GetParam();
  for (int trial = 0; trial < (wide ? 150 : 1500); ++trial) {
    const Case c = RandomCase(rng, wide);
    const std::vector<uint32_t> want = ByPixman(c);
    for (const int width : {128, 0}) {
      const std::vector<uint32_t> got = Stamped(c, width);
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "trial " << trial << " lanes " << width << " pixel " << i % size_t(c.pw)
                                   << ", " << i / size_t(c.pw) << " of " << c.pw << " x " << c.ph;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(NarrowAndWide, GdipStampOverSizes, testing::Bool());

TEST(GdipStampOver, NothingToStampLeavesThePicture) {
  std::vector<uint32_t> picture(16 * 4, 0x80402010u);
  const std::vector<uint32_t> before = picture;
  const uint8_t mask[4] = {255, 255, 255, 255};
  const GdipMaskStamp off[] = {{-4, 0, 0xFF0000}, {16, 0, 0xFF0000}, {0, -1, 0xFF0000}, {0, 4, 0xFF0000}};
  GdipCompositeStampsOver(GdipStampPicture{picture.data(), 16, 4, 64}, GdipStampMask{mask, 4, 1, 4}, off, 4);
  GdipCompositeStampsOver(GdipStampPicture{picture.data(), 16, 4, 64}, GdipStampMask{mask, 4, 1, 4}, off, 0);
  GdipCompositeStampsOver(GdipStampPicture{picture.data(), 16, 4, 64}, GdipStampMask{nullptr, 4, 1, 4}, off, 1);
  EXPECT_EQ(picture, before);
}

// A picture already of the stamps' colour keeps it under every coverage
// from none to full, as pixman gives it, in stretches of eight and singly.
TEST(GdipStampOver, APictureOfTheColourKeepsItUnderEveryCoverage) {
  for (const uint32_t colour : {0xFF000000u, 0xFFFFFFFFu, 0xFF7F3A01u, 0xFFFEFEFEu}) {
    Case c;
    c.pw = 272, c.ph = 3, c.mw = 256, c.mh = 1, c.mstride = 256;
    c.picture.assign(size_t(c.pw) * size_t(c.ph), colour);
    c.picture[size_t(c.pw) + 100] = 0x80402010u;  // one pixel of another colour among them
    for (int x = 0; x < 256; ++x) c.mask.push_back(uint8_t(x));
    c.stamps = {{0, 0, colour}, {3, 1, colour}, {16, 2, colour}, {1, 1, colour}};
    const std::vector<uint32_t> want = ByPixman(c);
    for (const int width : {128, 0})
      EXPECT_EQ(Stamped(c, width), want) << std::hex << colour << std::dec << ", lanes " << width;
  }
}

// An edge's run of stamps as the text road lays it, (e + 1)^2 stamps at
// even steps and the text's own after them, in colours whose channels are
// all full or none (each channel then follows the alpha) and in others,
// over a transparent picture, one of translucent whites (every channel its
// alpha) and a random one, clipped at the picture's edges, the mask as
// letters (stems of full coverage, smoothed sides) or all smoothed, beside
// pixman.
TEST(GdipStampOver, AnEdgesRunOfStampsIsPixmansInEveryColour) {
  std::mt19937 rng(104);
  std::uniform_int_distribution<int> byte(0, 255), pct(0, 99);
  const uint32_t colours[] = {0xFFFFFFu, 0x000000u, 0xFF0000u, 0x00FFFFu, 0xFFFF00u, 0xFEFFFFu, 0x7F3A01u};
  for (const uint32_t colour : colours)
    for (int e = 1; e <= 5; ++e)
      for (int picture = 0; picture < 3; ++picture)
        for (const int shift : {4, -3})
          for (const bool smooth : {false, true}) {
            Case c;
            c.mw = 150 + 13 * e, c.mh = 37, c.mstride = (c.mw + 3) / 4 * 4;
            c.pw = c.mw + 2 * e + 9, c.ph = c.mh + 2 * e + 5;
            c.mask.assign(size_t(c.mstride) * size_t(c.mh), 0);
            for (int y = 2; y < c.mh - 2; ++y)
              for (int x = 3; x < c.mw - 3 && smooth; ++x)
                c.mask[size_t(y * c.mstride + x)] = uint8_t(pct(rng) < 20 ? 0 : byte(rng));
            for (int y = 2; y < c.mh - 2 && !smooth; ++y)
              for (int x = 3; x < c.mw - 3;) {
                // Letters: runs of full coverage with smoothed sides, and gaps.
                const int gap = pct(rng) % 9, stem = 1 + pct(rng) % 12;
                x += gap;
                if (x < c.mw - 3) c.mask[size_t(y * c.mstride + x++)] = uint8_t(1 + byte(rng) % 254);
                for (int k = 0; k < stem && x < c.mw - 3; ++k) c.mask[size_t(y * c.mstride + x++)] = 255;
                if (x < c.mw - 3) c.mask[size_t(y * c.mstride + x++)] = uint8_t(1 + byte(rng) % 254);
              }
            c.picture.resize(size_t(c.pw) * size_t(c.ph));
            for (uint32_t& p : c.picture) {
              const uint32_t a = uint32_t(byte(rng));
              std::uniform_int_distribution<uint32_t> ch(0, a);
              p = picture == 0 ? 0u
                  : picture == 1 ? (pct(rng) < 50 ? 0u : a * 0x01010101u)
                                 : a << 24 | ch(rng) << 16 | ch(rng) << 8 | ch(rng);
            }
            // Shifted so that some stamps run off the left and top, or the right and bottom.
            const int ox = shift < 0 ? shift : shift + 8, oy = shift;
            for (int i = 0; i <= e; ++i)
              for (int j = 0; j <= e; ++j) c.stamps.push_back({ox + 2 * i, oy + 2 * j, 0xFF000000u | colour});
            c.stamps.push_back({ox + e, oy + e, 0xFF202060u});
            const std::vector<uint32_t> want = ByPixman(c);
            for (const int width : {128, 0})
              ASSERT_EQ(Stamped(c, width), want) << std::hex << colour << std::dec << " edge " << e << " picture "
                                                 << picture << " shift " << shift << (smooth ? " smooth" : "")
                                                 << " lanes " << width;
          }
}
