// The line-symbol library on the map painter: arcs, points and polygons whose
// styles name a symbol, their fallback to plain styles, the reviewed
// pictures of the sample library, and painters on several threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "render/paint/DrawingObjectScope.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/StyleDrawFixtures.h"
#include "layer/LayerBuilder.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "render/paint/ElementScene.h"
#include "render/paint/PaintView.h"
#include "render/sym/SymPaintServices.h"
#include "style/RenderParams.h"
#include "util/GoldenImage.h"
#include "util/HxConf.h"
#include "support/TestDataPath.h"
#include "tests/render/sym/SymTestKit.h"

namespace {

constexpr int kRail = 0x10100001, kArrow = 0x10100002, kDouble = 0x10100003, kWave = 0x10100004;
constexpr int kWell = 0x20200001, kDots = 0x40300001, kStaggered = 0x40300002;
constexpr COLORREF kWhite = 0xFFFFFF;

// The sample library of the repository.
std::shared_ptr<CLineSymbol> SampleLibrary() {
  auto lib = std::make_shared<CLineSymbol>();
  EXPECT_EQ(lib->Load(KvtTestDataPath("../../samples/symbols/kvt.sym").u16string()), 1);
  return lib;
}

// A one-layer project drawn at one map unit per pixel into a w x h picture;
// the layer's frame makes 1 mm on the sheet 96 / 25.4 map units (one pixel
// per 0.26 mm, as the picture's resolution).
struct SymScene : ElementScene {
  explicit SymScene(int w = 160, int h = 48) : ElementScene(w, h), width(w), height(h) {
    layer.SetCoordType(1);
    layer.InfoForEdit().RectScaleDenomi = 96 / 25.4 * 1000;
  }
  RenderParams* Styles(int kind) { return LayerStyles(kind); }
  int KeyField(int kind) {
    KvtDb* table = layer.GetDb(kind);
    for (int i = 0; i < table->GetFieldCount(); ++i)
      if (table->GetField(i)->RenderMainKey) return i;
    table->AddFieldNamed(kFtInteger, u"Key", 0, 16);
    const int index = table->GetFieldCount() - 1;
    KvtDbField* f = table->GetField(index);
    f->RenderMainKey = 1;
    f->DispKeyF = 0;
    return index;
  }
  // An arc drawn with a pen whose Line2D names a symbol (key = the arc's id).
  int SymbolArc(std::vector<_FPOINT> points, int symbol, COLORREF colour = 0x404040) {
    const int id = build.Arc(points);
    _ARCPEN pen;
    pen.Range0 = pen.Range1 = id;
    pen.Color = colour;
    pen.Width = 0.3f;
    pen.Line2D = symbol;
    Styles(KIND_ARC)->AddArcPens(&pen, 1, 0);
    layer.GetDb(KIND_ARC)->SetInt(KeyField(KIND_ARC), id, id);
    return id;
  }
  int SymbolPoint(double x, double y, int symbol) {
    const int id = build.Pnt(x, y);
    _PNTPAT pat;
    pat.Range0 = pat.Range1 = id;
    pat.ExPat = symbol;
    Styles(KIND_PNT)->AddPntPats(&pat, 1, 0);
    layer.GetDb(KIND_PNT)->SetInt(KeyField(KIND_PNT), id, id);
    LayerDisp* pd = layer.GetLayerDisp(KIND_PNT, 0);
    pd->LDShape[0] = 0, pd->LDShape[1] = 1;
    return id;
  }
  int SymbolPolygon(double x1, double y1, double x2, double y2, int symbol, COLORREF colour) {
    const int arc = build.Arc({{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0}, {x1, y2, 0}, {x1, y1, 0}});
    const int id = build.Pol({arc});
    _POLBRUSH brush;
    brush.Range0 = brush.Range1 = id;
    brush.Color = colour;
    brush.ExBrush = symbol;
    Styles(KIND_POL)->AddPolBrushes(&brush, 1, 0);
    layer.GetDb(KIND_POL)->SetInt(KeyField(KIND_POL), id, id);
    layer.GetLayerDisp(KIND_POL, 0)->LDShape[0] = 1;
    return id;
  }
  void Attach(KvtPaint& painter) {
    const HxRotRect view(width / 2.0, height / 2.0, width, height);
    const _FRECT device(0, 0, width, height);
    const double scale = layer.GetScaleDenomi();
    painter.Attach(picture.Canvas(), &data.project, &view, &device, &device, 0.0, 96, scale);
    painter.BeginLayer(&layer);
    painter.View().SetLayerScaleDenomi(scale);
  }
  void PatBltWhite() { PatBlt(picture.dc, 0, 0, width, height, WHITENESS); }
  // Paints arcs, points and polygons, through the drawing object when asked.
  void Paint(bool gdip) {
    PatBlt(picture.dc, 0, 0, width, height, WHITENESS);
    KvtPaint painter;
    Attach(painter);
    HxGdiGraphics* g = gdip ? HxGdiContext::Get()->CreateGraphics(picture.dc) : nullptr;
    DrawingObjectScope drawingScope(painter, g);
    const BYTE pol[4] = {1, 0, 0, 0}, arcs[4] = {1, 0, 0, 0}, points[4] = {1, 0, 0, 0};
    painter.DrawPolygons(pol, 0, 301, nullptr);
    painter.DrawArcs(arcs, 0, 101);
    painter.DrawPoints(points, 0, 401);
    if (g) g->Flush();
    drawingScope.End();
    delete g;
  }
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.push_back(picture.Pixel(x, y));
    return out;
  }
  int Count(COLORREF c, int x1 = 0, int y1 = 0, int x2 = -1, int y2 = -1) {
    if (x2 < 0) x2 = width, y2 = height;
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) n += picture.Pixel(x, y) == c;
    return n;
  }
  void Golden(const char* name) {
    cairo_surface_t* surface = picture.bm->LockSurface();
    CheckGoldenSurface(surface, GoldenPath("render/sym", name));
    picture.bm->UnlockSurface(surface);
  }

  int width, height;
};

// The symbol services with a library for the scope of a test.
class WithLibrary {
public:
  explicit WithLibrary(std::shared_ptr<CLineSymbol> lib) {
    SymGetPaintServices().SetLibrary(std::move(lib));
    m_scope.Set(&EngineServices::Paint, &SymGetPaintServices());
  }
  ~WithLibrary() { SymGetPaintServices().SetLibrary(nullptr); }

private:
  EngineServicesScope m_scope;
};

// A red point symbol of list 5 in use, with a mask 1 mm wide.
SYMDEF PointDef(int attr, int maskMode, COLORREF mask, std::vector<PART> parts) {
  SYMDEF d;
  d.ID = 1;
  d.ATTR = attr;
  d.DRAWCOLOR = 0x0000FF;
  d.MASKCOLOR = mask;
  d.MASKMODE = maskMode;
  d.MASKWIDTH[0] = 1;
  d.PART_DEF = std::move(parts);
  return d;
}

// y rows on the picture where something other than white is drawn.
int InkRows(SymScene& s, int x1, int x2) {
  int rows = 0;
  for (int y = 0; y < s.height; ++y) rows += s.Count(kWhite, x1, y, x2, y + 1) < x2 - x1;
  return rows;
}

}  // namespace

TEST(SymPaint, WithoutTheLibraryElementsKeepTheirPlainStyles) {
  HxConfSetTarget(u"@None");
  GdipSwitches gdiOnly(0, 0);
  SymScene s;
  s.SymbolArc({{10, 24, 0}, {150, 24, 0}}, kRail, 0x0000FF);
  s.SymbolPolygon(84, 30, 156, 44, kDots, 0x00FF00);
  s.Paint(false);
  // The plain pen: one unbroken red line; the plain brush fills the polygon.
  EXPECT_EQ(s.Count(0x0000FF, 10, 24, 150, 25), 140);
  const int green = s.Count(0x00FF00, 84, 30, 156, 44);
  EXPECT_GT(green, 500);
  // With a library that lacks the symbols the plain pen and brush stay too.
  auto empty = std::make_shared<CLineSymbol>();
  WithLibrary with(empty);
  s.Paint(false);
  EXPECT_EQ(s.Count(0x0000FF, 10, 24, 150, 25), 140);
  EXPECT_EQ(s.Count(0x00FF00, 84, 30, 156, 44), green);
}

TEST(SymPaint, RailSymbolDashesInThePenColourWithTicks) {
  HxConfSetTarget(u"@None");
  GdipSwitches gdiOnly(0, 0);
  WithLibrary with(SampleLibrary());
  SymScene s;
  s.SymbolArc({{10, 24, 0}, {150, 24, 0}}, kRail, 0x0000FF);
  s.Paint(false);
  const int red = s.Count(0x0000FF, 10, 24, 150, 25);
  EXPECT_GT(red, 60);   // dashes
  EXPECT_LT(red, 120);  // with gaps
  // Ticks 2 mm long stand across the line.
  EXPECT_GE(InkRows(s, 10, 150), 6);
}

TEST(SymPaint, DoubleLineLiesOnBothSidesThreeMillimetresApart) {
  HxConfSetTarget(u"@None");
  GdipSwitches gdiOnly(0, 0);
  WithLibrary with(SampleLibrary());
  SymScene s;
  s.SymbolArc({{10, 24, 0}, {150, 24, 0}}, kDouble, 0x0000FF);
  s.Paint(false);
  // 0.75 mm = 2.8 map units on each side: rows 21 and 27 (map y up, device y down).
  EXPECT_EQ(s.Count(0x0000FF, 10, 24, 150, 25), 0);
  EXPECT_GT(s.Count(0x0000FF, 20, 20, 140, 23), 100);
  EXPECT_GT(s.Count(0x0000FF, 20, 26, 140, 29), 100);
}

TEST(SymPaint, PointSymbolWithItsMaskAndPolygonFills) {
  HxConfSetTarget(u"@None");
  GdipSwitches gdiOnly(0, 0);
  WithLibrary with(SampleLibrary());
  SymScene s;
  s.SymbolPolygon(4, 4, 76, 44, kDots, 0x00FF00);
  s.SymbolPolygon(84, 4, 156, 44, kStaggered, 0x00FF00);
  s.SymbolPoint(40, 24, kWell);
  s.Paint(false);
  // The fills are the symbols' dots, not the brushes' green.
  EXPECT_EQ(s.Count(0x00FF00), 0);
  EXPECT_GT(s.Count(RGB(150, 90, 20), 4, 4, 76, 44), 40);
  EXPECT_GT(s.Count(RGB(0, 110, 60), 84, 4, 156, 44), 40);
  // The point symbol in its own colour; its white mask box clears the dots around it.
  EXPECT_GT(s.Count(RGB(0, 130, 0), 30, 14, 50, 34), 20);
  EXPECT_EQ(s.Count(RGB(150, 90, 20), 31, 15, 49, 33), 0);
}

TEST(SymPaint, SampleLibraryPictures) {
  HxConfSetTarget(u"@None");
  WithLibrary with(SampleLibrary());
  for (const bool gdip : {false, true}) {
    GdipSwitches switches(gdip ? 1 : 0, gdip ? 1 : 0);
    SymScene lines;
    lines.SymbolArc({{8, 40, 0}, {80, 40, 0}, {152, 36, 0}}, kRail, 0x303030);
    lines.SymbolArc({{8, 29, 0}, {150, 29, 0}}, kArrow, 0x0000C8);
    lines.SymbolArc({{8, 18, 0}, {60, 18, 0}, {90, 12, 0}, {152, 18, 0}}, kDouble, 0xC80000);
    lines.SymbolArc({{8, 6, 0}, {152, 6, 0}}, kWave, 0xC87800);
    lines.Paint(gdip);
    lines.Golden(gdip ? "lines-gdip.png" : "lines-gdi.png");

    SymScene fills;
    // A filled background under the point symbol shows its mask.
    const int bg = fills.build.Arc({{100, 8, 0}, {150, 8, 0}, {150, 40, 0}, {100, 40, 0}, {100, 8, 0}});
    const int bgPol = fills.build.Pol({bg});
    _POLBRUSH plain;
    plain.Range0 = plain.Range1 = bgPol;
    plain.Color = RGB(120, 160, 230);
    fills.Styles(KIND_POL)->AddPolBrushes(&plain, 1, 0);
    fills.layer.GetDb(KIND_POL)->SetInt(fills.KeyField(KIND_POL), bgPol, bgPol);
    fills.SymbolPolygon(4, 4, 46, 44, kDots, 0x00FF00);
    fills.SymbolPolygon(52, 4, 94, 44, kStaggered, 0x00FF00);
    fills.SymbolPoint(125, 24, kWell);
    fills.Paint(gdip);
    fills.Golden(gdip ? "fills-gdip.png" : "fills-gdi.png");
  }
}

// The library's GDI+ switch comes from the painter's settings
// (LineSymbolGDIP): with 0 a symbol on a drawing object is drawn as on GDI,
// without smoothing; with 1 (the default) it is smoothed.
TEST(SymPaint, TheLibrarysGdiPlusSwitchComesFromTheSettings) {
  const char* tmp = std::getenv("KVT_TEST_TMP");
  const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "sym-gdip";
  std::filesystem::create_directories(dir);
  const std::string ini = (dir / "settings.ini").string();
  HxConfSetTarget(std::u16string(ini.begin(), ini.end()).c_str());
  WithLibrary with(SampleLibrary());
  GdipSwitches switches(1, 1);
  SymScene s;
  s.SymbolArc({{8, 20, 0}, {152, 32, 0}}, kRail, 0x303030);
  s.Paint(false);
  const std::vector<COLORREF> gdi = s.Pixels();
  HxConfWriteInt(u"SystemEnvMgr", u"LineSymbolGDIP", 0);
  s.Paint(true);
  EXPECT_EQ(SymGetPaintServices().LineSymbolGdiPlus(), 0);
  EXPECT_TRUE(s.Pixels() == gdi);
  HxConfWriteInt(u"SystemEnvMgr", u"LineSymbolGDIP", 1);
  s.Paint(true);
  EXPECT_EQ(SymGetPaintServices().LineSymbolGdiPlus(), 1);
  EXPECT_FALSE(s.Pixels() == gdi);
  HxConfSetTarget(u"@None");
}

TEST(SymPaint, PaintersOnEightThreadsDrawWhatOneThreadDraws) {
  HxConfSetTarget(u"@None");
  GdipSwitches gdiOnly(0, 0);
  WithLibrary with(SampleLibrary());
  auto make = [](int which, SymScene& s) {
    if (which == 0) {
      s.SymbolArc({{8, 40, 0}, {80, 30, 0}, {152, 36, 0}}, kRail);
      s.SymbolArc({{8, 10, 0}, {152, 14, 0}}, kWave);
      s.SymbolPoint(80, 24, kWell);
    } else {
      s.SymbolArc({{8, 20, 0}, {152, 30, 0}}, kDouble);
      s.SymbolArc({{8, 40, 0}, {152, 40, 0}}, kArrow);
      s.SymbolPolygon(4, 2, 70, 16, kStaggered, 0x00FF00);
    }
  };
  std::vector<COLORREF> want[2];
  for (int w = 0; w < 2; ++w) {
    SymScene s;
    make(w, s);
    s.Paint(false);
    want[w] = s.Pixels();
  }
  SymScene scenes[2];
  make(0, scenes[0]);
  make(1, scenes[1]);
  std::vector<std::vector<COLORREF>> got(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      SymScene mine;
      make(t % 2, mine);
      for (int round = 0; round < 3; ++round) mine.Paint(false);
      got[static_cast<size_t>(t)] = mine.Pixels();
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(got[static_cast<size_t>(t)], want[t % 2]) << "thread " << t;
}

TEST(SymPaint, MasksUnderPointSymbols) {
  HxConfSetTarget(u"@None");
  GdipSwitches gdiOnly(0, 0);
  std::vector<SYMLIST> lists(1);
  SYMLIST& l = lists[0];
  l.TYPE = kSymTypePnt;
  l.KEY = 5;
  PART dot;
  dot.FUNC = kSymCir;
  dot.P[0] = 1, dot.P[1] = -1;
  PART halo = dot;
  halo.P[0] = 3;
  halo.FLAG = kSymPartMaskFlag;
  l.SYMDEF_DEF = {PointDef(1, kSymMaskRct, 0x000000, {dot}), PointDef(2, kSymMaskUsr, 0x00FF00, {dot, halo}),
                  PointDef(3, 0, 0x00FF00, {dot, halo})};
  auto lib = std::make_shared<CLineSymbol>();
  lib->SetLists(lists);
  WithLibrary with(lib);
  SymScene s;
  s.SymbolPoint(24, 24, 0x20500001);
  s.SymbolPoint(80, 24, 0x20500002);
  s.SymbolPoint(136, 24, 0x20500003);
  s.Paint(false);
  // A black mask box is drawn in black, the symbol over it.
  EXPECT_GT(s.Count(0x000000, 10, 10, 40, 40), 20);
  EXPECT_GT(s.Count(0x0000FF, 10, 10, 40, 40), 4);
  // The mask part is drawn by the user mask only, in the mask colour.
  EXPECT_GT(s.Count(0x00FF00, 66, 10, 96, 40), 40);
  EXPECT_EQ(s.Count(0x00FF00, 120, 10, 152, 40), 0);
  EXPECT_GT(s.Count(0x0000FF, 120, 10, 152, 40), 4);
}

// A layer in degrees: the painter's view transform is set from the base
// layer's frame (the scenes above draw one map unit per pixel without it).
// The double line's offsets are sheet millimetres, not whole degrees.
TEST(SymPaint, DoubleLineInADegreeFrame) {
  HxConfSetTarget(u"@None");
  WithLibrary with(SampleLibrary());
  constexpr double k = 0.0001;  // degrees per pixel
  for (const bool gdip : {false, true}) {
    GdipSwitches switches(gdip ? 1 : 0, gdip ? 1 : 0);
    SymScene s;
    s.layer.SetCoordType(2);
    s.SymbolArc({{139.7 - 72 * k, 35.7 - 10 * k, 0}, {139.7 - 10 * k, 35.7 - 10 * k, 0}, {139.7 + 30 * k, 35.7 + 8 * k, 0},
                 {139.7 + 72 * k, 35.7 + 8 * k, 0}},
                kDouble, 0xC80000);
    s.PatBltWhite();
    KvtPaint painter;
    const HxRotRect view(139.7, 35.7, 160 * k, 48 * k);
    const _FRECT device(0, 0, 160, 48);
    painter.Attach(s.picture.Canvas(), &s.data.project, &view, &device, &device, 0.0, 96, 25000);
    painter.UpdateTransform();
    painter.BeginLayer(&s.layer);
    painter.View().SetLayerScaleDenomi(25000);
    HxGdiGraphics* g = gdip ? HxGdiContext::Get()->CreateGraphics(s.picture.dc) : nullptr;
    DrawingObjectScope drawingScope(painter, g);
    const BYTE arcs[4] = {1, 0, 0, 0};
    painter.DrawArcs(arcs, 0, 101);
    if (g) g->Flush();
    drawingScope.End();
    delete g;
    // Two lines 1.5 mm apart on the sheet, none on the base line.
    double gap = 0;
    ASSERT_TRUE(s.layer.MmToWorldLength(1.5, 0, gap));
    const double gapPx = gap / k;
    std::vector<int> rows;
    for (int y = 0; y < s.height; ++y)
      if (s.picture.Pixel(20, y) != kWhite) rows.push_back(y);
    ASSERT_GE(rows.size(), 2u) << (gdip ? "gdip" : "gdi");
    EXPECT_NEAR(rows.back() - rows.front(), gapPx, 2.5) << rows.front() << " " << rows.back();
    EXPECT_NE(s.picture.Pixel(20, 34), 0xC80000u);  // the base line's row (device y down)
    s.Golden(gdip ? "double-degrees-gdip.png" : "double-degrees-gdi.png");
  }
}

// The mask box on the painter: GDI outlines it with a pen twice the box
// width, so it grows by that outline; the drawing object fills it at its size.
TEST(SymPaint, MaskBoxWidthsOnGdiAndTheDrawingObject) {
  HxConfSetTarget(u"@None");
  std::vector<SYMLIST> lists(1);
  lists[0].TYPE = kSymTypePnt;
  lists[0].KEY = 5;
  PART dot;
  dot.FUNC = kSymCir;
  dot.P[0] = 2, dot.P[1] = -1;
  lists[0].SYMDEF_DEF = {PointDef(1, kSymMaskRct, 0x000000, {dot})};
  auto lib = std::make_shared<CLineSymbol>();
  lib->SetLists(lists);
  WithLibrary with(lib);
  int widths[2] = {0, 0};
  for (const bool gdip : {false, true}) {
    GdipSwitches switches(gdip ? 1 : 0, gdip ? 1 : 0);
    SymScene s;
    s.SymbolPoint(80, 24, 0x20500001);
    s.Paint(gdip);
    for (int x = 0; x < s.width; ++x) widths[gdip] += s.picture.Pixel(x, 24) != kWhite;
  }
  // One millimetre is 3.78 px here: a pen of 2 x 4 px adds about 4 px on each side.
  EXPECT_GT(widths[0], widths[1] + 5);
  EXPECT_LT(widths[0], widths[1] + 11);
}

namespace {

// A line-symbol list (key 6) of one definition whose line definitions are
// `lines`, drawn over a 160 x 48 picture on the device and through the
// drawing object; the number of pixels the symbol inked on each.
std::vector<int> PaintLineSymbol(std::vector<SLINE> lines) {
  std::vector<SYMLIST> lists(1);
  lists[0].TYPE = kSymTypeArc;
  lists[0].KEY = 6;
  SYMDEF d;
  d.ID = 1;
  d.ATTR = 1;
  d.DRAWCOLOR = 0x0000FF;
  d.LINE_DEF = std::move(lines);
  lists[0].SYMDEF_DEF = {d};
  auto lib = std::make_shared<CLineSymbol>();
  lib->SetLists(lists);
  WithLibrary with(lib);
  std::vector<int> inked;
  for (const bool gdip : {false, true}) {
    GdipSwitches switches(gdip ? 1 : 0, gdip ? 1 : 0);
    SymScene s;
    s.SymbolArc({{10, 24, 0}, {80, 30, 0}, {150, 24, 0}}, 0x10600001, 0x0000FF);
    s.Paint(gdip);
    inked.push_back(s.width * s.height - s.Count(kWhite));
  }
  return inked;
}

SLINE RepeatedGroup(double length, std::vector<PART> parts, int check = 0) {
  SLINE sl;
  sl.DIR = kSymDirCenter;
  sl.CHK_F = check;
  sl.RPT_LEN = length;
  sl.PART_DEF = std::move(parts);
  for (int i = 0; i < static_cast<int>(sl.PART_DEF.size()); ++i) sl.RPT.push_back(i);
  return sl;
}

}  // namespace

// Parts shorter than a fraction of a pixel are merged: a symbol whose every
// length is 1e-300 mm, on all its hundred line definitions and with the
// collision checks, still makes its picture (once it took seconds of one
// call), and a repeated group of a third of a pixel draws as many dots along
// the line as one of a whole pixel.
TEST(SymPaint, LengthsFarBelowAPixelAreMergedIntoAPicture) {
  HxConfSetTarget(u"@None");
  const double tiny = 1e-300;
  std::vector<SLINE> lines;
  for (int i = 0; i < kSymLineSlots; ++i) {
    SLINE sl = RepeatedGroup(tiny,
                             {MakePart(kSymSpc, {tiny}), MakePart(kSymCir, {0.3, 0.1}), MakePart(kSymLin, {0.2, tiny}),
                              MakePart(kSymVln, {0.2, 1, 90, 0}), MakePart(kSymSwv, {1, tiny, -1, 0.2, 0}),
                              MakePart(kSymVwv, {1, tiny, -1, 0.2, 0})},
                             i % 2 ? kSymCheckParts | kSymCheckLine : 0);
    sl.DRAWMODE = i % 3 ? kSymModeKahen : 0;
    sl.LEN = i % 5 * 0.25;
    lines.push_back(sl);
  }
  for (int inked : PaintLineSymbol(lines)) EXPECT_GT(inked, 100);

  // 0.26 mm is one pixel of the scene: dots every third of a pixel and every
  // pixel ink the same line.
  const double pixel = 25.4 / 96;
  const std::vector<int> third =
      PaintLineSymbol({RepeatedGroup(pixel / 3, {MakePart(kSymCir, {0.2, -1}), MakePart(kSymSpc, {pixel / 3})})});
  const std::vector<int> whole =
      PaintLineSymbol({RepeatedGroup(pixel, {MakePart(kSymCir, {0.2, -1}), MakePart(kSymSpc, {pixel})})});
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_GT(third[i], 140);
    EXPECT_NEAR(third[i], whole[i], whole[i] / 10) << (i ? "drawing object" : "device");
  }
}

// Widths, radii and lengths of 1e308 mm are held to the largest device size
// before they become integer pixels, on the device and the drawing object.
TEST(SymPaint, HugeWidthsAreHeldBeforeTheyBecomePixels) {
  HxConfSetTarget(u"@None");
  const double huge = 1e308;
  SLINE full = RepeatedGroup(-1, {MakePart(kSymLin, {huge, -1})});
  SLINE parts = RepeatedGroup(5, {MakePart(kSymCir, {huge, huge}), MakePart(kSymVln, {huge, huge, 0, 0}),
                                  MakePart(kSymCrs, {huge, huge, huge, 0}), MakePart(kSymSpc, {5})});
  for (int inked : PaintLineSymbol({full, parts})) EXPECT_GT(inked, 0);
  PaintView view;
  EXPECT_EQ(view.SymbolScaleFactor(huge, nullptr, 1, 1.0), kHxMaxDevicePixels);
  EXPECT_EQ(view.SymbolScaleFactor(huge, nullptr, 1, huge), kHxMaxDevicePixels);
  EXPECT_EQ(view.SymbolScaleFactor(std::numeric_limits<double>::quiet_NaN(), nullptr, 1, 1.0), 1);
}

namespace {

constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00;

// The items of one pass flushed onto a white picture in red, on GDI or
// through the drawing object.
void FlushOnto(SymScene& s, const SymItemList& items, int pass, bool gdip, int penSquare = 0) {
  GdipSwitches switches(gdip ? 1 : 0, gdip ? 1 : 0);
  s.PatBltWhite();
  KvtPaint painter;
  s.Attach(painter);
  HxGdiGraphics* g = gdip ? HxGdiContext::Get()->CreateGraphics(s.picture.dc) : nullptr;
  DrawingObjectScope drawingScope(painter, g);
  SymFlushItems(painter.DrawContext(), items, pass, kRed, nullptr, penSquare);
  if (g) g->Flush();
  drawingScope.End();
  delete g;
}

// 1 mm on the sheet in map units (one map unit a pixel), as the scene's frame has it.
constexpr double kMm = 96 / 25.4;

// Lines of one pass and width added to the items, their boxes set.
void AddLines(SymItemList& items, int kind, double width, const std::vector<std::vector<_FPOINT>>& lines) {
  for (const std::vector<_FPOINT>& points : lines) {
    _SYMARC a;
    a.nKind = kind;
    a.fWidth = width;
    a.points = points;
    a.UpdateBox(kMm);
    items.arcs.push_back(a);
  }
}

}  // namespace

// A filled circle leaves no pen selected for the outlined one after it,
// even when that one's width is the width of the first pen made.
TEST(SymPaint, FilledThenOutlinedCircles) {
  HxConfSetTarget(u"@None");
  SymItemList items;
  _SYMPNT filled;
  filled.nKind = 1;
  filled.fWidth = 0;
  filled.fHalfX = filled.fHalfY = 3;
  filled.points = {{40, 24, 0}};
  _SYMPNT outlined = filled;
  outlined.fWidth = 1;
  outlined.points = {{110, 24, 0}};
  for (_SYMPNT* c : {&filled, &outlined}) {
    c->UpdateBox(kMm);
    items.pnts.push_back(*c);
  }
  for (const bool gdip : {false, true}) {
    SCOPED_TRACE(gdip ? "drawing object" : "gdi");
    SymScene s;
    FlushOnto(s, items, 1, gdip);
    EXPECT_EQ(s.picture.Pixel(40, 24), kRed);    // filled to its centre
    EXPECT_EQ(s.picture.Pixel(110, 24), kWhite);  // an outline only
    const int r = static_cast<int>(3 * kMm);      // 11 pixels
    EXPECT_EQ(s.picture.Pixel(110 + r, 24), kRed);
    EXPECT_EQ(s.picture.Pixel(110 - r, 24), kRed);
    EXPECT_EQ(s.picture.Pixel(110, 24 - r), kRed);
    EXPECT_GT(s.Count(kRed, 20, 0, 60, 48), 3 * r * r);
    EXPECT_EQ(s.Count(kWhite, 105, 19, 116, 30), 121);  // the inside stays empty
  }
}

// Polylines of the mask pass are filled as polygons and never stroked; a
// polyline of one point draws nothing, trimmed or not.
TEST(SymPaint, MaskPolylinesAreFilledAndOnePointDrawsNothing) {
  HxConfSetTarget(u"@None");
  SymItemList items;
  AddLines(items, kSymKindMask, 1, {{{20, 10, 0}, {60, 10, 0}, {40, 40, 0}, {20, 10, 0}}, {{100, 24, 0}, {150, 24, 0}}});
  _SYMARC single;
  single.nKind = 1;
  single.fWidth = 1;
  single.points = {{80, 24, 0}};
  single.UpdateBox(kMm);
  SymItemList lone;
  lone.arcs.push_back(single);
  for (const bool gdip : {false, true}) {
    SCOPED_TRACE(gdip ? "drawing object" : "gdi");
    SymScene s;
    FlushOnto(s, items, kSymKindMask, gdip);
    EXPECT_GT(s.Count(kRed, 20, 0, 61, 48), 400);  // the triangle's area (600 pixels)
    EXPECT_EQ(s.Count(kRed, 90, 0, 160, 48), 0);   // an open line fills nothing
    FlushOnto(s, items, 1, gdip);                  // mask items belong to their pass only
    EXPECT_EQ(s.Count(kWhite), s.width * s.height);
    for (const int square : {0, 1}) {
      FlushOnto(s, lone, 1, gdip, square);
      EXPECT_EQ(s.Count(kWhite), s.width * s.height) << square;
    }
  }
}

namespace {

// A point symbol of two red dots 6 mm apart (list 5), with a green mask of
// the given mode: the box reaches between the dots, the dots thickened by
// 1.5 mm reach above and below the box.
std::shared_ptr<CLineSymbol> TwoDotLibrary(int maskMode) {
  std::vector<SYMLIST> lists(1);
  lists[0].TYPE = kSymTypePnt;
  lists[0].KEY = 5;
  const PART dot = MakePart(kSymCir, {1, -1});
  SYMDEF d = PointDef(1, maskMode, kGreen,
                      {MakePart(kSymOff, {-3, 0}), dot, MakePart(kSymOff, {3, 0}), dot});
  d.MASKWIDTH[0] = 0.1;
  d.MASKWIDTH[1] = 1.5;
  lists[0].SYMDEF_DEF = {d};
  auto lib = std::make_shared<CLineSymbol>();
  lib->SetLists(lists);
  return lib;
}

}  // namespace

// The box and the thickened shapes are drawn as the mode asks, both under
// the symbol.
TEST(SymPaint, MaskBoxAndThickenedShapesUnderTheSymbol) {
  HxConfSetTarget(u"@None");
  const int dx = static_cast<int>(3 * kMm);  // the dots' centres from the point
  struct Case {
    int mode;
    bool box, shapes;
  } cases[] = {{kSymMaskRct | kSymMaskOrg, true, true},
               {kSymMaskRct, true, false},
               {kSymMaskOrg, false, true},
               {0, false, false}};
  for (const Case& c : cases) {
    WithLibrary with(TwoDotLibrary(c.mode));
    for (const bool gdip : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (gdip ? " drawing object" : " gdi"));
      GdipSwitches switches(gdip ? 1 : 0, gdip ? 1 : 0);
      SymScene s;
      s.SymbolPoint(80, 24, 0x20500001);
      s.Paint(gdip);
      EXPECT_EQ(s.picture.Pixel(80 - dx, 24), kRed);
      EXPECT_EQ(s.picture.Pixel(80 + dx, 24), kRed);
      EXPECT_EQ(s.picture.Pixel(80, 24), c.box ? kGreen : kWhite);            // between the dots
      EXPECT_EQ(s.picture.Pixel(80 + dx, 24 - 8), c.shapes ? kGreen : kWhite);  // above a dot
      EXPECT_EQ(s.picture.Pixel(80 - dx, 24 + 8), c.shapes ? kGreen : kWhite);  // below the other
    }
  }
}

// A caller's options override the definition's mask; their negative values
// (-1) take the definition's mode and colour, and black is a colour.
TEST(SymPaint, MaskOptionsFallBackToTheDefinition) {
  HxConfSetTarget(u"@None");
  WithLibrary with(TwoDotLibrary(kSymMaskRct));
  auto draw = [](const SymMaskOptions* options) {
    SymScene s;
    s.PatBltWhite();
    KvtPaint painter;
    s.Attach(painter);
    EXPECT_EQ(SymGetPaintServices().DrawPntSymbolMasked(painter.DrawContext(), 0x20500001, _FPOINT{80, 24, 0}, 0,
                                                        options, -1),
              1);
    return s.Pixels();
  };
  const std::vector<COLORREF> plain = draw(nullptr);
  const size_t centre = 24 * 160 + 80;
  EXPECT_EQ(plain[centre], kGreen);
  SymMaskOptions fallBack;  // mode -1, mask colour -1
  EXPECT_EQ(draw(&fallBack), plain);
  SymMaskOptions black;
  black.maskColour = 0;
  EXPECT_EQ(draw(&black)[centre], 0x000000u);
  SymMaskOptions none;
  none.mode = 0;
  EXPECT_EQ(draw(&none)[centre], kWhite);
  SymMaskOptions shapes;
  shapes.mode = kSymMaskOrg;
  const std::vector<COLORREF> org = draw(&shapes);
  EXPECT_EQ(org[centre], kWhite);
  EXPECT_EQ(org[(24 - 8) * 160 + 80 + static_cast<int>(3 * kMm)], kGreen);
}

// Thickened shapes under a symbol on the painter: a closed line is filled as
// well as stroked, an open one only stroked, and a polygon whose first vertex
// comes again in the middle ends there.
TEST(SymPaint, ThickenedShapeMasksFillClosedLinesAndEndRings) {
  HxConfSetTarget(u"@None");
  SymItemList items;
  AddLines(items, kSymKindShape, 0.3,
           {{{10, 10, 0}, {50, 10, 0}, {30, 40, 0}, {10, 10, 0}}, {{60, 10, 0}, {80, 40, 0}, {100, 10, 0}}});
  _SYMPOL twice;
  twice.nKind = kSymKindShape;
  twice.points = {{110, 10, 0}, {130, 10, 0}, {120, 24, 0}, {110, 10, 0}, {140, 30, 0}, {156, 44, 0}, {140, 44, 0}};
  twice.UpdateBox();
  items.pols.push_back(twice);
  SYMDEF def;
  def.MASKMODE = kSymMaskOrg;
  def.MASKCOLOR = kRed;
  def.MASKWIDTH[1] = 0.2;
  for (const bool gdip : {false, true}) {
    SCOPED_TRACE(gdip ? "drawing object" : "gdi");
    GdipSwitches switches(gdip ? 1 : 0, gdip ? 1 : 0);
    SymScene s;
    s.PatBltWhite();
    KvtPaint painter;
    s.Attach(painter);
    HxGdiGraphics* g = gdip ? HxGdiContext::Get()->CreateGraphics(s.picture.dc) : nullptr;
    DrawingObjectScope drawingScope(painter, g);
    SymDrawMask(painter.DrawContext(), items, def, nullptr, {}, nullptr, 0);
    if (g) g->Flush();
    drawingScope.End();
    delete g;
    // The closed triangle's inside (600 pixels) is covered; inside the open
    // V only the strokes near its arms are.
    EXPECT_GT(s.Count(kRed, 10, 0, 51, 48), 500);
    EXPECT_LT(s.Count(kRed, 60, 0, 101, 48), 300);
    EXPECT_GT(s.Count(kRed, 60, 0, 101, 48), 60);
    // The first ring of the polygon is drawn, what follows its end is not.
    EXPECT_GT(s.Count(kRed, 110, 0, 131, 48), 100);
    EXPECT_EQ(s.Count(kRed, 136, 0, 160, 48), 0);
  }
}
