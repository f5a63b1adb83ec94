// Quick shapes at the size of a busy page: 10,000 mixed shapes (polylines,
// filled rectangles, circles and polygons, markers, texts) added to a held set
// (appended, and replacing every partner by a newer one), searched at 1,000
// positions by the set's hit test and by the inquiry's, and drawn at
// 1024 x 768 through draw code 8001 - next to the same shapes as the vector
// layer the set turns into, drawn through the element drawing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "ShapeBenchScene.h"
#include "render/paint/drawers/QShapeDrawer.h"
#include "server/QShapeMethods.h"
#include "shape/QShape.h"

namespace {

constexpr int kShapes = 10000;
constexpr int kProbes = 1000;

// The shapes in pixel units (one map unit a pixel, y up), six kinds in turn.
std::unique_ptr<KvtQShape> MakeSet(int64_t stamp) {
  std::mt19937 rng(69);
  std::uniform_real_distribution<double> px(0, kW), py(0, kH), step(-20, 20), side(4, 30);
  auto set = std::make_unique<KvtQShape>();
  set->Type = 1;
  set->Kei = 9;
  for (int i = 0; i < kShapes; ++i) {
    const double x = px(rng), y = py(rng), r = side(rng);
    std::unique_ptr<QShapeElm> e;
    switch (i % 6) {
      case 0: {
        auto v = std::make_unique<QShapeV>();
        v->Type = 1;
        double cx = x, cy = y;
        for (int k = 0; k < 10; ++k, cx += step(rng), cy += step(rng)) v->Points.emplace_back(cx, cy);
        e = std::move(v);
        break;
      }
      case 1:
      case 2:
      case 3: {
        auto v = std::make_unique<QShapeV>();
        v->Type = 2 + i % 6 - 1;  // rectangle, circle, polygon
        v->FillType = 0;
        v->Alpha = 0.5f;
        if (v->Type == 4)
          for (int k = 0; k < 6; ++k) v->Points.emplace_back(x + r * std::cos(k * M_PI / 3), y + r * std::sin(k * M_PI / 3));
        else
          v->Points = {_FPOINT(x, y), _FPOINT(x + r, y + r)};
        e = std::move(v);
        break;
      }
      case 4: {
        auto s = std::make_unique<QShapeS>();
        s->Type = 11 + (i / 6) % 5;
        s->Pos = _FPOINT(x, y);
        s->Size = 3;
        e = std::move(s);
        break;
      }
      default: {
        auto t = std::make_unique<QShapeT>();
        t->Type = 91;
        t->Pos = _FPOINT(x, y);
        t->Text = u"Q";
        t->Height = 3;
        e = std::move(t);
        break;
      }
    }
    e->uID = i + 1;
    e->uTm = stamp;
    set->AddElmNoUndo(std::move(e));
  }
  return set;
}

std::vector<_FPOINT> Probes() {
  std::mt19937 rng(70);
  std::uniform_real_distribution<double> px(0, kW), py(0, kH);
  std::vector<_FPOINT> out;
  for (int i = 0; i < kProbes; ++i) out.emplace_back(px(rng), py(rng));
  return out;
}

// The scene with the quick-shape drawers.
struct Scene : ShapeBenchScene {
  Scene() : ShapeBenchScene(25000) { RegisterQShapeDrawers(painter.Drawers()); }
};

void BM_QShapeAddAppend(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    KvtQShape held;
    std::unique_ptr<KvtQShape> sent = MakeSet(0x100);
    state.ResumeTiming();
    benchmark::DoNotOptimize(held.MergeElements(sent.get(), kQShapeMergeAppend));
  }
  state.counters["shapes"] = kShapes;
}
BENCHMARK(BM_QShapeAddAppend)->Unit(benchmark::kMillisecond);

void BM_QShapeAddReplacingNewer(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<KvtQShape> held = MakeSet(0x100);
    std::unique_ptr<KvtQShape> sent = MakeSet(0x200);
    state.ResumeTiming();
    const int taken = held->MergeElements(sent.get(), kQShapeMergeIfNewer);
    if (taken != kShapes) state.SkipWithError("not every partner was replaced");
  }
  state.counters["shapes"] = kShapes;
}
BENCHMARK(BM_QShapeAddReplacingNewer)->Unit(benchmark::kMillisecond);

void BM_QShapeHitTest(benchmark::State& state) {
  std::unique_ptr<KvtQShape> set = MakeSet(0x100);
  const std::vector<_FPOINT> probes = Probes();
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const _FPOINT& p : probes) hits += set->HitTest(p, 5, 5, 0) > 0;
  }
  state.counters["hits"] = hits;
  state.counters["positions"] = kProbes;
}
BENCHMARK(BM_QShapeHitTest)->Unit(benchmark::kMillisecond);

void BM_QShapeInquiryHitTest(benchmark::State& state) {
  std::unique_ptr<KvtQShape> set = MakeSet(0x100);
  const std::vector<_FPOINT> probes = Probes();
  QShapeHolder h;
  h.affine.SetViewRectNoAngle(HxRotRect(kW / 2.0, kH / 2.0, kW, kH), _FRECT(0, 0, kW, kH), 1);
  h.rcOut = _FRECT(0, 0, kW, kH);
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const _FPOINT& p : probes) hits += QShapeHitTest(h, set.get(), p, 5, nullptr) > 0;
  }
  state.counters["hits"] = hits;
  state.counters["positions"] = kProbes;
}
BENCHMARK(BM_QShapeInquiryHitTest)->Unit(benchmark::kMillisecond);

void BM_QShapeDraw(benchmark::State& state) {
  Scene s;
  std::unique_ptr<KvtQShape> set = MakeSet(0x100);
  PaintDrawArgs a = s.painter.MakeDrawArgs();
  for (auto _ : state) DrawQShapes(a, set.get(), 0, nullptr);
  state.counters["inked"] = s.Inked();
  state.counters["shapes"] = kShapes;
}
BENCHMARK(BM_QShapeDraw)->Unit(benchmark::kMillisecond);

// The same set as the layer it turns into: arcs, polygons and points.
void BM_QShapesAsVectorLayer(benchmark::State& state) {
  Scene s;
  std::unique_ptr<KvtLayer> layer = MakeSet(0x100)->ToLayer(nullptr);
  if (!layer) {
    state.SkipWithError("no layer made");
    return;
  }
  KvtLayer* drawn = s.AddVectorLayer(layer.release());
  for (auto _ : state) s.DrawVectorLayer(drawn);
  state.counters["inked"] = s.Inked();
  state.counters["shapes"] = kShapes;
}
BENCHMARK(BM_QShapesAsVectorLayer)->Unit(benchmark::kMillisecond);

}  // namespace
