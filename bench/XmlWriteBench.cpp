// Writing the XML forms of a layer (".navex") and of an attribute table
// (".ndvex") into memory, beside libxml2 building a tree of the very bytes we
// wrote. Each iteration runs both, one after the other, and the counters give
// the medians of both speeds and of their ratio (ours / libxml2, in time: below
// 1 means we write faster than libxml2 parses).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "util/HxMemFile.h"
#include "util/HxXmlWriter.h"

namespace {

constexpr int kArcs = 20000;
constexpr int kVertices = 10;
constexpr int kRecords = 20000;

// Arcs of ten vertices with positions off the step grid, as digitised data are.
KvtLayer& SampleLayer() {
  static KvtLayer* layer = [] {
    auto* L = new KvtLayer;
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> offset(0.0, 1000.0);
    L->ReserveArcs(kArcs + 1);
    for (int i = 1; i <= kArcs; ++i) {
      L->SetTableCount(KIND_ARC, i);
      _ARC* arc = L->GetArc(i, 1);
      arc->Status = 1;
      arc->nAP = kVertices;
      arc->AP = static_cast<_FPOINT*>(L->ReallocMem(nullptr, 0, kVertices * sizeof(_FPOINT)));
      const double x0 = offset(rng) * 100, y0 = offset(rng) * 100;
      for (int v = 0; v < kVertices; ++v) arc->AP[v] = _FPOINT(x0 + offset(rng), y0 + offset(rng), 0);
    }
    L->SetAllTimes(1704445507);  // fixed time stamps: the same bytes every run
    return L;
  }();
  return *layer;
}

// A table of a text, an integer and two real fields.
KvtDb& SampleTable() {
  static KvtDb* table = [] {
    auto* t = new KvtDb;
    t->AddFieldNamed(0, u"name", 0, 16);
    t->AddFieldNamed(1, u"code", 0, 16);
    t->AddFieldNamed(4, u"x", 0, 16);
    t->AddFieldNamed(4, u"area", 0, 16);
    t->AddRecords(kRecords, -1);
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> lon(122.0, 154.0);
    std::uniform_real_distribution<double> area(0.0, 5e6);
    for (int r = 1; r <= kRecords; ++r) {
      const std::u16string name = u"Parcel " + std::u16string(1, static_cast<char16_t>(u'A' + r % 26));
      t->SetText(0, r, name.c_str());
      t->SetInt(1, r, static_cast<int>(rng() % 1000000));
      t->SetDouble(2, r, lon(rng));
      t->SetDouble(3, r, area(rng));
    }
    return t;
  }();
  return *table;
}

template <class Doc>
std::string WriteOurs(Doc& doc) {
  CMemFile file(1 << 20);
  HxXmlWriter writer;
  writer.SetEncoding(2);
  writer.SetFile(&file);
  writer.WriteHeader();
  doc.WriteXmlBody(&writer, 0, nullptr);
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
}

void ParseLibxml2(const std::string& bytes) {
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "bench.xml", nullptr, XML_PARSE_NONET);
  benchmark::DoNotOptimize(doc);
  xmlFreeDoc(doc);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Ours, then libxml2, in every iteration; the iteration's time is the sum.
template <class Doc>
void WriteBesideLibxml2(benchmark::State& state, Doc& doc) {
  const std::string reference = WriteOurs(doc);
  std::vector<double> ours, peer;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string bytes = WriteOurs(doc);
    const auto t1 = std::chrono::steady_clock::now();
    ParseLibxml2(bytes);
    const auto t2 = std::chrono::steady_clock::now();
    if (bytes != reference) state.SkipWithError("the written bytes changed between runs");
    ours.push_back(std::chrono::duration<double>(t1 - t0).count());
    peer.push_back(std::chrono::duration<double>(t2 - t1).count());
  }
  const double mb = static_cast<double>(reference.size()) / 1e6;
  state.counters["MB"] = mb;
  state.counters["ours_MBps"] = mb / Median(ours);
  state.counters["libxml2_MBps"] = mb / Median(peer);
  std::vector<double> ratio(ours.size());
  for (size_t i = 0; i < ours.size(); ++i) ratio[i] = ours[i] / peer[i];
  state.counters["ratio"] = Median(ratio);
}

void BM_NavexWriteBesideLibxml2(benchmark::State& state) { WriteBesideLibxml2(state, SampleLayer()); }
BENCHMARK(BM_NavexWriteBesideLibxml2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_NdvexWriteBesideLibxml2(benchmark::State& state) { WriteBesideLibxml2(state, SampleTable()); }
BENCHMARK(BM_NdvexWriteBesideLibxml2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
