// Reading the XML forms beside libxml2: a ".navex" layer of 200,000 arcs and
// a ".ndvex" table of 200,000 records are read by the project's readers and
// built into a libxml2 tree (xmlReadFile) from the same file, alternately in
// one loop, so that both see the same machine load. Each benchmark reports
// both speeds and the ratio of the medians (project time / libxml2 time).
// The binary table form ".ndv" is read beside the binary layer form ".nav"
// of about the same size in the same way.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "util/HxFileOps.h"
#include "util/HxFileTemp.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"

namespace {

constexpr int kArcs = 200000;
constexpr int kVertices = 10;
constexpr int kRecords = 200000;

// A file made once, removed when the program ends.
struct BenchFile {
  std::u16string path;
  explicit BenchFile(const char16_t* extension) : path(HxMakeTempFile(u"xmlreadbench", extension)) {}
  ~BenchFile() { HxDeleteFile(path.c_str(), 0); }
};

void FillLayer(KvtLayer& L, int arcs) {
  L.ReserveArcs(arcs + 1);
  for (int i = 1; i <= arcs; ++i) {
    L.SetTableCount(KIND_ARC, i);
    _ARC* arc = L.GetArc(i, 1);
    arc->Status = 1;
    arc->TM = 1700000000 + i;
    arc->nAP = kVertices;
    arc->AP = static_cast<_FPOINT*>(L.ReallocMem(nullptr, 0, kVertices * sizeof(_FPOINT)));
    for (int v = 0; v < kVertices; ++v) arc->AP[v] = _FPOINT(1000.0 + i * 0.5, 2000.0 + v * 3.25, 0);
  }
}

void FillTable(KvtDb& t, int records) {
  t.AddFieldNamed(kFtInteger, u"N", 0, 16);
  t.AddFieldNamed(kFtString, u"Name", 0, 32);
  t.AddFieldNamed(kFtReal, u"Value", 0, 16);
  t.SetRecordCount(records);
  for (int r = 1; r <= records; ++r) {
    t.SetInt(0, r, static_cast<int>((int64_t{r} * 7919) % 100003));
    t.SetText(1, r, HxU16FromAscii("name of record " + std::to_string(r)).c_str());
    t.SetText(2, r, HxU16FromAscii(std::to_string(r * 0.125)).c_str());
  }
}

// The benchmark's files, made by `save` when first asked for and removed when
// the program ends; the first of each pair is the XML form.
template <class Save>
const std::u16string& MadeFile(const char16_t* extension, const char16_t* xmlExtension,
                               const char16_t* binaryExtension, Save save) {
  static const BenchFile xml(xmlExtension), binary(binaryExtension);
  static bool made[2] = {false, false};
  const bool isXml = std::u16string_view(extension) == xmlExtension;
  const BenchFile& file = isXml ? xml : binary;
  if (!made[isXml]) {
    save(file.path);
    made[isXml] = true;
  }
  return file.path;
}

const std::u16string& LayerFile(const char16_t* extension) {
  return MadeFile(extension, u".navex", u".nav", [](const std::u16string& path) {
    KvtLayer L;
    FillLayer(L, kArcs);
    L.Save(path);
  });
}

const std::u16string& TableFile(const char16_t* extension) {
  return MadeFile(extension, u".ndvex", u".ndv", [](const std::u16string& path) {
    KvtDb t;
    FillTable(t, kRecords);
    t.Save(path);
  });
}

int64_t FileBytes(const std::u16string& path) {
  CFile* file = HxOpenReadFile(path.c_str());
  if (!file) return 0;
  const int64_t n = static_cast<int64_t>(file->GetLength());
  delete file;
  return n;
}

// Wall-clock and thread CPU seconds of one run, and the page faults it took.
// The machine may be shared: the CPU time of the thread is the steadier
// measure of the two. On a virtual machine a first touch of a page can cost
// microseconds: the faults tell a reader that takes fresh memory from the
// system on every read from one that reuses the heap.
struct RunTime {
  double wall = 0, cpu = 0, faults = 0;
};

double ThreadFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_minflt + u.ru_majflt);
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

RunTime Measure(const std::function<bool()>& run, bool& ok) {
  const double cpu0 = ThreadCpuSeconds(), faults0 = ThreadFaults();
  const auto t0 = std::chrono::steady_clock::now();
  ok = run() && ok;
  RunTime r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.cpu = ThreadCpuSeconds() - cpu0;
  r.faults = ThreadFaults() - faults0;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs ours and the peer alternately (each goes first in every other
// round); the iteration time is ours. Reports the speeds of the medians and
// the ratios of time per byte, ours over the peer's, by wall clock and by
// thread CPU time.
void Alternate(benchmark::State& state, const std::u16string& ourFile, const std::u16string& peerFile,
               const std::function<bool()>& ours, const std::function<bool()>& peer, const char* peerName) {
  std::vector<double> ourWall, peerWall, ourCpu, peerCpu, ourFaults, peerFaults;
  bool ok = true;
  for (auto _ : state) {
    const bool peerFirst = ourWall.size() % 2 == 1;
    RunTime p, o;
    if (peerFirst) p = Measure(peer, ok);
    o = Measure(ours, ok);
    if (!peerFirst) p = Measure(peer, ok);
    ourWall.push_back(o.wall);
    ourCpu.push_back(o.cpu);
    peerWall.push_back(p.wall);
    peerCpu.push_back(p.cpu);
    ourFaults.push_back(o.faults);
    peerFaults.push_back(p.faults);
    state.SetIterationTime(o.wall);
  }
  if (!ok) state.SkipWithError("a read failed");
  const double ourBytes = static_cast<double>(FileBytes(ourFile)), peerBytes = static_cast<double>(FileBytes(peerFile));
  state.counters["MB/s"] = ourBytes / Median(ourWall) / 1e6;
  state.counters[std::string(peerName) + "_MB/s"] = peerBytes / Median(peerWall) / 1e6;
  state.counters["ratio"] = (Median(ourWall) / ourBytes) / (Median(peerWall) / peerBytes);
  state.counters["cpu_ratio"] = (Median(ourCpu) / ourBytes) / (Median(peerCpu) / peerBytes);
  state.counters["faults"] = Median(ourFaults);
  state.counters[std::string(peerName) + "_faults"] = Median(peerFaults);
}

// Our read of the file beside libxml2's tree of the same file.
void AlternateWithLibxml2(benchmark::State& state, const std::u16string& path, const std::function<bool()>& ours) {
  const auto libxml2Tree = [&] {
    const std::string narrow = HxUtf8FromU16(path);
    xmlDocPtr doc = xmlReadFile(narrow.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    if (!doc) return false;
    xmlFreeDoc(doc);
    return true;
  };
  Alternate(state, path, path, ours, libxml2Tree, "libxml2");
}

bool ReadLayer(const std::u16string& path) {
  KvtLayer layer;
  return layer.LoadFile(path) && layer.GetTableCount(KIND_ARC) == kArcs;
}

bool ReadTable(const std::u16string& path) {
  KvtDb table;
  return table.LoadFile(path) && table.GetRecordCount() == kRecords;
}

void BM_NavexReadVsLibxml2(benchmark::State& state) {
  const std::u16string& path = LayerFile(u".navex");
  AlternateWithLibxml2(state, path, [&] { return ReadLayer(path); });
}
BENCHMARK(BM_NavexReadVsLibxml2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

void BM_NdvexReadVsLibxml2(benchmark::State& state) {
  const std::u16string& path = TableFile(u".ndvex");
  AlternateWithLibxml2(state, path, [&] { return ReadTable(path); });
}
BENCHMARK(BM_NdvexReadVsLibxml2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

void BM_NdvReadVsNavRead(benchmark::State& state) {
  const std::u16string& ndv = TableFile(u".ndv");
  const std::u16string& nav = LayerFile(u".nav");
  Alternate(state, ndv, nav, [&] { return ReadTable(ndv); }, [&] { return ReadLayer(nav); }, "nav");
}
BENCHMARK(BM_NdvReadVsNavRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(41);

}  // namespace
