// The drawing layers beside the element drawing: 10,000 mixed CJShape
// elements and 10,000 DKShape elements drawn at 1024 x 768, each next to the
// same geometry held as a vector layer and drawn through the element drawing
// (arcs, polygons, points); then the KML write and read of both layers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "draw/PaintCanvas.h"
#include "BenchCanvas.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerDisp.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/drawers/DrawingLayerDrawer.h"
#include "shape/CJShape.h"
#include "shape/DKShape.h"
#include "shape/ShapeIcons.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "tests/layer/LayerBuilder.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

namespace {

// Builds one seeded random geometry and draws it in two forms, as a shape layer through the
// drawing-layer drawers and as a vector layer through the element drawing, each timed in a
// benchmark of its own. MakeGeometry supplies the coordinates, the layer builders turn them into
// elements, and Scene ties project, picture and painter together. Every draw benchmark sets up a
// new Scene, paints over the same picture each round without clearing it, and counts pixels after
// the timed loop. The KML benchmarks need no Scene and use the shape layers alone.
constexpr int kElements = 10000;
constexpr BYTE kGroupLines[4] = {1, 0, 0, 0};
constexpr BYTE kGroupFill[4] = {1, 0, 0, 0};
constexpr BYTE kGroupPoints[4] = {1, 0, 0, 0};

std::u16string IconFolder() { return HxU16FromUtf8(std::string(KVT_SOURCE_DIR) + "/tests/data/shape/icons"); }
std::u16string IconPath() { return IconFolder() + u"/icon.bmp"; }

// The geometry of both sides, in the layer's units: `unit` map units a pixel
// from (x0, y0).
struct Geometry {
  std::vector<std::vector<_FPOINT>> lines;      // 10 vertices
  // Entries 2k and 2k + 1 are the two parts of element k, so the size must stay even. It stays
  // empty for CJ.
  std::vector<std::vector<_FPOINT>> multi;      // two parts of 5 vertices (DK only)
  std::vector<std::vector<_FPOINT>> rings;      // closed rings
  std::vector<_FPOINT> points;
};

// The fixed seed gives both benchmarks of a pair the same coordinates. Each quarter is 2,500
// elements: CJ gets 5,000 lines, 2,500 rings and 2,500 points, DK has 2,500 two-part lines in
// place of the second quarter. Positions are chosen in pixels and turned into map units by `at`.
Geometry MakeGeometry(double x0, double y0, double unit, bool dk) {
  std::mt19937 rng(62);
  std::uniform_real_distribution<double> px(0, kW), py(0, kH), step(-20, 20), side(4, 30);
  auto at = [&](double x, double y) { return _FPOINT(x0 + x * unit, y0 + y * unit, 0); };
  auto walk = [&](int n) {
    std::vector<_FPOINT> pts;
    double x = px(rng), y = py(rng);
    // The start lies inside the picture, but later vertices may wander out of it, so clipping is
    // part of the drawing.
    for (int i = 0; i < n; ++i, x += step(rng), y += step(rng)) pts.push_back(at(x, y));
    return pts;
  };
  Geometry g;
  const int quarter = kElements / 4;
  for (int i = 0; i < quarter; ++i) g.lines.push_back(walk(10));
  for (int i = 0; i < quarter; ++i) {
    if (dk) {
      std::vector<_FPOINT> a = walk(5), b = walk(5);
      g.multi.push_back(a);
      g.multi.push_back(b);
    } else {
      g.lines.push_back(walk(10));
    }
  }
  for (int i = 0; i < quarter; ++i) {
    const double cx = px(rng), cy = py(rng), r = side(rng);
    std::vector<_FPOINT> ring;
    const int n = i % 2 ? 4 : 36;  // squares and circles
    // k runs up to n itself, so the last vertex is back at angle 0 and closes the ring: 5 vertices
    // for a square, 37 for a circle. The square's corners lie at 0, 90, 180 and 270 degrees, so it
    // stands on a corner and r is half its diagonal.
    for (int k = 0; k <= n; ++k) ring.push_back(at(cx + r * std::cos(2 * M_PI * k / n), cy + r * std::sin(2 * M_PI * k / n)));
    g.rings.push_back(ring);
  }
  for (int i = 0; i < quarter; ++i) g.points.push_back(at(px(rng), py(rng)));
  return g;
}

// Reads lines, rings and points but not `multi`, so the geometry must be made with dk false or its
// second quarter is lost.
std::unique_ptr<CJShape> CjLayer(const Geometry& g) {
  auto l = std::make_unique<CJShape>();
  for (const auto& pts : g.lines) {
    auto e = std::make_unique<CJShape::CJLine>();
    e->m_pts = pts;
    e->m_crLine = 0xFF0000FF;
    l->AddElement(std::move(e));
  }
  for (size_t i = 0; i < g.rings.size(); ++i) {
    auto e = std::make_unique<CJShape::CJPolygon>();
    e->m_pts = g.rings[i];
    e->m_fWidth = 1.0;
    e->m_crFill = 0xFF00C000;
    l->AddElement(std::move(e));
  }
  for (const _FPOINT& p : g.points) {
    auto e = std::make_unique<CJShape::CJPoint>();
    e->m_pt = p;
    e->m_strIcon = IconPath();
    l->AddElement(std::move(e));
  }
  return l;
}

std::unique_ptr<DKShape> DkLayer(const Geometry& g) {
  auto l = std::make_unique<DKShape>();
  for (const auto& pts : g.lines) {
    auto e = std::make_unique<DKShape::DKLine>();
    e->m_pts = pts;
    e->m_fWidth = 1;
    l->AddElement(std::move(e));
  }
  // Takes the parts two by two. Writing i + 1 < size() keeps an empty list at no rounds, where
  // size() - 1 would wrap around.
  for (size_t i = 0; i + 1 < g.multi.size(); i += 2) {
    auto e = std::make_unique<DKShape::DKMLine>();
    e->m_parts = {g.multi[i], g.multi[i + 1]};
    e->m_fWidth = 1;
    l->AddElement(std::move(e));
  }
  for (const auto& ring : g.rings) {
    auto e = std::make_unique<DKShape::DKPolygon>();
    e->m_pts = ring;
    e->m_fWidth = 1;
    l->AddElement(std::move(e));
  }
  for (const _FPOINT& p : g.points) {
    auto e = std::make_unique<DKShape::DKPoint>();
    e->m_pt = p;
    e->m_strIcon = IconPath();
    l->AddElement(std::move(e));
  }
  return l;
}

// The same geometry as arcs, polygons (one ring arc each) and points of a
// vector layer, drawn with the same look: a 1-pixel blue pen, a solid green
// brush, and the icon as a point pattern (render key 5, transparent white).
void FillVectorLayer(KvtMgr& project, KvtLayer& layer, const Geometry& g) {
  LayerBuilder b(layer);
  for (const auto& pts : g.lines) b.Arc(pts);
  for (const auto& pts : g.multi) b.Arc(pts);
  // The ring is stored as an arc first, and the polygon refers to it by the returned id.
  for (const auto& ring : g.rings) b.Pol({b.Arc(ring)});
  std::vector<int> points;
  for (const _FPOINT& p : g.points) points.push_back(b.Pnt(p.x, p.y));

  _ARCPEN pen;
  pen.Range0 = pen.Range1 = 100;
  pen.Color = RGB(255, 0, 0);
  // One pixel in millimetres at the 96 dpi the painter is attached with: 25.4 / 96 is about 0.265.
  pen.Width = static_cast<float>(25.4 / 96);
  project.GetRenderParams()->AddArcPens(&pen, 1, 0);
  _POLBRUSH brush;
  brush.Range0 = brush.Range1 = 200;
  brush.Color = RGB(0, 192, 0);
  project.GetRenderParams()->AddPolBrushes(&brush, 1, 1);

  _PNTPAT icon;
  // The range holds the single key 5, the value written below into every point's Sym field; the
  // two must change together.
  icon.Range0 = icon.Range1 = 5;
  // This temporary layer only serves to load the icon's bytes, and needs its icon folder set
  // before the load.
  CJShape probe;
  probe.SetIconFolders({IconFolder()});
  icon.Image = probe.LoadIconImage(IconPath());
  icon.ImageSize = static_cast<int32_t>(icon.Image.Size());
  icon.tpMode = 1;
  icon.ColorTP = 0xFFFFFF;
  icon.Spot[0] = 4, icon.Spot[1] = 3;
  project.GetRenderParams()->AddPntPats(&icon, 1, 0);
  KvtDb* table = layer.GetDb(KIND_PNT);
  table->AddFieldNamed(kFtInteger, u"Sym", 0, 16);
  // The new field is taken to be the last one, so no other field may be added between these two
  // statements.
  const int field = table->GetFieldCount() - 1;
  table->GetField(field)->RenderMainKey = 1;
  for (int id : points) table->SetInt(field, id, 5);
  LayerDisp* disp = layer.GetLayerDisp(KIND_PNT, 0);
  disp->LDShape[0] = 0;  // no marks
  disp->LDShape[1] = 1;  // symbols
}

// A project whose base layer is in degrees (DK) or plane units (CJ), the
// vector twin, and a painter on the 1024 x 768 picture.
struct Scene {
  explicit Scene(bool degrees) {
    HxConfSetTarget(u"@None");
    // One pixel is one map unit. In degrees the picture spans 1024 x 1e-4 = 0.1024 by 768 x 1e-4 =
    // 0.0768, from 139 E, 35 N.
    const double x0 = degrees ? 139.0 : 0.0, y0 = degrees ? 35.0 : 0.0, unit = degrees ? 1e-4 : 1.0;
    geometry = MakeGeometry(x0, y0, unit, degrees);
    // Scene never deletes this layer: it is handed to the project below, and the bare pointer is
    // kept for BeginLayer.
    layer = new KvtLayer;
    layer->SetCoordType(degrees ? 2 : 1);
    if (degrees) layer->SetJgd(1);
    layer->SetBounds(_FRECT(x0, y0, x0 + kW * unit, y0 + kH * unit));
    layer->SetScaleDenomi(25000);
    project.AddLayer(layer);
    project.SetBaseLayer(0, 1);
    project.SetPathName(IconPath());  // the icons lie in the project's folder
    FillVectorLayer(project, *layer, geometry);
    // A scene holds one kind of shape layer; release() passes its ownership on to the project.
    if (degrees)
      project.AddDKShape(DkLayer(geometry).release());
    else
      project.AddCJShape(CjLayer(geometry).release());
    RegisterDrawingLayerDrawers(painter.Drawers());
    // The middle and sides of exactly the area the geometry was made for, 139.0512 by 35.0384 in
    // degrees, so both forms land on the same pixels.
    const HxRotRect view(x0 + kW * unit / 2, y0 + kH * unit / 2, kW * unit, kH * unit);
    const _FRECT device(0, 0, kW, kH);
    paintCanvas = MakePaintCanvas(nullptr, picture.dc);
    painter.Attach(*paintCanvas, &project, &view, &device, &device, 0, 96, 25000);
    painter.UpdateTransform();
    painter.BeginLayer(layer);
  }
  void DrawShapes(int arg) {
    // `arg` is 0 from the CJ benchmark and 1 from the DK one, in step with the kind of layer the
    // constructor added.
    PaintDrawArgs a = painter.MakeDrawArgs();
    a.arg = arg;
    a.other = 1;
    painter.Drawers().Run(PaintOp::kDrawingLayers, a);
  }
  void DrawVector() {
    // Called again every round and so part of the vector side's time; DrawShapes runs on the
    // constructor's single call.
    painter.BeginLayer(layer);
    // Arcs, then polygons, then points: the order in which the shape layers receive their
    // elements, so what covers what is comparable.
    painter.DrawArcs(kGroupLines, 0, 101);
    painter.DrawPolygons(kGroupFill, 0, 301, nullptr);
    painter.DrawPoints(kGroupPoints, 0, 401);
  }
  // Pixels drawn (not white) and those in the icon's grey: both sides show the same drawing.
  void Count(benchmark::State& state) {
    // Reads all 786,432 pixels one by one, so it belongs after the timed loop.
    int inked = 0, icons = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const COLORREF c = GetPixel(picture.dc, x, y);
        inked += c != 0xFFFFFF;
        icons += c == RGB(200, 200, 200);
      }
    state.counters["inked"] = inked;
    state.counters["iconPixels"] = icons;
  }
  // Members are destroyed in reverse order, so the painter goes before the project and the picture
  // it was attached to.
  Geometry geometry;
  Picture picture;
  KvtMgr project{1};
  KvtLayer* layer;
  KvtPaint painter;
  std::unique_ptr<PaintCanvas> paintCanvas;  // the picture's, the painter draws through it
};

void BM_CjShapeDraw(benchmark::State& state) {
  Scene s(false);
  for (auto _ : state) s.DrawShapes(0);
  s.Count(state);
  state.counters["elements"] = kElements;
}
BENCHMARK(BM_CjShapeDraw)->Unit(benchmark::kMillisecond);

void BM_CjGeometryAsVectorLayer(benchmark::State& state) {
  Scene s(false);
  for (auto _ : state) s.DrawVector();
  s.Count(state);
  state.counters["elements"] = kElements;
}
BENCHMARK(BM_CjGeometryAsVectorLayer)->Unit(benchmark::kMillisecond);

void BM_DkShapeDraw(benchmark::State& state) {
  Scene s(true);
  for (auto _ : state) s.DrawShapes(1);
  s.Count(state);
  state.counters["elements"] = kElements;
}
BENCHMARK(BM_DkShapeDraw)->Unit(benchmark::kMillisecond);

void BM_DkGeometryAsVectorLayer(benchmark::State& state) {
  Scene s(true);
  for (auto _ : state) s.DrawVector();
  s.Count(state);
  // Counts shape elements, not vector ones: here each two-part line is two arcs, and each ring an
  // arc plus a polygon.
  state.counters["elements"] = kElements;
}
BENCHMARK(BM_DkGeometryAsVectorLayer)->Unit(benchmark::kMillisecond);

// The first write is untimed; it gives the byte count and the input of the read case. Reading then
// fills a new layer each round and writing fills a new memory file, so their set-up and release
// are timed as well.
template <class Layer>
void WriteAndRead(benchmark::State& state, std::unique_ptr<Layer> layer, bool read) {
  HxMemFile file;
  layer->WriteKml(&file);
  state.counters["bytes"] = static_cast<double>(file.GetLength());
  for (auto _ : state) {
    if (read) {
      Layer back;
      benchmark::DoNotOptimize(back.ReadKmlMemory(file.GetBufferPtr(), file.GetLength()));
    } else {
      HxMemFile out;
      benchmark::DoNotOptimize(layer->WriteKml(&out));
    }
  }
}

// The CJ layer is given degrees here, unlike in Scene, because KML coordinates are longitude and
// latitude.
void BM_CjShapeKmlWrite(benchmark::State& state) { WriteAndRead(state, CjLayer(MakeGeometry(139, 35, 1e-4, false)), false); }
void BM_CjShapeKmlRead(benchmark::State& state) { WriteAndRead(state, CjLayer(MakeGeometry(139, 35, 1e-4, false)), true); }
void BM_DkShapeKmlWrite(benchmark::State& state) { WriteAndRead(state, DkLayer(MakeGeometry(139, 35, 1e-4, true)), false); }
void BM_DkShapeKmlRead(benchmark::State& state) { WriteAndRead(state, DkLayer(MakeGeometry(139, 35, 1e-4, true)), true); }
BENCHMARK(BM_CjShapeKmlWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjShapeKmlRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DkShapeKmlWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DkShapeKmlRead)->Unit(benchmark::kMillisecond);

}  // namespace
