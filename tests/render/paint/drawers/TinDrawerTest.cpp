// The network's drawings at codes 32 to 34: each edge once, flat triangles
// filled with brush 203, point heights with two decimals in the mesh
// display font scaled by the dpi, and the display flags obeyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../PaintFixture.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "elev/KvtTin.h"
#include "layer/LayerDisp.h"
#include "layer/LayerRecords.h"
#include "platform/text/TextGdi.h"
#include "render/paint/DrawCode.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/drawers/HeightMeshDrawer.h"
#include "render/paint/drawers/TinDrawer.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "tests/util/PictureDigest.h"
#include "util/HxConf.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kEdgeRed = RGB(255, 0, 0);
constexpr COLORREF kFlatGreen = RGB(0, 160, 0);

// Records the device segments of every polyline flushed.
class SegmentPainter : public KvtPaint {
public:
  // Segments are kept in device pixels and in flush order, with repeats, so a test can tell an
  // edge drawn twice from one drawn once.
  std::vector<std::pair<POINT, POINT>> segments;
  // Reads the point buffer before the base class flushes it, so the record does not depend on what
  // that call leaves behind.
  int FlushPolyline() override {
    const POINT* p = GetPointBuffer();
    const int parts = GetPartCount();
    if (parts > 0) {
      // The step adds the length of part i and then moves i on, so `first` is the start of the
      // next part. Lengths {3, 2} give the pairs 0-1, 1-2 and 3-4; points 2 and 3 belong to
      // different parts and are not joined.
      for (int i = 0, first = 0; i < parts; first += GetPartLengths()[i++])
        for (int k = first + 1; k < first + GetPartLengths()[i]; ++k) segments.push_back({p[k - 1], p[k]});
    } else {
      // Without parts the whole buffer is one run; fewer than two points record nothing.
      for (int k = 1; k < GetPointCount(); ++k) segments.push_back({p[k - 1], p[k]});
    }
    return KvtPaint::FlushPolyline();
  }
};

// A project of one plane layer over (0, 0)-(100, 100) and a network in its frame.
struct TinScene {
  PaintPicture picture;
  PaintProject data{1};
  // Passed to the project by SetTin; the scene does not delete it and keeps the pointer so that
  // tests can edit the triangles directly.
  KvtTin* tin = new KvtTin;
  // Declared last, so it is destroyed before the project and the picture it is attached to.
  SegmentPainter painter;

  // At the sizes used here one map unit is one pixel and y is flipped: map (50, 10) lands on
  // device (50, 90).
  explicit TinScene(int dpi = 96) : picture(100, 100, dpi) {
    HxConfSetTarget(u"@None");
    _COORDINFO frame = data.layers[0]->GetCoordInfo();
    tin->SetData(frame);
    tin->SetRotRect(HxRotRect(_FRECT(0, 0, 100, 100)));
    data.project.SetTin(tin);
    _ARCPEN pen;
    pen.Range0 = pen.Range1 = 143, pen.Color = kEdgeRed, pen.Width = 0;
    data.project.GetRenderParams()->AddArcPens(&pen, 1, 1);
    _POLBRUSH brush;
    brush.Range0 = brush.Range1 = 203, brush.Color = kFlatGreen, brush.Pattern = 0;
    data.project.GetRenderParams()->AddPolBrushes(&brush, 1, 1);
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(AttachUnitView(painter, picture, data.project, 25000, dpi));
    painter.UpdateTransform();
    painter.BeginLayer(data.layers[0]);
    RegisterHeightMeshDrawers(painter.Drawers());
  }
  int Point(double x, double y, double z) { return tin->AddPoint(x, y, z); }
  // Returns the count after adding, which is also the new triangle's index, since m_pTri is used
  // from 1.
  int Triangle(int a, int b, int c) {
    tin->AddTriangle(a, b, c, 0);
    return tin->m_nTri;
  }
  void Draw(DrawCode code) {
    PaintDrawArgs a = painter.MakeDrawArgs();
    a.code = draw_code::Value(code);
    painter.Drawers().Run(PaintOp::kTin, a);
  }
  // Counts every pixel that is not pure white, so it relies on the picture starting out white.
  int Inked() const {
    int n = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) n += picture.Pixel(x, y) != kWhite;
    return n;
  }
};

}  // namespace

TEST(TinDrawer, EachEdgeIsDrawnOnceByTheLowerTriangle) {
  TinScene s;
  const int p1 = s.Point(10, 10, 1), p2 = s.Point(50, 10, 2), p3 = s.Point(10, 50, 3), p4 = s.Point(50, 50, 4);
  // Nine equal triangles only fill the slots 1 to 9, so that two distant indices can be
  // neighbours.
  for (int i = 1; i <= 9; ++i) s.Triangle(p1, p2, p3);
  // Triangles 5 (p1 p2 p3) and 9 (p2 p3 p4) share the edge p2-p3; the others are removed.
  for (int i = 1; i <= 9; ++i) s.tin->m_pTri[i].key = (i == 5 || i == 9) ? i : -1;
  _TINTRI& t9 = s.tin->m_pTri[9];
  // The corners are written past AddTriangle, so the bounding box is set by hand as well: x and y
  // both run from 10 to 50.
  t9.corner[0] = p2, t9.corner[1] = p4, t9.corner[2] = p3;
  t9.x1 = 10, t9.y1 = 10, t9.x2 = 50, t9.y2 = 50;
  _TINTRI& t5 = s.tin->m_pTri[5];
  t5.corner[0] = p1, t5.corner[1] = p2, t5.corner[2] = p3;
  // Both 0 and -1 stand for an outer edge here, and both such edges have to be drawn.
  t5.nb[0] = 0, t5.nb[1] = 9, t5.nb[2] = -1;  // slot 1 lies across corners 1-2: p2-p3
  t9.nb[0] = -1, t9.nb[1] = -1, t9.nb[2] = 5;  // slot 2 lies across corners 2-0: p3-p2
  s.tin->SetDisp(1);
  s.Draw(DrawCode::kTin1);
  // Puts the two ends in a fixed order, so p2-p3 and p3-p2 give the same key whichever triangle
  // drew the edge.
  auto key = [](POINT a, POINT b) {
    if (std::make_pair(a.x, a.y) > std::make_pair(b.x, b.y)) std::swap(a, b);
    return std::make_pair(std::make_pair(a.x, a.y), std::make_pair(b.x, b.y));
  };
  // A multiset keeps duplicates; a set would hide an edge drawn twice.
  std::multiset<std::pair<std::pair<int, int>, std::pair<int, int>>> drawn;
  for (const auto& [a, b] : s.painter.segments) drawn.insert(key(a, b));
  // Two triangles have six sides; the shared one counts once, which leaves five.
  EXPECT_EQ(drawn.size(), 5u);
  // Device y runs downwards: p2 is (50, 90), p3 (10, 50).
  EXPECT_EQ(drawn.count(key(POINT{50, 90}, POINT{10, 50})), 1u);
  EXPECT_EQ(drawn.count(key(POINT{10, 90}, POINT{50, 90})), 1u);  // across neighbour 0
  EXPECT_EQ(s.picture.Pixel(30, 90), kEdgeRed);
  EXPECT_EQ(s.picture.Pixel(50, 70), kEdgeRed);
  cairo_surface_t* surface = s.picture.bm->LockSurface();
  CheckPictureIdentity("drawers", "tin-edges", surface);
  s.picture.bm->UnlockSurface(surface);
}

TEST(TinDrawer, FlatTrianglesTakeBrush203AndSlopedOnesStayClear) {
  TinScene s;
  // A height difference of 1e-10 still counts as flat, while the 0.001 of point d below does not;
  // the test fixes the tolerance only between these two.
  const int a = s.Point(10, 10, 10), b = s.Point(50, 10, 10), c = s.Point(10, 50, 10.0000000001);
  const int d = s.Point(90, 10, 10.001), e = s.Point(90, 50, 10);
  s.Triangle(a, b, c);
  s.Triangle(b, d, e);
  s.tin->SetDisp(2);
  // Run before the fill, while an empty picture can still prove that the edge code drew nothing.
  s.Draw(DrawCode::kTin1);
  EXPECT_EQ(s.Inked(), 0);  // no edges with flag 2
  s.Draw(DrawCode::kTin2);
  EXPECT_EQ(s.picture.Pixel(20, 80), kFlatGreen);  // inside the flat triangle (device y down)
  // Device (80, 80) is map (80, 20), inside triangle b d e, so white means it was left unfilled
  // rather than missed.
  EXPECT_EQ(s.picture.Pixel(80, 80), kWhite);      // the sloped one
}

TEST(TinDrawer, DisplayFlagsZeroDrawNothing) {
  TinScene s;
  // All heights are equal, so this triangle would be filled if flag 2 were set.
  const int a = s.Point(10, 10, 10), b = s.Point(50, 10, 10), c = s.Point(10, 50, 10);
  s.Triangle(a, b, c);
  s.tin->SetDisp(0);
  for (DrawCode code : {DrawCode::kTin1, DrawCode::kTin2, DrawCode::kTin3}) s.Draw(code);
  EXPECT_EQ(s.Inked(), 0);
  EXPECT_TRUE(s.painter.segments.empty());
}

namespace {
// The point heights of a one-point network drawn at the dpi, and the same
// text written directly in the font the mesh display asks for.
struct HeightPictures {
  // The expected text is fixed at "12.30", so `expected` matches the scene only for the default z.
  explicit HeightPictures(int dpi, double z = 12.3) : scene(dpi), expected(100, 100, dpi) {
    LayerDisp* disp = scene.data.layers[0]->GetLayerDisp(KIND_MESH, 0);
    disp->Font = LOGFONTW{};
    disp->Font.lfHeight = -12;
    disp->FontColor = 0x0000FF;
    font = disp->Font;
    // At y = 50 the flip changes nothing (100 - 50 = 50), so the direct text below can use the
    // same numbers.
    scene.Point(30, 50, z);
    scene.tin->SetDisp(4);
    // All three codes run, so anything another code adds under flag 4 shows in the comparison.
    for (DrawCode code : {DrawCode::kTin1, DrawCode::kTin2, DrawCode::kTin3}) scene.Draw(code);
    LOGFONTW lf = font;
    // At 192 dpi -12 becomes -24; the negative sign, which asks for a character height, is kept.
    lf.lfHeight = lf.lfHeight * dpi / 96;
    HFONT f = CreateFontIndirectW(&lf);
    SelectObject(expected.dc, f);
    SetTextColor(expected.dc, 0x0000FF);
    // Makes y = 50 the baseline; by default it would be the top of the text.
    SetTextAlign(expected.dc, TA_BASELINE);
    SetBkMode(expected.dc, TRANSPARENT);
    const std::u16string text = u"12.30";
    TextOutW(expected.dc, 30, 50, reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<int>(text.size()));
    // The font has to be out of the device context before it is deleted.
    SelectObject(expected.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
  }
  // Rows holding ink.
  static int InkRows(const PaintPicture& p) {
    int rows = 0;
    for (int y = 0; y < 100; ++y) {
      bool any = false;
      for (int x = 0; x < 100 && !any; ++x) any = p.Pixel(x, y) != kWhite;
      rows += any;
    }
    return rows;
  }
  TinScene scene;
  PaintPicture expected;
  LOGFONTW font{};
};
}  // namespace

TEST(TinDrawer, FlagFourWritesOnlyTheHeightsWithTwoDecimals) {
  HeightPictures h(96);
  // Two blank pictures would also agree, so ink is required first.
  ASSERT_GT(h.scene.Inked(), 0);
  EXPECT_TRUE(h.scene.painter.segments.empty());
  int differing = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) differing += h.scene.picture.Pixel(x, y) != h.expected.Pixel(x, y);
  EXPECT_EQ(differing, 0);  // exactly "12.30" at the point, on the baseline
}

TEST(TinDrawer, TwiceTheDpiDoublesTheHeightFont) {
  HeightPictures at96(96), at192(192);
  const int r96 = HeightPictures::InkRows(at96.scene.picture), r192 = HeightPictures::InkRows(at192.scene.picture);
  // With no ink at all the range checks below would pass, as 0 lies between -2 and 2.
  ASSERT_GT(r96, 0);
  // Two rows of slack allow for glyph rounding: 9 rows at 96 dpi accept 16 to 20 at 192.
  EXPECT_GE(r192, 2 * r96 - 2);
  EXPECT_LE(r192, 2 * r96 + 2);
  EXPECT_EQ(r192, HeightPictures::InkRows(at192.expected));
}

// Flat triangles filled and outlined with the network's pen, through GDI and
// through the drawing object, keep their pictures.
TEST(TinDrawer, FlatTrianglesWithThePenKeepTheirPictureOnBothRoads) {
  for (const bool smooth : {false, true}) {
    TinScene s;
    const int a = s.Point(10, 10, 10), b = s.Point(60, 15, 10), c = s.Point(15, 70, 10);
    // Point e is half a unit higher, so the third triangle is sloped and the first two are flat.
    const int d = s.Point(90, 40, 10), e = s.Point(70, 90, 10.5);
    s.Triangle(a, b, c);
    s.Triangle(b, d, c);
    s.Triangle(c, d, e);
    s.tin->SetDisp(2);
    // Null on the GDI road, where the painter stays on the canvas the scene attached.
    std::unique_ptr<HxGdiGraphics> graphics(smooth ? HxGdiContext::Get()->CreateGraphics(s.picture.dc) : nullptr);
    const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(graphics.get(), s.picture.dc);
    if (smooth) {
      ASSERT_NE(graphics, nullptr);
      const HxRotRect view(50, 50, 100, 100);
      const _FRECT device(0, 0, 100, 100);
      ASSERT_EQ(s.painter.Attach(*paintCanvas, &s.data.project, &view, &device, &device, 0.0, 96, 25000),
                1);
      // The new attachment needs its transform and layer set again, as in the scene's constructor.
      s.painter.UpdateTransform();
      s.painter.BeginLayer(s.data.layers[0]);
    }
    s.Draw(DrawCode::kTin2);
    // Flushed before the pixels are read, so that no drawing is still pending in the object.
    if (graphics) graphics->Flush();
    EXPECT_GT(s.Inked(), 0);
    cairo_surface_t* surface = s.picture.bm->LockSurface();
    // Each road has its own reference picture; the two are not compared with each other.
    CheckPictureIdentity("drawers", smooth ? "tin-flat-pen-gdip" : "tin-flat-pen-gdi", surface);
    s.picture.bm->UnlockSurface(surface);
  }
}
