// The line-symbol library on the export painter: a pen naming a symbol of
// the sample library draws the symbol's parts along the arc onto the device
// (and no plain line), a point pattern naming a library point symbol draws
// it at the point; without a library both fall back to their plain styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numbers>

#include "ExportProject.h"
#include "PlaneLayer.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "project/KvtSysEnv.h"
#include "render/paint/KvtPaintServices.h"
#include "render/sym/CLineSymbol.h"
#include "render/sym/SymPaintServices.h"
#include "style/RenderParams.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "support/TestDataPath.h"
#include "tests/util/HxTestDir.h"

namespace {

constexpr int kRail = 0x10100001, kWell = 0x20200001;

class WithSampleLibrary {
public:
  explicit WithSampleLibrary(bool load) {
    if (load) {
      auto lib = std::make_shared<CLineSymbol>();
      EXPECT_EQ(lib->Load(KvtTestDataPath("../../samples/symbols/kvt.sym").u16string()), 1);
      SymGetPaintServices().SetLibrary(std::move(lib));
    }
    m_scope.Set(&EngineServices::Paint, &SymGetPaintServices());
  }
  ~WithSampleLibrary() { SymGetPaintServices().SetLibrary(nullptr); }

private:
  EngineServicesScope m_scope;
};

int KeyField(KvtDb* table) {
  table->AddFieldNamed(kFtInteger, u"Key", 0, 16);
  const int key = table->GetFieldCount() - 1;
  table->GetField(key)->RenderMainKey = 1;
  table->GetField(key)->DispKeyF = table->GetField(key)->DispKeyB = 0;
  return key;
}

// A project of one arc across the page whose pen names the rail symbol, and
// one point whose pattern names the well symbol; line symbols on or off.
void SymbolProject(KvtMgr& project, int symbolsOn) {
  auto owned = TestPlaneLayer(u"Rails");
  KvtLayer* layer = owned.get();
  layer->SetScaleDenomi(1000);  // a symbol millimetre is a map unit and a page millimetre
  LayerBuilder build(*layer);
  const int arc = build.Arc({{10, 50, 0}, {90, 50, 0}});
  const int pnt = build.Pnt(50, 20);
  auto* rp = new RenderParams;
  rp->SetTitle(u"Rail styles");
  _ARCPEN pen;
  pen.Range0 = pen.Range1 = 3;
  pen.Color = 0x404040;
  pen.Width = 0.3f;
  pen.Line2D = kRail;
  rp->AddArcPens(&pen, 1, 0);
  _PNTPAT pat;
  pat.Range0 = pat.Range1 = 4;
  pat.ExPat = kWell;
  rp->AddPntPats(&pat, 1, 0);
  project.AddRenderParams(rp);
  layer->SetRenderName(KIND_ARC, u"Rail styles");
  layer->SetRenderName(KIND_PNT, u"Rail styles");
  layer->GetDb(KIND_ARC)->SetInt(KeyField(layer->GetDb(KIND_ARC)), arc, 3);
  layer->GetDb(KIND_PNT)->SetInt(KeyField(layer->GetDb(KIND_PNT)), pnt, 4);
  for (int bk = 0; bk < 2; ++bk) {
    for (int kind : {KIND_ARC, KIND_PNT}) layer->GetLayerDisp(kind, bk)->LDAttrib[3] = static_cast<BYTE>(symbolsOn);
    LayerDisp* pd = layer->GetLayerDisp(KIND_PNT, bk);
    pd->LDShape[0] = 0, pd->LDShape[1] = 1;
    LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
    nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
  }
  project.AddLayer(owned.release());
  project.SetBaseLayer(0, 1);
  UseTestDispMode(project, u"Symbols", [](_DISPFLAGS& f) { f.ArcLine = f.Pnt = 1; });
}

struct Counted {
  // Calls other than the layer frame's outline.
  int lines = 0, fills = 0, circles = 0;
  double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;  // of the calls near the arc
  bool nearPoint = false;                                   // a call within 5 mm of the point
};
Counted Count(const std::vector<RecordedCall>& calls) {
  Counted c;
  for (const RecordedCall& call : calls) {
    if (call.op == "polyline" && call.pts.size() == 5) continue;  // the layer frame
    if (call.op == "polyline") ++c.lines;
    if (call.op == "fill") ++c.fills;
    if (call.op == "circle-fill" || call.op == "circle-edge") ++c.circles;
    if (call.op != "polyline" && call.op != "fill" && call.op != "circle-fill" && call.op != "circle-edge") continue;
    for (const _FPOINT& p : call.pts) {
      if (std::abs(p.y - 50) < 10) {
        c.x0 = std::min(c.x0, p.x), c.x1 = std::max(c.x1, p.x), c.y0 = std::min(c.y0, p.y), c.y1 = std::max(c.y1, p.y);
      }
      if (std::hypot(p.x - 50, p.y - 20) < 5) c.nearPoint = true;
    }
  }
  return c;
}

}  // namespace

TEST(AuxLineSymbols, SymbolsAlongArcsAndAtPoints) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    bool library;
    int on;
    bool symbols;  // the symbols are drawn (else the plain line and no point symbol)
  } cases[] = {{"library, symbols on", true, 1, true},
               {"library, symbols off", true, 0, false},
               {"no library", false, 1, false}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    WithSampleLibrary lib(t.library);
    KvtMgr project{1};
    SymbolProject(project, t.on);
    const std::vector<RecordedCall> calls = PaintOnTestPage(project);
    const Counted c = Count(calls);
    if (t.symbols) {
      // The rail: parts spread over the whole arc, more than the one plain line.
      EXPECT_GT(c.lines + c.fills + c.circles, 2);
      EXPECT_LT(c.x0, 20);
      EXPECT_GT(c.x1, 80);
      EXPECT_GT(c.y1 - c.y0, 0.1);  // the symbol has a breadth, the plain line none
      EXPECT_TRUE(c.nearPoint);
    } else {
      EXPECT_EQ(c.lines, 1);  // the pen's own line
      EXPECT_NEAR(c.x0, 10, 1e-6);
      EXPECT_NEAR(c.x1, 90, 1e-6);
      EXPECT_NEAR(c.y1 - c.y0, 0, 1e-6);
      EXPECT_FALSE(c.nearPoint);  // a library pattern has no plain form
    }
  }
}

namespace {
// Services that take every library symbol and note the angle and colour of
// each point symbol and the colour of each line symbol.
class AngleServices : public KvtPaintServices {
public:
  int DrawLineSymbolAux(const PaintDrawContext&, KvtAuxPaint&, int, const _FPOINT*, int, int colour) override {
    lineColours.push_back(colour);
    return 1;
  }
  int GetPntSymbolExtentAux(const PaintDrawContext&, int, const _FPOINT& at, _FRECT& out) override {
    out = _FRECT(at.x - 1, at.y - 1, at.x + 1, at.y + 1);
    return 1;
  }
  int DrawPntSymbolAux(const PaintDrawContext&, KvtAuxPaint&, int, const _FPOINT&, double angle, const AuxOutline*,
                       int colour) override {
    angles.push_back(angle);
    pointColours.push_back(colour);
    return 1;
  }
  std::vector<double> angles;
  std::vector<int> lineColours, pointColours;
};
// The symbol project drawn through those services.
struct LoggedSymbols {
  LoggedSymbols() {
    scope.Set(&EngineServices::Paint, static_cast<KvtPaintServices*>(&services));
    SymbolProject(project, 1);
  }
  AngleServices services;
  EngineServicesScope scope;
  KvtMgr project{1};
};
}  // namespace

TEST(AuxLineSymbols, LibraryPointSymbolsTurnWithTheMapOnlyWhenAsked) {
  HxConfSetTarget(u"@None");
  const struct {
    int rotSymbol;
    double angle;
  } cases[] = {{1, 30}, {0, 20}};  // a Rotation value of 30 on a map turned by 10 degrees
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotSymbol);
    LoggedSymbols logged;
    KvtMgr& project = logged.project;
    const AngleServices& services = logged.services;
    project.GetSysEnv()->RotSymbol = c.rotSymbol;
    KvtLayer* layer = project.GetBaseLayer();
    KvtDb* table = layer->GetDb(KIND_PNT);
    ASSERT_TRUE(table->AddFieldNamed(kFtRotation, u"Turn", 0, 0));
    const int turn = table->GetFieldCount() - 1;
    table->GetField(turn)->RenderSubKey = 1;  // the symbols' rotation
    table->SetDouble(turn, 1, 30.0);
    RecordingDev dev;
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT page(0, 0, 100, 100);
    KvtAuxPaint paint;
    ASSERT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 10 * std::numbers::pi / 180, 72, 25000, 0.0));
    ASSERT_EQ(paint.Paint(), 1);
    ASSERT_EQ(services.angles.size(), 1u);
    EXPECT_NEAR(services.angles[0], c.angle, 1e-9);
  }
}

// Point symbols keep their masks on the export painter: the mask box is
// filled in the mask colour around the point before the symbol is drawn.
TEST(AuxLineSymbols, PointSymbolsKeepTheirMaskBoxes) {
  HxConfSetTarget(u"@None");
  constexpr COLORREF kMaskGreen = 0x00FF00, kDotRed = 0x0000FF;
  for (const int mode : {static_cast<int>(kSymMaskRct), 0}) {
    SCOPED_TRACE(mode);
    std::vector<SYMLIST> lists(1);
    lists[0].TYPE = kSymTypePnt;
    lists[0].KEY = 2;  // the well's id
    SYMDEF d;
    d.ID = d.ATTR = 1;
    d.DRAWCOLOR = kDotRed;
    d.MASKCOLOR = kMaskGreen;
    d.MASKMODE = mode;
    PART dot;
    dot.FUNC = kSymCir;
    dot.P[0] = 1, dot.P[1] = -1;
    d.PART_DEF = {dot};
    lists[0].SYMDEF_DEF = {d};
    auto lib = std::make_shared<CLineSymbol>();
    lib->SetLists(lists);
    SymGetPaintServices().SetLibrary(lib);
    EngineServicesScope scope;
    scope.Set(&EngineServices::Paint, static_cast<KvtPaintServices*>(&SymGetPaintServices()));
    KvtMgr project{1};
    SymbolProject(project, 1);
    const std::vector<RecordedCall> calls = PaintOnTestPage(project);
    SymGetPaintServices().SetLibrary(nullptr);
    int maskAt = -1, dotAt = -1;
    for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
      const RecordedCall& c = calls[static_cast<size_t>(i)];
      if (c.op == "fill" && c.color == kMaskGreen && maskAt < 0) {
        maskAt = i;
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (const _FPOINT& p : c.pts)
          x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        EXPECT_LT(x0, 50);
        EXPECT_GT(x1, 50);
        EXPECT_LT(y0, 20);
        EXPECT_GT(y1, 20);
      }
      if (c.op == "circle-fill" && c.color == kDotRed && std::hypot(c.pts[0].x - 50, c.pts[0].y - 20) < 5) dotAt = i;
    }
    EXPECT_GE(dotAt, 0);  // the symbol itself
    if (mode) {
      EXPECT_GE(maskAt, 0);
      EXPECT_LT(maskAt, dotAt);
    } else {
      EXPECT_EQ(maskAt, -1);
    }
  }
}

// [SystemEnvMgr] SymColor draws the library symbols in its colour: a line
// symbol instead of its pen's colour, a point symbol instead of its own;
// a point pattern that takes the element's colour takes its Color value.

TEST(AuxLineSymbols, TheSettingsSymbolColourTakesTheSymbolsOwnPlace) {
  HxTestDir dir;
  const struct {
    const char* name;
    const char* ini;
    int fromElement;  // the point pattern takes the element's colour (its Color value 0x0000C8)
    int line, point;
  } cases[] = {{"no setting", "", 0, 0x404040, -1},
               {"RGB(10,20,30)", "[SystemEnvMgr]\nSymColor=RGB(10,20,30)\n", 0, 0x1E140A, 0x1E140A},
               {"RGB(10,20,30), the element's colour", "[SystemEnvMgr]\nSymColor=RGB(10,20,30)\n", 1, 0x1E140A,
                0x0000C8},
               {"no setting, the element's colour", "", 1, 0x404040, 0x0000C8}};
  int files = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "s" + std::to_string(++files) + ".ini";  // a rewritten file may keep its time stamp
    dir.Write(name, c.ini);
    HxConfSetTarget(dir.WPath(name).c_str());
    LoggedSymbols logged;
    KvtMgr& project = logged.project;
    const AngleServices& services = logged.services;
    KvtLayer* layer = project.GetBaseLayer();
    KvtDb* table = layer->GetDb(KIND_PNT);
    ASSERT_TRUE(table->AddFieldNamed(kFtColor, u"Tint", 0, 0));
    const int tint = table->GetFieldCount() - 1;
    table->GetField(tint)->RenderSubKey = 1;  // the symbols' colour
    table->SetInt(tint, 1, 0x0000C8);
    _PNTPAT* well = RenderParams::FindPntPat(project.FindRenderParams(u"Rail styles"), 4, 1);
    ASSERT_NE(well, nullptr);
    well->RecolorFlags = static_cast<uint8_t>(c.fromElement);
    PaintOnTestPage(project);
    ASSERT_EQ(services.lineColours.size(), 1u);
    EXPECT_EQ(services.lineColours[0], c.line);
    ASSERT_EQ(services.pointColours.size(), 1u);
    EXPECT_EQ(services.pointColours[0], c.point);
  }
  HxConfSetTarget(u"@None");
}

// A brush that names a polygon symbol of the library fills its polygon with
// the symbol's parts repeated over it, not with the brush's colour; without
// the library the brush fills as a plain brush.
TEST(AuxLineSymbols, PolygonSymbolOfABrushInPlaceOfItsFill) {
  HxConfSetTarget(u"@None");
  constexpr int kDots = 0x40300001;
  constexpr COLORREF kGreen = 0x00FF00;
  for (const bool library : {true, false}) {
    SCOPED_TRACE(library ? "library" : "no library");
    WithSampleLibrary lib(library);
    KvtMgr project{1};
    auto owned = TestPlaneLayer(u"Fields");
    KvtLayer* layer = owned.get();
    layer->SetScaleDenomi(1000);
    LayerBuilder build(*layer);
    const int pol = build.Pol({build.Arc(SquareRing(20, 20, 60))});
    auto* rp = new RenderParams;
    rp->SetTitle(u"Field styles");
    _POLBRUSH brush;
    brush.Range0 = brush.Range1 = 5;
    brush.Color = kGreen;
    brush.ExBrush = kDots;
    rp->AddPolBrushes(&brush, 1, 0);
    project.AddRenderParams(rp);
    layer->SetRenderName(KIND_POL, u"Field styles");
    layer->GetDb(KIND_POL)->SetInt(KeyField(layer->GetDb(KIND_POL)), pol, 5);
    for (int bk = 0; bk < 2; ++bk) {
      layer->GetLayerDisp(KIND_POL, bk)->LDShape[0] = 1;
      layer->GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 0;
      LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
      nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
    }
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Fields", [](_DISPFLAGS& f) { f.PolFill = 1; });
    int greenFills = 0, dots = 0;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    // At the layer's own scale, where the library draws its symbols.
    for (const RecordedCall& call : PaintOnTestPage(project, 1000)) {
      if (call.op == "fill" && call.color == kGreen) ++greenFills;
      if (call.op != "circle-fill") continue;
      ++dots;
      x0 = std::min(x0, call.pts[0].x), x1 = std::max(x1, call.pts[0].x);
      y0 = std::min(y0, call.pts[0].y), y1 = std::max(y1, call.pts[0].y);
    }
    if (library) {
      EXPECT_EQ(greenFills, 0);
      EXPECT_GT(dots, 100);  // the symbol's dots, spread over the square and inside it
      EXPECT_GE(x0, 20);
      EXPECT_LE(x1, 80);
      EXPECT_GE(y0, 20);
      EXPECT_LE(y1, 80);
      EXPECT_GT(x1 - x0, 50);
      EXPECT_GT(y1 - y0, 50);
    } else {
      EXPECT_EQ(greenFills, 1);
      EXPECT_EQ(dots, 0);
    }
  }
}
