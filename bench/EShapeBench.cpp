// Editing-shape documents of 1,000 and 100,000 elements (polylines, filled
// polygons, circles and ellipses, texts, points): read from their XML form,
// drawn at 1024 x 768 through draw code 8201 - next to the same geometry as
// the vector layer the document turns into, drawn through the element
// drawing - and searched by position at 100 places.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "ShapeBenchScene.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/drawers/EShapeDrawer.h"
#include "shape/EShapeCircle.h"
#include "shape/EShapeEllipse.h"
#include "shape/EShapeLine.h"
#include "shape/EShapePoint.h"
#include "shape/EShapeText.h"
#include "shape/KvtEShape.h"
#include "tests/render/paint/drawers/EShapeStyleTable.h"
#include "util/HxMemFile.h"

namespace {

// Builds a repeatable document of mixed shapes and times reading it, drawing it as shapes or as a
// layer, and searching it by position. Fill is the one source of geometry, so runs of the same
// size work on the same elements. Scene adds the styles, drawers and display mode that drawing
// needs, while the reading run gets by with a bare document. Setup stays outside the timed loops,
// and the counters are set after them.
constexpr int kProbes = 100;

// `count` elements in pixel units (one map unit a pixel), six kinds in turn.
void Fill(KvtEShape& doc, int count) {
  // The fixed seed gives the same elements on each call. Of 1,000 elements the first four kinds
  // get 167 each, texts and points 166.
  std::mt19937 rng(70);
  std::uniform_real_distribution<double> px(0, kW), py(0, kH), step(-20, 20), side(4, 30);
  for (int i = 0; i < count; ++i) {
    const double x = px(rng), y = py(rng), r = side(rng);
    std::unique_ptr<KvtEShapeElm> e;
    switch (i % 6) {
      case 0: {
        auto line = std::make_unique<KvtEShapeElmLine>(1, 0);
        line->m_Line.type = 1;
        double cx = x, cy = y;
        // A random walk of ten points, each step at most 20 units per axis, so a line can end up
        // to 180 units from its start and leave the picture. Changing the point count shifts the
        // random numbers of the elements that follow.
        for (int k = 0; k < 10; ++k, cx += step(rng), cy += step(rng)) line->m_Points.push_back({cx, cy, 0});
        e = std::move(line);
        break;
      }
      case 1: {
        auto area = std::make_unique<KvtEShapeElmArea>(1);
        // Six corners 60 degrees apart, the first not repeated at the end. With r = 12, corner 1
        // lies at (x + 6, y + 10.4).
        for (int k = 0; k < 6; ++k) area->m_Points.push_back({x + r * std::cos(k * M_PI / 3), y + r * std::sin(k * M_PI / 3), 0});
        area->m_Fill.type = 1;
        e = std::move(area);
        break;
      }
      case 2: {
        auto circle = std::make_unique<KvtEShapeCirCR>(1);
        circle->m_Centre = {x, y, 0};
        circle->m_OnCircle = {x + r, y, 0};
        circle->m_Fill.type = 1;
        e = std::move(circle);
        break;
      }
      case 3: {
        auto ellipse = std::make_unique<KvtEShapeEllipse>(1);
        // With r = 12 the points are (x, y), (x + 12, y + 6) and (x, y + 4); the fourth repeats
        // the second.
        ellipse->m_P[0] = {x, y, 0};
        ellipse->m_P[1] = {x + r, y + r / 2, 0};
        ellipse->m_P[2] = {x, y + r / 3, 0};
        ellipse->m_P[3] = ellipse->m_P[1];
        ellipse->m_Fill.type = 1;
        e = std::move(ellipse);
        break;
      }
      case 4: {
        auto text = std::make_unique<KvtEShapeText>(1);
        text->pos = {x, y, 0};
        text->string = u"E";
        e = std::move(text);
        break;
      }
      default: {
        auto point = std::make_unique<KvtEShapePoint>(1);
        point->pos = {x, y, 0};
        e = std::move(point);
        break;
      }
    }
    // Comes before the move, after which e must not be used.
    e->Recalculate();
    doc.AddElm(std::move(e));
  }
}

// The scene with its document filled and the editing-shape drawers.
struct Scene : ShapeBenchScene {
  explicit Scene(int count) : ShapeBenchScene(1000) {
    project.AddRenderParams(EShapeStyleTable().release());
    Fill(*project.GetEShape(), count);
    RegisterEShapeDrawers(painter.Drawers());
    painter.SetDispMode(&mode);
  }
  PaintDispMode mode;  // EditShape on
};

void BM_EShapeRead(benchmark::State& state) {
  KvtEShape doc;
  Fill(doc, static_cast<int>(state.range(0)));
  HxMemFile file;
  if (!doc.WriteBinary(&file, nullptr, nullptr)) state.SkipWithError("not written");
  // Points into the buffer of file, which therefore has to outlive the loop.
  const auto* bytes = file.GetBufferPtr();
  const size_t length = static_cast<size_t>(file.GetLength());
  for (auto _ : state) {
    // A new document each round, so its construction and destruction are timed too.
    KvtEShape read;
    if (!read.ReadXmlText(bytes, length)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(read.GetElmCount());
  }
  state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_EShapeRead)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_EShapeDraw(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  for (auto _ : state) DrawEditShapes(s.painter.MakeDrawArgs());
  state.counters["inked"] = s.Inked();
}
BENCHMARK(BM_EShapeDraw)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same document as the layer it turns into: arcs, polygons and points.
void BM_EShapesAsVectorLayer(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  // Converted once before the loop, so only the drawing is timed.
  KvtLayer* drawn = s.AddVectorLayer(s.project.GetEShape()->ToLayer().release());
  for (auto _ : state) s.DrawVectorLayer(drawn);
  state.counters["inked"] = s.Inked();
}
BENCHMARK(BM_EShapesAsVectorLayer)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_EShapeFindByPos(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  // Not Fill's seed: with 70 the first probe would fall exactly on the first element's start, as
  // both draw x and then y.
  std::mt19937 rng(71);
  std::uniform_real_distribution<double> px(0, kW), py(0, kH);
  std::vector<_FPOINT> probes;
  for (int i = 0; i < kProbes; ++i) probes.push_back({px(rng), py(rng), 0});
  KvtEShape& doc = *s.project.GetEShape();
  std::vector<int> slots;
  for (auto _ : state) {
    // Cleared each round, so the hits counter tells of the last round and does not depend on how
    // many rounds ran.
    slots.clear();
    for (const _FPOINT& p : probes)
      doc.FindByPos(p, {3, 3, 0}, slots, 0xF0007, 1000, s.picture.dc, 96, s.painter.GetTransform());
  }
  state.counters["hits"] = static_cast<double>(slots.size());
  state.counters["positions"] = kProbes;
}
BENCHMARK(BM_EShapeFindByPos)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
