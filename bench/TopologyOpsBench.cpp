// Whole-layer topology beside GEOS: the arcs of the world sample's
// countries, every arc doubled and shifted a little, cut where they meet and
// built into polygons (GEOS: noding, then polygonizing the same lines);
// duplicate arcs among 100,000; 1,000,000 unit segments composed into arcs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchAlternate.h"
#include "layer/KvtLayer.h"
#include "layer/topology/Topology.h"
#include "layer/topology/ArcCleanup.h"
#include "layer/topology/ArcIntersect.h"
#include "layer/topology/SegNetwork.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

#ifdef KVT_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

using Line = std::vector<_FPOINT>;

// The country arcs of the world sample, each twice (the copy shifted by a
// hundredth of a degree), without noding.
std::vector<Line> WorldLines() {
  // Stays empty when KVT_SOURCE_DIR is undefined or the project does not load; the benchmark takes
  // an empty list as its signal to skip.
  std::vector<Line> lines;
#ifdef KVT_SOURCE_DIR
  KvtProjectInstallServices();
  HxConfSetTarget(u"@None");
  KvtMgr project(1);
  const char* env = std::getenv("KVT_WORLD_SAMPLE");
  const std::string path = env ? env : std::string(KVT_SOURCE_DIR) + "/samples/world/world.kvt";
  if (!project.LoadFile(HxU16FromUtf8(path)) || project.GetLayerCount() == 0) return lines;
  // The layer belongs to the local project and goes away with it, so the vertices are copied out.
  // Arc numbers run from 1 up to and including the count.
  const KvtLayer& L = *project.GetLayer(0, 1);
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = L.GetArc(i);
    // Arcs with fewer than two vertices form no line and are dropped for both sides.
    if (!a || a->Status != 1 || a->nAP < 2) continue;
    Line l(a->AP, a->AP + a->nAP), shifted = l;
    // A vertex at (10, 50) moves to (10.01, 50.007), so each copy runs close beside its original
    // and crosses it wherever the outline turns enough, giving the cutting step many
    // intersections.
    for (_FPOINT& p : shifted) p.x += 0.01, p.y += 0.007;
    lines.push_back(std::move(l));
    lines.push_back(std::move(shifted));
  }
#endif
  return lines;
}

std::unique_ptr<KvtLayer> LayerOf(const std::vector<Line>& lines) {
  auto L = std::make_unique<KvtLayer>();
  L->SetCoordType(1);
  for (const Line& l : lines) L->AddArc(l.data(), static_cast<int>(l.size()), 0);
  return L;
}

void BM_IntersectAndBuildWorld(benchmark::State& state) {
  // Loaded once and kept, since the benchmark function may be entered more than once.
  static const std::vector<Line> lines = WorldLines();
  if (lines.empty()) {
    state.SkipWithError("world sample not loaded");
    return;
  }
#ifdef KVT_HAVE_GEOS
  GEOSContextHandle_t h = GEOS_init_r();
  auto ours = [&] {
    // Cutting changes the layer, so each pass needs a new one. Building it is timed, as is
    // building the geometries on the GEOS side.
    std::unique_ptr<KvtLayer> L = LayerOf(lines);
    IntersectArcs(*L, 3, 0, nullptr, nullptr, nullptr, nullptr);
    _POLBUILDSTAT st{};
    BuildPolygons(*L, 0, 1, 1, &st, 1, nullptr);
    benchmark::DoNotOptimize(st.nPolygons);
  };
  auto peer = [&] {
    std::vector<GEOSGeometry*> geoms;
    for (const Line& l : lines) {
      GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(l.size()), 2);
      for (size_t i = 0; i < l.size(); ++i) GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(i), l[i].x, l[i].y);
      // The line string takes over the coordinate sequence, and the collection below takes over
      // the line strings. Destroying the collection therefore frees them all, and freeing them
      // singly would be a double free.
      geoms.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, geoms.data(),
                                                    static_cast<unsigned>(geoms.size()));
    // Polygonizing needs lines that meet only at their ends, so noding comes first. It returns a
    // new geometry, and polygonizing does not take over its input, so faces, noded and all are
    // each destroyed.
    GEOSGeometry* noded = GEOSNode_r(h, all);
    const GEOSGeometry* parts[1] = {noded};
    GEOSGeometry* faces = GEOSPolygonize_r(h, parts, 1);
    benchmark::DoNotOptimize(faces);
    GEOSGeom_destroy_r(h, faces);
    GEOSGeom_destroy_r(h, noded);
    GEOSGeom_destroy_r(h, all);
  };
  BenchAlternate(state, ours, peer);
  GEOS_finish_r(h);
#else
  state.SkipWithError("built without GEOS");
#endif
}
BENCHMARK(BM_IntersectAndBuildWorld)->Iterations(3)->Unit(benchmark::kMillisecond);

// 100,000 short arcs of 2 to 41 vertices, one in ten a reversed copy of another.
void BM_RemoveDuplicateArcs(benchmark::State& state) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1000);
  std::vector<Line> lines;
  while (lines.size() < 100000) {
    // The vertex count cycles with the list length: length 0 gives 2, length 39 gives 41.
    const int n = 2 + static_cast<int>(lines.size() % 40);
    const double x = u(rng), y = u(rng);
    Line l;
    for (int k = 0; k < n; ++k) l.emplace_back(x + k * 0.01, y + (k % 2) * 0.01);
    lines.push_back(l);
    // The copy follows its original directly. The 100,000th line also gets one, so the list ends
    // at 100,001 lines, 10,000 of them copies.
    if (lines.size() % 10 == 0) lines.emplace_back(l.rbegin(), l.rend());
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Removal alters the layer, so a second pass over the same one would find no duplicates left;
    // the rebuild stays outside the timing.
    std::unique_ptr<KvtLayer> L = LayerOf(lines);
    state.ResumeTiming();
    benchmark::DoNotOptimize(RemoveDuplicateArcs(*L, 0, 0, nullptr));
  }
}
BENCHMARK(BM_RemoveDuplicateArcs)->Iterations(2)->Unit(benchmark::kMillisecond);

// 1,000,000 unit segments: 1000 rows of 1000, each row composed into one arc.
void BM_ComposeUnitSegments(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    KvtSegNetwork net;
    net.Reserve(1000000);
    // Rows lie 2 apart and never touch. Row 3 runs from (0, 6) to (1000, 6), and its whole-number
    // coordinates make each segment's end exactly equal to the next one's start, so 1,000 segments
    // chain into 1,001 vertices.
    for (int i = 0; i < 1000; ++i)
      for (int j = 0; j < 1000; ++j) net.AddSegment(_FPOINT(j, i * 2), _FPOINT(j + 1, i * 2));
    state.ResumeTiming();
    benchmark::DoNotOptimize(net.ComposeToNewLayer(1, nullptr));
  }
}
BENCHMARK(BM_ComposeUnitSegments)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
