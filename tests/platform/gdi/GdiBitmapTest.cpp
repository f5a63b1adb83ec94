/*
 * Checks the bitmap layer down to its stored bytes: row order and padding, colour tables, refused
 * headers, and exchange with cairo and libpng. Tests draw through a device context and then look
 * at the memory behind the bitmap, or go the other way, so drawing and storage check each other.
 * Expected values come from plain arithmetic or the slow search written here, and fixed seeds make
 * a failure repeat. Objects are selected out of a context before they are deleted, and a locked
 * cairo surface is unlocked before GDI reads the pixels.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GdiTestCanvas.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiColor.h"

namespace {

// A BITMAPINFO with room for a full colour table.
struct Info {
  BITMAPINFOHEADER h;
  RGBQUAD colors[256];
};

// The leading 40 is the header's own size in bytes. A colour count of zero stands for the full
// table of the depth, and a negative h describes a top-down image.
Info MakeInfo(int w, int h, int bpp) {
  Info i{};
  i.h = BITMAPINFOHEADER{40, w, h, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
  return i;
}

const COLORREF kColours[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 0, 255)};

}  // namespace

TEST(GdiBitmap, DibRoundTripsThroughEveryDepth) {
  // Draw four colours, read them out at each depth, write them back into a
  // fresh 24-bit picture and compare.
  for (int bpp : {1, 4, 8, 16, 24, 32}) {
    GdiTestCanvas src(7, 3);
    for (int x = 0; x < 7; ++x)
      for (int y = 0; y < 3; ++y) SetPixelV(src.dc, x, y, kColours[(x + y) % (bpp == 1 ? 2 : 4)]);
    Info info = MakeInfo(7, 3, bpp);
    // With no buffer this call copies no pixels but fills in the header. It has to run first
    // because biSizeImage, zero until then, sizes the buffer for the real read: at 24 bits a row
    // is 7 x 3 = 21 bytes padded to 24, so three rows need 72.
    ASSERT_EQ(GetDIBits(src.dc, src.bm, 0, 3, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 3) << bpp;
    std::vector<BYTE> bits(info.h.biSizeImage);
    ASSERT_EQ(GetDIBits(src.dc, src.bm, 0, 3, bits.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 3);
    GdiTestCanvas dst(7, 3);
    ASSERT_EQ(SetDIBits(dst.dc, dst.bm, 0, 3, bits.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 3);
    for (int x = 0; x < 7; ++x)
      for (int y = 0; y < 3; ++y) EXPECT_EQ(dst.At(x, y), src.At(x, y)) << bpp << " bits at " << x << "," << y;
  }
}

TEST(GdiBitmap, TwentyFourBitSectionIsStoredBottomUp) {
  GdiTestCanvas c(3, 2, 24, true);
  SetPixelV(c.dc, 0, 0, RGB(1, 2, 3));  // top-left pixel
  const BYTE* bits = static_cast<const BYTE*>(c.bits);
  const int stride = 12;  // 3 x 3 bytes padded to 4
  EXPECT_EQ(bits[stride + 0], 3);  // blue first, in the last stored row
  EXPECT_EQ(bits[stride + 1], 2);
  EXPECT_EQ(bits[stride + 2], 1);
  DIBSECTION ds;
  // A return of the full DIBSECTION size shows that the bitmap is a section; the positive height
  // checked below marks bottom-up storage.
  ASSERT_EQ(GetObject(c.bm, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidthBytes, stride);
  EXPECT_EQ(ds.dsBm.bmBits, c.bits);
  EXPECT_EQ(ds.dsBmih.biHeight, 2);
}

TEST(GdiBitmap, PalettedSectionDrawsWithTheNearestEntry) {
  Info info = MakeInfo(4, 1, 8);
  // Limits the table to the two entries set below; a count of zero would mean 256.
  info.h.biClrUsed = 2;
  info.colors[0] = RGBQUAD{0, 0, 0, 0};
  info.colors[1] = RGBQUAD{0, 0, 200, 0};  // dark red
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bm, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  SetPixelV(dc, 2, 0, RGB(255, 0, 0));
  // Pure red is 55 away from entry 1 (55 x 55 = 3025) and 255 away from entry 0 (65025), so index
  // 1 is stored. Reading back gives that entry's red, 200, and not the 255 asked for.
  EXPECT_EQ(static_cast<BYTE*>(bits)[2], 1);
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(200, 0, 0));
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

// The nearest entry as a plain search finds it: the first of the least
// squared distance.
uint32_t NearestEntry(const std::vector<uint32_t>& palette, uint32_t xrgb) {
  uint32_t best = 0;
  int bestD = INT32_MAX;
  for (size_t i = 0; i < palette.size(); ++i) {
    int d = 0;
    for (int shift : {16, 8, 0}) {
      const int c = int((palette[i] >> shift) & 0xFF) - int((xrgb >> shift) & 0xFF);
      d += c * c;
    }
    // Strictly less, so a later entry at the same distance does not displace an earlier one. The
    // sum is at most 3 x 255 x 255 = 195075, and an empty palette gives index 0.
    if (d < bestD) bestD = d, best = static_cast<uint32_t>(i);
  }
  return best;
}

// Colours met again, colours that share a slot of the remembered ones, and a
// table replaced between them: every pixel still gets its nearest entry.
TEST(GdiBitmap, EightBitPixelsTakeTheNearestEntryOfTheTableTheyHaveNow) {
  std::unique_ptr<GdiBitmap> bm(GdiBitmap::Create(64, 64, 8, false, true));
  ASSERT_NE(bm, nullptr);
  std::vector<uint32_t> colours;
  uint32_t seed = 12345;
  for (int i = 0; i < 6000; ++i) {
    // A linear congruential step in unsigned arithmetic, which wraps by definition, so each run
    // tests the same colours.
    seed = seed * 1103515245u + 12345u;
    colours.push_back((seed >> 8) & 0xFFFFFF);
  }
  // Asks again for 3000 of the colours above in a scattered order; 7 shares no factor with 6000,
  // so no index comes up twice in this loop.
  for (int i = 0; i < 3000; ++i) colours.push_back(colours[size_t(i * 7 % 6000)]);
  // Green levels in steps of 5 at the red and blue that the paired table uses, so some fall midway
  // between two entries. Level 40 is one: entries 4 and 5 of pairs hold 37 and 43, both 3 away,
  // and entry 4 must win.
  for (uint32_t g = 0; g < 256; g += 5) colours.push_back(0x800000u | g << 8 | 0x80u);
  std::vector<uint32_t> grey(256);
  for (uint32_t i = 0; i < 256; ++i) grey[i] = i * 0x010101u;
  // Random tables holding repeated entries, and entries in pairs at the same
  // distance on either side of a green level (the first of a tie wins).
  std::vector<uint32_t> repeated, pairs;
  for (int i = 0; i < 256; ++i) {
    seed = seed * 1103515245u + 12345u;
    repeated.push_back(i % 3 == 2 ? repeated[size_t(i / 2)] : (seed >> 8) & 0xFFFFFF);
    const uint32_t g = uint32_t(i / 2 % 16) * 16 + 8, d = uint32_t(i / 2 % 8 + 1);
    pairs.push_back(0x800080u | (i % 2 ? g + d : g - d) << 8);
  }
  const std::vector<std::vector<uint32_t>> tables = {
      {}, grey, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, repeated, pairs, {0x123456},
      std::vector<uint32_t>(grey.rbegin(), grey.rend())};
  for (int bpp : {8, 4}) {
    for (size_t round = 0; round < tables.size(); ++round) {
      SCOPED_TRACE(testing::Message() << bpp << " bits, table " << round);
      // The 8-bit rounds share one bitmap, so whatever it remembers about colours under one table
      // meets the next table. The 4-bit rounds each start from a new bitmap.
      std::unique_ptr<GdiBitmap> own(bpp == 8 ? nullptr : GdiBitmap::Create(8, 8, bpp, false, true));
      GdiBitmap* target = own ? own.get() : bm.get();
      // Round 0 keeps the table the bitmap was created with; the empty first item of the list just
      // holds its place.
      if (round > 0) target->SetPalette(tables[round]);
      // Read back from the bitmap, since 4-bit pixels cannot index the 256 entries some of these
      // tables have, and the search must see the same entries as Encode.
      const std::vector<uint32_t> palette = target->Palette();
      int wrong = 0;
      for (uint32_t c : colours) wrong += target->Encode(c) != NearestEntry(palette, c);
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(GdiBitmap, BadHeadersAreRefused) {
  HDC dc = CreateCompatibleDC(nullptr);
  struct Case {
    const char* what;
    BITMAPINFOHEADER h;
  } cases[] = {
      {"zero width", {40, 0, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0}},
      {"zero height", {40, 4, 0, 1, 24, BI_RGB, 0, 0, 0, 0, 0}},
      {"odd depth", {40, 4, 4, 1, 12, BI_RGB, 0, 0, 0, 0, 0}},
      {"short header", {12, 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0}},
      {"compressed", {40, 4, 4, 1, 8, BI_RLE8, 0, 0, 0, 0, 0}},
      {"two planes", {40, 4, 4, 2, 24, BI_RGB, 0, 0, 0, 0, 0}},
      {"huge", {40, 100000, 100000, 1, 32, BI_RGB, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // The non-null start value shows that a refused call clears the pointer and does not merely
    // leave it alone.
    void* bits = reinterpret_cast<void*>(1);
    // The pointer leads to a bare header with no colour table after it, so the refusal has to come
    // from the header fields. The huge case would need 100000 x 100000 x 4 bytes, 40 billion, more
    // than 32 bits can count.
    EXPECT_EQ(CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&c.h), DIB_RGB_COLORS, &bits, nullptr, 0),
              nullptr)
        << c.what;
    EXPECT_EQ(bits, nullptr) << c.what;
  }
  EXPECT_EQ(CreateDIBSection(dc, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
  DeleteDC(dc);
}

TEST(GdiBitmap, CompatibleBitmapOfAFreshMemoryContextIsMonochrome) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  // A new memory context has a one-pixel monochrome bitmap selected, and compatibility goes by
  // that bitmap, so this one gets 1 bit per pixel although the context was made from a 32-bit
  // screen.
  HBITMAP mono = CreateCompatibleBitmap(mem, 4, 4);
  HBITMAP colour = CreateCompatibleBitmap(screen, 4, 4);
  BITMAP b;
  GetObject(mono, sizeof b, &b);
  EXPECT_EQ(b.bmBitsPixel, 1);
  GetObject(colour, sizeof b, &b);
  EXPECT_EQ(b.bmBitsPixel, 32);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  GdiSetDeviceDpi(mem, 300, 300);
  EXPECT_EQ(GetDeviceCaps(mem, LOGPIXELSY), 300);
  DeleteObject(mono);
  DeleteObject(colour);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

namespace {

// Reads a PNG file back with libpng as rows of 0x00RRGGBB.
bool ReadPng(const std::string& path, int& w, int& h, std::vector<uint32_t>& px) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by a longjmp to this point, so a damaged file ends here, with the reader
  // released and the file closed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  // The transforms bring samples to 8 bits and drop alpha. The loop below steps 3 bytes per pixel,
  // so it needs an RGB or RGBA file; grey and palette images are not expanded.
  png_read_png(png, info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_STRIP_ALPHA, nullptr);
  w = static_cast<int>(png_get_image_width(png, info));
  h = static_cast<int>(png_get_image_height(png, info));
  // The rows belong to the png structures, so the pixels are copied out before those are
  // destroyed.
  png_bytepp rows = png_get_rows(png, info);
  px.clear();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const png_bytep p = rows[y] + 3 * x;
      px.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

}  // namespace

TEST(GdiBitmap, PictureWrittenThroughCairoReadsBackWithLibpng) {
  GdiTestCanvas c(16, 12);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(c.dc, pen);
  HBRUSH br = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255));
  HGDIOBJ oldBr = SelectObject(c.dc, br);
  Rectangle(c.dc, 1, 1, 15, 11);
  SelectObject(c.dc, oldBr);
  SelectObject(c.dc, old);
  DeleteObject(br);
  DeleteObject(pen);
  // Other drawing layers work on the same pixels through a cairo surface.
  cairo_surface_t* s = c.bm->LockSurface();
  const char* tmp = std::getenv("KVT_TEST_TMP");
  const std::string path = std::string(tmp ? tmp : "/tmp") + "/gdi-picture.png";
  ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
  c.bm->UnlockSurface(s);
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(ReadPng(path, w, h, px));
  ASSERT_EQ(w, 16);
  ASSERT_EQ(h, 12);
  // COLORREF keeps red in the low byte while ReadPng puts it in bits 16 to 23, hence the
  // conversion by GdiXrgb.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(px[size_t(y * w + x)], GdiXrgb(c.At(x, y))) << x << "," << y;
  std::remove(path.c_str());
}

TEST(GdiBitmap, CairoDrawingOnATwentyFourBitSectionLandsInItsBits) {
  GdiTestCanvas c(4, 4);
  // Cairo has no image format of packed 3-byte pixels (its RGB24 takes 4 bytes each), so this
  // covers the way back into the section, complete once UnlockSurface returns.
  cairo_surface_t* s = c.bm->LockSurface();
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_rectangle(cr, 1, 1, 2, 2);
  cairo_fill(cr);
  cairo_destroy(cr);
  c.bm->UnlockSurface(s);
  EXPECT_EQ(c.At(1, 1), RGB(0, 255, 0));
  EXPECT_EQ(c.At(3, 3), RGB(255, 255, 255));
}

TEST(GdiBitmap, PackedDibAndCairoSurfaceConvertBothWays) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3, 2);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, 1, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  for (int bpp : {4, 8, 16, 24, 32}) {
    const std::vector<BYTE> dib = GdiDibFromSurface(s, bpp);
    ASSERT_FALSE(dib.empty()) << bpp;
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(dib.data());
    EXPECT_EQ(bmi->bmiHeader.biHeight, 2);
    // A packed DIB is header, colour table, then bits. The offset relies on biClrUsed holding the
    // real number of entries even for a full table: 16 entries put the bits at 40 + 64 = 104.
    const BYTE* bits = dib.data() + 40 + bmi->bmiHeader.biClrUsed * 4;
    cairo_surface_t* back = GdiSurfaceFromDib(bmi, bits, DIB_RGB_COLORS, false);
    ASSERT_NE(back, nullptr);
    cairo_surface_flush(back);
    const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(back));
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFF0000u) << bpp;
    EXPECT_EQ(px[1] & 0xFFFFFF, 0xFFFFFFu) << bpp;
    cairo_surface_destroy(back);
  }
  cairo_surface_destroy(s);
  BITMAPINFOHEADER bad{40, 0, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const BYTE none[4] = {};
  EXPECT_EQ(GdiSurfaceFromDib(reinterpret_cast<const BITMAPINFO*>(&bad), none, DIB_RGB_COLORS, false), nullptr);
}

TEST(GdiBitmap, SolidSpansOfEveryLengthAndStartFillExactlyTheirPixels) {
  GdiTestCanvas canvas(120, 1);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  // Starts 0 to 19 and widths 0 to 90 vary both alignment and length of the 3-byte pattern, and
  // width 0 must draw nothing. The furthest span ends before column 109, so at least 11 white
  // pixels remain on the right to show an overrun.
  for (int x0 = 0; x0 < 20; ++x0)
    for (int w = 0; w <= 90; ++w) {
      PatBlt(canvas.dc, 0, 0, 120, 1, WHITENESS);
      RECT rc{x0, 0, x0 + w, 1};
      FillRect(canvas.dc, &rc, brush);
      const auto* row = static_cast<const uint8_t*>(canvas.bits);
      for (int x = 0; x < 120; ++x) {
        const bool in = x >= x0 && x < x0 + w;
        ASSERT_EQ(row[3 * x], in ? 3 : 255) << x0 << ' ' << w << ' ' << x;
        ASSERT_EQ(row[3 * x + 1], in ? 2 : 255) << x0 << ' ' << w << ' ' << x;
        ASSERT_EQ(row[3 * x + 2], in ? 1 : 255) << x0 << ' ' << w << ' ' << x;
      }
    }
  DeleteObject(brush);
}

TEST(GdiBitmap, CanvasReadOutAsTwentyFourBitsKeepsEveryPixelAndThePadding) {
  // The canvas's words, top byte included, hold arbitrary values; the 24-bit
  // DIB must hold each pixel's blue, green and red in the DIB layout, and
  // the padding of each row, and the rows of a band not asked for, as the
  // caller left them.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int width = 1; width <= 33; ++width)
    for (int height : {1, 2, 5})
      for (bool bottomUp : {true, false}) {
        HDC screen = GetDC(nullptr);
        HBITMAP canvas = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        ASSERT_TRUE(canvas);
        ASSERT_EQ(canvas->Bpp(), 32);
        std::vector<uint32_t> words(size_t(width) * height);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            words[size_t(y) * width + x] = next();
            std::memcpy(canvas->Row(y) + 4 * x, &words[size_t(y) * width + x], 4);
          }
        Info info = MakeInfo(width, bottomUp ? height : -height, 24);
        // Rows are padded to 4 bytes: width 5 gives 15, stored as 16, so byte 15 is padding.
        const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
        constexpr BYTE kLeft = 0xA5;
        std::vector<BYTE> bits(stride * height + 64, kLeft);
        // Height 5 asks for stored rows 1 to 4 and leaves row 0 out; heights 1 and 2 are read
        // whole.
        const int first = height > 2 ? 1 : 0, count = height - first;
        // The band of stored rows [first, height).
        BYTE* band = bits.data() + stride * first;
        HDC dc = CreateCompatibleDC(nullptr);
        ASSERT_EQ(GetDIBits(dc, canvas, UINT(first), UINT(count), band, reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS),
                  count);
        DeleteDC(dc);
        for (int s = 0; s < height; ++s) {
          const BYTE* row = bits.data() + stride * s;
          const int top = bottomUp ? height - 1 - s : s;  // the picture row stored at s
          for (size_t i = 0; i < stride; ++i) {
            const size_t x = i / 3;
            BYTE want = kLeft;
            // Byte i of a row belongs to pixel i / 3 and channel i % 3, with blue first because it
            // sits lowest in the word. In the padding i / 3 reaches the width, so the marker byte
            // is expected.
            if (s >= first && x < size_t(width)) want = BYTE(words[size_t(top) * width + x] >> (8 * (i % 3)));
            ASSERT_EQ(row[i], want) << width << "x" << height << (bottomUp ? " bottom-up" : " top-down")
                                    << " stored row " << s << " byte " << i;
          }
        }
        for (size_t i = stride * height; i < bits.size(); ++i) ASSERT_EQ(bits[i], kLeft) << width << " past the end";
        DeleteObject(canvas);
      }
}

TEST(GdiBitmap, BitmapMadeFilledHoldsTheBytesOfOneClearedAndPainted) {
  // Every byte of a bitmap made in one colour, padding included, is the one a
  // cleared bitmap of the same shape holds after a PatBlt of that colour; a
  // block of a large bitmap first dirtied and given back must not show through.
  struct Shape {
    int width, height, bpp;
  };
  std::vector<Shape> shapes{{700, 400, 32}, {700, 400, 24}};
  for (int bpp : {1, 4, 8, 24, 32})
    for (int width = 1; width <= 33; ++width) shapes.push_back({width, 3, bpp});
  for (const Shape& s : shapes)
    for (COLORREF colour : {RGB(255, 255, 255), RGB(0, 0, 0)}) {
      {
        std::unique_ptr<GdiBitmap> dirty(GdiBitmap::Create(s.width, s.height, s.bpp, false, false));
        ASSERT_TRUE(dirty);
        // The bitmap is freed at the end of this block, so the allocator may hand the same 0x5A
        // bytes to the next one.
        std::memset(dirty->Bits(), 0x5A, size_t(dirty->Stride()) * s.height);
      }
      std::unique_ptr<GdiBitmap> filled(GdiBitmap::CreateFilled(s.width, s.height, s.bpp, false, false, GdiXrgb(colour)));
      std::unique_ptr<GdiBitmap> painted(GdiBitmap::Create(s.width, s.height, s.bpp, false, false));
      ASSERT_TRUE(filled && painted);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, painted.get());
      PatBlt(dc, 0, 0, s.width, s.height, colour == RGB(0, 0, 0) ? BLACKNESS : WHITENESS);
      SelectObject(dc, old);
      DeleteDC(dc);
      const size_t bytes = size_t(painted->Stride()) * s.height;
      ASSERT_EQ(std::memcmp(filled->Bits(), painted->Bits(), bytes), 0)
          << s.width << "x" << s.height << " at " << s.bpp << " bits, colour " << std::hex << colour;
    }
}
