// The export device's canvas: texts anchored by the device's alignment go
// out from the corner the device's texts hang from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "draw/PlainFigures.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StyleDrawFixtures.h"
#include "draw/StyleRectFill.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolDraw.h"
#include "platform/gdi/Gdi.h"
#include "render/export/SvgCanvas.h"
#include "render/export/RecordingDev.h"

namespace {

LOGFONTW Font(int escapement) {
  LOGFONTW lf{};
  lf.lfHeight = -400;  // device pixels of the canvas
  lf.lfEscapement = lf.lfOrientation = escapement;
  const char16_t face[] = u"DejaVu Sans";
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  return lf;
}

_FPOINT TextAnchor(RecordingDev& dev) {
  for (const RecordedCall& c : dev.calls)
    if (c.op == "text") return c.pts[0];
  ADD_FAILURE() << "no text went out";
  return {};
}

}  // namespace

// An aligned run goes out at its anchor with the device's alignment of it,
// so that whatever shows the drawing places the run with its own font; a
// turn is the font's and a pushed transform's together.
TEST(SvgCanvas, AnAlignedRunGoesOutAtItsAnchorWithTheDevicesAlignment) {
  struct Case {
    const char* name;
    int escapement;
    CanvasTextAnchor anchor;
    int align;
    double turn;  // degrees the transform adds
  };
  const Case cases[] = {
      {"top left", 0, {CanvasTextAnchor::kLeft, CanvasTextAnchor::kTop}, 0, 0},
      {"baseline", 0, {CanvasTextAnchor::kLeft, CanvasTextAnchor::kBaseline}, 24, 0},
      {"bottom right", 0, {CanvasTextAnchor::kRight, CanvasTextAnchor::kBottom}, 2 | 8, 0},
      {"centred baseline turned a quarter", 900, {CanvasTextAnchor::kCentre, CanvasTextAnchor::kBaseline}, 1 | 24, 0},
      {"centred under a transform turned by 30 degrees", 0, {CanvasTextAnchor::kCentre, CanvasTextAnchor::kTop}, 1,
       30},
  };
  for (const Case& c : cases) {
    const LOGFONTW lf = Font(c.escapement);
    RecordingDev dev;
    SvgCanvas canvas(dev);
    const int x = 3000, y = 2000;
    _FPOINT want = canvas.ToDevice(x, y);
    if (c.turn != 0) {
      // Turned about the origin: clockwise on the page's pixels (y down) is counter-clockwise in millimetres.
      const double a = c.turn * std::numbers::pi / 180;
      canvas.PushTransform(CanvasTransform{float(std::cos(a)), float(std::sin(a)), float(-std::sin(a)),
                                           float(std::cos(a)), 0, 0});
      want = canvas.ToDevice(x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a));
    }
    canvas.DrawAlignedTextRun(FaceOf(lf), RGB(10, 20, 30), c.anchor, x, y, u"Label");
    if (c.turn != 0) canvas.PopTransform();
    ASSERT_EQ(dev.calls.size(), 1u) << c.name;
    const RecordedCall& t = dev.calls[0];
    EXPECT_EQ(t.op, "text") << c.name;
    EXPECT_EQ(t.align, c.align) << c.name;
    EXPECT_NEAR(t.pts[0].x, want.x, 1e-4) << c.name;
    EXPECT_NEAR(t.pts[0].y, want.y, 1e-4) << c.name;
    EXPECT_NEAR(t.escapement, c.escapement / 10.0 - c.turn, 1e-4) << c.name;
  }
}

// A block of text lines goes out one run a line, each a line height below
// the one before, over a fill of the background when it is opaque; figures
// go out as the device's fills, edges and circles.
TEST(SvgCanvas, ATextBlockGoesOutALineARunAndFiguresAsTheDevicesShapes) {
  const LOGFONTW lf = Font(0);
  RecordingDev dev;
  SvgCanvas canvas(dev);
  const int line = canvas.TextRunMetrics(FaceOf(lf)).height;
  ASSERT_GT(line, 0);
  canvas.DrawTextInBox(FaceOf(lf), RGB(10, 20, 30), RECT{3000, 2000, 3000, 2000}, u"Gate\r\nNorth\nEnd",
                       {.asWritten = true, .opaque = true, .background = 0xFFFFFF});
  std::vector<const RecordedCall*> texts;
  int fills = 0;
  for (const RecordedCall& c : dev.calls) {
    if (c.op == "text") texts.push_back(&c);
    if (c.op == "fill") ++fills;
  }
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->text, u"Gate");
  EXPECT_EQ(texts[1]->text, u"North");
  EXPECT_EQ(texts[2]->text, u"End");
  EXPECT_EQ(fills, 1);  // the opaque background under the block
  for (size_t i = 1; i < texts.size(); ++i) {
    // Device millimetres, y up: each line a line height of the grid lower.
    EXPECT_NEAR(texts[i - 1]->pts[0].y - texts[i]->pts[0].y, line * 25.4 / SvgCanvas::kDefaultDpi, 1e-9);
    EXPECT_NEAR(texts[i]->pts[0].x, texts[0]->pts[0].x, 1e-9);
  }
  dev.calls.clear();
  const POINT ring[] = {{100, 100}, {900, 100}, {500, 700}, {100, 100}};
  PaintCanvas::Figure figure;
  figure.points = ring, figure.count = 4;
  _POLBRUSH brush;
  brush.Color = RGB(0, 120, 0);
  _ARCPEN pen;
  pen.Color = RGB(0, 0, 200);
  pen.Width = 0.3f;
  EntryFigureStyle style;
  style.brush = &brush, style.pen = &pen;
  DrawEntryFigure(canvas, figure, style);
  PaintCanvas::Figure circle;
  circle.kind = PaintCanvas::Figure::kEllipse;
  circle.x = 1000, circle.y = 1000, circle.w = 400, circle.h = 400;
  PaintCanvas::SolidFigureStyle solid;
  solid.colour = RGB(200, 0, 0);
  canvas.DrawSolidFigure(circle, solid);
  std::vector<std::string> ops;
  for (const RecordedCall& c : dev.calls) ops.push_back(c.op);
  EXPECT_NE(std::find(ops.begin(), ops.end(), "fill"), ops.end());
  EXPECT_NE(std::find(ops.begin(), ops.end(), "edge"), ops.end());
  EXPECT_NE(std::find(ops.begin(), ops.end(), "circle-fill"), ops.end());
}

// The text painter's runs in the selected font go out as the device's texts
// in the face, the text colour and from the anchor its alignment names: the
// shadow layers and the edge copies first in their colours, a smoothed piece
// as its run; a leader as one of the device's lines.
TEST(SvgCanvas, TheTextPaintersRunsGoOutAsTheDevicesTextsInTheSelectedFont) {
  const LOGFONTW lf = Font(0);
  RecordingDev dev, reference;
  SvgCanvas canvas(dev), plain(reference);
  const PaintTextFont font(canvas, lf);
  canvas.SetTextColour(RGB(0, 0, 150));
  SetTextAlign(canvas.Dc(), TA_BASELINE);
  EXPECT_EQ(canvas.SelectedFontExtent(u"Quay").cx, canvas.TextRunExtent(FaceOf(lf), u"Quay").cx);
  PaintCanvas::TextEffects effects;
  effects.shadow = 2, effects.edge = 1, effects.edgeColour = RGB(255, 255, 0);
  canvas.DrawSelectedFontEffects(3000, 2000, u"Quay", effects);
  std::vector<const RecordedCall*> texts;
  for (const RecordedCall& c : dev.calls)
    if (c.op == "text") texts.push_back(&c);
  ASSERT_EQ(texts.size(), 2u + 9u + 1u);
  EXPECT_EQ(texts[0]->color, effects.ShadowRamp(2, 2));
  EXPECT_EQ(texts[1]->color, effects.ShadowRamp(1, 2));
  for (size_t i = 2; i < 11; ++i) EXPECT_EQ(texts[i]->color, RGB(255, 255, 0)) << i;
  EXPECT_EQ(texts.back()->color, RGB(0, 0, 150));
  EXPECT_EQ(texts.back()->text, u"Quay");
  plain.DrawAlignedTextRun(FaceOf(lf), RGB(0, 0, 150), {CanvasTextAnchor::kLeft, CanvasTextAnchor::kBaseline}, 3000, 2000, u"Quay");
  const _FPOINT want = TextAnchor(reference);
  EXPECT_NEAR(texts.back()->pts[0].x, want.x, 1e-9);
  EXPECT_NEAR(texts.back()->pts[0].y, want.y, 1e-9);
  dev.calls.clear();
  PaintCanvas::SmoothedText piece;
  piece.x = 100, piece.y = 200, piece.text = u"Key", piece.font = FaceOf(lf);
  canvas.DrawSmoothedText(piece);
  ASSERT_EQ(dev.calls.size(), 1u);
  EXPECT_EQ(dev.calls[0].text, u"Key");
  dev.calls.clear();
  const POINT leader[] = {{0, 0}, {500, 500}, {900, 100}};
  EXPECT_EQ(GdiCanvasOf(canvas), nullptr);  // no region to keep outside on the vector device
  canvas.StrokePath(CanvasPath::Polyline(leader, 3), PenWordStroke(RGB(200, 0, 0), 30, PS_GEOMETRIC | PS_DASH, CanvasStroke::kWithLineSwitch));
  const auto line = std::find_if(dev.calls.begin(), dev.calls.end(), [](const RecordedCall& c) { return c.op == "polyline"; });
  ASSERT_NE(line, dev.calls.end());
  EXPECT_EQ(line->pts.size(), 3u);
  SetTextAlign(canvas.Dc(), TA_TOP | TA_LEFT);
}

// The images block on the vector device: a fill's rings go out as one shape
// each filled with the entry, or as their outlines in the device's pen; a
// text placed in a box goes out centred in it; what has no vector form (GDI
// brushes, blends, pictures of the painter's own) goes out as nothing.
TEST(SvgCanvas, RingsGoOutAsShapesOrOutlinesAndATextInABoxCentredInIt) {
  const POINT rings[] = {{100, 100}, {900, 100}, {900, 900}, {100, 900}, {100, 100},
                         {300, 300}, {600, 300}, {600, 600}, {300, 300}};
  const INT counts[] = {5, 4};
  const PaintCanvas::Rings g{rings, counts, 2};
  RecordingDev dev;
  SvgCanvas canvas(dev);
  _POLBRUSH brush;
  brush.Color = RGB(0, 120, 0);
  canvas.DeviceRings(g, PaintCanvas::RingsWith::kPen);  // in the device's pen
  EXPECT_TRUE(canvas.FillRingsSmoothly(g, PolBrushPaint(brush)));
  std::vector<size_t> fills, lines;
  for (const RecordedCall& c : dev.calls) {
    if (c.op == "fill") fills.push_back(c.pts.size());
    if (c.op == "polyline") lines.push_back(c.pts.size());
  }
  // One even-odd shape: the second ring, a hole, starts at its marked vertex.
  ASSERT_EQ(fills, std::vector<size_t>{9});
  EXPECT_EQ(dev.calls.back().types, (std::vector<BYTE>{0, 0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(lines, (std::vector<size_t>{5, 4}));  // each ring closed as given
  // Blended rings are the same fills at the paint's opacity, which the
  // device has back after; outlines in the device's pen are closed.
  dev.calls.clear();
  CanvasPaint half = PolBrushPaint(brush);
  half.alpha = 128;
  EXPECT_TRUE(canvas.BlendRingsAliased(g, half));
  EXPECT_EQ(dev.GetOpacity(), 1.0);
  dev.SelectStockObject(BLACK_PEN);
  EXPECT_TRUE(canvas.OutlineRingsSmoothly(g));
  fills.clear(), lines.clear();
  for (const RecordedCall& c : dev.calls) {
    if (c.op == "fill") fills.push_back(c.pts.size());
    if (c.op == "polyline") lines.push_back(c.pts.size());
  }
  EXPECT_EQ(fills, std::vector<size_t>{9});
  EXPECT_EQ(lines, (std::vector<size_t>{5, 4}));  // each ring closed once

  dev.calls.clear();
  const LOGFONTW lf = Font(0);
  const SIZE e = canvas.TextRunExtent(FaceOf(lf), u"Cell");
  const RECT box{1000, 1000, 5000, 3000};
  canvas.DrawTextInBox(FaceOf(lf), RGB(1, 2, 3), box, u"Cell",
                       {.across = CanvasTextBox::kCentre, .down = CanvasTextBox::kMiddle, .singleLine = true});
  RecordingDev plain;
  SvgCanvas reference(plain);
  reference.DrawTextRun(FaceOf(lf), RGB(1, 2, 3), 1000 + (4000 - e.cx) / 2, 1000 + (2000 - e.cy) / 2, u"Cell");
  const _FPOINT got = TextAnchor(dev), want = TextAnchor(plain);
  EXPECT_NEAR(got.x, want.x, 1e-9);
  EXPECT_NEAR(got.y, want.y, 1e-9);
  const RECT measured = canvas.MeasureTextInBox(FaceOf(lf), box, u"Cell", {.wordBreak = true});
  EXPECT_EQ(measured.right - measured.left, e.cx);
}

// A rectangle clips the device within the clip it had: a line through it
// goes out cut at its edge, a figure wholly outside goes out as nothing, and
// the device's clip comes back after. A mask's circle goes out as the
// device's circle, edged and filled.
TEST(SvgCanvas, ARectangleClipsTheDeviceWithinItsOwnAndAMaskCircleIsEdgedAndFilled) {
  RecordingDev dev;
  SvgCanvas canvas(dev);
  const _FRECT own(0, -50, 50, 0);  // device millimetres, y up: grid x 0..5000, y 0..5000
  dev.SetClipRect(&own, 1);
  canvas.PushClip(CanvasPath::Rect(RECT{1000, 1000, 8000, 3000}));
  EXPECT_EQ(dev.IsClipping(), 1);
  const _FPOINT a = canvas.ToDevice(1000, 1000), b = canvas.ToDevice(8000, 3000);
  EXPECT_NEAR(dev.ClipRect().x1, a.x, 1e-9);
  EXPECT_NEAR(dev.ClipRect().x2, own.x2, 1e-9);  // within the device's own
  EXPECT_NEAR(dev.ClipRect().y1, b.y, 1e-9);
  EXPECT_NEAR(dev.ClipRect().y2, a.y, 1e-9);
  PlainStyle pen;
  const POINT across[2] = {{0, 2000}, {9000, 2000}};
  PlainPolyline(canvas, pen, across, 2);
  const POINT away[3] = {{100, 100}, {900, 100}, {500, 900}};
  PlainPolygon(canvas, pen, away, 3);
  canvas.PopClip();
  EXPECT_EQ(dev.IsClipping(), 1);
  EXPECT_NEAR(dev.ClipRect().x1, own.x1, 1e-9);
  EXPECT_NEAR(dev.ClipRect().y1, own.y1, 1e-9);
  ASSERT_EQ(dev.calls.size(), 1u);
  ASSERT_EQ(dev.calls[0].op, "polyline");
  EXPECT_NEAR(dev.calls[0].pts.front().x, a.x, 1e-9);
  EXPECT_NEAR(dev.calls[0].pts.back().x, own.x2, 1e-9);

  dev.calls.clear();
  PaintCanvas::SymbolShape circle;
  circle.kind = PaintCanvas::SymbolShape::kMaskEllipse;
  circle.box = RECT{1000, 1000, 1999, 1999};
  circle.colour = RGB(200, 0, 0), circle.fill = RGB(0, 0, 200), circle.width = 30;
  canvas.DrawSymbolShape(circle);
  std::vector<std::string> ops;
  for (const RecordedCall& c : dev.calls) ops.push_back(c.op);
  EXPECT_EQ(ops, (std::vector<std::string>{"circle-edge", "circle-fill"}));
}

// A knocked-out bitmap symbol goes out as its box filled, not into the
// canvas's own state context.
TEST(SvgCanvas, AKnockedOutBitmapSymbolGoesOutAsItsBoxFilled) {
  RecordingDev dev;
  SvgCanvas canvas(dev);
  const _PNTPAT entry = TestBitmapEntry(TestPackedDib(6, 4, 8, {0x000000}, 0));
  DrawPntPatSymbol(canvas, &entry, 300, 500, 1.0, canvas.GridDpi(), 1, 1.0, kNoRecolor, 0);
  ASSERT_EQ(dev.calls.size(), 1u);
  EXPECT_EQ(dev.calls[0].op, "fill");
  ASSERT_EQ(dev.calls[0].pts.size(), 4u);
  EXPECT_NEAR(dev.calls[0].pts[0].x, canvas.ToDevice(300, 500).x, 1e-9);
  EXPECT_NEAR(dev.calls[0].pts[2].y, canvas.ToDevice(305, 503).y, 1e-9);
}

// A rectangle filled with a tiled symbol: the grid's last row and column
// start past the rectangle's edges; the export leaves them out, as the
// pixel canvases' clip does (the device drops a polygon wholly outside its
// clip and puts one that crosses it out whole).
TEST(SvgCanvas, SymbolTilesWhollyOutsideARectangleFillAreLeftOut) {
  // Opaque and translucent: a translucent tiling goes on the device in place
  // too, with no picture of the rectangle's grid pixels.
  for (const uint8_t alpha : {uint8_t{0}, uint8_t{128}}) {
    SCOPED_TRACE(alpha);
    RecordingDev dev;
    SvgCanvas canvas(dev);
    // Squares 3 mm wide on a rectangle no whole number of them wide or high.
    VSymbolBuilder b = TestSymbol(0, 0, 3, 3);
    AddTestPolygon(b, TestPartBrush(RGB(0, 0, 0)), {{0, 0}, {3, 0}, {3, -3}, {0, -3}, {0, 0}});
    const _POLBRUSH brush = TestSymbolBrush(b, alpha);
    const RECT box{1000, 1000, 1000 + 7 * canvas.GridDpi() / 25, 1000 + 5 * canvas.GridDpi() / 25};
    FillRectWithPolBrush(canvas, &brush, box);
    const _FPOINT a = canvas.ToDevice(box.left, box.top), c = canvas.ToDevice(box.right, box.bottom);
    const double x1 = std::min(a.x, c.x), x2 = std::max(a.x, c.x), y1 = std::min(a.y, c.y), y2 = std::max(a.y, c.y);
    int fills = 0;
    for (const RecordedCall& call : dev.calls) {
      EXPECT_NE(call.op, "image");
      if (call.op != "fill") continue;
      ++fills;
      const bool inside = std::any_of(call.pts.begin(), call.pts.end(), [&](const _FPOINT& p) {
        return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2;
      });
      EXPECT_TRUE(inside) << "a square at " << call.pts[0].x << ", " << call.pts[0].y;
    }
    EXPECT_GT(fills, 0);
    EXPECT_EQ(dev.IsClipping(), 0);
  }
}

// A bitmap from a style entry goes out only when its header and pixels are
// sound and lie within its bytes.
TEST(SvgCanvas, BitmapsGoOutOnlyFromSoundBytes) {
  constexpr int n = 8;
  std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + n * n * 4);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  *h = BITMAPINFOHEADER{40, n, n, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::fill(dib.begin() + sizeof(BITMAPINFOHEADER), dib.end(), uint8_t{0x80});
  struct Case {
    const char* name;
    size_t bytes;
    int width, height, bits;
    int images;
  };
  const Case cases[] = {
      {"sound", dib.size(), n, n, 32, 1},
      {"rows past its bytes", dib.size(), n, 4 * n, 32, 0},
      {"cut short", sizeof(BITMAPINFOHEADER) + 10, n, n, 32, 0},
      {"palette depth without colours", dib.size(), n, n, 1, 0},
  };
  for (const Case& c : cases) {
    h->biWidth = c.width, h->biHeight = c.height, h->biBitCount = static_cast<WORD>(c.bits);
    RecordingDev dev;
    dev.images = true;
    SvgCanvas canvas(dev);
    PaintCanvas::SymbolBitmap s;
    s.dib = dib.data(), s.bytes = s.counted = c.bytes;
    s.box[2] = s.box[3] = 100;
    s.foreground = true;
    canvas.DrawSymbolBitmap(s);
    int images = 0;
    for (const RecordedCall& call : dev.calls) images += call.op == "image";
    EXPECT_EQ(images, c.images) << c.name;
  }
}
