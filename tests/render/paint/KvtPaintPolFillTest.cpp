// The polygon accumulator: vertex thinning, marks and growth, and the fill
// of clipped rings, judged against cairo's even-odd fill of the same rings.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "render/paint/DrawingObjectScope.h"
#include "PaintFixture.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "geom/DevicePath.h"
#include "render/paint/PaintSlots.h"
#include "render/paint/drawers/PolygonAccumulator.h"
#include "render/paint/drawers/PolygonFill.h"
#include "render/paint/KvtPaintPolState.h"
#include "style/StyleRecords.h"

namespace {

// A painter attached at one map unit per device pixel over a 100 x 100 picture.
struct AccumulatorView {
  // The view is centred on (50, 50) and 100 units wide over a 100-pixel device, so a map step of 1
  // is a step of one pixel. A test that passes its own clip narrows only the clip box; the scale
  // and the picture's size stay as they are.
  explicit AccumulatorView(const _FRECT& clip = _FRECT(0, 0, 100, 100)) {
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT device(0, 0, 100, 100);
    painter.Attach(picture.Canvas(), &data.project, &view, &device, &clip, 0.0, 96, 25000);
    painter.BeginLayer(data.layers[0]);
  }
  // The painter is declared last and so destroyed first, while the picture and the project it was
  // attached to still exist. Keep it below them.
  PaintPicture picture{100, 100};
  PaintProject data{1};
  KvtPaint painter;
};

// Gives the four corners without repeating the first; AddRing sends the closing vertex.
std::vector<_FPOINT> SquareMapRing(double x, double y, double s) {
  return {{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}};
}

// Sends a ring with its first vertex repeated at the end. The first vertex of a later ring carries
// 3, which contains the mark bit 2 that splits it from the ring before; the closing vertex carries
// 1, which has no mark bit. A square sent as a second ring therefore goes in as five vertices with
// flags 3, 0, 0, 0, 1.
void AddRing(KvtPaint& p, const std::vector<_FPOINT>& ring, bool first) {
  for (size_t i = 0; i < ring.size(); ++i) p.AddPolygonPoint(ring[i], (i == 0 && !first) ? 3 : 0);
  p.AddPolygonPoint(ring[0], 1);
}

}  // namespace

// The step limit is 0.5 of the minimum step with the fast flag and 0.2 without it, so an offset of
// 0.4 is dropped by the first and kept by the second. The offset is applied to both axes: 0.4 each
// way is about 0.57 long and is still dropped at 0.5, so the axes are judged apart and not by the
// length of the step.
TEST(PolygonAccumulator, FastPolFillDropsWithinHalfTheStepElseAFifth) {
  const struct { int fast; double offset; int kept; } cases[] = {
      {1, 0.1, 0}, {1, 0.4, 0}, {1, 0.6, 1},
      {0, 0.1, 0}, {0, 0.4, 1}, {0, 0.6, 1},
  };
  for (const auto& c : cases) {
    AccumulatorView v;
    // The offsets in the table are map units. They stand for fractions of the minimum step only
    // while that step is 1.
    ASSERT_NEAR(v.painter.View().MinStepX(), 1.0, 1e-9);
    v.painter.m_bFastPolFill = c.fast;
    v.painter.BeginPolygon();
    v.painter.AddPolygonPoint(_FPOINT(10, 10));
    v.painter.AddPolygonPoint(_FPOINT(10 + c.offset, 10 + c.offset));
    EXPECT_EQ(v.painter.GetPolFill()->nPts, 1 + c.kept) << c.fast << " " << c.offset;
  }
}

TEST(PolygonAccumulator, MarksFollowFlagsAndTheNextVertexState) {
  AccumulatorView v;
  KvtPaint& p = v.painter;
  PolFillState& s = *p.GetPolFill();
  // Six vertices go in and five stay. A vertex is marked by bit 2 of its flags or by a next-vertex
  // state of 1, but the very first one stays unmarked although its flags ask for a mark.
  p.BeginPolygon();                      // state 2: the first vertex is taken unmarked
  p.AddPolygonPoint(_FPOINT(10, 10), 2);
  p.AddPolygonPoint(_FPOINT(20, 10), 2);  // marked by its flags
  s.nNextType = 1;
  p.AddPolygonPoint(_FPOINT(30, 10), 0);  // marked by the state
  s.nNextType = 2;
  p.AddPolygonPoint(_FPOINT(40, 10), 1);  // state 2 and no mark bit: unmarked
  p.AddPolygonPoint(_FPOINT(40, 10), 2);  // a marked vertex is never thinned out
  p.AddPolygonPoint(_FPOINT(40, 10), 0);  // a repeated plain one is
  ASSERT_EQ(s.nPts, 5);
  // The arrays are allocated in large blocks, so only the first nPts entries of aTypes mean
  // anything and only those are compared.
  EXPECT_EQ(std::vector<BYTE>(s.aTypes.begin(), s.aTypes.begin() + 5), (std::vector<BYTE>{0, 1, 1, 0, 1}));
  EXPECT_EQ(s.nNextType, 0);
}

// Polygons of many rings of every length, the ring starts at every place
// among the vertices: the fill is that of the rings split at their marks,
// closed and filled together.
TEST(PolygonAccumulator, RingsSplitAtEveryMarkFillAsTheRingsTogether) {
  uint32_t seed = 104;
  // Unsigned arithmetic wraps by definition, so a fixed seed gives the same sequence on each run
  // and the case number in a failure message is enough to find the case again.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int c = 0; c < 60; ++c) {
    AccumulatorView ours, judge;
    for (AccumulatorView* v : {&ours, &judge}) {
      SelectObject(v->picture.dc, GetStockObject(BLACK_BRUSH));
      SelectObject(v->picture.dc, GetStockObject(NULL_PEN));
    }
    // The rings as the judge takes them: all vertices in one flat list, with the length of each
    // ring, its closing point included, in counts. A triangle adds four points and a count of 4.
    std::vector<POINT> points;
    std::vector<INT> counts;
    ours.painter.BeginPolygon();
    for (int r = 0, rings = 1 + static_cast<int>(next() % 12); r < rings; ++r) {
      const size_t start = points.size();
      for (int k = 0, n = 3 + static_cast<int>(next() % 23); k < n; ++k) {
        // The same integers are used as map points for one painter and as device points for the
        // other, which works because the view maps a unit to a pixel. The braces also fix the
        // order of the two draws, x before y.
        const POINT d{15 + static_cast<int>(next() % 70), 15 + static_cast<int>(next() % 70)};
        // The accumulator thins out an unmarked vertex that repeats the one before it, so the
        // judge's list must skip it too. The first vertex of a ring can't be skipped here, since
        // nothing has been stored after start yet, so its mark is sent each time.
        if (points.size() > start && points.back().x == d.x && points.back().y == d.y) continue;
        ours.painter.AddPolygonPoint(_FPOINT(d.x, d.y), k == 0 && r > 0 ? 2 : 0);
        points.push_back(d);
      }
      // Three draws with one repeat leave two points. The judge forgets them, but the accumulator
      // already holds them, so this also checks that a marked stretch too short to be a ring adds
      // nothing to the fill, even when it is the last one.
      if (points.size() - start < 3) {
        points.resize(start);  // too few to be a ring: the next one's mark starts it anew
        continue;
      }
      // Only the judge's ring is closed by hand. No closing vertex was sent to the accumulator,
      // which has to close each marked stretch itself.
      points.push_back(points[start]);
      counts.push_back(static_cast<INT>(points.size() - start));
    }
    if (counts.empty()) continue;
    ours.painter.FillPolygon();
    FillPolygonRings(judge.painter.DrawContext(), *judge.painter.GetPolFill(), points.data(), counts.data(),
                     static_cast<int>(counts.size()));
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        ASSERT_EQ(ours.picture.Pixel(x, y), judge.picture.Pixel(x, y)) << "case " << c << " at " << x << "," << y;
  }
}

TEST(PolygonAccumulator, ArraysGrowBy2000) {
  AccumulatorView v;
  v.painter.BeginPolygon();
  // Neighbouring vertices differ by at least one unit on some axis, as from (99, 0) to (0, 2), so
  // no thinning step drops any and the count equals the number sent. The 2001st vertex no longer
  // fits the first 2000 places and brings the second block.
  for (int i = 0; i < 2001; ++i) v.painter.AddPolygonPoint(_FPOINT(i % 100, i / 100 * 2));
  EXPECT_EQ(v.painter.GetPolFill()->nPts, 2001);
  EXPECT_EQ(v.painter.GetPolFill()->nCap, 4000);
}

TEST(PolygonAccumulator, FewerThanThreeDevicePointsFillNothing) {
  AccumulatorView v;
  SelectObject(v.picture.dc, GetStockObject(BLACK_BRUSH));
  v.painter.BeginPolygon();
  v.painter.AddPolygonPoint(_FPOINT(10, 10));
  v.painter.AddPolygonPoint(_FPOINT(60, 60));
  // This third vertex only returns to the first, so the closed ring has two distinct points and no
  // area. The fill reports 0 and leaves the ground white.
  v.painter.AddPolygonPoint(_FPOINT(10, 10), 1);
  EXPECT_EQ(v.painter.FillPolygon(), 0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(v.picture.Pixel(x, y), 0xFFFFFFu) << x << "," << y;
}

TEST(PolygonAccumulator, ClippedRingsFillAsCairosEvenOddFill) {
  // An outer ring crossing the clip box with two holes, one of them also
  // crossing it; the box is (10, 10)-(90, 90) in device pixels.
  const _FRECT clip(10, 10, 90, 90);
  // The painter gets the narrow box as its clip, and cairo is given the same rectangle below, so
  // both cut the rings at the same lines.
  AccumulatorView v(clip);
  const std::vector<std::vector<_FPOINT>> rings = {
      {{-20, 30}, {50, 130}, {120, 30}, {50, 5}},
      SquareMapRing(30, 40, 20),
      SquareMapRing(80, 50, 25),
  };
  SelectObject(v.picture.dc, GetStockObject(BLACK_BRUSH));
  SelectObject(v.picture.dc, GetStockObject(NULL_PEN));
  v.painter.BeginPolygon();
  for (size_t r = 0; r < rings.size(); ++r) AddRing(v.painter, rings[r], r == 0);
  ASSERT_EQ(v.painter.FillPolygon(), 1);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 100);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // Without antialiasing each pixel is either pure black or pure white, so the comparison below
  // can ask a plain yes or no.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_rectangle(cr, clip.x1, clip.y1, clip.x2 - clip.x1, clip.y2 - clip.y1);
  cairo_clip(cr);
  for (const auto& ring : rings) {
    for (size_t i = 0; i < ring.size(); ++i) {
      _FPOINT d;
      // Cairo gets the fractional device point, while the accumulator works in whole device
      // points. That is why pixels along an edge may differ between the two.
      v.painter.MapToViewF(ring[i], d);
      if (i == 0) cairo_move_to(cr, d.x, d.y);
      else cairo_line_to(cr, d.x, d.y);
    }
    cairo_close_path(cr);
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_fill(cr);
  // Cairo requires a flush before the pixel memory is read directly, so that pending drawing has
  // reached it.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);

  int differ = 0, filled = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      // The top byte of an RGB24 pixel is unused and may hold anything, so it is masked off. Rows
      // are addressed by the stride cairo reports, which need not be assumed equal to 400 bytes.
      const uint32_t c = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
      const bool judge = c == 0, ours = v.picture.Pixel(x, y) == 0;
      filled += ours;
      differ += judge != ours;
    }
  // The pixel memory belongs to the surface, so it may be released only now that the loop has
  // finished reading.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // A floor on the filled pixels keeps two blank pictures from passing as equal. The clip box
  // holds 80 x 80 = 6400 pixels, so the fill has to cover nearly half of it.
  EXPECT_GT(filled, 3000);
  // Edge pixels may fall either way; a hole filled or a ring joined to the
  // next would differ by hundreds.
  EXPECT_LE(differ, 120) << "of " << filled;
}

TEST(PolygonAccumulator, HollowBrushAndBrushOutsideItsScaleFillNothing) {
  AccumulatorView v;
  _POLBRUSH hollow;
  hollow.Pattern = kPatternHollow;
  hollow.Color = 0x0000FF;
  v.painter.BeginPolygon();
  AddRing(v.painter, SquareMapRing(20, 20, 50), true);
  // The state holds a pointer to the brush entry, not the entry, so the entry must stay alive
  // until FillPolygon has returned.
  v.painter.GetPolFill()->pBrush = &hollow;
  // Asks for a label point along with the fill. The outcome is in the sign of ptLabel.z, above 0
  // for found and below 0 for none, and it is independent of the return value: here the fill
  // returns 0 and the point is there.
  v.painter.GetPolFill()->bLabel = 1;
  EXPECT_EQ(v.painter.FillPolygon(), 0);
  EXPECT_EQ(v.picture.Pixel(45, 45), 0xFFFFFFu);
  EXPECT_GT(v.painter.GetPolFill()->ptLabel.z, 0);  // the label point is still found
}

TEST(PolygonAccumulator, BrushEntriesFillTheRings) {
  _POLBRUSH solid;
  solid.Color = RGB(0, 0, 255);
  _POLBRUSH plain;  // a zeroed entry: the brush selected in the DC
  for (const _POLBRUSH* brush : {&solid, &plain}) {
    AccumulatorView v;
    SelectObject(v.picture.dc, GetStockObject(BLACK_BRUSH));
    SelectObject(v.picture.dc, GetStockObject(NULL_PEN));
    v.painter.BeginPolygon();
    AddRing(v.painter, SquareMapRing(20, 20, 50), true);
    AddRing(v.painter, SquareMapRing(35, 35, 20), false);
    v.painter.GetPolFill()->pBrush = brush;
    EXPECT_EQ(v.painter.FillPolygon(), 1);
    // x = 25 lies between the outer edge at 20 and the hole's edge at 35. The black brush in the
    // DC tells the two entries apart: blue comes from the entry, black from the DC.
    EXPECT_EQ(v.picture.Pixel(25, 50), brush == &solid ? RGB(0, 0, 255) : 0u);
    EXPECT_EQ(v.picture.Pixel(45, 50), 0xFFFFFFu);  // the hole
  }
}

TEST(PolygonAccumulator, AuroraWidthInMillimetresScaledWithTheMapUnlessFixed) {
  const struct { float mm; int fix; int dpi; double ratio; int width; } cases[] = {
      {2.0f, 0, 96, 1.0, 8},   {2.0f, 0, 96, 2.0, 16}, {2.0f, 1, 96, 2.0, 8},
      {0.01f, 0, 96, 1.0, 1},  {0.0f, 0, 300, 1.0, 1}, {1.0f, 0, 300, 0.5, 6},
  };
  // 2 mm at 96 dpi is 2 * 96 / 25.4 = 7.56 and gives 8. At a ratio of 2 the result is 16, not the
  // 15 that rounding 15.12 to the nearest would give. The fix flag ignores the ratio and keeps 8.
  // A width of 0 or 0.01 mm still yields 1, so a band never vanishes in these cases.
  for (const auto& c : cases) EXPECT_EQ(PolAuroraWidth(c.mm, c.fix, c.dpi, c.ratio), c.width) << c.mm;
}

namespace {
// Fills the square (20, 20)-(70, 70) with the entry; counts the interior
// pixels of each colour family.
struct BrushFillResult {
  int brushColoured = 0;
  int white = 0;
  COLORREF left = 0, right = 0, centre = 0, nearEdge = 0;
};

// Without graphics the fill goes by plain GDI; with it, the drawing object is lent to the painter
// for the length of the scope. The colours are read back only after the object has been deleted.
BrushFillResult FillSquareWith(const _POLBRUSH& brush, bool graphics, int hatchMagOff = 1, double rate = 1.0) {
  AccumulatorView v;
  HxGdiGraphics* g = graphics ? HxGdiContext::Get()->CreateGraphics(v.picture.dc) : nullptr;
  DrawingObjectScope drawingScope(v.painter, g);
  v.painter.m_bHatchMagOff = hatchMagOff;
  v.painter.View().SetLogPixelsRate(rate);
  SelectObject(v.picture.dc, GetStockObject(NULL_PEN));
  v.painter.BeginPolygon();
  AddRing(v.painter, SquareMapRing(20, 20, 50), true);
  v.painter.GetPolFill()->pBrush = &brush;
  v.painter.FillPolygon();
  // The scope must end before the delete below, so that the painter is not left with a pointer to
  // a deleted object.
  drawingScope.End();
  delete g;
  BrushFillResult r;
  int x0, y0, x1, y1;
  v.painter.MapToView(_FPOINT(20, 20), &x0, &y0);
  v.painter.MapToView(_FPOINT(70, 70), &x1, &y1);
  // Which corner comes out smaller depends on the direction of the view's axes, so both pairs are
  // put in order before they serve as loop bounds.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // A margin of 10 pixels leaves out the edges and anything drawn along them, which leaves about
  // 30 x 30 pixels of the square to count.
  for (int y = y0 + 10; y < y1 - 10; ++y)
    for (int x = x0 + 10; x < x1 - 10; ++x) {
      const COLORREF c = v.picture.Pixel(x, y);
      r.white += c == 0xFFFFFF;
      r.brushColoured += c == brush.Color;
    }
  const int cy = (y0 + y1) / 2;
  r.left = v.picture.Pixel(x0 + 2, cy);
  r.right = v.picture.Pixel(x1 - 3, cy);
  r.centre = v.picture.Pixel((x0 + x1) / 2, cy);
  // A band along the ring may fall on either side of the edge. The sample is taken 2 pixels
  // inside, and 3 pixels outside when the inner one is still white.
  r.nearEdge = v.picture.Pixel(x0 + 2, cy) != 0xFFFFFF ? v.picture.Pixel(x0 + 2, cy) : v.picture.Pixel(x0 - 3, cy);
  return r;
}
}  // namespace

TEST(PolygonAccumulator, HatchBrushLeavesGapsAndGrowsWithTheResolutionUnlessHatchMagIsOff) {
  _POLBRUSH hatch;
  hatch.Pattern = kPatternCross;
  hatch.Color = RGB(200, 0, 0);
  const BrushFillResult plain = FillSquareWith(hatch, false);
  EXPECT_GT(plain.brushColoured, 0);
  EXPECT_GT(plain.white, plain.brushColoured);  // the ground shows between the lines
  // At three times the resolution with the switch off, the hatch must give the same pixel count as
  // at rate 1. With the switch on, further down, the count must change; the direction of the
  // change is not checked.
  const BrushFillResult off = FillSquareWith(hatch, false, 1, 3.0);
  EXPECT_EQ(off.brushColoured, plain.brushColoured);
  const BrushFillResult magnified = FillSquareWith(hatch, false, 0, 3.0);
  EXPECT_NE(magnified.brushColoured, plain.brushColoured);
}

TEST(PolygonAccumulator, GradientGoesThroughTheDrawingObject) {
  _POLBRUSH gradient;
  gradient.Mode = kBrushModeLinearGradient0;
  gradient.Color = RGB(255, 0, 0);
  gradient.ColorTP = RGB(0, 0, 255);
  gradient.Alpha = gradient.Alpha2 = 255;
  const BrushFillResult r = FillSquareWith(gradient, true);
  EXPECT_NE(r.left, 0xFFFFFFu);
  EXPECT_NE(r.right, 0xFFFFFFu);
  // The samples sit 2 to 3 pixels inside the edges, where the blend has already begun, so only the
  // order is checked: more red on the left, more blue on the right.
  EXPECT_GT(GetRValue(r.left), GetRValue(r.right));
  EXPECT_LT(GetBValue(r.left), GetBValue(r.right));
}

TEST(PolygonAccumulator, AuroraBrushDrawsABandAlongTheRings) {
  _POLBRUSH aurora;
  aurora.Pattern = kPatternAurora;
  aurora.Color = RGB(0, 0, 200);
  aurora.ColorTP = RGB(0, 0, 200);
  aurora.Alpha = aurora.Alpha2 = 255;
  aurora.AuroraWidth = 2.0f;  // 8 pixels at 96 dpi
  const BrushFillResult r = FillSquareWith(aurora, true);
  // The centre is some 25 pixels from the nearest edge, well out of reach of an 8-pixel band, so
  // it must still show the white ground.
  EXPECT_EQ(r.centre, 0xFFFFFFu);
  EXPECT_NE(r.nearEdge, 0xFFFFFFu);
}

TEST(PolygonAccumulator, TranslucentGdiBrushIsBlendedThroughAMemoryPicture) {
  _POLBRUSH half;
  half.Color = RGB(0, 0, 0);
  half.Alpha = 128;
  half.GdiplusFlag = 1;  // no brush of the drawing object: the GDI brush, blended
  const BrushFillResult r = FillSquareWith(half, true);
  // Black at alpha 128 over white gives 255 - 128 = 127. The wide bounds allow for rounding while
  // excluding both an opaque fill, 0, and no fill at all, 255.
  EXPECT_GT(GetRValue(r.centre), 90);
  EXPECT_LT(GetRValue(r.centre), 170);
}

TEST(PolygonAccumulator, SymbolBrushTilesTheRingsBoxClippedToTheRings) {
  RecordingServices services;
  _POLBRUSH symbols;
  symbols.Pattern = kPatternSymbol;
  AccumulatorView v;
  v.painter.BeginPolygon();
  AddRing(v.painter, SquareMapRing(20, 20, 50), true);
  v.painter.GetPolFill()->pBrush = &symbols;
  EXPECT_EQ(v.painter.FillPolygon(), 1);
  ASSERT_EQ(services.fills.size(), 1u);
  int x0, y0, x1, y1;
  v.painter.MapToView(_FPOINT(20, 20), &x0, &y0);
  v.painter.MapToView(_FPOINT(70, 70), &x1, &y1);
  const RECT& r = services.fills[0];
  EXPECT_EQ(r.left, std::min(x0, x1));
  EXPECT_EQ(r.top, std::min(y0, y1));
  // The right and bottom of a RECT are exclusive, so a box that is to cover the pixel at 70 ends
  // at 71.
  EXPECT_EQ(r.right, std::max(x0, x1) + 1);
  EXPECT_EQ(r.bottom, std::max(y0, y1) + 1);
  // The device's clip is back as it was.
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn returns 0 when the DC has no clip region, 1 when it has one and -1 on failure. So 0
  // means that the clip used for the symbols was removed again. The call needs an existing region
  // to copy into.
  EXPECT_EQ(GetClipRgn(v.picture.dc, clip), 0);
  DeleteObject(clip);
}

TEST(PolygonAccumulator, FarVerticesAreClippedToTheBox) {
  AccumulatorView v(_FRECT(10, 10, 90, 90));
  SelectObject(v.picture.dc, GetStockObject(BLACK_BRUSH));
  SelectObject(v.picture.dc, GetStockObject(NULL_PEN));
  v.painter.BeginPolygon();
  // 1e15 is far outside the 32-bit coordinates of a POINT, so these vertices can't be rounded to
  // device points as they stand. The sampled pixels check the result inside the box and just
  // beyond its left edge and its far edge in y.
  AddRing(v.painter, {{-1e15, -1e15}, {-1e15, 1e15}, {1e15, 1e15}, {1e15, -1e15}}, true);
  EXPECT_EQ(v.painter.FillPolygon(), 1);
  EXPECT_EQ(v.picture.Pixel(50, 50), 0u);
  EXPECT_EQ(v.picture.Pixel(5, 50), 0xFFFFFFu);
  EXPECT_EQ(v.picture.Pixel(50, 95), 0xFFFFFFu);
}

TEST(PolygonAccumulator, BitmapBrushTilesItsDibWithAndWithoutTheDrawingObject) {
  // An 8 x 8 grey 24-bit packed DIB.
  std::vector<uint8_t> dib(40 + 8 * 24, 0x40);
  // The block is the 40-byte header followed directly by the pixels, since 24-bit images need no
  // colour table. Eight pixels take 8 * 3 = 24 bytes, already a multiple of 4, so the rows have no
  // padding.
  BITMAPINFOHEADER head{};
  head.biSize = 40;
  head.biWidth = head.biHeight = 8;
  head.biPlanes = 1;
  head.biBitCount = 24;
  std::memcpy(dib.data(), &head, sizeof head);
  _POLBRUSH bitmap;
  bitmap.Pattern = kPatternBitmap;
  bitmap.Image = StyleBlock::FromBytes(dib.data(), dib.size());
  bitmap.ImageSize = static_cast<int32_t>(dib.size());
  bitmap.Alpha = 255;
  for (bool graphics : {false, true}) {
    const BrushFillResult r = FillSquareWith(bitmap, graphics);
    EXPECT_EQ(r.centre, RGB(0x40, 0x40, 0x40)) << graphics;
  }
}

#include <string>

#include "platform/gdi/GdiBitmap.h"
#include "util/PictureDigest.h"

// Every kind of brush entry with a null, a thin and a wide outline pen, on
// the GDI road and through the drawing object, keeps the picture main draws:
// a ring with a hole over a grey ground, so that see-through, blended and
// clipped fills show what is under them.
TEST(PolygonAccumulator, EveryBrushKindKeepsItsPictureOnBothRoads) {
  std::vector<uint8_t> dib(40 + 8 * 24, 0x40);
  BITMAPINFOHEADER head{};
  head.biSize = 40;
  head.biWidth = head.biHeight = 8;
  head.biPlanes = 1;
  head.biBitCount = 24;
  std::memcpy(dib.data(), &head, sizeof head);
  // Gives pixel i of row i a full blue byte, the first of its three. An evenly grey tile would
  // look the same when shifted or flipped; the diagonal makes either visible.
  for (int i = 0; i < 8; ++i) dib[40 + i * 24 + 3 * i] = 0xFF;
  struct Case {
    const char* name;
    _POLBRUSH brush;
  };
  std::vector<Case> cases;
  // Each case starts from a fresh entry and sets only what it names, so the other fields keep
  // their defaults and no case inherits from the one before.
  auto add = [&](const char* name, auto set) {
    Case c{name, {}};
    set(c.brush);
    cases.push_back(c);
  };
  cases.push_back({"plain", {}});
  add("solid", [](_POLBRUSH& b) { b.Color = RGB(0, 0, 255); });
  add("hatch", [](_POLBRUSH& b) { b.Pattern = kPatternCross, b.Color = RGB(200, 0, 0); });
  add("hatch-see-through", [](_POLBRUSH& b) {
    b.Pattern = kPatternCross, b.Color = RGB(200, 0, 0), b.Mode = kBrushModeTransparent;
  });
  add("hatch-translucent", [](_POLBRUSH& b) {
    b.Pattern = kPatternCross, b.Color = RGB(0, 120, 0), b.Alpha = 100, b.GdiplusFlag = 1;
  });
  // GdiplusFlag keeps its default here, while the translucent hatch sets it to 1, so blending is
  // drawn under both settings of the flag.
  add("solid-translucent", [](_POLBRUSH& b) { b.Color = RGB(0, 0, 0), b.Alpha = 128; });
  add("gradient", [](_POLBRUSH& b) {
    b.Mode = kBrushModeLinearGradient0, b.Color = RGB(255, 0, 0), b.ColorTP = RGB(0, 0, 255), b.Alpha = b.Alpha2 = 255;
  });
  add("aurora", [](_POLBRUSH& b) {
    b.Pattern = kPatternAurora, b.Color = b.ColorTP = RGB(0, 0, 200), b.Alpha = b.Alpha2 = 255, b.AuroraWidth = 2.0f;
  });
  add("bitmap", [&](_POLBRUSH& b) {
    b.Pattern = kPatternBitmap, b.Image = StyleBlock::FromBytes(dib.data(), dib.size());
    b.ImageSize = static_cast<int32_t>(dib.size()), b.Alpha = 255;
  });
  add("symbol", [](_POLBRUSH& b) { b.Pattern = kPatternSymbol, b.Color = RGB(0, 90, 160); });
  const struct {
    const char* name;
    int style, width;
  } pens[] = {{"no-pen", PS_NULL, 0}, {"thin-pen", PS_SOLID, 1}, {"wide-pen", PS_SOLID, 4}};
  // Ten brushes, three pens and two roads make 60 pictures, each on a view of its own so that no
  // state carries over.
  for (const Case& c : cases)
    for (const auto& pen : pens)
      for (const bool gdip : {false, true}) {
        AccumulatorView v;
        HBRUSH ground = CreateSolidBrush(RGB(180, 180, 180));
        RECT all{0, 0, 100, 100};
        FillRect(v.picture.dc, &all, ground);
        DeleteObject(ground);
        HxGdiGraphics* g = gdip ? HxGdiContext::Get()->CreateGraphics(v.picture.dc) : nullptr;
        DrawingObjectScope drawingScope(v.painter, g);
        HPEN outline = CreatePen(pen.style, pen.width, RGB(160, 0, 160));
        HGDIOBJ oldPen = SelectObject(v.picture.dc, outline);
        HGDIOBJ oldBrush = SelectObject(v.picture.dc, GetStockObject(DKGRAY_BRUSH));
        v.painter.BeginPolygon();
        AddRing(v.painter, {{12, 10}, {20, 88}, {85, 80}, {90, 15}}, true);
        AddRing(v.painter, SquareMapRing(35, 35, 22), false);
        v.painter.GetPolFill()->pBrush = &c.brush;  // a zeroed entry: the brush selected in the device context
        // Set on both roads, so what tells them apart is whether a drawing object is attached.
        v.painter.GetPolFill()->bGdip = 1;
        v.painter.FillPolygon();
        // Drawing still queued in the object has to reach the picture before the surface is
        // examined.
        if (g) g->Flush();
        drawingScope.End();
        delete g;
        // GDI objects should not be deleted while selected into a DC, so the old pen goes back
        // before the outline is deleted.
        SelectObject(v.picture.dc, oldPen);
        SelectObject(v.picture.dc, oldBrush);
        DeleteObject(outline);
        auto* bm = static_cast<GdiBitmap*>(v.picture.bm);
        cairo_surface_t* s = bm->LockSurface();
        // The name is put together from brush, pen and road, as in
        // "polygon-fill-hatch-thin-pen-gdi", so renaming a case or a pen changes the name its
        // picture is checked under.
        CheckPictureIdentity("drawers", std::string("polygon-fill-") + c.name + "-" + pen.name + (gdip ? "-gdip" : "-gdi"),
                             s);
        bm->UnlockSurface(s);
      }
}

namespace {

// The points a ring's run through an arc adds, thinned vertex by vertex in
// the arc's stored order: the reference the accumulator's kept runs are held to.
void ReferenceRun(const PaintDrawContext& ctx, const std::vector<_FPOINT>& arc, bool forward, double step,
                  std::vector<POINT>& out, _FPOINT& last) {
  const size_t n = arc.size();
  const _FPOINT& enter = forward ? arc.front() : arc.back();
  // The entering end is left out when the previous run finished on exactly that point. The far end
  // is never added here: the next run, or the closing of the ring, accounts for it.
  if (out.empty() || enter.x != last.x || enter.y != last.y) out.push_back(ctx.view.DevicePoint(enter)), last = enter;
  std::vector<size_t> kept;
  // Thinning starts from the stored front whichever way the arc is run, so both directions keep
  // the same vertices. With points at 0, 0.3, 0.6 and 1.0 and a step of 0.5, 0.6 is kept both
  // ways; thinning backwards from 1.0 would have kept 0.3 instead, and two rings sharing the arc
  // would not meet along it.
  const _FPOINT* from = &arc[0];
  for (size_t i = 1; i + 1 < n; ++i)
    if (!IsShortStep(*from, arc[i], step, step)) kept.push_back(i), from = &arc[i];
  if (!forward) std::reverse(kept.begin(), kept.end());
  for (size_t i : kept) out.push_back(ctx.view.DevicePoint(arc[i]));
  if (!kept.empty()) last = arc[kept.back()];
}

}  // namespace

// Random arcs shared by random rings, run both ways: the runs kept from one
// ring and one pass to the next give the points and the pixels of the
// vertex-by-vertex thinning.
TEST(PolygonAccumulator, KeptArcRunsGiveThePointsAndPixelsOfThinningEachRing) {
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  // Uses the top 24 bits of a draw as a fraction of the range, so 0 gives lo and the largest value
  // falls just short of hi.
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (next() >> 8) / double(1 << 24); };
  for (int c = 0; c < 150; ++c) {
    AccumulatorView kept, fresh;
    const int fast = c % 2;
    kept.painter.m_bFastPolFill = fresh.painter.m_bFastPolFill = fast;
    // Repeats the accumulator's own rule for the step, half or a fifth of the minimum. The two
    // must change together.
    const double step = (fast ? 0.5 : 0.2) * kept.painter.View().MinStepX();
    std::vector<std::vector<_FPOINT>> arcs(8);
    for (auto& arc : arcs) {
      _FPOINT p(uniform(-10, 110), uniform(-10, 110));
      const size_t count = 2 + next() % 120;
      // The reach runs from well below the thinning step to several times above it, so some arcs
      // lose most of their vertices and others hardly any.
      const double reach = uniform(0.05, 2.0);
      for (size_t i = 0; i < count; ++i) {
        arc.push_back(p);
        p = _FPOINT(p.x + uniform(-reach, reach), p.y + uniform(-reach, reach));
      }
    }
    // Declared outside the passes on purpose: the accumulators are built anew for each pass, and
    // the second one meets runs kept by the first.
    PaintKeptRuns runs;  // the layer's slot, over both passes
    for (int pass = 0; pass < 2; ++pass) {
      const PaintDrawContext keptCtx = kept.painter.DrawContext(), freshCtx = fresh.painter.DrawContext();
      PolygonAccumulator withRuns(keptCtx), without(freshCtx);
      withRuns.KeepRunsIn(&runs);
      for (int r = 0; r < 10; ++r) {
        std::vector<std::pair<int, bool>> ring;
        for (size_t k = 1 + next() % 4; k > 0; --k) ring.emplace_back(static_cast<int>(next() % arcs.size()), next() % 2);
        const _POLBRUSH brush = [&] {
          _POLBRUSH b;
          b.Color = RGB(next() % 256, next() % 256, next() % 256);
          b.Pattern = kPatternSolid;
          return b;
        }();
        std::vector<POINT> expected;
        _FPOINT last;
        for (PolygonAccumulator* acc : {&withRuns, &without}) {
          acc->Begin();
          for (const auto& [a, forward] : ring) {
            const std::vector<_FPOINT>& arc = arcs[static_cast<size_t>(a)];
            const int n = static_cast<int>(arc.size());
            // A backward run starts at the last point with a stride of -1. Either way n - 1
            // vertices are passed, so the far end is left to the next run. Keys start at 1,
            // because 0 asks for no keeping.
            acc->AddRun(forward ? arc.data() : arc.data() + (n - 1), n - 1, forward ? 1 : -1, 0,
                        acc == &withRuns ? a + 1 : 0);
            // The expected points are built once, while withRuns takes its turn. It comes first in
            // the list, so they are complete when the other accumulator is held to them.
            if (acc == &withRuns) ReferenceRun(keptCtx, arc, forward, step, expected, last);
          }
          // The accumulator collects into its painter's state, so the points are read there, and
          // before Fill is called.
          PolFillState& s = *(acc == &withRuns ? kept : fresh).painter.GetPolFill();
          ASSERT_EQ(s.nPts, static_cast<int>(expected.size())) << "case " << c << " ring " << r;
          for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(s.aPts[i].x, expected[i].x) << "case " << c << " ring " << r << " point " << i;
            ASSERT_EQ(s.aPts[i].y, expected[i].y) << "case " << c << " ring " << r << " point " << i;
          }
          ASSERT_EQ(s.ptLast.x, last.x);
          ASSERT_EQ(s.ptLast.y, last.y);
          s.pBrush = &brush;
          acc->Fill();
        }
      }
    }
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        ASSERT_EQ(kept.picture.Pixel(x, y), fresh.picture.Pixel(x, y)) << "case " << c << " at " << x << "," << y;
  }
}

// One table of kept runs under views of one scale shifted by fractions of a
// pixel (the thinning's steps alike), both ways through the arcs: every
// view's rings get the points of thinning them under that view, never the
// device points another view gave the arc.
TEST(PolygonAccumulator, KeptArcRunsServeOnlyTheViewTheyWereMappedUnder) {
  uint32_t seed = 104;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (next() >> 8) / double(1 << 24); };
  std::vector<std::vector<_FPOINT>> arcs(12);
  for (auto& arc : arcs) {
    _FPOINT p(uniform(5, 95), uniform(5, 95));
    for (size_t i = 0, count = 20 + next() % 100; i < count; ++i) {
      arc.push_back(p);
      p = _FPOINT(p.x + uniform(-1.5, 1.5), p.y + uniform(-1.5, 1.5));
    }
  }
  PaintKeptRuns runs;  // one slot through every view
  size_t moved = 0;
  std::vector<std::vector<POINT>> first(arcs.size());
  for (int v = 0; v < 40; ++v) {
    AccumulatorView view;
    const double dx = v == 0 ? 0 : uniform(-0.5, 0.5), dy = v == 0 ? 0 : uniform(-0.5, 0.5);
    // Only the centre moves, by less than half a pixel, while scale and thinning step stay alike.
    // A kept run therefore can't be told from another view's by its step; only the mapping
    // differs.
    view.painter.View().Transform().SetView(HxRotRect(50 + dx, 50 + dy, 100, 100), _FRECT(0, 0, 100, 100), 0, 1);
    // The minimum steps depend on the transform, so they are refreshed after it has been replaced.
    view.painter.View().RefreshMinSteps(0);
    view.painter.m_bFastPolFill = 0;
    const PaintDrawContext ctx = view.painter.DrawContext();
    const double step = 0.2 * view.painter.View().MinStepX();
    PolygonAccumulator acc(ctx);
    acc.KeepRunsIn(&runs);
    for (size_t a = 0; a < arcs.size(); ++a) {
      const std::vector<_FPOINT>& arc = arcs[a];
      const int n = static_cast<int>(arc.size());
      // Each arc changes direction from one view to the next, so a run kept forward is asked for
      // backward under a different mapping.
      const bool forward = (a + static_cast<size_t>(v)) % 2 == 0;
      acc.Begin();
      acc.AddRun(forward ? arc.data() : arc.data() + (n - 1), n - 1, forward ? 1 : -1, 0, static_cast<int>(a) + 1);
      std::vector<POINT> expected;
      _FPOINT last;
      ReferenceRun(ctx, arc, forward, step, expected, last);
      const PolFillState& s = *view.painter.GetPolFill();
      ASSERT_EQ(s.nPts, static_cast<int>(expected.size())) << "view " << v << " arc " << a;
      for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(s.aPts[i].x, expected[i].x) << "view " << v << " arc " << a << " point " << i;
        ASSERT_EQ(s.aPts[i].y, expected[i].y) << "view " << v << " arc " << a << " point " << i;
      }
      if (v == 0 && forward) first[a] = expected;
      auto same = [](const std::vector<POINT>& x, const std::vector<POINT>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](const POINT& p, const POINT& q) { return p.x == q.x && p.y == q.y; });
      };
      // Only even arcs run forward in view 0, and they do so again in even views. That allows at
      // most 6 arcs x 19 views = 114 counts, against the 21 needed below.
      if (v > 0 && forward && !first[a].empty() && !same(expected, first[a])) ++moved;
    }
  }
  EXPECT_GT(moved, 20u);  // the shifts do move the arcs' device points
}

// Random small polygons under views of several scales, turns and offsets:
// wherever CollapsesToPoint says a polygon's box lands on one pixel, the
// vertex-by-vertex road gives every vertex that pixel, and its rings fill
// nothing and give no label point; boxes across a pixel's edge are not taken.
TEST(PolygonAccumulator, APolygonCollapsedToOnePixelFillsNothingAndHasNoLabelPoint) {
  uint32_t seed = 2718;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (next() >> 8) / double(1 << 24); };
  int collapsed = 0, filled = 0;
  for (int c = 0; c < 250; ++c) {
    HxRotRect view(uniform(-1000, 1000), uniform(-1000, 1000), 0, 0);
    view.width = 100 * uniform(0.2, 40.0);
    view.height = view.width;
    // Every third view is unturned. In the others the map box stands at an angle to the pixels, so
    // its corners can reach further than the ring's vertices.
    view.angle = (c % 3) * uniform(0.1, 1.5);
    const _FRECT device(0, 0, 100, 100), clip(0, 0, 100, 100);
    PaintPicture picture{100, 100};
    PaintProject data{1};
    KvtPaint painter;
    painter.Attach(picture.Canvas(), &data.project, &view, &device, &clip, view.angle, 96, 25000);
    painter.BeginLayer(data.layers[0]);
    painter.View().Transform().SetView(view, device, view.angle, 1);
    painter.View().RefreshMinSteps(0);
    const PaintDrawContext ctx = painter.DrawContext();
    PolygonAccumulator acc(ctx);
    const double pixel = view.width / 100;  // map units of one device pixel
    for (int r = 0; r < 20; ++r) {
      // A ring of a few vertices within a box of up to a few pixels, some
      // reaching past the view's edges.
      const double size = pixel * uniform(0.01, 2.5);
      const _FPOINT at(view.cx + uniform(-0.6, 0.6) * view.width, view.cy + uniform(-0.6, 0.6) * view.height);
      std::vector<_FPOINT> ring;
      for (size_t k = 3 + next() % 30; k > 0; --k)
        ring.emplace_back(at.x + size * uniform(0, 1), at.y + size * uniform(0, 1));
      _FRECT box(ring[0].x, ring[0].y, ring[0].x, ring[0].y);
      for (const _FPOINT& p : ring)
        box.x1 = std::min(box.x1, p.x), box.y1 = std::min(box.y1, p.y), box.x2 = std::max(box.x2, p.x),
        box.y2 = std::max(box.y2, p.y);
      // The claim is checked in one direction only: a box said to collapse must do so, but one
      // that collapses without being recognised is no failure, since it just takes the longer
      // road.
      const bool one = acc.CollapsesToPoint(box);
      // Every device point of the box, its corners and vertices, is one pixel.
      const POINT first = ctx.view.DevicePoint(ring[0]);
      bool same = true;
      for (const _FPOINT& p : ring) {
        const POINT d = ctx.view.DevicePoint(p);
        same = same && d.x == first.x && d.y == first.y;
      }
      for (const _FPOINT& p : {_FPOINT(box.x1, box.y1), _FPOINT(box.x1, box.y2), _FPOINT(box.x2, box.y1),
                               _FPOINT(box.x2, box.y2)}) {
        const POINT d = ctx.view.DevicePoint(p);
        same = same && d.x == first.x && d.y == first.y;
      }
      if (one) {
        ASSERT_TRUE(same) << "case " << c << " ring " << r;
        // The claim is made only for points within the clip box, with both its edges, 0 and 100,
        // counted in.
        ASSERT_TRUE(first.x >= 0 && first.x <= 100 && first.y >= 0 && first.y <= 100) << "case " << c;
      }
      // The ring goes the full way whatever the answer was, so that the shortcut is compared with
      // what the fill really does.
      acc.Begin();
      for (const _FPOINT& p : ring) acc.Add(p);
      acc.Add(ring[0], 1);
      PolFillState& s = *painter.GetPolFill();
      _POLBRUSH brush;
      brush.Color = RGB(0, 0, 255);
      brush.Pattern = kPatternSolid;
      s.pBrush = &brush;
      s.bLabel = 1;
      const int drawn = acc.Fill();
      if (one) {
        ASSERT_EQ(drawn, 0) << "case " << c << " ring " << r;
        ASSERT_LT(s.ptLabel.z, 0) << "case " << c << " ring " << r;
      }
      collapsed += one;
      filled += drawn;
    }
  }
  // Of the 5000 rings, more than 200 must collapse and more than 200 must fill, so neither outcome
  // can go unexercised unnoticed.
  EXPECT_GT(collapsed, 200);
  EXPECT_GT(filled, 200);
}
