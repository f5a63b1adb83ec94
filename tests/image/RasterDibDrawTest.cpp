/*
 * Draws and resamples packed DIBs with known pixels, then reads the results back and compares them
 * one by one. PatternDib fills a source whose values can be recomputed from column and row, Pixel
 * reads stored values, and Target supplies a device surface that is read through At. DIB rows are
 * stored bottom-up while the device counts from the top, so screen row y of a picture h rows high
 * is compared with stored row h - 1 - y. Resampled blocks are handed to Freed, and bitmaps and
 * contexts created inside a test are released there by hand.
 */
#include "image/RasterDibDraw.h"

#include "image/DibBlend.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiBlit.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiShapes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Bytes per row, rounded up to whole 32-bit words: three 24-bit pixels are 72 bits, (72 + 31) / 32
// = 3 words, 12 bytes.
int Stride(int w, int bpp) { return ((w * bpp + 31) / 32) * 4; }

// A packed DIB in a vector: header, colour table, bottom-up rows.
struct Dib {
  std::vector<BYTE> block;
  // Computed on each call, so it still points into the right block after a Dib has been returned
  // by value.
  BITMAPINFOHEADER* h() { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }
  Dib(int w, int hgt, int bpp, std::vector<uint32_t> colours = {}) {
    // The zero fill also leaves the header fields not set below at 0, among them the compression.
    // The height must be positive here; the test that needs a negative one changes the header
    // afterwards.
    block.assign(sizeof(BITMAPINFOHEADER) + 4 * colours.size() + size_t(Stride(w, bpp)) * hgt, 0);
    BITMAPINFOHEADER* hd = h();
    hd->biSize = sizeof(BITMAPINFOHEADER);
    hd->biWidth = w;
    hd->biHeight = hgt;
    hd->biPlanes = 1;
    hd->biBitCount = WORD(bpp);
    hd->biClrUsed = DWORD(colours.size());
    if (!colours.empty()) std::memcpy(block.data() + sizeof(BITMAPINFOHEADER), colours.data(), 4 * colours.size());
  }
};

// Pixel value at (x, stored row) of any depth: the index, or the bytes packed
// little-endian.
uint32_t Pixel(const BITMAPINFOHEADER* h, int x, int row) {
  const BYTE* r = DibBits(h) + size_t(Stride(h->biWidth, h->biBitCount)) * row;
  switch (h->biBitCount) {
    // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted down by 7 - 2 = 5.
    case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
    // An even column is the high half of its byte, an odd one the low half.
    case 4: return (r[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default: {
      uint32_t v = 0;
      const int n = h->biBitCount / 8;
      // The first byte becomes the lowest, so a 24-bit pixel stored as blue, green, red reads as
      // 0xRRGGBB.
      for (int i = 0; i < n; ++i) v |= uint32_t(r[x * n + i]) << (8 * i);
      return v;
    }
  }
}

void SetPixelValue(BITMAPINFOHEADER* h, int x, int row, uint32_t v) {
  BYTE* r = DibBits(h) + size_t(Stride(h->biWidth, h->biBitCount)) * row;
  switch (h->biBitCount) {
    // The pixel's own bit is cleared before the new one is merged in, so the other seven pixels in
    // the byte survive.
    case 1: r[x >> 3] = BYTE((r[x >> 3] & ~(0x80 >> (x & 7))) | ((v & 1) << (7 - (x & 7)))); break;
    case 4: r[x >> 1] = BYTE((x & 1) ? ((r[x >> 1] & 0xF0) | (v & 15)) : ((r[x >> 1] & 0x0F) | ((v & 15) << 4))); break;
    default:
      for (int i = 0; i < h->biBitCount / 8; ++i) r[x * (h->biBitCount / 8) + i] = BYTE(v >> (8 * i));
  }
}

// A value that differs from column to column and row to row and never equals
// the margin value of its depth.
uint32_t Pattern(int bpp, int x, int row) {
  switch (bpp) {
    case 1: return uint32_t((x + row) & 1);
    // The remainder stays within 0 to 14 here and within 0 to 254 at 8 bits, one below the margin
    // values 15 and 255.
    case 4: return uint32_t((x * 3 + row) % 15);
    case 8: return uint32_t((x * 7 + row * 3) % 255);
    // 32 bits has its own mask because shifting a 32-bit value by 32 is undefined.
    default: return uint32_t(0x102030 + x * 0x010101 + row * 0x20) & ((bpp == 32) ? 0xFFFFFFFFu : (1u << bpp) - 1);
  }
}

Dib PatternDib(int w, int hgt, int bpp, std::vector<uint32_t> colours = {}) {
  Dib d(w, hgt, bpp, std::move(colours));
  for (int row = 0; row < hgt; ++row)
    for (int x = 0; x < w; ++x) SetPixelValue(d.h(), x, row, Pattern(bpp, x, row));
  return d;
}

// Owns a block from the resamplers and frees it even when an ASSERT leaves the test early. A null
// pointer is harmless to free, but a copy of this object would free the same block twice.
struct Freed {
  BITMAPINFOHEADER* p;
  ~Freed() { std::free(p); }
};

// A memory device context drawing into a 32-bit section filled with one colour.
struct Target {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP section = nullptr;
  HGDIOBJ old = nullptr;
  Target(int w, int h, COLORREF fill) {
    BITMAPINFO info{};
    void* bits = nullptr;
    section = CreateDibSectionBits(dc, w, h, 32, &info, &bits);
    old = SelectObject(dc, section);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SetPixel(dc, x, y, fill);
  }
  ~Target() {
    // The section has to be out of the context before it is deleted, so the original bitmap goes
    // back in first.
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
};

// 24-bit pixel value (blue low byte) as a colour reference.
COLORREF AsRef(uint32_t bgr) { return RGB(BYTE(bgr >> 16), BYTE(bgr >> 8), BYTE(bgr)); }

}  // namespace

TEST(RasterDibDraw, ResampleMarginsPerDepth) {
  // 4 x 2 image, source rectangle from column 2 four columns wide: columns 4
  // and 5 lie outside and take the margin value.
  struct Case {
    int bpp;
    std::vector<uint32_t> colours;
    // What the integer and the fractional sampler put outside the source; they differ only for the
    // 1-bit table whose entry 0 is the lighter.
    uint32_t margin, marginF;
  };
  const Case cases[] = {
      {32, {}, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {24, {}, 0xFFFFFF, 0xFFFFFF},
      {16, {}, 0xFFFF, 0xFFFF},
      {8, std::vector<uint32_t>(256, 0), 255, 255},
      {4, std::vector<uint32_t>(16, 0), 15, 15},
      {1, {0x000000, 0xFFFFFF}, 1, 1},  // entry 1 lighter
      {1, {0xFFFFFF, 0x000000}, 0, 1},  // entry 0 lighter: the integer sampler takes it
      {1, {}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bits, " << c.colours.size() << " colours");
    Dib src = PatternDib(4, 2, c.bpp, c.colours);
    // Output columns 0 and 1 come from source columns 2 and 3, and output columns 2 and 3 are
    // margin.
    Freed out{ResampleDib(4, 2, 2, 0, 4, 2, src.h(), nullptr)};
    ASSERT_NE(out.p, nullptr);
    EXPECT_EQ(out.p->biWidth, 4);
    EXPECT_EQ(out.p->biClrUsed, src.h()->biClrUsed);
    EXPECT_EQ(out.p->biSizeImage, DWORD(Stride(4, c.bpp) * 2));
    for (int row = 0; row < 2; ++row)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Pixel(out.p, x, row), x < 2 ? Pattern(c.bpp, x + 2, row) : c.margin) << x << "," << row;

    // The fractional sampler widens its grid by source / inside width: 8 columns.
    Freed f{ResampleDibF(4, 2, 2.0, 0.0, 4.0, 2.0, src.h(), nullptr)};
    ASSERT_NE(f.p, nullptr);
    ASSERT_EQ(f.p->biWidth, 8);
    for (int row = 0; row < 2; ++row)
      for (int x = 0; x < 8; ++x) {
        // Each source column fills two output columns: x = 3 gives column 3, the last inside, and
        // x = 4 gives column 4, the first in the margin.
        const int col = x / 2 + 2;
        EXPECT_EQ(Pixel(f.p, x, row), col < 4 ? Pattern(c.bpp, col, row) : c.marginF) << x << "," << row;
      }
  }
}

TEST(RasterDibDraw, ResampleRejectsBadRectangles) {
  Dib src = PatternDib(4, 4, 24);
  struct Case {
    int ow, oh, sx, sy, sw, sh;
  };
  // In the last case just source column 3 of the 100 asked for exists, and its share of a single
  // output column is 1 * 1 / 100 = 0.
  const Case cases[] = {
      {0, 4, 0, 0, 4, 4}, {4, 0, 0, 0, 4, 4}, {4, 4, 0, 0, 0, 4}, {4, 4, 0, 0, 4, -1},
      {4, 4, 4, 0, 4, 4},   // starts at the right edge
      {4, 4, 0, 9, 4, 4},   // above the top
      {1, 4, 3, 0, 100, 4}, // inside part covers less than one output column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ow << " " << c.oh << " " << c.sx << " " << c.sy << " " << c.sw);
    EXPECT_EQ(ResampleDib(c.ow, c.oh, c.sx, c.sy, c.sw, c.sh, src.h(), nullptr), nullptr);
  }
  EXPECT_EQ(ResampleDib(4, 4, 0, 0, 4, 4, nullptr, nullptr), nullptr);
  Dib compressed = PatternDib(4, 4, 8, std::vector<uint32_t>(256, 0));
  // Nothing but this field changes, so the refusal comes from the compression and not from the
  // size or the colour table.
  compressed.h()->biCompression = 1;
  EXPECT_EQ(ResampleDib(2, 2, 0, 0, 4, 4, compressed.h(), nullptr), nullptr);
  Dib topDown = PatternDib(4, 4, 24);
  topDown.h()->biHeight = -4;
  EXPECT_EQ(ResampleDib(2, 2, 0, 0, 4, 4, topDown.h(), nullptr), nullptr);
}

TEST(RasterDibDraw, ResampleWideRowMapsEveryColumnExactly) {
  Dib src(100000, 1, 8, std::vector<uint32_t>(256, 0));
  // 100000 is a multiple of four, so the row has no padding. Neighbouring columns differ modulo
  // 251, so a sample that is one column off is noticed.
  for (int x = 0; x < 100000; ++x) DibBits(src.h())[x] = BYTE(x % 251);
  Freed out{ResampleDib(30000, 1, 0, 0, 100000, 1, src.h(), nullptr)};
  ASSERT_NE(out.p, nullptr);
  int wrong = 0;
  // The product needs 64 bits: at j = 29999 it is 2,999,900,000, beyond a signed 32-bit int, and
  // the division gives column 99996.
  for (int j = 0; j < 30000; ++j)
    if (DibBits(out.p)[j] != BYTE((int64_t(100000) * j / 30000) % 251)) ++wrong;
  EXPECT_EQ(wrong, 0);
}

TEST(RasterDibDraw, ResampleLimitedHalvesHugeEnlargements) {
  Dib src = PatternDib(10, 10, 8, std::vector<uint32_t>(256, 0));
  Freed out{ResampleDibLimited(8000, 8000, 0, 0, 10, 10, src.h(), nullptr)};
  ASSERT_NE(out.p, nullptr);
  EXPECT_EQ(out.p->biWidth, 4000);  // 64e6 -> 16e6 pixels
  EXPECT_EQ(out.p->biHeight, 4000);
  // 4000 x 6000 is 24 million pixels and is kept as asked, so the halving starts somewhere above
  // that.
  Freed kept{ResampleDibLimited(4000, 6000, 0, 0, 10, 10, src.h(), nullptr)};
  ASSERT_NE(kept.p, nullptr);
  EXPECT_EQ(kept.p->biWidth, 4000);
}

TEST(RasterDibDraw, StripsCoverTheDestinationExactly) {
  // StretchDIBits reports the source rows per call, so the sum counts strips.
  struct Case {
    int width, height, dpi, srcX;
    int strips;
  };
  const Case cases[] = {
      {1000, 800, 96, 0, 1},
      {3000, 800, 96, 0, 3},   // 3000 / 1200 + 1
      {3000, 800, 300, 0, 2},  // 72000 bits per row: 72000 / 64000 + 1
      {1100, 1300, 96, 0, 2},  // the height splits the width too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.dpi);
    Dib src = PatternDib(c.width, c.height, 24);
    Target t(c.width, c.height, RGB(1, 2, 3));
    GdiSetDeviceDpi(t.dc, c.dpi, c.dpi);
    // Three strips of an 800-row image report 3 * 800 = 2400 rows, though the picture is drawn
    // only once.
    EXPECT_EQ(StretchDibStrips(t.dc, 0, 0, c.width, c.height, 0, 0, c.width, c.height, nullptr, src.h(),
                               DIB_RGB_COLORS),
              c.strips * c.height);
    EXPECT_EQ(DibStretchBlt(t.dc, 0, 0, c.width, c.height, 0, 0, c.width, c.height, nullptr, src.h(), DIB_RGB_COLORS),
              c.strips * c.height);
    int wrong = 0;
    // Strips divide the width, so a bad seam would run down the picture. Every column is therefore
    // compared, but only one row in seven.
    for (int y = 0; y < c.height; y += 7)
      for (int x = 0; x < c.width; ++x)
        if (t.At(x, y) != AsRef(Pattern(24, x, c.height - 1 - y))) ++wrong;
    EXPECT_EQ(wrong, 0);
  }
  // Both origins negative lower the screen limit to 1000 pixels.
  Dib src = PatternDib(1100, 10, 24);
  Target t(1100, 10, 0);
  // At a limit of 1000, 1100 / 1000 + 1 = 2 strips of 10 rows report 20. The next call has a
  // single negative origin and stays in one strip.
  EXPECT_EQ(StretchDibStrips(t.dc, -5, -5, 1100, 10, 0, 0, 1100, 10, nullptr, src.h(), DIB_RGB_COLORS), 2 * 10);
  EXPECT_EQ(StretchDibStrips(t.dc, -5, 0, 1100, 10, 0, 0, 1100, 10, nullptr, src.h(), DIB_RGB_COLORS), 10);
  // The second call drew at x = -5 and y = 0, so screen column x shows source column x + 5, 1095
  // columns remain visible, and the top screen row is stored row 9.
  for (int x = 0; x < 1095; ++x) ASSERT_EQ(t.At(x, 0), AsRef(Pattern(24, x + 5, 9))) << x;
}

// On a high-resolution device an enlargement whose source starts right of
// column 0 is sampled to the destination size first (the sum of rows drawn is
// then the destination's); from column 0, or on a screen, it is drawn directly.
TEST(RasterDibDraw, HighResolutionSourceOffsetsArePreSampled) {
  Dib src = PatternDib(10, 10, 24);
  struct Case {
    int dpi, srcX, rows;
  } cases[] = {{300, 1, 20}, {300, 0, 5}, {96, 1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, source x " << c.srcX);
    Target t(20, 20, RGB(1, 2, 3));
    GdiSetDeviceDpi(t.dc, c.dpi, c.dpi);
    EXPECT_EQ(DibStretchBlt(t.dc, 0, 0, 20, 20, c.srcX, 0, 5, 5, nullptr, src.h(), DIB_RGB_COLORS), c.rows);
    // The source rectangle covers stored rows 0 to 4, so its row 4 lands at the top of the screen.
    if (c.rows == 20) EXPECT_EQ(t.At(0, 0), AsRef(Pattern(24, c.srcX, 4)));
  }
}

TEST(RasterDibDraw, StretchShrinksByNearestNeighbour) {
  // 8 x 8 into 4 x 4 and 3 x 5, plain and fractional, with source offsets.
  struct Case {
    int w, h, sx, sy, sw, sh;
    bool fractional;
  };
  const Case cases[] = {
      {4, 4, 0, 0, 8, 8, false}, {3, 5, 1, 2, 6, 6, false}, {4, 4, 0, 0, 8, 8, true}, {3, 3, 2, 1, 6, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " from " << c.sx << "," << c.sy << " F" << c.fractional);
    Dib src = PatternDib(8, 8, 24);
    Target t(c.w, c.h, RGB(1, 2, 3));
    const int r = c.fractional ? DibStretchBltF(t.dc, 0, 0, c.w, c.h, c.sx, c.sy, c.sw, c.sh, nullptr, src.h(),
                                                DIB_RGB_COLORS)
                               : DibStretchBlt(t.dc, 0, 0, c.w, c.h, c.sx, c.sy, c.sw, c.sh, nullptr, src.h(),
                                               DIB_RGB_COLORS);
    EXPECT_GT(r, 0);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        // Rows are scaled from the bottom and cut to whole numbers. In the 3 x 5 case screen row 0
        // is stored row 4, and 2 + 6 / 5 * 4 = 6.8 picks source row 6; column 2 picks 1 + 6 * 2 /
        // 3 = 5.
        const int storedOut = c.h - 1 - y;
        const int row = int(c.sy + double(c.sh) / c.h * storedOut);
        const int col = c.sx + c.sw * x / c.w;
        EXPECT_EQ(t.At(x, y), AsRef(Pattern(24, col, row))) << x << "," << y;
      }
  }
  Target t(4, 4, 0);
  // A zero destination width comes together with a null header, and the answer is still a plain 0.
  EXPECT_EQ(DibStretchBlt(t.dc, 0, 0, 0, 4, 0, 0, 8, 8, nullptr, nullptr, DIB_RGB_COLORS), 0);
  Dib src = PatternDib(8, 8, 24);
  EXPECT_EQ(DibStretchBlt(t.dc, 0, 0, 4, 4, 0, 0, 8, -8, nullptr, src.h(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(DibStretchBltF(t.dc, 0, 0, 4, 4, 0, 0, 0.0, 8, nullptr, src.h(), DIB_RGB_COLORS), 0);
}

namespace {

// A screen-compatible 4 x 3 bitmap: column 0 white, column 1 black, the rest red.
HBITMAP KeyedBitmap(int w, int h) {
  HDC screen = GetDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(screen, w, h);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, bm);
  // The pattern repeats every four columns, so a wide bitmap has white and black key pixels along
  // its whole length. The caller deletes the bitmap.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(mem, x, y, x % 4 == 0 ? RGB(255, 255, 255) : x % 4 == 1 ? 0 : RGB(200, 0, 0));
  // The bitmap must leave this context before a drawing function can select it into another one.
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return bm;
}

// A negative mode means keyed drawing, with the key colour in its low 24 bits: -1 gives 0xFFFFFF,
// white, and 0x80000000 gives 0, black. A pixel of the key colour leaves the background; mode 0
// copies everything.
COLORREF Expected(int x, int mode, COLORREF background) {
  const COLORREF c = x % 4 == 0 ? RGB(255, 255, 255) : x % 4 == 1 ? 0 : RGB(200, 0, 0);
  return mode < 0 && c == (COLORREF(mode) & 0xFFFFFF) ? background : c;
}

}  // namespace

TEST(RasterDibDraw, KeyedBitmapBlits) {
  const COLORREF green = RGB(0, 255, 0);
  struct Case {
    int mode, width, height;
    int drawnW, drawnH;
  };
  // The last case keys on red, 0xC8 being 200. Its size of 2 x 2 crops the bitmap instead of
  // scaling it, so just the white and the black column are drawn and no pixel is left out.
  const Case cases[] = {
      {0, 4, 3, 4, 3},
      {-1, 4, 3, 4, 3},                    // keys on white
      {int(0x80000000u), 4, 3, 4, 3},      // keys on black
      {-1, 0, 0, 4, 3},                    // the bitmap's own size
      {int(0x80000000u | 0xC8), 2, 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mode << std::dec << " " << c.width << "x" << c.height);
    HBITMAP bm = KeyedBitmap(4, 3);
    Target t(8, 6, green);
    // The offset leaves green on all sides of the picture, which exposes pixels drawn outside it.
    EXPECT_EQ(DrawBitmapTransparent(t.dc, bm, 1, 2, c.width, c.height, c.mode), 1);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= 1 && x < 1 + c.drawnW && y >= 2 && y < 2 + c.drawnH;
        EXPECT_EQ(t.At(x, y), inside ? Expected(x - 1, c.mode, green) : green) << x << "," << y;
      }
    DeleteObject(bm);
  }
}

TEST(RasterDibDraw, TiledPiecesJoinWithoutSeams) {
  const COLORREF green = RGB(0, 255, 0);
  const int widths[] = {2048, 4097};
  for (int w : widths) {
    for (int mode : {0, -1}) {
      SCOPED_TRACE(testing::Message() << w << " mode " << mode);
      HBITMAP bm = KeyedBitmap(w, 2);
      // The surface has a spare column at each side and a spare row on top, which must stay green.
      Target t(w + 2, 3, green);
      EXPECT_EQ(DrawBitmapTiled(t.dc, bm, 1, 1, w, 2, mode), 1);
      int wrong = 0;
      for (int x = 0; x < w + 2; ++x) {
        if (t.At(x, 0) != green) ++wrong;
        const COLORREF want = x >= 1 && x <= w ? Expected(x - 1, mode, green) : green;
        if (t.At(x, 1) != want || t.At(x, 2) != want) ++wrong;
      }
      EXPECT_EQ(wrong, 0);
      DeleteObject(bm);
    }
  }
  Target t(2, 2, green);
  EXPECT_EQ(DrawBitmapTiled(t.dc, nullptr, 0, 0, 2, 2, 0), 0);
}

TEST(RasterDibDraw, StretchedPiecesFromADeviceContext) {
  const COLORREF green = RGB(0, 255, 0);
  HBITMAP bm = KeyedBitmap(2100, 1);
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(src, bm);
  Target t(4200, 2, green);
  // The source is doubled in both directions, so screen columns 2k and 2k + 1 show source column
  // k, and the white columns stay green.
  EXPECT_EQ(StretchBltTransparentTiled(t.dc, 0, 0, 4200, 2, src, 0, 0, 2100, 1, -1), 1);
  int wrong = 0;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4200; ++x)
      if (t.At(x, y) != Expected(x / 2, -1, green)) ++wrong;
  EXPECT_EQ(wrong, 0);
  SelectObject(src, old);
  DeleteDC(src);
  DeleteObject(bm);
}

TEST(RasterDibDraw, DibRectPlainAndKeyed) {
  const COLORREF green = RGB(0, 255, 0);
  Dib src(4, 2, 24);
  // These are stored values with blue in the low byte, so 0x0000C8 is a blue of 200, and none but
  // the first two can match a key below.
  const uint32_t colours[4] = {0xFFFFFF, 0x000000, 0x0000C8, 0x102030};
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 4; ++x) SetPixelValue(src.h(), x, row, colours[x]);
  for (int mode : {0, -1, int(0x80000000u)}) {
    SCOPED_TRACE(mode);
    Target t(10, 4, green);
    EXPECT_EQ(DrawDibRect(t.dc, 1, 1, 8, 2, src.h(), 0, 0, 4, 2, mode), 1);
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(t.At(x, 0), green);
      COLORREF want = green;
      if (x >= 1 && x <= 8) {
        // Four source columns spread over eight: screen columns 1 and 2 show the first, 7 and 8
        // the last.
        want = AsRef(colours[(x - 1) / 2]);
        if (mode < 0 && want == (COLORREF(mode) & 0xFFFFFF)) want = green;
      }
      EXPECT_EQ(t.At(x, 1), want) << x;
      EXPECT_EQ(t.At(x, 2), want) << x;
    }
    Target whole(10, 4, green);
    EXPECT_EQ(DrawWholeDibThroughBitmap(whole.dc, 1, 1, 8, 2, src.h(), mode), 1);
    // Drawing the whole DIB by way of a bitmap must give the same row as the rectangle call above,
    // for plain and keyed modes alike.
    for (int x = 1; x <= 8; ++x) EXPECT_EQ(whole.At(x, 1), t.At(x, 1)) << x;
  }
  Target t(2, 2, green);
  EXPECT_EQ(DrawDibRect(t.dc, 0, 0, 2, 2, nullptr, 0, 0, 2, 2, 0), 0);
  // The temporary Dib lives until the full expression ends, so its header pointer is valid during
  // the call.
  EXPECT_EQ(DrawDibThroughBitmap(nullptr, 0, 0, 1, 1, nullptr, Dib(2, 2, 24).h(), 0, 0, 1, 1, 0), 0);
}
