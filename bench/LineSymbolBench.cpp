// Line symbols against plain pens: the world sample's boundary arcs drawn
// by the painter with the sample library's rail symbol and with the plain
// pen of the same entry (the ratio of the two is the symbols' cost), and the
// symbol engine alone on one arc of 100,000 vertices whose repeated parts
// must keep clear of each other (CHK_F 2).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "render/paint/KvtPaint.h"
#include "render/sym/SymPaintServices.h"
#include "server/ServerCanvas.h"
#include "style/RenderParams.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

constexpr int kW = 1024, kH = 768;
constexpr int kRail = 0x10100001;
// 360 degrees over 1024 pixels at 96 dpi, a degree taken as 111 km.
constexpr double kViewScale = 360.0 * 111000.0 / (kW / 96.0 * 0.0254);

std::string Source(const char* rel) { return std::string(KVT_SOURCE_DIR) + "/" + rel; }

struct World {
  KvtMgr project{1};
  KvtLayer* layer = nullptr;
  std::shared_ptr<CLineSymbol> library = std::make_shared<CLineSymbol>();
  bool ok = false;
  World() {
    HxConfSetTarget(u"@None");
    EngineServices services = EngineGetServices();
    KvtProjectProvideServices(services);
    services.Paint = &SymGetPaintServices();
    EngineSetServices(services);
    ok = project.LoadFile(HxU16FromUtf8(Source("samples/world/world.kvt"))) &&
         library->Load(HxU16FromUtf8(Source("samples/symbols/kvt.sym")));
    layer = ok ? project.GetLayer(0, 1) : nullptr;
    ok = ok && layer;
    // The layer's frame at the scale of the whole-world view (1024 pixels over
    // 360 degrees at 96 dpi), so that a millimetre of the symbol is one of the picture.
    if (ok && layer->GetType() == 2) layer->InfoForEdit().DegScaleDenomi = kViewScale;
    if (ok && layer->GetType() == 1) layer->InfoForEdit().RectScaleDenomi = kViewScale;
    SymGetPaintServices().SetLibrary(library);
  }
  // The arcs of the layer with pen 100 of the project, plain or with a symbol.
  int Draw(int line2d) {
    RenderParams* rp = project.GetRenderParams();
    _ARCPEN* found[1] = {nullptr};
    if (RenderParams::FindArcPens(rp, 100, found, 1) < 1) {
      _ARCPEN pen;
      pen.Range0 = pen.Range1 = 100;
      pen.Color = 0x202020;
      pen.Width = 0.3f;
      rp->AddArcPens(&pen, 1, 0);
      if (RenderParams::FindArcPens(rp, 100, found, 1) < 1) return 0;
    }
    found[0]->Line2D = line2d;
    ServerCanvas canvas;
    if (canvas.Create(kW, kH, {}) != ServerCanvas::kCreated) return 0;
    const _FRECT device(0, 0, kW, kH);
    const HxRotRect view(0, 0, 360, 270);
    KvtPaint painter;
    painter.Attach(nullptr, canvas.Dc(), &project, &view, &device, &device, 0, 96, kViewScale);
    painter.BeginLayer(layer);
    painter.View().SetLayerScaleDenomi(layer->GetScaleDenomi());
    const BYTE lines[4] = {1, 0, 0, 0};
    painter.DrawArcs(lines, 0, 101);
    return 1;
  }
};

World& TheWorld() {
  static World world;
  return world;
}

void BM_BoundariesPlainPen(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("world sample or symbol library not loaded");
  for (auto _ : state) benchmark::DoNotOptimize(w.Draw(0));
}
BENCHMARK(BM_BoundariesPlainPen)->Unit(benchmark::kMillisecond);

void BM_BoundariesRailSymbol(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("world sample or symbol library not loaded");
  for (auto _ : state) benchmark::DoNotOptimize(w.Draw(kRail));
}
BENCHMARK(BM_BoundariesRailSymbol)->Unit(benchmark::kMillisecond);

// Boxes 4 mm long every 2 mm along a wavy arc: each must slide clear of the one before.
void BM_LongArcCheckedParts(benchmark::State& state) {
  SymLibraryLists lib;
  SYMLIST list;
  list.TYPE = kSymTypeArc;
  list.KEY = 1;
  SYMDEF d;
  d.ID = d.ATTR = 1;
  SLINE l;
  l.DIR = kSymDirRight;
  PART rpt, spc, box, end;
  rpt.FUNC = kSymRpt;
  spc.FUNC = kSymSpc;
  spc.P[0] = 2;
  box.FUNC = kSymBox;
  box.P[0] = 4, box.P[1] = 1, box.P[2] = -1;
  end.FUNC = kSymEnd;
  l.PART_DEF = {rpt, spc, box, end};
  DeriveSLineLists(l);
  l.CHK_F = kSymCheckParts;
  d.LINE_DEF.push_back(l);
  list.SYMDEF_DEF.push_back(d);
  lib.lists.push_back(list);
  _SYMARC arc;
  for (int i = 0; i < 100000; ++i) arc.points.push_back({i * 3.0, 20 * std::sin(i * 0.01), 0});
  arc.points.front().z = 1;
  arc.points.back().z = 2;
  arc.UpdateBox(1);
  SymItemList items;
  SymPartBuilder b;
  b.m_pItems = &items;
  size_t shapes = 0;
  for (auto _ : state) {
    b.DrawLine(lib, arc, 0x10100001, -1);
    shapes = items.pols.size();
  }
  state.counters["shapes"] = static_cast<double>(shapes);
}
BENCHMARK(BM_LongArcCheckedParts)->Unit(benchmark::kMillisecond);

}  // namespace
