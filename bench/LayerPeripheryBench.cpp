// Table sorts and radius searches of the layer periphery: KvtDb::SortRecords
// of 1,000,000 records on an integer key and on a text key beside
// std::stable_sort of the same keys (for texts, ICU collation keys of the
// root locale at tertiary strength made in the loop as the sort makes
// them), and FindArcsWithin over the country outlines of the world sample
// beside GEOS's STRtree queried with the same boxes (each candidate measured
// with GEOSDistance and kept within the radius, as the ellipse test of the
// same tolerances keeps it).
#include <benchmark/benchmark.h>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/search/Nearest.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

#ifdef KVT_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

// The table fills, the index vectors and the key generators all take their size from this count,
// so both sides of each comparison sort equally many rows.
constexpr int kRecords = 1000000;

// The fixed seed gives both integer benchmarks the same keys. Values run from 0 to 250,000
// inclusive, so a million draws repeat each value about four times and the sorts have many ties to
// handle.
std::vector<int> IntKeys() {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> u(0, kRecords / 4);
  std::vector<int> v(kRecords);
  for (int& x : v) x = u(rng);
  return v;
}

std::vector<std::u16string> TextKeys() {
  std::mt19937 rng(9);
  const char16_t letters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Both bounds are inclusive: 0 to 51 covers the 52 letters and leaves out the terminating zero
  // at index 52, and a key has 4 to 12 letters.
  std::uniform_int_distribution<int> pick(0, 51), len(4, 12);
  std::vector<std::u16string> v(kRecords);
  for (std::u16string& s : v) {
    const int n = len(rng);
    for (int i = 0; i < n; ++i) s += letters[pick(rng)];
  }
  return v;
}

// A free table of the keys in its one field.
template <class Fill>
std::unique_ptr<KvtDb> KeyTable(int type, Fill fill) {
  auto t = std::make_unique<KvtDb>();
  t->AddFieldNamed(type, u"key", 0, 16);
  t->SetRecordCount(kRecords);
  // Records count from 1 while the key vectors count from 0, so the fill callbacks read r - 1:
  // record 1 takes keys[0] and record 1,000,000 takes keys[999999].
  for (int r = 1; r <= kRecords; ++r) fill(*t, r);
  return t;
}

// SortRecords on a fresh table of the keys in every iteration (its filling
// and freeing not timed).
template <class Fill>
void RunTableSort(benchmark::State& state, int type, Fill fill) {
  for (auto _ : state) {
    state.PauseTiming();
    auto t = KeyTable(type, fill);
    state.ResumeTiming();
    const int field = 0, desc = 0;
    benchmark::DoNotOptimize(KvtDb::SortRecords(t.get(), &field, &desc, 1));
    state.PauseTiming();
    // Freed by hand while the clock is stopped; left to the end of the scope, the destructor would
    // run after ResumeTiming and be timed.
    t.reset();
    // The clock must be running when the loop body ends, because the library stops it itself after
    // the last iteration.
    state.ResumeTiming();
  }
}

void BM_SortRecordsInt(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count; the keys are then made once. It also lets the lambda use them without a
  // capture.
  static const std::vector<int> keys = IntKeys();
  RunTableSort(state, kFtInteger, [](KvtDb& db, int r) { db.SetInt(0, r, keys[static_cast<size_t>(r - 1)]); });
}
BENCHMARK(BM_SortRecordsInt)->Unit(benchmark::kMillisecond);

// Sorts row indices and leaves the keys untouched, so every iteration starts from the same
// unsorted order. Allocating and numbering the indices is part of the measured time.
void BM_StableSortInt(benchmark::State& state) {
  static const std::vector<int> keys = IntKeys();
  for (auto _ : state) {
    std::vector<int> order(kRecords);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]; });
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(BM_StableSortInt)->Unit(benchmark::kMillisecond);

void BM_SortRecordsText(benchmark::State& state) {
  static const std::vector<std::u16string> keys = TextKeys();
  RunTableSort(state, kFtString,
               [](KvtDb& db, int r) { db.SetText(0, r, keys[static_cast<size_t>(r - 1)].c_str()); });
}
BENCHMARK(BM_SortRecordsText)->Unit(benchmark::kMillisecond);

void BM_StableSortText(benchmark::State& state) {
  static const std::vector<std::u16string> keys = TextKeys();
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    c->setStrength(icu::Collator::TERTIARY);
    std::vector<std::string> sortKeys(keys.size());
    uint8_t buf[256];
    for (size_t i = 0; i < keys.size(); ++i) {
      // A key has at most 12 letters, so its sort key fits the buffer. The returned length counts
      // the closing zero byte.
      const int32_t n = c->getSortKey(keys[i].data(), static_cast<int32_t>(keys[i].size()), buf, sizeof buf);
      // Drops that zero byte; the max keeps a returned length of 0 from turning into a huge size.
      sortKeys[i].assign(reinterpret_cast<const char*>(buf), static_cast<size_t>(std::max(n - 1, 0)));
    }
    std::vector<int> order(kRecords);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      // std::string compares its characters as unsigned bytes, which is the order collation keys
      // are made for, so no collator call is needed here.
      return sortKeys[static_cast<size_t>(a)] < sortKeys[static_cast<size_t>(b)];
    });
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(BM_StableSortText)->Unit(benchmark::kMillisecond);

// The country outlines of the world sample (KVT_WORLD_SAMPLE names another
// project) with their box index.
KvtLayer* WorldArcs() {
  // Loaded once and shared by both arc benchmarks. A failed load is remembered as null, so every
  // later call returns null too and the benchmarks skip themselves.
  static KvtMgr* project = [] {
    KvtProjectInstallServices();
    HxConfSetTarget(u"@None");
    auto* p = new KvtMgr(1);
    const char* env = std::getenv("KVT_WORLD_SAMPLE");
    const std::string path = env ? env : std::string(KVT_SOURCE_DIR) + "/samples/world/world.kvt";
    if (!p->LoadFile(HxU16FromUtf8(path)) || p->GetLayerCount() == 0) return static_cast<KvtMgr*>(nullptr);
    // Building the index here keeps its cost out of the timed searches.
    p->GetLayer(0, 1)->BuildCover(KIND_ARC, 0);
    return p;
  }();
  return project ? project->GetLayer(0, 1) : nullptr;
}

// The fixed seed gives both search benchmarks the same 1024 places in the same order, so their
// "found" counters can be compared.
std::vector<_FPOINT> SearchPoints() {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> lon(-180, 180), lat(-60, 75);
  std::vector<_FPOINT> at;
  for (int k = 0; k < 1024; ++k) at.emplace_back(lon(rng), lat(rng));
  return at;
}
// With equal tolerances in x and y the ellipse is a circle, which is why the GEOS side can test a
// plain distance against this one number.
constexpr double kRadius = 2.0;  // degrees, in x and in y

void BM_FindArcsWithin(benchmark::State& state) {
  KvtLayer* L = WorldArcs();
  if (!L) {
    state.SkipWithError("world sample not loaded");
    return;
  }
  const std::vector<_FPOINT> at = SearchPoints();
  size_t i = 0, found = 0;
  HxArray<int> ids;
  HxArray<double> dists;
  for (auto _ : state) found += static_cast<size_t>(FindArcsWithin(*L, at[i++ % at.size()], 0, kRadius, kRadius, ids, dists));
  // Average number of arcs per search; i has counted the searches, and the max avoids dividing by
  // zero.
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(std::max<size_t>(i, 1));
}
BENCHMARK(BM_FindArcsWithin)->Unit(benchmark::kMicrosecond);

#ifdef KVT_HAVE_GEOS
void BM_GeosStrtreeArcsWithin(benchmark::State& state) {
  KvtLayer* L = WorldArcs();
  if (!L) {
    state.SkipWithError("world sample not loaded");
    return;
  }
  // The order of these three statics matters: the tree's initialiser uses the context and fills
  // the vector, so both must exist before it runs.
  static GEOSContextHandle_t h = GEOS_init_r();
  static std::vector<GEOSGeometry*> lines;
  static GEOSSTRtree* tree = [] {
    GEOSSTRtree* t = GEOSSTRtree_create_r(h, 10);
    KvtLayer* W = WorldArcs();
    for (int id = 1; id <= W->GetTableCount(KIND_ARC); ++id) {
      const _ARC* a = W->GetArc(id);
      // A line string needs at least two points, so shorter arcs stay out of the tree.
      if (!a || a->nAP < 2) continue;
      GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(a->nAP), 2);
      for (int k = 0; k < a->nAP; ++k) {
        GEOSCoordSeq_setX_r(h, seq, static_cast<unsigned>(k), a->AP[k].x);
        GEOSCoordSeq_setY_r(h, seq, static_cast<unsigned>(k), a->AP[k].y);
      }
      // The line takes ownership of the coordinate sequence, so the sequence is not destroyed
      // separately.
      GEOSGeometry* g = GEOSGeom_createLineString_r(h, seq);
      lines.push_back(g);
      // The tree keeps only the pointer, so the lines must outlive it; they are never freed during
      // the run.
      GEOSSTRtree_insert_r(h, t, g, g);
    }
    return t;
  }();
  const std::vector<_FPOINT> at = SearchPoints();
  // The query callback receives a single void pointer, so the point, the radius and the result
  // list travel together in this struct.
  struct Query {
    GEOSGeometry* point;
    double radius;
    std::vector<std::pair<double, const GEOSGeometry*>> hits;
  };
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const _FPOINT p = at[i++ % at.size()];
    // The box only preselects. Around (10, 20) it spans 8 to 12 and 18 to 22; a line touching it
    // only near (11.9, 21.9) is about 2.69 away and is dropped by the distance test.
    GEOSGeometry* box = GEOSGeom_createRectangle_r(h, p.x - kRadius, p.y - kRadius, p.x + kRadius, p.y + kRadius);
    Query q{GEOSGeom_createPointFromXY_r(h, p.x, p.y), kRadius, {}};
    GEOSSTRtree_query_r(
        h, tree, box,
        [](void* item, void* data) {
          auto* qq = static_cast<Query*>(data);
          double d = 0;
          // GEOSDistance_r returns 0 on failure, so a line that cannot be measured is left out.
          if (GEOSDistance_r(h, static_cast<const GEOSGeometry*>(item), qq->point, &d) && d <= qq->radius)
            qq->hits.emplace_back(d, static_cast<const GEOSGeometry*>(item));
        },
        &q);
    // Nearest first; equal distances fall back to pointer order.
    std::sort(q.hits.begin(), q.hits.end());
    found += q.hits.size();
    GEOSGeom_destroy_r(h, q.point);
    GEOSGeom_destroy_r(h, box);
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(std::max<size_t>(i, 1));
}
BENCHMARK(BM_GeosStrtreeArcsWithin)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
