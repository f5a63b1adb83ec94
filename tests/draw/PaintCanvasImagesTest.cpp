// The images block of the canvas on both roads: rings in the device's own
// pen and brush, clips to rings and turns of the device put back, and a
// picture of its own put onto the canvas whole, keyed or stretched.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "draw/GdiCanvas.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "platform/gdi/Gdi.h"

namespace {

constexpr int kW = 80, kH = 60;
const POINT kRings[] = {{10, 10}, {70, 10}, {70, 50}, {10, 50}, {10, 10}, {30, 20}, {50, 20}, {50, 40}, {30, 40}, {30, 20}};
const INT kCounts[] = {5, 5};
const PaintCanvas::Rings kTwoRings{kRings, kCounts, 2};

TEST(PaintCanvasImages, RingsTakeTheDevicesPenAndBrushByTheEvenOddRule) {
  for (const bool antiAliased : {false, true}) {
    HxGdiTestSurface expected(kW, kH), via(kW, kH);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
    for (HDC dc : {expected.dc, via.dc}) SelectObject(dc, brush), SelectObject(dc, pen), SetPolyFillMode(dc, WINDING);
    SetPolyFillMode(expected.dc, ALTERNATE);
    PolyPolygon(expected.dc, kRings, kCounts, 2);
    std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(antiAliased ? via.g : nullptr, via.dc);
    canvas->DeviceRings(kTwoRings, PaintCanvas::RingsWith::kPenAndBrush);
    EXPECT_EQ(via.CountApart(expected), 0) << antiAliased;
    EXPECT_EQ(via.At(40, 30), 0xFFFFFFu) << antiAliased;  // the hole
    EXPECT_EQ(GetPolyFillMode(via.dc), WINDING) << antiAliased;
    // The pen alone: the inside stays as it was, the brush stays selected.
    HxGdiTestSurface outlined(kW, kH);
    SelectObject(outlined.dc, brush), SelectObject(outlined.dc, pen);
    MakePaintCanvas(antiAliased ? outlined.g : nullptr, outlined.dc)->DeviceRings(kTwoRings, PaintCanvas::RingsWith::kPen);
    EXPECT_EQ(outlined.At(20, 30), 0xFFFFFFu) << antiAliased;
    EXPECT_NE(outlined.At(10, 30), 0xFFFFFFu) << antiAliased;
    EXPECT_EQ(GetCurrentObject(outlined.dc, OBJ_BRUSH), static_cast<HGDIOBJ>(brush)) << antiAliased;
    for (HDC dc : {expected.dc, via.dc, outlined.dc})
      SelectObject(dc, GetStockObject(BLACK_PEN)), SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
  }
}

TEST(PaintCanvasImages, ClipsToRingsAndTurnsPutTheDeviceBack) {
  PlainStyle fill;
  fill.stroked = false, fill.filled = true, fill.fill = RGB(0, 120, 0);
  for (const bool antiAliased : {false, true}) {
    HxGdiTestSurface s(kW, kH);
    std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(antiAliased ? s.g : nullptr, s.dc);
    // Within a clip of the device's own, which comes back after.
    IntersectClipRect(s.dc, 0, 0, 60, kH);
    canvas->PushClip(CanvasPath::Rings(kTwoRings.points, kTwoRings.counts, kTwoRings.rings));
    PlainRect(*canvas, fill, RECT{0, 0, kW, kH});
    canvas->PopClip();
    EXPECT_EQ(s.At(20, 30), RGB(0, 120, 0) & 0xFFFFFF) << antiAliased;  // inside the outer ring
    EXPECT_EQ(s.At(40, 30), 0xFFFFFFu) << antiAliased;                  // the hole
    EXPECT_EQ(s.At(5, 5), 0xFFFFFFu) << antiAliased;                    // outside the rings
    EXPECT_EQ(s.At(65, 30), 0xFFFFFFu) << antiAliased;                  // outside the device's clip
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetClipRgn(s.dc, clip), 1) << antiAliased;
    RECT box{};
    GetRgnBox(clip, &box);
    EXPECT_EQ(box.right, 60) << antiAliased;
    EXPECT_EQ(box.bottom, kH) << antiAliased;
    DeleteObject(clip);
    SelectClipRgn(s.dc, nullptr);

    // A quarter turn about (40, 30): a rectangle right of the centre lands below it.
    const CanvasTransform turn{0, 1, -1, 0, 40, 30};
    canvas->PushTransform(turn);
    PlainRect(*canvas, fill, RECT{5, -2, 15, 2});
    canvas->PopTransform();
    EXPECT_EQ(s.At(40, 40), RGB(0, 120, 0) & 0xFFFFFF) << antiAliased;
    EXPECT_EQ(s.At(40, 22), 0xFFFFFFu) << antiAliased;  // not turned the other way
    XFORM now{};
    GetWorldTransform(s.dc, &now);
    EXPECT_FLOAT_EQ(now.eM11, 1.0f);
    EXPECT_FLOAT_EQ(now.eDx, 0.0f);
  }
}

// A legend cell's clip: what the drawing object draws stays inside the
// rectangle and the device's own clip; nested rectangles pop in turn, and
// the device's clip comes back.
TEST(PaintCanvasImages, ARectangleClipsTheDrawingObjectTooAndPopsInTurn) {
  using Shape = PaintCanvas::SymbolShape;
  auto cover = [](PaintCanvas& canvas, COLORREF colour) {
    Shape s;
    s.kind = Shape::kCover;
    s.colour = colour;
    s.box = RECT{1, 1, kW, kH};
    canvas.DrawSymbolShape(s);
  };
  // Colours that read the same as COLORREF and as the surface's 0xRRGGBB.
  constexpr COLORREF kOuter = RGB(0, 120, 0), kInner = RGB(90, 90, 90), kAfter = RGB(200, 0, 200);
  for (const bool antiAliased : {false, true}) {
    SCOPED_TRACE(antiAliased);
    HxGdiTestSurface s(kW, kH);
    std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(antiAliased ? s.g : nullptr, s.dc);
    IntersectClipRect(s.dc, 0, 0, 60, kH);
    canvas->PushClip(CanvasPath::Rect(RECT{20, 10, 70, 50}));
    cover(*canvas, kOuter);
    canvas->PushClip(CanvasPath::Rect(RECT{30, 20, 80, 40}));
    cover(*canvas, kInner);
    canvas->PopClip();
    // Back in the outer rectangle only.
    const POINT twice[2] = {{20, 45}, {79, 45}};
    Shape line;
    line.kind = Shape::kLine, line.colour = kInner, line.points = twice, line.count = 2;
    canvas->DrawSymbolShape(line);
    canvas->PopClip();
    EXPECT_EQ(s.At(20, 10), kOuter);
    EXPECT_EQ(s.At(59, 49), kOuter);
    EXPECT_EQ(s.At(30, 20), kInner);
    EXPECT_EQ(s.At(59, 39), kInner);
    EXPECT_EQ(s.At(59, 45), kInner);
    EXPECT_EQ(s.At(19, 30), 0xFFFFFFu);  // left of the rectangles
    EXPECT_EQ(s.At(25, 9), 0xFFFFFFu);   // above them
    EXPECT_EQ(s.At(40, 50), 0xFFFFFFu);  // below the outer one
    EXPECT_EQ(s.At(65, 30), 0xFFFFFFu);  // beyond the device's own clip
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetClipRgn(s.dc, clip), 1);
    RECT box{};
    GetRgnBox(clip, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 60);
    EXPECT_EQ(box.bottom, kH);
    DeleteObject(clip);
    // The drawing object is left without a clip of the rectangle's.
    cover(*canvas, kAfter);
    EXPECT_EQ(s.At(5, 5), kAfter);
    SelectClipRgn(s.dc, nullptr);
  }
}

// A thickened circle of a mask: filled in one colour and outlined in
// another, the outline reaching half its width beyond the box.
TEST(PaintCanvasImages, AMaskEllipseIsFilledAndOutlined) {
  using Shape = PaintCanvas::SymbolShape;
  constexpr COLORREF kPen = RGB(200, 0, 200), kFill = RGB(0, 120, 0);
  for (const bool antiAliased : {false, true}) {
    SCOPED_TRACE(antiAliased);
    HxGdiTestSurface s(kW, kH), filled(kW, kH);
    Shape e;
    e.kind = Shape::kMaskEllipse;
    e.box = RECT{20, 10, 59, 49};
    e.colour = kPen, e.fill = kFill, e.width = 5;
    MakePaintCanvas(antiAliased ? s.g : nullptr, s.dc)->DrawSymbolShape(e);
    e.kind = Shape::kEllipse, e.colour = kFill;
    MakePaintCanvas(antiAliased ? filled.g : nullptr, filled.dc)->DrawSymbolShape(e);
    EXPECT_EQ(s.At(40, 30), kFill);
    EXPECT_EQ(s.At(20, 30), kPen);
    EXPECT_EQ(s.At(18, 30), kPen);
    EXPECT_EQ(s.At(40, 50), kPen);
    EXPECT_EQ(s.At(14, 30), 0xFFFFFFu);
    // Everything the plain filled ellipse covers is covered.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (filled.At(x, y) == kFill) ASSERT_NE(s.At(x, y), 0xFFFFFFu) << x << "," << y;
  }
}

TEST(PaintCanvasImages, APictureOfItsOwnGoesOntoTheCanvasWholeKeyedOrStretched) {
  constexpr COLORREF kKey = RGB(255, 254, 255);
  constexpr uint32_t kKeyWord = 0x80FFFEFF;
  PlainStyle red;
  red.stroked = false, red.filled = true, red.fill = RGB(220, 0, 0);
  for (const bool antiAliased : {false, true})
    for (const bool keyed : {false, true}) {
      HxGdiTestSurface s(kW, kH, 0x00A000);
      std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(antiAliased ? s.g : nullptr, s.dc);
      int w = 20, h = 10;
      std::unique_ptr<PaintCanvas::Picture> picture = PaintCanvas::Picture::Make(*canvas, w, h);
      ASSERT_TRUE(picture);
      EXPECT_EQ(w, 20);
      EXPECT_EQ(h, 10);
      EXPECT_EQ(picture->Header().biBitCount, 24);
      if (keyed) picture->Fill(kKey);
      else picture->FillWhite();
      {
        GdiCanvas half(picture->Dc());
        PlainRect(half, red, RECT{5, 0, 15, 5});  // the top half of the middle
      }
      PaintCanvas::PictureTransfer t;
      t.x = 10, t.y = 10, t.w = 40, t.h = 20;  // twice as large
      t.sw = 20, t.sh = 10;
      t.keyed = keyed, t.keyWord = kKeyWord;
      canvas->PutPicture(*picture, t);
      const char* road = antiAliased ? " (GDI+)" : " (GDI)";
      EXPECT_EQ(s.At(30, 14), 0xDC0000u) << keyed << road;                         // red, stretched
      EXPECT_EQ(s.At(30, 26), keyed ? 0x00A000u : 0xFFFFFFu) << keyed << road;     // below it, the key left out
      EXPECT_EQ(s.At(12, 12), keyed ? 0x00A000u : 0xFFFFFFu) << keyed << road;
      EXPECT_EQ(s.At(5, 5), 0x00A000u) << keyed << road;                           // outside
      EXPECT_EQ(s.At(55, 35), 0x00A000u) << keyed << road;
    }
  HxGdiTestSurface s(kW, kH);
  int w = 0, h = 10;
  EXPECT_FALSE(PaintCanvas::Picture::Make(*MakePaintCanvas(nullptr, s.dc), w, h));
}

}  // namespace

// The bounds of rings are the smallest and largest x and y of their points,
// each axis on its own: rings made at random (x and y over different ranges,
// negative ones too, one point to many, several rings) against the extremes
// of the points taken one axis at a time.
TEST(PaintCanvasImages, RingBoundsAreEachAxissOwnExtremes) {
  std::mt19937 random(20261230);
  for (int round = 0; round < 400; ++round) {
    const int rings = 1 + round % 4;
    std::vector<INT> counts;
    std::vector<POINT> points;
    std::uniform_int_distribution<int> xs(-5000 + round * 7, 3000 + round * 11), ys(-200 - round * 3, 9000 - round * 5);
    for (int r = 0; r < rings; ++r) {
      const int n = 1 + static_cast<int>(random() % 9);
      counts.push_back(n);
      for (int i = 0; i < n; ++i) points.push_back(POINT{xs(random), ys(random)});
    }
    const PaintCanvas::Rings g{points.data(), counts.data(), rings};
    const auto [xMin, xMax] = std::minmax_element(points.begin(), points.end(), [](POINT a, POINT b) { return a.x < b.x; });
    const auto [yMin, yMax] = std::minmax_element(points.begin(), points.end(), [](POINT a, POINT b) { return a.y < b.y; });
    const RECT box = g.Bounds();
    SCOPED_TRACE(round);
    EXPECT_EQ(box.left, xMin->x);
    EXPECT_EQ(box.right, xMax->x);
    EXPECT_EQ(box.top, yMin->y);
    EXPECT_EQ(box.bottom, yMax->y);
  }
}
