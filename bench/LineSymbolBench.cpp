// Line symbols against plain pens: the world sample's boundary arcs drawn
// by the painter with the sample library's rail symbol and with the plain
// pen of the same entry (the ratio of the two is the symbols' cost), and the
// symbol engine alone on one arc of 100,000 vertices whose repeated parts
// must keep clear of each other (CHK_F 2). The same arcs exported to a
// shapefile are drawn by MapServer's map2img (package mapserver-bin) with a
// comparable style, a dashed line with ticks across it, and with a plain one:
// one process a picture, loading its shapefile, as a map request does
// (KVT_BENCH_KEEP leaves the shapefile and map files in the temporary folder).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "draw/PaintCanvas.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "render/paint/KvtPaint.h"
#include "render/sym/SymPaintServices.h"
#include "draw/PictureSurface.h"
#include "server/ServerPicture.h"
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
    PictureSurface canvas;
    if (canvas.Create(kW, kH, {}) != PictureSurface::kCreated) return 0;
    const _FRECT device(0, 0, kW, kH);
    const HxRotRect view(0, 0, 360, 270);
    KvtPaint painter;
    const std::unique_ptr<PaintCanvas> paintCanvas = MakePaintCanvas(nullptr, canvas.Dc());
    painter.Attach(*paintCanvas, &project, &view, &device, &device, 0, 96, kViewScale);
    // The view transform from the base layer's frame (degrees onto the picture).
    painter.UpdateTransform();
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

// The boundary arcs as a shapefile (through GeoJSON and ogr2ogr) and two map
// files of MapServer, one with the rail symbol's look (dashes of 3 mm, gaps of
// 2 mm with a 2 mm tick across their middle, at 96 dpi) and one plain.
struct MapServerWorld {
  std::filesystem::path dir;
  bool ok = false;
  MapServerWorld() {
    World& w = TheWorld();
    if (!w.ok) return;
    dir = std::filesystem::temp_directory_path() / ("kvt-linesymbol-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
      std::ofstream json(dir / "arcs.geojson");
      json << "{\"type\":\"FeatureCollection\",\"features\":[";
      bool first = true;
      for (int id = 1; id <= w.layer->GetTableCount(KIND_ARC); ++id) {
        const _ARC* a = w.layer->GetArc(id, 0);
        if (!a || !a->Status || a->nAP < 2 || !a->AP) continue;
        json << (first ? "" : ",") << "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
        first = false;
        for (int i = 0; i < a->nAP; ++i) json << (i ? "," : "") << "[" << a->AP[i].x << "," << a->AP[i].y << "]";
        json << "]}}";
      }
      json << "]}";
    }
    const std::string shp = (dir / "arcs.shp").string(), src = (dir / "arcs.geojson").string();
    if (std::system(("ogr2ogr -f 'ESRI Shapefile' '" + shp + "' '" + src + "' >/dev/null 2>&1").c_str()) != 0) return;
    const double px = 96 / 25.4;  // pixels of a millimetre
    auto map = [&](const char* name, bool rail) {
      std::ofstream m(dir / name);
      m << "MAP\n SIZE " << kW << " " << kH << "\n EXTENT -180 -135 180 135\n IMAGECOLOR 255 255 255\n"
        << " IMAGETYPE png\n SHAPEPATH '" << dir.string() << "'\n"
        << " SYMBOL NAME 'tick' TYPE VECTOR POINTS 0 0 0 1 END END\n"
        << " LAYER NAME 'arcs' TYPE LINE STATUS DEFAULT DATA 'arcs'\n  CLASS\n";
      if (rail) {
        m << "   STYLE COLOR 32 32 32 WIDTH " << 0.5 * px << " PATTERN " << 3 * px << " " << 2 * px << " END END\n"
          << "   STYLE SYMBOL 'tick' SIZE " << 2 * px << " WIDTH " << 0.2 * px << " COLOR 32 32 32 GAP " << -5 * px
          << " INITIALGAP " << 4 * px << " END\n";
      } else {
        m << "   STYLE COLOR 32 32 32 WIDTH " << 0.3 * px << " END\n";
      }
      m << "  END\n END\nEND\n";
    };
    map("rail.map", true);
    map("plain.map", false);
    ok = Render("rail.map") && Render("plain.map");
  }
  ~MapServerWorld() {
    std::error_code ec;
    if (!dir.empty() && !std::getenv("KVT_BENCH_KEEP")) std::filesystem::remove_all(dir, ec);
  }
  bool Render(const char* mapFile) const {
    const std::string cmd = "map2img -m '" + (dir / mapFile).string() + "' -o '" + (dir / "out.png").string() +
                            "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 && std::filesystem::file_size(dir / "out.png") > 0;
  }
};

MapServerWorld& TheMapServerWorld() {
  static MapServerWorld world;
  return world;
}

void BM_MapServerBoundariesRail(benchmark::State& state) {
  MapServerWorld& m = TheMapServerWorld();
  if (!m.ok) return state.SkipWithError("map2img or ogr2ogr could not draw the exported arcs");
  for (auto _ : state) benchmark::DoNotOptimize(m.Render("rail.map"));
}
BENCHMARK(BM_MapServerBoundariesRail)->Unit(benchmark::kMillisecond);

void BM_MapServerBoundariesPlain(benchmark::State& state) {
  MapServerWorld& m = TheMapServerWorld();
  if (!m.ok) return state.SkipWithError("map2img or ogr2ogr could not draw the exported arcs");
  for (auto _ : state) benchmark::DoNotOptimize(m.Render("plain.map"));
}
BENCHMARK(BM_MapServerBoundariesPlain)->Unit(benchmark::kMillisecond);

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
