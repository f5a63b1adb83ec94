// Boxed and multi-line texts on the export device: the lines' anchors and
// the text's quadrilateral, the frame drawn by the shared frame drawer over
// the device canvas, the margin, the box offset and the leader with its gap.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/export/SvgCanvas.h"
#include "render/export/AuxTextPainter.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "render/export/SvgAuxDev.h"
#include "render/export/SvgToolKit.h"
#include "render/paint/TextPainter.h"
#include "render/paint/TextPainterBox.h"
#include "style/RenderParams.h"
#include "tests/util/HxTestDir.h"
#include "util/HxMemFile.h"

namespace {

TextAuxArgs Args(const std::u16string& text, int align, double angle = 0) {
  TextAuxArgs a;
  a.anchor = _FPOINT(50, 50);
  a.text = text;
  a.font.fHeight = 3;
  a.font.fWidth = 3;
  a.pitch = 3;
  a.align = align;
  a.angle = angle;
  return a;
}

_TEXTBOXSTYLE Box(int kind) {
  _TEXTBOXSTYLE b{};
  b.nSize = sizeof b;
  b.nFrameKind = kind;
  b.nFrameStyle = 0;  // solid line
  b.fFrameWidth = 0.2f;
  b.crFrameFill = -1;  // no fill
  return b;
}

void ExpectPoint(const _FPOINT& p, double x, double y, double tol = 1e-9) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
}

std::vector<const RecordedCall*> Of(const RecordingDev& dev, const std::string& op) {
  std::vector<const RecordedCall*> out;
  for (const auto& c : dev.calls)
    if (c.op == op) out.push_back(&c);
  return out;
}

// The SVG of a 100 x 100 mm page holding the text.
std::string SvgOfText(const TextAuxArgs& a) {
  CMemFile file;
  SvgAuxDev dev;
  dev.SetFile(&file);
  const _FRECT page(0, 0, 100, 100);
  dev.SetPageSize(1, 100, 100);
  dev.BeginDocument(&page, &page, nullptr);
  TextPainter painter;
  painter.DrawTextAux(&dev, a);
  dev.EndDocument();
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
}

}  // namespace

TEST(AuxTextPainter, SplitLines) {
  const struct {
    std::u16string text;
    std::vector<std::u16string> want;
  } cases[] = {
      {u"", {}},
      {u"ab", {u"ab"}},
      {u"a\r\nb", {u"a", u"b"}},
      {u"a\n", {u"a", u""}},
      {u"\n\nc", {u"", u"", u"c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTextLines(c.text), c.want);
}

TEST(AuxTextPainter, LayoutByAlignmentAndAngle) {
  // "AB" is two half-width characters: 3 mm at a pitch of 3; "全角" 6 mm. Lines step 1.1 x 3 mm.
  const struct {
    const char* name;
    int align;
    double angle;
    _FPOINT firstLine, secondLine, bottomLeft, topRight;
  } cases[] = {
      {"top left", 0, 0, {50, 50}, {50, 46.7}, {44 + 6, 50 - 6.3}, {56, 50}},
      {"centre middle", 5, 0, {50, 53.15}, {50, 49.85}, {47, 46.85}, {53, 53.15}},
      {"bottom right", 10, 0, {50, 56.3}, {50, 53}, {44, 50}, {50, 56.3}},
      {"top left turned 90", 0, 90, {50, 50}, {53.3, 50}, {56.3, 50}, {50, 56}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AuxTextLayout l = LayoutAuxText(Args(u"AB\n全角", c.align, c.angle), _FPOINT(50, 50));
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_NEAR(l.width, 6, 1e-9);
    EXPECT_NEAR(l.height, 6.3, 1e-9);
    ExpectPoint(l.lines[0].anchor, c.firstLine.x, c.firstLine.y);
    ExpectPoint(l.lines[1].anchor, c.secondLine.x, c.secondLine.y);
    ExpectPoint(l.quad[0], c.bottomLeft.x, c.bottomLeft.y);
    ExpectPoint(l.quad[2], c.topRight.x, c.topRight.y);
  }
}

TEST(AuxTextPainter, LinesWithoutABoxHangFromTheirTopEdges) {
  RecordingDev dev;
  TextPainter painter;
  painter.DrawTextAux(&dev, Args(u"one\ntwo", 1));
  const auto texts = Of(dev, "text");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->text, u"one");
  EXPECT_EQ(texts[0]->align, 1);  // centred, top edge
  ExpectPoint(texts[1]->pts[0], 50, 46.7);
  EXPECT_TRUE(Of(dev, "edge").empty());
}

TEST(AuxTextPainter, FrameKindsOverTheDeviceCanvas) {
  // The box is the text quadrilateral grown by 5 % about its centre, then by the margin.
  const double w = 6, h = 3;  // "ABCD" at pitch 3, one line
  const double gw = w * 1.05 / 2 + 1, gh = h * 1.05 / 2 + 1;  // half sizes with a 1 mm margin
  const double cx = 50 + w / 2, cy = 50 - h / 2;
  const double grid = 25.4 / SvgCanvas::kDefaultDpi;  // the canvas rounds to its grid
  {
    SCOPED_TRACE("rectangle");
    RecordingDev dev;
    TextPainter painter;
    _TEXTBOXSTYLE b = Box(2);
    b.fMargin = 1;
    TextAuxArgs a = Args(u"ABCD", 0);
    a.box = &b;
    painter.DrawTextAux(&dev, a);
    const auto edges = Of(dev, "edge");
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_TRUE(Of(dev, "fill").empty());  // a negative fill colour fills nothing
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto& p : edges[0]->pts) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    EXPECT_NEAR(x0, cx - gw, grid);
    EXPECT_NEAR(x1, cx + gw, grid);
    EXPECT_NEAR(y0, cy - gh, grid);
    EXPECT_NEAR(y1, cy + gh, grid);
    const auto texts = Of(dev, "text");
    ASSERT_EQ(texts.size(), 1u);
    // The frame goes out before its text, which stays at its anchor.
    EXPECT_EQ(dev.calls.back().op, "text");
    ExpectPoint(texts[0]->pts[0], 50, 50);
  }
  {
    SCOPED_TRACE("underline and filled circle");
    RecordingDev dev;
    TextPainter painter;
    _TEXTBOXSTYLE u = Box(1);
    TextAuxArgs a = Args(u"ABCD", 0);
    a.box = &u;
    painter.DrawTextAux(&dev, a);
    const auto lines = Of(dev, "polyline");
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0]->pts.size(), 2u);
    EXPECT_NEAR(lines[0]->pts[0].y, cy - h * 1.05 / 2, grid);  // along the bottom edge
    EXPECT_NEAR(lines[0]->pts[1].y, cy - h * 1.05 / 2, grid);

    dev.calls.clear();
    _TEXTBOXSTYLE c = Box(3);
    c.crFrameFill = 0x00FFFF;
    a.box = &c;
    painter.DrawTextAux(&dev, a);
    ASSERT_EQ(Of(dev, "circle-edge").size(), 1u);
    ASSERT_EQ(Of(dev, "circle-fill").size(), 1u);
    EXPECT_NEAR(Of(dev, "circle-edge")[0]->pts[0].x, cx, 2 * grid);
    EXPECT_NEAR(Of(dev, "circle-edge")[0]->radius, std::hypot(w, h) * 1.05 / 2, 4 * grid);
  }
}

TEST(AuxTextPainter, BoxOffsetAndLeader) {
  const struct {
    const char* name;
    float gap;
    double view;
    _FPOINT textAt, leaderEnd;
  } cases[] = {
      {"no gap", 0, 0, {60, 55}, {50, 50}},
      {"gap 2 mm", 2, 0, {60, 55}, {0, 0}},  // 2 mm short of the anchor
      {"view turned 90", 0, 90, {45, 60}, {50, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDev dev;
    TextPainter painter;
    _TEXTBOXSTYLE b = Box(0);  // no frame: the leader alone
    b.nLeader = 1;
    b.fLeaderX[0] = 10, b.fLeaderY[0] = 5;
    b.nLeaderStyle = 0;
    b.fLeaderWidth = 0.3f;
    b.fGap = c.gap;
    TextAuxArgs a = Args(u"AB", 0);
    a.box = &b;
    a.viewAngle = c.view;
    painter.DrawTextAux(&dev, a);
    const auto texts = Of(dev, "text");
    ASSERT_EQ(texts.size(), 1u);
    ExpectPoint(texts[0]->pts[0], c.textAt.x, c.textAt.y);
    const auto lines = Of(dev, "polyline");
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0]->pts.size(), 2u);
    // The leader leaves the grown quadrilateral at its top-left corner (alignment 0).
    const AuxTextLayout l = LayoutAuxText(a, c.textAt);
    double mx = 0, my = 0;
    for (const auto& q : l.quad) mx += q.x / 4, my += q.y / 4;
    ExpectPoint(lines[0]->pts[0], mx + (l.quad[1].x - mx) * 1.05, my + (l.quad[1].y - my) * 1.05);
    const _FPOINT from = lines[0]->pts[0], end = lines[0]->pts[1];
    if (c.gap > 0) {
      EXPECT_NEAR(std::hypot(end.x - 50, end.y - 50), c.gap, 1e-9);
      EXPECT_NEAR(std::hypot(from.x - end.x, from.y - end.y) + c.gap, std::hypot(from.x - 50, from.y - 50), 1e-9);
    } else {
      ExpectPoint(end, c.leaderEnd.x, c.leaderEnd.y);
    }
  }
}

TEST(AuxTextPainter, BoxedLabelThroughTheExportPainter) {
  RecordingDev dev;
  KvtAuxPaint paint;
  paint.AttachDevice(&dev, HxRotRect(500, 250, 1000, 500), _FRECT(0, 0, 100, 50), 0, 72, 10000);
  LOGFONTW lf{};
  lf.lfHeight = -12;
  _TEXTBOXSTYLE b = Box(2);
  AuxLabelText t;
  t.lf = &lf;
  t.box = &b;
  t.align = 5;
  ASSERT_EQ(paint.DrawLabelText(u"Ab", nullptr, t, 1, 0, _FPOINT(500, 250), 0), 1);
  const auto texts = Of(dev, "text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->align, 1);  // centred line hanging from its top edge
  EXPECT_GT(texts[0]->pts[0].y, 25);  // above the centred anchor by half the height
  ASSERT_EQ(Of(dev, "edge").size(), 1u);
  EXPECT_EQ(dev.GetTextAlign(), 8);  // the device's alignment is given back
}

// A boxed label's box scale: the layer's reference scale over the view's
// (1:2,500 drawn at 1:5,000 halves the box's 10 mm leader offset) unless the
// box is of fixed size, whether or not the text keeps its size; a box whose
// entry is out of its scale range suppresses the text.
TEST(AuxTextPainter, BoxedLabelsBoxScaleAndItsEntrysScaleRange) {
  const struct {
    const char* name;
    int sizeFix, fixedBox;
    float maxShown;  // the box entry's largest denominator (0: any)
    int drawn;
    double textX;
  } cases[] = {{"scaled", 0, 0, 0, 1, 55},
               {"the text keeps its size, the box follows the scale", 1, 0, 0, 1, 55},
               {"a box of fixed size", 0, 1, 0, 1, 60},
               {"the box entry hidden at 1:5,000", 0, 0, 4000, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDev dev;
    KvtAuxPaint paint;
    paint.AttachDevice(&dev, HxRotRect(500, 250, 1000, 500), _FRECT(0, 0, 100, 50), 0, 72, 5000);
    paint.SetLayerScale(2500);
    RenderParams rp;
    _PNTPAT entry;
    entry.Range0 = entry.Range1 = 3;
    entry.ScaleDispControl.Ctrl = c.maxShown > 0 ? 1 : 0;
    entry.ScaleDispControl.MinDenomi = c.maxShown;
    rp.AddTextBoxes(&entry, 1, 0);
    LOGFONTW lf{};
    lf.lfHeight = -12;
    _TEXTBOXSTYLE b = Box(3);
    b.nLeader = 1;
    b.fLeaderX[0] = 10;
    b.nLeaderStyle = 0;
    b.fLeaderWidth = 0.3f;
    b.bFixedSize = static_cast<uint8_t>(c.fixedBox);
    AuxLabelText t;
    t.lf = &lf;
    t.box = &b;
    ASSERT_EQ(paint.DrawLabelText(u"Ab", &rp, t, c.sizeFix, 0, _FPOINT(500, 250), 0), c.drawn);
    const auto texts = Of(dev, "text");
    if (!c.drawn) {
      EXPECT_TRUE(texts.empty());
      continue;
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0]->pts[0].x, c.textX, 1e-9);
  }
}

TEST(AuxTextPainter, BoxedSvgIsWellFormed) {
  _TEXTBOXSTYLE b = Box(7);  // doubled rectangle
  b.crFrameFill = 0xFFFFFF;
  TextAuxArgs a = Args(u"<&>\n二行目", 5);
  a.box = &b;
  const std::string svg = SvgOfText(a);
  EXPECT_NE(svg.find("&lt;&amp;&gt;"), std::string::npos);
  size_t texts = 0;
  for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) ++texts;
  EXPECT_EQ(texts, 2u);
  HxTestDir dir;
  dir.Write("box.svg", svg);
  ASSERT_TRUE(svgtest::Have("/usr/bin/xmllint"));
  EXPECT_EQ(svgtest::XmlLint(dir.Path("box.svg"), dir.Path("lint.log")), 0) << dir.Read("lint.log");
}

TEST(AuxTextPainter, BoxedTextRendersItsFrameUnderTheText) {
  // A centred "AB" 3 mm high: the box is its 3 x 3 mm square grown by 5 %
  // and a 2 mm margin, filled red under the text, outlined in blue.
  _TEXTBOXSTYLE b = Box(2);
  b.crFrame = 0xFF0000;
  b.fFrameWidth = 0.5f;
  b.crFrameFill = 0x0000FF;
  b.fMargin = 2;
  TextAuxArgs a = Args(u"AB", 5);
  a.box = &b;
  const std::string svg = SvgOfText(a);
  HxTestDir dir;
  dir.Write("box.svg", svg);
  ASSERT_TRUE(svgtest::Have("/usr/bin/rsvg-convert")) << "rsvg-convert (librsvg2-bin) is needed";
  ASSERT_EQ(svgtest::Rasterise(dir.Path("box.svg"), dir.Path("box.png"), 800, 800, dir.Path("rsvg.log")), 0)
      << dir.Read("rsvg.log");
  const svgtest::Picture pic = svgtest::ReadPng(dir.Path("box.png"));
  ASSERT_EQ(pic.w, 800);
  // 8 pixels a millimetre, y downwards: the box's edge is at 46.425 mm, its
  // 0.5 mm line from 46.175; the fill (painted after the outline) covers its inner half.
  auto at = [&](double xmm, double ymm) { return pic.At(static_cast<int>(xmm * 8), static_cast<int>((100 - ymm) * 8)); };
  EXPECT_TRUE(svgtest::Near(at(47.2, 47.2), 0xFF0000, 40)) << std::hex << at(47.2, 47.2);  // fill, red
  EXPECT_TRUE(svgtest::Near(at(46.25, 50.0), 0x0000FF, 60)) << std::hex << at(46.25, 50.0);  // left edge, blue
  EXPECT_TRUE(svgtest::Near(at(44.0, 44.0), 0xFFFFFF, 10)) << std::hex << at(44.0, 44.0);  // outside
}

TEST(AuxTextPainter, ArrowAtTheLeadersAnchorEnd) {
  RecordingDev dev;
  TextPainter painter;
  _TEXTBOXSTYLE b = Box(0);
  b.nLeader = 1;
  b.fLeaderX[0] = 10, b.fLeaderY[0] = 0;
  b.fLeaderWidth = 0.4f;
  b.nArrow = 2;  // a filled head
  b.bArrowAtAnchor = 1;
  b.fArrowSize = 3;
  TextAuxArgs a = Args(u"AB", 0);
  a.box = &b;
  painter.DrawTextAux(&dev, a);
  const auto lines = Of(dev, "polyline");
  ASSERT_EQ(lines.size(), 1u);
  // The leader stops one and a half widths short of the anchor, the head's tip on it.
  const _FPOINT end = lines[0]->pts.back();
  EXPECT_NEAR(std::hypot(end.x - 50, end.y - 50), 0.6, 1e-6);
  const auto fills = Of(dev, "fill");
  ASSERT_EQ(fills.size(), 1u);
  double nearest = 1e9;
  for (const auto& p : fills[0]->pts) nearest = std::min(nearest, std::hypot(p.x - 50, p.y - 50));
  EXPECT_LT(nearest, 0.03);
}
