// Polygons drawn straight from the caller's points and coverage blended in
// place must give the pixels of the general way, which copies every ring
// into a figure and every row of the picture into words: random rings,
// pens, brushes, fill rules, clips and masks, compared byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "GdiTestCanvas.h"
#include "platform/gdi/GdiColor.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiRaster.h"

namespace {

constexpr int kDirectW = 61, kDirectH = 47;

// The general way: rings as closed figures of device points, filled by the
// brush, then stroked by the pen.
void FiguresPolyPolygon(HDC dc, const std::vector<POINT>& pts, const std::vector<INT>& counts) {
  GdiFigures figs;
  size_t at = 0;
  for (INT n : counts) {
    GdiPathData::Figure f;
    f.closed = true;
    for (INT i = 0; i < n; ++i) f.pts.push_back(GdiPointF{double(pts[at + i].x), double(pts[at + i].y)});
    at += size_t(n);
    figs.push_back(std::move(f));
  }
  GdiPolygonSet set;
  for (const auto& f : figs) set.AddContour(f.pts.data(), f.pts.size());
  GdiFillPolygons(*dc, set, GetPolyFillMode(dc) == WINDING, dc->State().brush.get());
  GdiStrokeFigures(*dc, figs);
}

std::vector<uint8_t> DibBytes(const GdiTestCanvas& c, int bpp) {
  const size_t stride = size_t((kDirectW * bpp + 31) / 32 * 4);
  const auto* p = static_cast<const uint8_t*>(c.bits);
  return std::vector<uint8_t>(p, p + stride * kDirectH);
}

struct DrawTools {
  HGDIOBJ pen, brush;
};

DrawTools RandomDrawTools(std::mt19937& rng) {
  const COLORREF colour = RGB(rng() % 256, rng() % 256, rng() % 256);
  HGDIOBJ pen = nullptr;
  switch (rng() % 5) {
    case 0: pen = GetStockObject(NULL_PEN); break;
    case 1: pen = CreatePen(PS_SOLID, 0, colour); break;
    case 2: pen = CreatePen(PS_DOT, 1, colour); break;
    case 3: pen = CreatePen(PS_SOLID, 3, colour); break;  // a wide pen takes the general way
    default: pen = GetStockObject(BLACK_PEN); break;
  }
  HGDIOBJ brush = nullptr;
  switch (rng() % 4) {
    case 0: brush = GetStockObject(NULL_BRUSH); break;
    case 1: brush = CreateHatchBrush(HS_DIAGCROSS, RGB(rng() % 256, 0, 90)); break;
    default: brush = CreateSolidBrush(RGB(rng() % 256, rng() % 256, rng() % 256)); break;
  }
  return {pen, brush};
}

void ReleaseDrawTools(DrawTools t) {
  DeleteObject(t.pen);  // stock objects refuse, as they should
  DeleteObject(t.brush);
}

}  // namespace

TEST(GdiDirectDraw, PolyPolygonGivesThePixelsOfTheFigureWay) {
  std::mt19937 rng(97);
  int drawn = 0;
  for (int round = 0; round < 3000; ++round) {
    const int bpp = round % 3 == 0 ? 32 : 24;
    std::vector<INT> counts(1 + rng() % 4);
    std::vector<POINT> pts;
    for (INT& n : counts) {
      n = 2 + INT(rng() % 14);
      for (INT i = 0; i < n; ++i) {
        POINT p{LONG(int(rng() % 100) - 20), LONG(int(rng() % 80) - 16)};
        // Now and then a point far out, where the figure way clamps.
        if (rng() % 200 == 0) p.x = rng() % 2 ? 1500000000 : -1500000000;
        pts.push_back(p);
      }
    }
    const DrawTools tools = RandomDrawTools(rng);
    const int mode = rng() % 2 ? WINDING : ALTERNATE;
    const bool clipped = rng() % 3 == 0;
    const int bk = rng() % 2 ? OPAQUE : TRANSPARENT;
    const bool bottomUp = rng() % 2 == 0;
    std::vector<uint8_t> got, want;
    for (int way = 0; way < 2; ++way) {
      GdiTestCanvas c(kDirectW, kDirectH, bpp, bottomUp);
      const HGDIOBJ oldPen = SelectObject(c.dc, tools.pen), oldBrush = SelectObject(c.dc, tools.brush);
      SetPolyFillMode(c.dc, mode);
      SetBkMode(c.dc, bk);
      SetBkColor(c.dc, RGB(10, 200, 30));
      if (clipped) {
        HRGN a = CreateRectRgn(3, 2, 30, 40), b = CreateRectRgn(25, 10, 58, 20);
        CombineRgn(a, a, b, RGN_OR);
        SelectClipRgn(c.dc, a);
        DeleteObject(a);
        DeleteObject(b);
      }
      if (way == 0)
        ASSERT_TRUE(PolyPolygon(c.dc, pts.data(), counts.data(), int(counts.size())));
      else
        FiguresPolyPolygon(c.dc, pts, counts);
      (way == 0 ? got : want) = DibBytes(c, bpp);
      SelectObject(c.dc, oldPen);
      SelectObject(c.dc, oldBrush);
    }
    ReleaseDrawTools(tools);
    ASSERT_EQ(got, want) << "round " << round;
    drawn += got != std::vector<uint8_t>(got.size(), 0xFF);
  }
  EXPECT_GT(drawn, 2000);  // the rings mostly show on the picture
}

TEST(GdiDirectDraw, PolyPolygonRefusesARingOfFewerThanTwoPointsBeforeDrawing) {
  GdiTestCanvas c(8, 8);
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  const POINT pts[5] = {{0, 0}, {7, 0}, {7, 7}, {0, 7}, {3, 3}};
  const INT counts[2] = {4, 1};
  EXPECT_FALSE(PolyPolygon(c.dc, pts, counts, 2));
  EXPECT_EQ(c.Count(RGB(255, 255, 255)), 64);
}

TEST(GdiDirectDraw, CoverageBlendsInPlaceAsRowsReadAndWrittenBack) {
  std::mt19937 rng(1997);
  for (int round = 0; round < 2000; ++round) {
    const int bpp = round % 4 == 0 ? 24 : 32;
    const bool bottomUp = rng() % 2 == 0;
    GdiTestCanvas c(kDirectW, kDirectH, bpp, bottomUp);
    const size_t stride = size_t((kDirectW * bpp + 31) / 32 * 4);
    auto* bits = static_cast<uint8_t*>(c.bits);
    // The fourth byte of 32-bit pixels may hold anything other layers left.
    for (size_t i = 0; i < stride * kDirectH; ++i) bits[i] = uint8_t(rng());
    const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 20), mstride = w + int(rng() % 5);
    const int x = int(rng() % (kDirectW + 20)) - 10, y = int(rng() % (kDirectH + 10)) - 5;
    std::vector<uint8_t> mask(size_t(mstride) * size_t(h));
    for (uint8_t& m : mask) {
      const unsigned r = rng() % 8;
      m = r < 3 ? 0 : r < 5 ? 255 : uint8_t(rng());
    }
    if (rng() % 4 == 0)  // rows with nothing covered
      for (int i = 0; i < mstride; ++i) mask[size_t(i)] = 0;
    if (rng() % 2 == 0)  // glyphs with wide empty margins
      for (int j = 0; j < h; ++j) {
        const int lead = int(rng() % unsigned(w + 1)), trail = int(rng() % unsigned(w + 1));
        for (int i = 0; i < w; ++i)
          if (i < lead || i >= w - trail) mask[size_t(j) * size_t(mstride) + size_t(i)] = 0;
      }
    const COLORREF colour = RGB(rng() % 256, rng() % 256, rng() % 256);
    const bool clipped = rng() % 2 == 0;
    RECT keep[2] = {{2, 1, 40, 30}, {20, 25, 59, 44}};
    if (clipped) {
      HRGN a = CreateRectRgnIndirect(&keep[0]), b = CreateRectRgnIndirect(&keep[1]);
      CombineRgn(a, a, b, RGN_OR);
      SelectClipRgn(c.dc, a);
      DeleteObject(a);
      DeleteObject(b);
    }
    // The expected pixels: within the clip, each row between its first and
    // last covered mask pixel is read as colours, blended and written back.
    std::vector<uint8_t> want(bits, bits + stride * kDirectH);
    auto inside = [&](int px, int py) {
      if (px < 0 || py < 0 || px >= kDirectW || py >= kDirectH) return false;
      if (!clipped) return true;
      for (const RECT& r : keep)
        if (px >= r.left && px < r.right && py >= r.top && py < r.bottom) return true;
      return false;
    };
    const uint32_t cx = GdiXrgb(colour);
    for (int j = 0; j < h; ++j) {
      const uint8_t* m = mask.data() + size_t(j) * size_t(mstride);
      int first = 0, last = w;
      while (first < w && !m[first]) ++first;
      if (first == w) continue;
      while (!m[last - 1]) --last;
      for (int i = first; i < last; ++i) {
        const int px = x + i, py = y + j;
        if (!inside(px, py)) continue;
        const int row = bottomUp ? kDirectH - 1 - py : py;
        uint8_t* d = want.data() + size_t(row) * stride + size_t(px) * size_t(bpp / 8);
        const uint32_t k = m[i];
        for (int ch = 0; ch < 3; ++ch)
          d[ch] = uint8_t(((cx >> (8 * ch) & 0xFF) * k + d[ch] * (255 - k) + 127) / 255);
        if (bpp == 32) d[3] = 0;
      }
    }
    GdiBlendCoverage(*c.dc, mask.data(), mstride, x, y, w, h, colour);
    ASSERT_EQ(std::vector<uint8_t>(bits, bits + stride * kDirectH), want) << "round " << round;
  }
}
