// The project's drawing layers drawn over the map: widths at two
// resolutions, text sizes and backgrounds, casing passes, point labels, the
// layer order and visibility, the degree frame of DKShape layers in a
// plane-zone view, and reviewed pictures of every kind on both roads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "../PaintFixture.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "project/KvtDispMode.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/drawers/DrawingLayerDrawer.h"
#include "shape/CJShape.h"
#include "shape/DKShape.h"
#include "tests/util/GoldenImage.h"
#include "tests/util/PictureDigest.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

constexpr COLORREF kDlWhite = 0xFFFFFF;

std::u16string IconPath() {
  return HxU16FromUtf8(std::string(std::getenv("KVT_TEST_DATA")) + "/shape/icons/icon.bmp");
}

// A picture of w x h pixels over a plane layer (one map unit a pixel, map y
// up), a zone-IX layer (4 km across), or a degree layer (0.0001 degrees a pixel).
enum class Frame { kPlane, kZone9, kDegrees, kPaper };

struct Scene {
  Scene(int w, int h, int dpi, bool smooth, Frame frame = Frame::kPlane) : picture(w, h, dpi) {
    HxConfSetTarget(u"@None");
    layer = new KvtLayer;
    layer->SetTitle(u"base");
    HxRotRect view(w / 2.0, h / 2.0, w, h);
    if (frame == Frame::kPlane || frame == Frame::kPaper) {
      layer->SetCoordType(frame == Frame::kPaper ? 3 : 1);
      layer->SetBounds(_FRECT(0, 0, w, h));
    } else if (frame == Frame::kZone9) {
      layer->SetCoordType(1);
      layer->InfoForEdit().RectKei = 9;
      layer->SetJgd(1);
      layer->SetBounds(_FRECT(-10000, -40000, 0, -30000));
      view = HxRotRect(-6000, -35000, 4000, 4000.0 * h / w);
    } else {
      layer->SetCoordType(2);
      layer->SetJgd(1);
      layer->SetBounds(_FRECT(139, 35, 140, 36));
      view = HxRotRect(139.5, 35.5, w * 1e-4, h * 1e-4);
    }
    layer->SetScaleDenomi(25000);
    project.AddLayer(layer);
    project.SetBaseLayer(0, 1);
    project.SetPathName(IconPath());  // icons beside the "project file"
    if (smooth) graphics.reset(HxGdiContext::Get()->CreateGraphics(picture.dc));
    RegisterDrawingLayerDrawers(painter.Drawers());
    const _FRECT device(0, 0, w, h);
    paintCanvas = MakePaintCanvas(graphics.get(), picture.dc);
    painter.Attach(*paintCanvas, &project, &view, &device, &device, 0.0, dpi, 25000);
    painter.UpdateTransform();
    painter.BeginLayer(layer);
  }
  CJShape& Cj() {
    auto* l = new CJShape;
    project.AddCJShape(l);
    return *l;
  }
  DKShape& Dk() {
    auto* l = new DKShape;
    project.AddDKShape(l);
    return *l;
  }
  void Draw(int arg, int flags = 1) {
    PaintDrawArgs a = painter.MakeDrawArgs();
    a.arg = arg;
    a.other = flags;
    painter.Drawers().Run(PaintOp::kDrawingLayers, a);
    if (graphics) graphics->Flush();
  }
  int Count(COLORREF c, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const {
    int n = 0;
    BITMAP bm{};
    GetObjectW(picture.bm, sizeof bm, &bm);
    if (x1 < 0) x1 = bm.bmWidth;
    if (y1 < 0) y1 = bm.bmHeight;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += picture.Pixel(x, y) == c;
    return n;
  }
  // How many pixels of ink a column holds: the darkness of each pixel summed
  // (a black line's width, also when its edges are anti-aliased).
  double Coverage(int x, int h) const {
    double sum = 0;
    for (int y = 0; y < h; ++y) sum += (255 - GetRValue(picture.Pixel(x, y))) / 255.0;
    return sum;
  }
  int CountReddish() const {
    int n = 0;
    BITMAP bm{};
    GetObjectW(picture.bm, sizeof bm, &bm);
    for (int y = 0; y < bm.bmHeight; ++y)
      for (int x = 0; x < bm.bmWidth; ++x) {
        const COLORREF c = picture.Pixel(x, y);
        n += GetRValue(c) > GetGValue(c) + 80;
      }
    return n;
  }
  // Rows (top, bottom) of the pixels that are not white in a column; (-1, -1) when none.
  std::pair<int, int> InkRows(int x, int h) const {
    int top = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
      if (picture.Pixel(x, y) != kDlWhite) {
        if (top < 0) top = y;
        bottom = y;
      }
    return {top, bottom};
  }
  void Check(const char* golden) {
    cairo_surface_t* s = picture.bm->LockSurface();
    CheckGoldenSurface(s, GoldenPath("render/paint", golden));
    CheckPictureIdentity("drawers", golden, s);
    picture.bm->UnlockSurface(s);
  }

  PaintPicture picture;
  KvtMgr project{1};
  KvtLayer* layer;
  std::unique_ptr<HxGdiGraphics> graphics;
  KvtPaint painter;
  std::unique_ptr<PaintCanvas> paintCanvas;  // the picture's, the painter draws through it
};

std::unique_ptr<CJShape::CJLine> CjLine(std::vector<_FPOINT> pts, double width, uint32_t colour, int style = 0) {
  auto l = std::make_unique<CJShape::CJLine>();
  l->m_pts = std::move(pts);
  l->m_fWidth = width;
  l->m_crLine = colour;
  l->m_nLineStyle = style;
  return l;
}

std::unique_ptr<CJShape::CJPolygon> CjSquare(double x, double y, double side, int fill, uint32_t colour) {
  auto p = std::make_unique<CJShape::CJPolygon>();
  p->m_pts = {{x, y, 0}, {x + side, y, 0}, {x + side, y + side, 0}, {x, y + side, 0}};
  p->m_nFillStyle = fill;
  p->m_crFill = colour;
  p->m_fWidth = 1.0;
  p->m_crLine = 0xFF000000;
  return p;
}

std::unique_ptr<CJShape::CJText> CjText(double x, double y, const char16_t* text, double size, uint32_t back) {
  auto t = std::make_unique<CJShape::CJText>();
  t->m_pt = _FPOINT(x, y, 0);
  t->m_strName = text;
  t->m_fTextScale = size;
  t->m_crText = 0xFF000000;
  t->m_crTextBack = back;
  return t;
}

TEST(DrawingLayers, CjWidthsAreInchesAndDkWidthsArePixels) {
  struct Case {
    int dpi;
    bool smooth;
    double cj, dk;
  } cases[] = {{96, false, 1, 5}, {300, false, 3, 5}, {96, true, 1, 5}, {300, true, 3.125, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << (c.smooth ? " smooth" : " gdi"));
    Scene cj(100, 100, c.dpi, c.smooth);
    cj.Cj().AddElement(CjLine({{0, 50, 0}, {100, 50, 0}}, 1.0, 0xFF000000));
    cj.Draw(0);
    EXPECT_NEAR(cj.Coverage(30, 100), c.cj, c.smooth ? 0.3 : 0.01);

    Scene dk(100, 100, c.dpi, c.smooth, Frame::kDegrees);
    auto l = std::make_unique<DKShape::DKLine>();
    l->m_pts = {{139.49, 35.5, 0}, {139.51, 35.5, 0}};
    l->m_crLine = 0xFF000000;
    dk.Dk().AddElement(std::move(l));
    dk.Draw(1);
    EXPECT_NEAR(dk.Coverage(30, 100), c.dk, c.smooth ? 0.3 : 0.01);
  }
}

TEST(DrawingLayers, TextSizesAndBackgrounds) {
  {
    Scene s(200, 100, 96, false);
    s.Cj().AddElement(CjText(10, 90, u"Hg", 1.0, 0x00FFFFFF));
    s.Draw(0);
    int top = 100, bottom = -1;
    for (int x = 0; x < 200; ++x) {
      auto r = s.InkRows(x, 100);
      if (r.first >= 0) top = std::min(top, r.first), bottom = std::max(bottom, r.second);
    }
    ASSERT_GE(bottom, 0);
    EXPECT_GE(top, 10);  // the top-left corner at the position
    EXPECT_GE(bottom - top + 1, 14);  // a 23-pixel font: ascender to descender
    EXPECT_LE(bottom - top + 1, 24);
  }
  {
    Scene s(100, 100, 96, false);
    s.Cj().AddElement(CjText(10, 90, u"Hg", 0.05, 0xFF000000));
    s.Draw(0);
    EXPECT_EQ(s.Count(kDlWhite), 100 * 100);  // about one pixel high: skipped
  }
  for (uint32_t back : {0x0000FF00u, 0xFF00FF00u}) {
    Scene s(200, 100, 96, false);
    s.Cj().AddElement(CjText(10, 90, u"Hg", 1.0, back));
    s.Draw(0);
    if (back >> 24)
      EXPECT_GT(s.Count(RGB(0, 255, 0)), 100);  // opaque: a green box behind the text
    else
      EXPECT_EQ(s.Count(RGB(0, 255, 0)), 0);
  }
}

TEST(DrawingLayers, CasingPassOnlyWhenVisible) {
  struct Case {
    double casingWidth;
    uint32_t casingColour;
    size_t passes;
  } cases[] = {{2, 0x00FFFFFF, 1}, {0, 0xFFFFFFFF, 1}, {8, 0xFF00FFFF, 2}};
  for (const Case& c : cases) {
    RecordingServices services;
    Scene s(100, 100, 96, true, Frame::kDegrees);
    auto m = std::make_unique<DKShape::DKMLine>();
    m->m_parts = {{{139.49, 35.5, 0}, {139.51, 35.5, 0}}, {{139.5, 35.49, 0}, {139.5, 35.51, 0}}};
    m->m_fWidthB = c.casingWidth;
    m->m_crLineB = c.casingColour;
    s.Dk().AddElement(std::move(m));
    s.Draw(1);
    // Each pass flushes both parts at once.
    EXPECT_EQ(services.polylines.size(), 2 * c.passes) << c.casingWidth;
  }
}

TEST(DrawingLayers, PointLabelsOnlyWithTheirFlag) {
  for (int flags : {1, 3}) {
    Scene s(100, 100, 96, false, Frame::kDegrees);
    auto p = std::make_unique<DKShape::DKPoint>();
    p->m_pt = _FPOINT(139.497, 35.5, 0);
    p->m_strIcon = IconPath();
    p->m_strName = u"Label";
    p->m_crLabel = 0xFF0000FF;  // red
    s.Dk().AddElement(std::move(p));
    s.Draw(1, flags);
    const int red = s.CountReddish();
    if (flags & 2)
      EXPECT_GT(red, 10);
    else
      EXPECT_EQ(red, 0);
    EXPECT_GT(s.Count(RGB(200, 200, 200)), 20);  // the 8 x 6 grey icon in both
  }
  // A point whose icon cannot be loaded draws nothing, its label included.
  Scene s(100, 100, 96, false, Frame::kDegrees);
  auto p = std::make_unique<DKShape::DKPoint>();
  p->m_pt = _FPOINT(139.497, 35.5, 0);
  p->m_strIcon = IconPath() + u".missing";
  p->m_strName = u"Label";
  p->m_crLabel = 0xFF0000FF;
  s.Dk().AddElement(std::move(p));
  s.Draw(1, 3);
  EXPECT_EQ(s.CountReddish(), 0);
}

TEST(DrawingLayers, LastLayerFirstHiddenSkippedCancelledNothing) {
  {
    Scene s(100, 100, 96, false);
    s.Cj().AddElement(CjSquare(20, 20, 60, 1, 0xFF0000FF));  // red, first: drawn last, on top
    s.Cj().AddElement(CjSquare(20, 20, 60, 1, 0xFFFF0000));  // blue
    CJShape& hidden = s.Cj();
    hidden.AddElement(CjSquare(20, 20, 60, 1, 0xFF00FF00));
    hidden.SetVisible(FALSE);
    s.Draw(0);
    EXPECT_EQ(s.picture.Pixel(50, 50), RGB(255, 0, 0));
    EXPECT_EQ(s.Count(RGB(0, 255, 0)), 0);
  }
  {
    Scene s(100, 100, 96, false);
    s.Cj().AddElement(CjSquare(20, 20, 60, 1, 0xFF0000FF));
    s.painter.Cancel();
    s.Draw(0);
    EXPECT_EQ(s.Count(kDlWhite), 100 * 100);
  }
  {
    Scene s(100, 100, 96, false);
    DKShape& dk = s.Dk();  // arg 0 draws only the CJShape layers
    auto pol = std::make_unique<DKShape::DKPolygon>();
    pol->m_pts = {{20, 20, 0}, {80, 20, 0}, {80, 80, 0}};
    dk.AddElement(std::move(pol));
    s.Draw(0);
    EXPECT_EQ(s.Count(kDlWhite), 100 * 100);
  }
}

TEST(DrawingLayers, DkLayerOverAPaperViewDrawsNothing) {
  // Degrees cannot be placed on a paper frame; without the check they would
  // be drawn as paper units.
  Scene s(100, 100, 96, false, Frame::kPaper);
  auto pol = std::make_unique<DKShape::DKPolygon>();
  pol->m_pts = {{20, 20, 0}, {80, 20, 0}, {80, 80, 0}};
  pol->m_crFill = 0xFF000000;
  s.Dk().AddElement(std::move(pol));
  s.Draw(1);
  EXPECT_EQ(s.Count(kDlWhite), 100 * 100);
  EXPECT_NEAR(s.painter.GetMapClip().x2, 100, 1e-9);  // the view is the layer's own again
}

TEST(DrawingLayers, TheModesDrawingLayerByteReachesThePainter) {
  KvtDispMode fresh;
  PaintDispMode copy;
  ReadPaintDispMode(fresh, copy);
  EXPECT_EQ(copy.DKShapeDisp, 1);  // a new mode draws the layers without labels
  fresh.GetModeRecord()->DKShapeDisp = 3;
  ReadPaintDispMode(fresh, copy);
  EXPECT_EQ(copy.DKShapeDisp, 3);
}

TEST(DrawingLayers, StoredScalesAndCoordinatesOutOfAllMeasure) {
  // Sizes and places a corrupt file may hold: nothing is built beyond the
  // picture's measure, and the paint ends.
  for (bool smooth : {false, true}) {
    Scene s(100, 100, 96, smooth);
    CJShape& l = s.Cj();
    l.AddElement(CjText(10, 90, u"Huge", 1e9, 0xFF00FF00));
    l.AddElement(CjText(10, 90, u"NaN", std::nan(""), 0xFF00FF00));
    for (double scale : {1e9, -1.0, std::nan("")}) {
      auto icon = std::make_unique<CJShape::CJPoint>();
      icon->m_pt = _FPOINT(50, 50, 0);
      icon->m_strIcon = IconPath();
      icon->m_fIconScale = scale;
      l.AddElement(std::move(icon));
    }
    l.AddElement(CjSquare(20, 20, 1e15, 1, 0xFF0000FF));
    l.AddElement(CjLine({{-1e300, 50, 0}, {1e300, 50, 0}}, 1.0, 0xFF000000));
    s.Draw(0);
    EXPECT_EQ(s.Count(RGB(0, 255, 0)), 0);  // neither text drawn
    EXPECT_EQ(s.Count(RGB(200, 200, 200)), 0);  // nor any of the icons
  }
}

TEST(DrawingLayers, ALayerOutsideTheViewLoadsNoIcon) {
  Scene s(100, 100, 96, false);
  CJShape& cj = s.Cj();
  auto p = std::make_unique<CJShape::CJPoint>();
  p->m_pt = _FPOINT(500, 500, 0);
  p->m_strIcon = IconPath();
  cj.AddElement(std::move(p));
  cj.AddElement(CjLine({{200, 200, 0}, {300, 300, 0}}, 3.0, 0xFF000000));
  s.Draw(0);
  EXPECT_EQ(cj.CachedIconCount(), 0u);
  EXPECT_EQ(s.Count(kDlWhite), 100 * 100);
  auto inside = std::make_unique<CJShape::CJPoint>();
  inside->m_pt = _FPOINT(50, 50, 0);
  inside->m_strIcon = IconPath();
  cj.AddElement(std::move(inside));
  s.Draw(0);
  EXPECT_EQ(cj.CachedIconCount(), 1u);
  EXPECT_GT(s.Count(RGB(200, 200, 200)), 20);
}

// Every CJ kind: icon, texts with and without background, the six line
// styles, the hatches 0 and 2 to 7, a solid polygon and a circle. The layout
// grows with the resolution, so both pictures show the same drawing.
void CjPicture(int dpi, bool smooth, const char* golden) {
  const double k = dpi / 96.0;
  Scene s(static_cast<int>(240 * k), static_cast<int>(160 * k), dpi, smooth);
  CJShape& l = s.Cj();
  auto icon = std::make_unique<CJShape::CJPoint>();
  icon->m_pt = _FPOINT(15 * k, 145 * k, 0);
  icon->m_strIcon = IconPath();
  icon->m_fIconScale = 2.0;
  l.AddElement(std::move(icon));
  l.AddElement(CjText(30 * k, 158 * k, u"Text", 0.6, 0x00FFFFFF));
  l.AddElement(CjText(100 * k, 158 * k, u"Opaque", 0.6, 0xFF80FFFF));
  for (int style = 0; style <= 5; ++style)
    l.AddElement(CjLine({{10 * k, (120.0 - 8 * style) * k, 0}, {110 * k, (120.0 - 8 * style) * k, 0}}, 2.0,
                        0xFF804000, style));
  const int fills[] = {0, 2, 3, 4, 5, 6, 7, 1};
  for (int i = 0; i < 8; ++i) l.AddElement(CjSquare((10 + 28.0 * i) * k, 10 * k, 24 * k, fills[i], 0xFF0000C0));
  auto circle = std::make_unique<CJShape::CJCircle>();
  circle->m_pts.clear();
  for (int n = 0; n <= 36; ++n)
    circle->m_pts.push_back(
        _FPOINT((180 + 35 * std::cos(n * M_PI / 18)) * k, (100 + 35 * std::sin(n * M_PI / 18)) * k, 0));
  circle->m_crFill = 0x7F00FF80;
  circle->m_crLine = 0xFF008000;
  circle->m_fWidth = 2.0;
  l.AddElement(std::move(circle));
  s.Draw(0);
  s.Check(golden);
}

TEST(DrawingLayersGolden, CjKindsThroughGdi) { CjPicture(96, false, "drawing-layers-cj-gdi.png"); }
TEST(DrawingLayersGolden, CjKindsThroughGdiPlus) { CjPicture(96, true, "drawing-layers-cj-gdip.png"); }
TEST(DrawingLayersGolden, CjKindsAt300Dpi) { CjPicture(300, true, "drawing-layers-cj-300.png"); }

// A DK layer in a plane-zone view: its lon/lat elements go through a
// temporary degree frame. A multi-line with casing, labelled points, a line
// and a polygon.
void DkPicture(bool smooth, const char* golden) {
  Scene s(240, 160, 96, smooth, Frame::kZone9);
  _FPOINT c;
  s.layer->RectToLonLat(_FPOINT(-6000, -35000, 0), c, nullptr);
  auto at = [&](double dx, double dy) { return _FPOINT(c.x + dx, c.y + dy, 0); };
  DKShape& l = s.Dk();
  auto pol = std::make_unique<DKShape::DKPolygon>();
  pol->m_pts = {at(-0.018, -0.010), at(-0.002, -0.012), at(-0.006, 0.006)};
  l.AddElement(std::move(pol));
  auto m = std::make_unique<DKShape::DKMLine>();
  m->m_parts = {{at(-0.02, 0.008), at(0.0, 0.002), at(0.02, 0.008)}, {at(0.002, -0.012), at(0.018, -0.004)}};
  m->m_fWidth = 3;
  m->m_fWidthB = 7;
  m->m_crLineB = 0xFF303030;
  m->m_crLine = 0xFF00D0FF;
  l.AddElement(std::move(m));
  auto line = std::make_unique<DKShape::DKLine>();
  line->m_pts = {at(-0.02, -0.0105), at(0.02, -0.0105)};
  l.AddElement(std::move(line));
  for (int i = 0; i < 2; ++i) {
    auto p = std::make_unique<DKShape::DKPoint>();
    p->m_pt = at(0.004 + 0.006 * i, 0.0 - 0.004 * i);
    p->m_strIcon = IconPath();
    p->m_strName = i ? u"Second" : u"First";
    l.AddElement(std::move(p));
  }
  s.Draw(1, 3);
  s.Check(golden);
  // The view is back on the base layer's own frame.
  EXPECT_NEAR(s.painter.GetMapClip().x1, -8000, 1);
}

TEST(DrawingLayersGolden, DkInAPlaneZoneViewThroughGdi) { DkPicture(false, "drawing-layers-dk-gdi.png"); }
TEST(DrawingLayersGolden, DkInAPlaneZoneViewThroughGdiPlus) { DkPicture(true, "drawing-layers-dk-gdip.png"); }

}  // namespace

namespace {

// The polylines the painter's own polyline buffer strokes for the parts of
// a line: each part moved to, its middle points taken when they moved at
// least the view's step, its last point always, the buffer flushed at the end.
std::vector<std::vector<POINT>> PainterPolylines(Scene& s, const std::vector<std::vector<_FPOINT>>& parts) {
  RecordingServices services;
  KvtPaint& p = s.painter;
  const int lines = p.Session().GdipLines();
  p.Session().SetGdipLines(1);
  p.ClearPolyline();
  p.ResetPenPos();
  for (const std::vector<_FPOINT>& part : parts) {
    if (part.empty()) continue;
    p.MoveTo(part[0]);
    for (size_t i = 1; i + 1 < part.size(); ++i) p.SegmentToIfMoved(part[i]);
    if (part.size() > 1) p.SegmentTo(part.back());
  }
  p.FlushPolyline();
  p.Session().SetGdipLines(lines);
  return services.polylines;
}

// A zigzag of n points between two device columns two pixels apart.
std::vector<_FPOINT> Zigzag(double lon, double lat, int n) {
  std::vector<_FPOINT> z;
  for (int i = 0; i < n; ++i) z.emplace_back(lon + (i % 2) * 2e-4, lat + (i % 3) * 1e-6, 0);
  return z;
}

}  // namespace

// A DK line of several parts is stroked in the device polylines the
// painter's polyline buffer makes of them: a part that goes on from the
// visible end of the one before joins it, one that starts elsewhere (or at
// an end outside the view) starts its own, steps below the view's minimum
// are left out, a part of one point draws nothing, and a polyline longer
// than the buffer goes on in the next from its last point.
TEST(DrawingLayers, LinePartsAreThePaintersPolylines) {
  const double x = 139.5, y = 35.5, px = 1e-4;  // one pixel
  auto at = [&](double dx, double dy) { return _FPOINT(x + dx * px, y + dy * px, 0); };
  struct Case {
    const char* name;
    std::vector<std::vector<_FPOINT>> parts;
    size_t polylines;  // how many the buffer strokes
  } cases[] = {
      {"goes on from the end", {{at(-30, 0), at(0, 0)}, {at(0, 0), at(0, 30)}}, 1},
      {"starts elsewhere", {{at(-30, 0), at(0, 0)}, {at(1, 1), at(0, 30)}}, 2},
      {"goes on from an end outside the view",
       {{at(-30, 0), at(80, 0)}, {at(80, 0), at(10, 20)}}, 2},
      {"the first part wholly outside", {{at(-90, 70), at(-80, 90)}, {at(-80, 90), at(0, 0), at(20, 0)}}, 1},
      {"short steps", {{at(-30, 0), at(-29.6, 0.2), at(-29.3, 0.1), at(-10, 5), at(-9.8, 5), at(10, 10)}}, 1},
      {"one point, then a line", {{at(5, 5)}, {at(5, 5), at(20, -20)}, {at(20, -20), at(30, -10)}}, 1},
      {"longer than the buffer", {Zigzag(x, y, KvtPaint::kBufPoints + 800)}, 2},
  };
  for (const Case& c : cases) {
    Scene s(100, 100, 96, true, Frame::kDegrees);
    auto m = std::make_unique<DKShape::DKMLine>();
    m->m_parts = c.parts;
    m->m_crLine = 0xFF0000FF;
    s.Dk().AddElement(std::move(m));
    RecordingServices services;
    s.Draw(1);
    const std::vector<std::vector<POINT>> drawn = services.polylines;
    const std::vector<std::vector<POINT>> painter = PainterPolylines(s, c.parts);
    EXPECT_EQ(painter.size(), c.polylines) << c.name;
    ASSERT_EQ(drawn.size(), painter.size()) << c.name;
    for (size_t i = 0; i < drawn.size(); ++i) {
      ASSERT_EQ(drawn[i].size(), painter[i].size()) << c.name << " polyline " << i;
      for (size_t k = 0; k < drawn[i].size(); ++k)
        EXPECT_TRUE(drawn[i][k].x == painter[i][k].x && drawn[i][k].y == painter[i][k].y)
            << c.name << " polyline " << i << " point " << k;
    }
  }
}
