// The keyed, half-transparent drawing of a scaled 24-bit picture, checked
// pixel by pixel against the steps it stands for: the direct drawing against
// its per-pixel rule, the drawing through the device context against the
// stretch, key mask and alpha blend done one after the other, each on
// devices of 24 and 32 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "image/DibBlend.h"
#include "image/DibTransparent.h"
#include "image/RasterDibDraw.h"
#include "platform/gdi/GdiTestCanvas.h"
#include "util/PackedTestDib.h"

namespace {

constexpr int kPathsW = 37, kPathsH = 23;  // the picture
constexpr int kAreaX = 3, kAreaY = 2, kAreaW = 16, kAreaH = 11;
constexpr COLORREF kPathsKey = RGB(200, 40, 90);

// A picture of many colours, every fifth pixel the key.
std::vector<uint8_t> PathsPicture() {
  std::vector<uint32_t> px;
  for (int y = 0; y < kPathsH; ++y)
    for (int x = 0; x < kPathsW; ++x)
      px.push_back((x + 3 * y) % 5 == 0 ? 0xC8285Au
                                        : uint32_t((7 * x + y) & 0xFF) << 16 | uint32_t((11 * y) & 0xFF) << 8 |
                                              uint32_t((x * y) & 0xFF));
  return PackedTestDib(kPathsW, kPathsH, 24, px);
}

// A ground of many colours under the drawing.
void PathsGround(GdiTestCanvas& c, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(c.dc, x, y, RGB((13 * x) & 0xFF, (29 * y) & 0xFF, (x + y) & 0xFF));
}

std::vector<COLORREF> PathsPixels(const GdiTestCanvas& c, int w, int h) {
  std::vector<COLORREF> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(c.At(x, y));
  return out;
}

// The first pixel where two pictures of the canvas size differ, or "same".
std::string PathsFirstDifference(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b, int w) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i])
      return "(" + std::to_string(i % w) + ", " + std::to_string(i / w) + "): " + std::to_string(a[i]) + " against " +
             std::to_string(b[i]);
  return "same";
}

const BITMAPINFOHEADER* PathsHead(const std::vector<uint8_t>& d) {
  return reinterpret_cast<const BITMAPINFOHEADER*>(d.data());
}

// The stretch onto white, the key mask and the alpha blend, one after the other.
void ReferenceThroughDc(HDC dc, const BITMAPINFOHEADER* dib, double sx, double sy, double sw, double sh, int alpha) {
  const int depth = GetDeviceCaps(dc, BITSPIXEL);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP image = CreateDibSectionBits(dc, kAreaW, kAreaH, depth, nullptr, nullptr);
  HGDIOBJ old = SelectObject(mem, image);
  PatBlt(mem, 0, 0, kAreaW, kAreaH, WHITENESS);
  SetStretchBltMode(mem, COLORONCOLOR);
  DibStretchBltF(mem, 0, 0, kAreaW, kAreaH, sx, sy, sw, sh, nullptr, dib, DIB_RGB_COLORS);
  SelectObject(mem, old);
  HDC back = CreateCompatibleDC(screen);
  HBITMAP backBitmap = CreateDibSectionBits(dc, kAreaW, kAreaH, depth, nullptr, nullptr);
  HGDIOBJ oldBack = SelectObject(back, backBitmap);
  BitBlt(back, 0, 0, kAreaW, kAreaH, dc, kAreaX, kAreaY, SRCCOPY);
  DrawBitmapTiled(back, image, 0, 0, kAreaW, kAreaH, static_cast<int>(0x80000000u | kPathsKey));
  AlphaBlendDc(dc, kAreaX, kAreaY, kAreaW, kAreaH, back, 0, 0, alpha, 0);
  SelectObject(back, oldBack);
  DeleteObject(backBitmap);
  DeleteDC(back);
  DeleteDC(mem);
  DeleteObject(image);
  ReleaseDC(nullptr, screen);
}

// The direct drawing's rule: the source pixel of each area pixel by the
// rounded-down column and the truncated row, both pictures' rows counted as
// stored (from the bottom), blended by (alpha x difference) >> 8; opaque
// pixels are the source's own.
void ReferenceDirect(GdiTestCanvas& c, const std::vector<uint8_t>& dib, double sx, double sy, double sw, double sh,
                     int alpha) {
  const BITMAPINFOHEADER* h = PathsHead(dib);
  const uint8_t* bits = dib.data() + sizeof(BITMAPINFOHEADER);
  const int stride = (kPathsW * 3 + 3) & ~3;
  for (int r = 0; r < kAreaH; ++r) {
    const int row = static_cast<int>(sy + (sh / kAreaH) * r);
    if (row < 0 || row >= h->biHeight) continue;
    const int y = kAreaY + kAreaH - 1 - r;
    for (int j = 0; j < kAreaW; ++j) {
      const int col = static_cast<int>(std::floor(j * (sw / kAreaW) + sx));
      if (col < 0 || col >= h->biWidth) continue;
      const uint8_t* s = bits + stride * row + 3 * col;
      if (RGB(s[2], s[1], s[0]) == kPathsKey) continue;
      const COLORREF d = c.At(kAreaX + j, y);
      auto mix = [&](int dv, int sv) {
        return static_cast<BYTE>(alpha >= 255 ? sv : dv + ((alpha * (sv - dv)) >> 8));
      };
      SetPixel(c.dc, kAreaX + j, y,
               RGB(mix(GetRValue(d), s[2]), mix(GetGValue(d), s[1]), mix(GetBValue(d), s[0])));
    }
  }
}

}  // namespace

TEST(DibTransparentPaths, KeyedHalfTransparentDrawingMatchesItsStepsOnBothDeviceDepths) {
  const std::vector<uint8_t> dib = PathsPicture();
  struct Case {
    double sx, sy, sw, sh;
  } cases[] = {{0, 0, kPathsW, kPathsH}, {2.5, 1.25, 30.5, 19.75}, {-3, -2, 20, 9}};
  for (int depth : {24, 32}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << " source x " << k.sx);
      GdiTestCanvas drawn(24, 16, depth), expected(24, 16, depth);
      PathsGround(drawn, 24, 16);
      PathsGround(expected, 24, 16);
      EXPECT_EQ(DrawDibTransparent(drawn.dc, kAreaX, kAreaY, kAreaX + kAreaW - 1, kAreaY + kAreaH - 1, PathsHead(dib),
                                   k.sx, k.sy, k.sx + k.sw, k.sy + k.sh, 128, 0x80000000u | kPathsKey, 0, 0, nullptr),
                1);
      ReferenceThroughDc(expected.dc, PathsHead(dib), k.sx, k.sy, k.sw, k.sh, 128);
      EXPECT_EQ(PathsFirstDifference(PathsPixels(drawn, 24, 16), PathsPixels(expected, 24, 16), 24), "same");

      PathsGround(drawn, 24, 16);
      PathsGround(expected, 24, 16);
      EXPECT_EQ(DrawDibTransparentDirect(drawn.dc, kAreaX, kAreaY, kAreaX + kAreaW - 1, kAreaY + kAreaH - 1,
                                         PathsHead(dib), k.sx, k.sy, k.sx + k.sw, k.sy + k.sh, 128,
                                         0x80000000u | kPathsKey, 0, 0, nullptr),
                1);
      ReferenceDirect(expected, dib, k.sx, k.sy, k.sw, k.sh, 128);
      EXPECT_EQ(PathsFirstDifference(PathsPixels(drawn, 24, 16), PathsPixels(expected, 24, 16), 24), "same");
    }
  }
}

// Opaque keyed drawing leaves the key out and puts every other pixel down in
// its own colour: a bright one keeps its 255.
TEST(DibTransparentPaths, OpaqueKeyedDirectDrawingKeepsTheSourceColours) {
  std::vector<uint8_t> dib = PathsPicture();
  uint8_t* first = dib.data() + sizeof(BITMAPINFOHEADER) + 3;  // stored row 0, column 1: not the key
  first[0] = first[1] = first[2] = 255;
  for (int depth : {24, 32}) {
    SCOPED_TRACE(depth);
    GdiTestCanvas drawn(24, 16, depth), expected(24, 16, depth);
    PathsGround(drawn, 24, 16);
    PathsGround(expected, 24, 16);
    EXPECT_EQ(DrawDibTransparentDirect(drawn.dc, kAreaX, kAreaY, kAreaX + kAreaW - 1, kAreaY + kAreaH - 1,
                                       PathsHead(dib), 0, 0, kAreaW, kAreaH, 255, 0x80000000u | kPathsKey, 0, 0,
                                       nullptr),
              1);
    ReferenceDirect(expected, dib, 0, 0, kAreaW, kAreaH, 255);
    EXPECT_EQ(PathsFirstDifference(PathsPixels(drawn, 24, 16), PathsPixels(expected, 24, 16), 24), "same");
    EXPECT_EQ(drawn.At(kAreaX + 1, kAreaY + kAreaH - 1), RGB(255, 255, 255));
  }
}
