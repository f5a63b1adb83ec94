// Symbols on a plain device context: the legend cell's binding, the items
// drawn with GDI and GDI+, the masks in their device-context forms, and the
// legend samples through the painter's services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "draw/GdiCanvas.h"
#include "draw/HxGdiContext.h"
#include "draw/StyleDrawFixtures.h"
#include "render/paint/PaintFixture.h"
#include "render/sym/SymDcOutput.h"
#include "render/sym/SymPaintServices.h"
#include "util/EngineServices.h"
#include "util/GoldenImage.h"
#include "util/HxConf.h"
#include "util/PictureDigest.h"
#include "support/TestDataPath.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000;
const _FPOINT kMonitor(3.75, 3.75);

// The GDI+ master switch and its line switch for a test's scope.
class GdipOn {
public:
  explicit GdipOn(int on) : m_lines(on, on) {
    HxGdiContext* c = HxGdiContext::Get();
    m_master = c->HxGdi;
    c->HxGdi = on;
  }
  ~GdipOn() { HxGdiContext::Get()->HxGdi = m_master; }

private:
  GdipSwitches m_lines;
  int m_master = 0;
};

struct DcPicture {
  explicit DcPicture(int w = 120, int h = 60) : picture(w, h), canvas(picture.dc), width(w), height(h) {
    PatBlt(picture.dc, 0, 0, w, h, WHITENESS);
  }
  COLORREF At(int x, int y) const { return picture.Pixel(x, y); }
  int Count(COLORREF c, int x1 = 0, int y1 = 0, int x2 = -1, int y2 = -1) const {
    if (x2 < 0) x2 = width, y2 = height;
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) n += At(x, y) == c;
    return n;
  }
  int Ink() const { return width * height - Count(kWhite); }
  // The painted columns of a row: first and last, or -1.
  void RowExtent(int y, int& first, int& last) const {
    first = last = -1;
    for (int x = 0; x < width; ++x)
      if (At(x, y) != kWhite) {
        if (first < 0) first = x;
        last = x;
      }
  }
  PaintPicture picture;
  GdiCanvas canvas;
  int width, height;
};

_SYMPNT& Circle(SymItemList& items, double x, double y, double r, double width, int pass = 1) {
  _SYMPNT& c = items.NewPnt();
  c.nKind = pass;
  c.fWidth = width;
  c.fHalfX = c.fHalfY = r;
  c.points = {{x, y, 0}};
  c.UpdateBox(1);
  return c;
}
_SYMARC& Line(SymItemList& items, std::vector<_FPOINT> pts, double width, int pass = 1) {
  _SYMARC& a = items.NewArc();
  a.nKind = pass;
  a.fWidth = width;
  a.points = std::move(pts);
  a.UpdateBox(1);
  return a;
}
_SYMPOL& Polygon(SymItemList& items, std::vector<_FPOINT> pts, int pass = 1) {
  _SYMPOL& p = items.NewPol();
  p.nKind = pass;
  p.points = std::move(pts);
  p.UpdateBox();
  return p;
}

}  // namespace

TEST(SymDcOutput, LegendCellAtTheMonitorsScale) {
  HxConfSetTarget(u"@None");
  GdipOn gdi(0);
  DcPicture pic(100, 40);
  const SymDcBinding b = SymBindDc(pic.canvas, RECT{0, 0, 100, 40}, 1.0, nullptr, &kMonitor);
  EXPECT_NEAR(b.cell[2], 26.6667, 1e-3);
  EXPECT_NEAR(b.cell[3], 10.6667, 1e-3);
  EXPECT_EQ(b.cell[0], 0);
  EXPECT_EQ(b.cell[1], 0);
  EXPECT_EQ(b.MmToPixels(2), 7.5);
  // The cell's lower left corner is the rectangle's; y grows upwards.
  const POINT ll = b.SymbolToDevice(_FPOINT(-b.cell[2] / 2, -b.cell[3] / 2), nullptr);
  EXPECT_EQ(ll.x, 0);
  EXPECT_EQ(ll.y, 40);
  const POINT c = b.SymbolToDevice(_FPOINT(0, 0), nullptr);
  EXPECT_EQ(c.x, 50);
  EXPECT_EQ(c.y, 20);
  const _FPOINT back = b.DeviceToSymbol(_FPOINT(50, 20, 0), nullptr);
  EXPECT_NEAR(back.x, 0, 1e-9);
  EXPECT_NEAR(back.y, 0, 1e-9);
  // A filled circle of radius 2 mm reaches 7.5 px each side, edges rounded
  // half away from zero: 42.5 -> 43 and 57.5 -> 58, drawn as the ellipse
  // (43, 13)-(59, 29), whose fill without a pen ends a column before its
  // right edge, as on GDI.
  SymItemList items;
  Circle(items, 0, 0, 2, 0);
  EXPECT_EQ(SymFlushShapesDc(b, items, 1, kRed, nullptr, nullptr), 1);
  int first, last;
  pic.RowExtent(20, first, last);
  EXPECT_EQ(first, 43);
  EXPECT_EQ(last, 57);
  EXPECT_EQ(pic.At(50, 13), kRed);
  EXPECT_EQ(pic.At(50, 12), kWhite);
  EXPECT_EQ(pic.At(50, 20), kRed);
  // A symbol rectangle gives the cell its own size.
  const _FRECT mm(-5, -2, 5, 2);
  const SymDcBinding r = SymBindDc(pic.canvas, RECT{0, 0, 100, 40}, 2.0, &mm, &kMonitor);
  EXPECT_EQ(r.cell[2], 10);
  EXPECT_EQ(r.cell[3], 4);
  EXPECT_EQ(r.MmToPixels(1), 7.5);
}

TEST(SymDcOutput, WithoutAMonitorTheDevicesResolution) {
  HxConfSetTarget(u"@None");
  DcPicture pic(100, 40);
  GdiSetDeviceDpi(pic.picture.dc, 96, 96);
  for (const SymDcBinding& b : {SymBindDc(pic.canvas, RECT{0, 0, 100, 40}, 1.0, nullptr, nullptr),
                                SymBindLegendDc(pic.canvas, RECT{0, 0, 100, 40})}) {
    EXPECT_NEAR(b.scale.x, 3.7795275590551, 1e-12);
    EXPECT_NEAR(b.scale.y, 3.7795275590551, 1e-12);
    EXPECT_EQ(b.zoom, 1);
  }
}

TEST(SymDcOutput, CirclesPolylinesAndPolygons) {
  HxConfSetTarget(u"@None");
  for (const int gdip : {0, 1}) {
    GdipOn route(gdip);
    SCOPED_TRACE(gdip ? "GDI+" : "GDI");
    // A huge filled circle paints the device rectangle grown by one pixel.
    {
      DcPicture pic;
      const SymDcBinding b = SymBindDc(pic.canvas, RECT{10, 10, 110, 50}, 1.0, nullptr, &kMonitor);
      SymItemList items;
      Circle(items, 0, 0, 100, 0);
      SymFlushShapesDc(b, items, 1, kRed, nullptr, nullptr);
      EXPECT_EQ(pic.At(10, 10), kRed);
      EXPECT_EQ(pic.At(109, 49), kRed);
      EXPECT_EQ(pic.At(8, 8), kWhite);
      EXPECT_EQ(pic.At(111, 51), kWhite);
      EXPECT_GE(pic.Count(kRed), 100 * 40);
      EXPECT_LE(pic.Ink(), 102 * 42);
      if (!gdip) EXPECT_EQ(pic.Count(kRed), 101 * 41);  // a pen-less rectangle ends before its right and bottom edges
    }
    // The same circle as an outline is an ellipse, far outside the picture.
    {
      DcPicture pic;
      const SymDcBinding b = SymBindDc(pic.canvas, RECT{10, 10, 110, 50}, 1.0, nullptr, &kMonitor);
      SymItemList items;
      Circle(items, 0, 0, 100, 0.5);
      SymFlushShapesDc(b, items, 1, kRed, nullptr, nullptr);
      EXPECT_EQ(pic.Ink(), 0);
    }
    // An outline circle of 1 mm after a filled one: a ring 4 px wide.
    {
      DcPicture pic(100, 40);
      const SymDcBinding b = SymBindDc(pic.canvas, RECT{0, 0, 100, 40}, 1.0, nullptr, &kMonitor);
      SymItemList items;
      Circle(items, -8, 0, 2, 0);
      Circle(items, 8, 0, 3, 1);
      SymFlushShapesDc(b, items, 1, kRed, nullptr, nullptr);
      const POINT c = b.SymbolToDevice(_FPOINT(8, 0), nullptr);
      EXPECT_NE(pic.At(c.x, c.y), kRed);  // not filled
      int ring = 0;
      for (int x = c.x; x < 100; ++x) ring += pic.At(x, c.y) != kWhite;
      EXPECT_NEAR(ring, 4, 1);
      const POINT f = b.SymbolToDevice(_FPOINT(-8, 0), nullptr);
      EXPECT_EQ(pic.At(f.x, f.y), kRed);
    }
    // A polyline of width 0 and a polygon of 2 vertices draw nothing; one of 3 does.
    {
      DcPicture pic(100, 40);
      const SymDcBinding b = SymBindDc(pic.canvas, RECT{0, 0, 100, 40}, 1.0, nullptr, &kMonitor);
      SymItemList items;
      Line(items, {{-10, 0, 0}, {10, 0, 0}}, 0);
      Polygon(items, {{-10, -4, 0}, {10, 4, 0}});
      SymFlushShapesDc(b, items, 1, kRed, nullptr, nullptr);
      EXPECT_EQ(pic.Ink(), 0);
      Polygon(items, {{-10, -4, 0}, {10, -4, 0}, {0, 4, 0}});
      Line(items, {{-10, 5, 0}, {10, 5, 0}}, 0.3);
      SymFlushShapesDc(b, items, 1, kRed, nullptr, nullptr);
      EXPECT_GT(pic.Count(kRed, 40, 20, 60, 35), 100);
      EXPECT_GT(pic.Count(kRed, 20, 0, 80, 3), 40);
    }
  }
}

TEST(SymDcOutput, SelectionsAndPasses) {
  HxConfSetTarget(u"@None");
  GdipOn gdi(0);
  DcPicture pic(100, 40);
  const SymDcBinding b = SymBindDc(pic.canvas, RECT{0, 0, 100, 40}, 1.0, nullptr, &kMonitor);
  SymItemList items;
  Circle(items, -8, 0, 2, 0).nPart = 0;
  Circle(items, 8, 0, 2, 0).nPart = 1;
  const POINT l = b.SymbolToDevice(_FPOINT(-8, 0), nullptr), r = b.SymbolToDevice(_FPOINT(8, 0), nullptr);
  // No selection: the drawing colour whatever the second colour.
  SymDcSelection none{-1, -1, kBlue};
  SymFlushShapesDc(b, items, 1, kRed, nullptr, &none);
  EXPECT_EQ(pic.At(l.x, l.y), kRed);
  EXPECT_EQ(pic.At(r.x, r.y), kRed);
  // Part 0 selected: the other part in the second colour.
  SymDcSelection part0{0, -1, kBlue};
  SymFlushShapesDc(b, items, 1, kRed, nullptr, &part0);
  EXPECT_EQ(pic.At(l.x, l.y), kRed);
  EXPECT_EQ(pic.At(r.x, r.y), kBlue);
  // Another pass draws nothing of these; an offset moves them.
  DcPicture other(100, 40);
  const SymDcBinding o = SymBindDc(other.canvas, RECT{0, 0, 100, 40}, 1.0, nullptr, &kMonitor);
  SymFlushShapesDc(o, items, 3, kRed, nullptr, nullptr);
  EXPECT_EQ(other.Ink(), 0);
  const _FPOINT up(0, 4);
  SymFlushShapesDc(o, items, 1, kRed, &up, nullptr);
  EXPECT_EQ(other.At(l.x, l.y - 15), kRed);
  EXPECT_EQ(other.At(l.x, l.y), kWhite);
  // A pass-3 polyline covers its area.
  SymItemList mask;
  Line(mask, {{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}}, 0.3, 3);
  DcPicture filled(100, 40);
  const SymDcBinding f = SymBindDc(filled.canvas, RECT{0, 0, 100, 40}, 1.0, nullptr, &kMonitor);
  SymFlushShapesDc(f, mask, 3, kRed, nullptr, nullptr);
  EXPECT_EQ(filled.At(50, 20), kRed);
}

TEST(SymDcOutput, MaskBoxesOnGdiAndGdiPlus) {
  HxConfSetTarget(u"@None");
  const std::vector<_FPOINT> ring = {{-4, -2, 0}, {-4, 2, 0}, {4, 2, 0}, {4, -2, 0}, {-4, -2, 0}};
  int widths[2][3];
  for (const int gdip : {0, 1}) {
    GdipOn route(gdip);
    // RCT at width 0 and 1 mm, LINE of width 0.
    for (int k = 0; k < 3; ++k) {
      DcPicture pic(100, 40);
      const SymDcBinding b = SymBindDc(pic.canvas, RECT{0, 0, 100, 40}, 1.0, nullptr, &kMonitor);
      EXPECT_EQ(SymDrawMaskBoxDc(b, kRed, ring, nullptr, k == 1 ? 1.0 : 0.0, k == 2 ? kSymMaskLine : kSymMaskRct, 0,
                                 gdip != 0),
                1);
      int first, last;
      pic.RowExtent(20, first, last);
      widths[gdip][k] = last - first + 1;
      if (k == 2) {
        // The outline only: the inside stays clear, the edge is one pixel.
        EXPECT_EQ(pic.At(50, 20), kWhite);
        int edge = 0;
        for (int y = 0; y < 20; ++y) edge += pic.At(50, y) != kWhite;
        EXPECT_EQ(edge, 1) << gdip;
      }
    }
  }
  // 8 mm = 30 px: GDI's one-pixel outline adds its right column, GDI+ fills the box alone.
  EXPECT_EQ(widths[0][0], 31);
  EXPECT_NEAR(widths[1][0], 30, 1);
  // Grown by 1 mm each side: 3.75 px more on each side.
  EXPECT_NEAR(widths[0][1], 31 + 7.5, 1);
  EXPECT_NEAR(widths[1][1], 30 + 7.5, 1.5);
  // No device context: nothing.
  SymDcBinding none;
  EXPECT_EQ(SymDrawMaskBoxDc(none, kRed, ring, nullptr, 0, kSymMaskRct, 0, false), 0);
  EXPECT_EQ(SymDrawMaskShapesDc(none, SymItemList(), kRed, nullptr, 0, false), 0);
}

TEST(SymDcOutput, ThickenedShapesStayInTheCell) {
  HxConfSetTarget(u"@None");
  for (const int gdip : {0, 1}) {
    GdipOn route(gdip);
    SCOPED_TRACE(gdip ? "GDI+" : "GDI");
    DcPicture pic(120, 60);
    const SymDcBinding b = SymBindDc(pic.canvas, RECT{10, 10, 110, 50}, 1.0, nullptr, &kMonitor);
    SymItemList items;
    Circle(items, -8, 0, 1, 0);                         // 1 mm + 1 mm mask: 7.5 px radius
    Line(items, {{0, -20, 0}, {0, 20, 0}}, 0.2);        // through the whole cell and beyond
    Circle(items, 8, 0, 1, 0, kSymKindMask);            // mask parts are not thickened
    EXPECT_EQ(SymDrawMaskShapesDc(b, items, kRed, nullptr, 1.0, gdip != 0), 1);
    // Nothing outside the cell.
    EXPECT_EQ(pic.Count(kWhite, 0, 0, 120, 10), 120 * 10);
    EXPECT_EQ(pic.Count(kWhite, 0, 50, 120, 60), 120 * 10);
    const POINT c = b.SymbolToDevice(_FPOINT(-8, 0), nullptr);
    int first, last;
    pic.RowExtent(c.y, first, last);
    EXPECT_NEAR(first, c.x - 7.5, 1.5);
    const POINT m = b.SymbolToDevice(_FPOINT(8, 0), nullptr);
    EXPECT_EQ(pic.At(m.x, m.y), kWhite);
    // The line: 0.2 + 2 mm = 8 px wide.
    int line = 0;
    const POINT l = b.SymbolToDevice(_FPOINT(0, 0), nullptr);
    for (int x = l.x - 10; x <= l.x + 10; ++x) line += pic.At(x, 15) != kWhite;
    EXPECT_NEAR(line, 8, 1);
    // A circle covering the cell without width fills it.
    SymItemList big;
    Circle(big, 0, 0, 100, 0);
    DcPicture full(120, 60);
    const SymDcBinding fb = SymBindDc(full.canvas, RECT{10, 10, 110, 50}, 1.0, nullptr, &kMonitor);
    SymDrawMaskShapesDc(fb, big, kRed, nullptr, 0, gdip != 0);
    EXPECT_EQ(full.Count(kRed), 100 * 40);
  }
}

namespace {

// A mask as a case of the picture table: the box of ring (mode, box width,
// outline width) or the thickened shapes of items (shape width), at an
// optional placement point, on a device already clipped to a rectangle when
// one is given.
struct MaskCase {
  const char* name;
  bool box;
  std::vector<_FPOINT> ring;
  int mode;
  double boxWidth, outlineWidth;
  void (*items)(SymItemList&);
  double shapeWidth;
  bool placed;
  _FPOINT at;
  bool clipped;
};

const std::vector<_FPOINT> kBox = {{-4, -2, 0}, {-4, 2, 0}, {4, 2, 0}, {4, -2, 0}, {-4, -2, 0}};
const std::vector<_FPOINT> kWideBox = {{-20, -8, 0}, {-20, 8, 0}, {20, 8, 0}, {20, -8, 0}, {-20, -8, 0}};
const std::vector<_FPOINT> kFourCorners = {{-4, -2, 0}, {-4, 2, 0}, {4, 2, 0}, {4, -2, 0}};

void Triangle(SymItemList& s) { Polygon(s, {{-6, -3, 0}, {6, -3, 0}, {0, 3.5, 0}}); }
void TwoRings(SymItemList& s) {
  // The first vertex met again in the middle ends a ring there.
  Polygon(s, {{-9, -3, 0}, {-3, -3, 0}, {-3, 3, 0}, {-9, -3, 0}, {2, -3, 0}, {9, -3, 0}, {9, 3, 0}});
}
void ClosedSquare(SymItemList& s) { Polygon(s, {{-3, -3, 0}, {3, -3, 0}, {3, 3, 0}, {-3, 3, 0}, {-3, -3, 0}}); }
void Circles(SymItemList& s) {
  Circle(s, -8, 0, 1, 0);
  Circle(s, 0, 1, 1.5, 0.4);
  Circle(s, 12.5, -3, 2, 0);  // beyond the cell's right and bottom edges
}
void CoveringCircles(SymItemList& s) { Circle(s, 0, 0, 100, 0); }
void CoveringRing(SymItemList& s) { Circle(s, 0, 0, 16, 0.3); }
void Polylines(SymItemList& s) {
  Line(s, {{-6, -20, 0}, {-6, 20, 0}}, 0.2);                              // through the cell and beyond
  Line(s, {{0, -3, 0}, {6, -3, 0}, {3, 3, 0}, {0, -3, 0}}, 0.3);           // closed: also filled
  Line(s, {{-12, 4, 0}, {12, 4.5, 0}}, 0);                                 // no width of its own
}
void Mixed(SymItemList& s) {
  Polygon(s, {{-11, -4, 0}, {-7, -4, 0}, {-9, 0, 0}});
  Circle(s, -3, 2, 1, 0);
  Circle(s, 3, -2, 0.8, 0.5);
  Line(s, {{5, -4, 0}, {11, 4, 0}}, 0.25);
  Line(s, {{6, 3, 0}, {10, 3, 0}, {8, 5, 0}, {6, 3, 0}}, 0.1);
  // Mask parts are not thickened.
  Circle(s, 0, 0, 3, 0, kSymKindMask);
  Line(s, {{-4, -4, 0}, {4, 4, 0}}, 0.5, kSymKindMask);
  Polygon(s, {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}}, kSymKindMask);
}
void FarAway(SymItemList& s) {
  Polygon(s, {{40, 40, 0}, {44, 40, 0}, {42, 44, 0}});
  Circle(s, -40, 0, 1, 0);
  Line(s, {{0, 30, 0}, {5, 30, 0}}, 0.3);
}

std::vector<MaskCase> MaskCases() {
  const _FPOINT none;
  std::vector<MaskCase> c;
  auto box = [&](const char* name, const std::vector<_FPOINT>& ring, int mode, double x, double o, bool placed = false,
                 _FPOINT at = _FPOINT()) {
    c.push_back(MaskCase{name, true, ring, mode, x, o, nullptr, 0, placed, at, false});
  };
  auto shapes = [&](const char* name, void (*items)(SymItemList&), double y, bool placed = false,
                    _FPOINT at = _FPOINT(), bool clipped = false) {
    c.push_back(MaskCase{name, false, {}, 0, 0, 0, items, y, placed, at, clipped});
  };
  box("box-rct", kBox, kSymMaskRct, 0, 0);
  box("box-rct-grown", kBox, kSymMaskRct, 1, 0);
  box("box-rct-grown-part", kBox, kSymMaskRct, 0.35, 0);
  box("box-line-thinnest", kBox, kSymMaskLine, 0, 0);
  box("box-line-half", kBox, kSymMaskLine, 0, 0.5);
  box("box-line-grown", kBox, kSymMaskLine, 0.8, 1.2);
  box("box-rct-line", kBox, kSymMaskRct | kSymMaskLine, 0.5, 0.4);
  box("box-placed", kBox, kSymMaskRct | kSymMaskLine, 0.6, 0.3, true, _FPOINT(9, 3));
  box("box-four-corners", kFourCorners, kSymMaskRct, 1, 0);
  box("box-beyond-cell", kWideBox, kSymMaskLine, 0, 0.8);
  box("box-other-modes", kBox, kSymMaskOrg | kSymMaskUsr, 1, 1);
  shapes("shapes-triangle", Triangle, 0.5);
  shapes("shapes-two-rings", TwoRings, 0.3);
  shapes("shapes-closed-square", ClosedSquare, 0.8);
  shapes("shapes-circles", Circles, 1);
  shapes("shapes-cover", CoveringCircles, 0);
  shapes("shapes-covering-ring", CoveringRing, 0.2);
  shapes("shapes-polylines", Polylines, 0.5);
  shapes("shapes-mixed", Mixed, 0.4);
  shapes("shapes-mixed-thin", Mixed, 0);
  shapes("shapes-mixed-placed", Mixed, 0.3, true, _FPOINT(4, 1.5));
  shapes("shapes-mixed-clipped", Mixed, 0.4, false, none, true);
  shapes("shapes-far-away", FarAway, 0.5);
  return c;
}

// The roads a mask is drawn on: GDI or the drawing object, asked for on a
// plain canvas or on an anti-aliased one, with the process's master switch
// on or off.
struct MaskRoad {
  const char* name;
  int master;
  bool smooth;
  bool gdip;
};
constexpr MaskRoad kMaskRoads[] = {
    {"gdi", 0, false, false},      {"gdi-on-smooth", 1, true, false}, {"gdip", 1, false, true},
    {"gdip-on-smooth", 1, true, true}, {"gdip-master-off", 0, false, true},
};

}  // namespace

// The two masks' pictures on every road, held to the byte.
TEST(SymDcOutput, MaskPicturesHeldToTheByte) {
  HxConfSetTarget(u"@None");
  PictureDigestTable table("sym-masks");
  for (const MaskRoad& road : kMaskRoads) {
    GdipOn route(road.master);
    for (const MaskCase& m : MaskCases()) {
      const std::string name = std::string(m.name) + "-" + road.name;
      SCOPED_TRACE(name);
      DcPicture pic(120, 60);
      HRGN prior = nullptr;
      if (m.clipped) {
        prior = CreateRectRgn(0, 0, 60, 60);
        SelectClipRgn(pic.picture.dc, prior);
      }
      {
        std::unique_ptr<PaintCanvas> smooth = road.smooth ? MakeOwnAntiAliasedCanvas(pic.picture.dc) : nullptr;
        if (road.smooth) ASSERT_TRUE(smooth && smooth->IsAntiAliased());
        PaintCanvas& canvas = smooth ? *smooth : pic.canvas;
        const SymDcBinding b = SymBindDc(canvas, RECT{10, 10, 110, 50}, 1.0, nullptr, &kMonitor);
        const _FPOINT* at = m.placed ? &m.at : nullptr;
        if (m.box) {
          EXPECT_EQ(SymDrawMaskBoxDc(b, kRed, m.ring, at, m.boxWidth, m.mode, m.outlineWidth, road.gdip), 1);
        } else {
          SymItemList items;
          m.items(items);
          EXPECT_EQ(SymDrawMaskShapesDc(b, items, kRed, at, m.shapeWidth, road.gdip), 1);
        }
        // What the device has selected and its clip are put back: a line
        // drawn after the mask takes the device's own pen and clip.
        MoveToEx(pic.picture.dc, 0, 55, nullptr);
        LineTo(pic.picture.dc, 120, 55);
      }
      if (prior) {
        SelectClipRgn(pic.picture.dc, nullptr);
        DeleteObject(prior);
      }
      cairo_surface_t* surface = pic.picture.bm->LockSurface();
      table.Check(name, surface);
      pic.picture.bm->UnlockSurface(surface);
    }
  }
  table.ExpectAllSeen();
}

namespace {

constexpr int kRail = 0x10100001, kWell = 0x20200001, kDots = 0x40300001;

class WithSampleLibrary {
public:
  WithSampleLibrary() {
    auto lib = std::make_shared<CLineSymbol>();
    EXPECT_EQ(lib->Load(KvtTestDataPath("../../samples/symbols/kvt.sym").u16string()), 1);
    SymGetPaintServices().SetLibrary(lib);
    m_scope.Set(&EngineServices::Paint, &SymGetPaintServices());
  }
  ~WithSampleLibrary() { SymGetPaintServices().SetLibrary(nullptr); }

private:
  EngineServicesScope m_scope;
};

}  // namespace

TEST(SymDcOutput, LegendSamplesThroughThePaintersServices) {
  HxConfSetTarget(u"@None");
  DcPicture pic(160, 48);
  const POINT line[2] = {{4, 8}, {48, 8}};
  // The defaults draw nothing.
  EXPECT_EQ(KvtPaintDefaultServices().DrawLineSample(pic.canvas, RECT{2, 2, 50, 14}, kRail, line, 2, -1), 0);
  EXPECT_EQ(KvtPaintDefaultServices().DrawPntSample(pic.canvas, RECT{2, 2, 50, 46}, kWell, -1), 0);
  WithSampleLibrary with;
  KvtPaintServices& s = KvtPaintGetServices();
  // GDI, GDI+ from an aliased canvas (a drawing object made for the call),
  // and GDI+ on the caller's anti-aliased canvas: the last two are one picture.
  for (const int road : {0, 1, 2}) {
    const int gdip = road ? 1 : 0;
    SCOPED_TRACE(road);
    GdipOn route(gdip);
    DcPicture cells(160, 48);
    GdiSetDeviceDpi(cells.picture.dc, 96, 96);
    std::unique_ptr<PaintCanvas> smooth = road == 2 ? MakeOwnAntiAliasedCanvas(cells.picture.dc) : nullptr;
    if (road == 2) ASSERT_TRUE(smooth && smooth->IsAntiAliased());
    PaintCanvas& canvas = smooth ? *smooth : cells.canvas;
    EXPECT_EQ(s.DrawLineSample(canvas, RECT{2, 2, 50, 46}, kRail, line, 2, 0x0000C8), 1);
    EXPECT_EQ(s.DrawPntSample(canvas, RECT{56, 2, 104, 46}, kWell, -1), 1);
    EXPECT_EQ(s.DrawPolSample(canvas, RECT{110, 2, 158, 46}, kDots, -1), 1);
    // An unknown id draws nothing.
    EXPECT_EQ(s.DrawPntSample(canvas, RECT{56, 2, 104, 46}, 0x20200077, -1), 0);
    smooth.reset();
    // The line in the caller's colour along its device row.
    EXPECT_GT(cells.Count(0x0000C8, 4, 7, 49, 10), 10);
    // The point symbol centred in its cell.
    int x1 = 999, x2 = -1, y1 = 999, y2 = -1;
    for (int y = 0; y < 48; ++y)
      for (int x = 56; x < 104; ++x)
        if (cells.At(x, y) != kWhite) x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
    ASSERT_GE(x2, 0);
    EXPECT_NEAR((x1 + x2) / 2.0, 80, 1.5);
    EXPECT_NEAR((y1 + y2) / 2.0, 24, 1.5);
    // Dots over the polygon cell in the symbol's colour.
    EXPECT_GT(cells.Count(RGB(150, 90, 20), 110, 2, 158, 46), 40);
    cairo_surface_t* surface = cells.picture.bm->LockSurface();
    CheckGoldenSurface(surface, GoldenPath("render/sym", gdip ? "legend-samples-gdip.png" : "legend-samples-gdi.png"));
    cells.picture.bm->UnlockSurface(surface);
  }
}
