// A project of 100 layers of 10,000 arcs (4 vertices each) stored by path and
// 20 attribute tables stored by path: writing the project file, and loading
// it with every member: the first load of the process (cold: the member
// files were just written, nothing of the loaders warmed up) and repeated
// loads (warm). The peak resident memory of the process is reported as a
// counter. Beside them, the 1:10m world project of the bench data
// ($KVT_BENCH_DATA, default build/bench-data; scripts/make-bench-data.sh)
// loaded whole, as a page loads it before its first picture. And a project
// description of 9,999 empty layers read from XML: the heap it holds per
// layer beside the description's bytes per layer.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "util/HxFileTemp.h"

namespace {

constexpr int kLayers = 100;
constexpr int kArcs = 10000;
constexpr int kVertices = 4;
constexpr int kTables = 20;

struct BenchFolder {
  std::string dir;
  BenchFolder() {
    std::u16string temp = HxMakeTempFile(u"prjbench", u"");
    dir = std::string(temp.begin(), temp.end()) + ".d";
    std::filesystem::create_directories(dir);
  }
  ~BenchFolder() { std::filesystem::remove_all(dir); }
  std::u16string Path(const std::string& name) const {
    const std::string p = dir + "/" + name;
    return std::u16string(p.begin(), p.end());
  }
};

const BenchFolder& Folder() {
  static const BenchFolder folder;
  return folder;
}

KvtLayer* MakeLayer(int n) {
  auto* layer = new KvtLayer;
  layer->SetTitle(u"L" + std::u16string(1, static_cast<char16_t>(u'0' + n % 10)));
  layer->ReserveArcs(kArcs + 1);
  for (int i = 1; i <= kArcs; ++i) {
    layer->SetTableCount(KIND_ARC, i);
    _ARC* arc = layer->GetArc(i, 1);
    arc->Status = 1;
    arc->nAP = kVertices;
    arc->AP = static_cast<_FPOINT*>(layer->ReallocMem(nullptr, 0, kVertices * sizeof(_FPOINT)));
    for (int v = 0; v < kVertices; ++v) arc->AP[v] = _FPOINT(i, v + n, 0);
  }
  return layer;
}

// The project with its member files written; its path.
std::u16string ProjectFile() {
  static const std::u16string path = [] {
    KvtProjectInstallServices();
    KvtMgr project(nullptr, 1);
    for (int n = 0; n < kLayers; ++n) {
      KvtLayer* layer = MakeLayer(n);
      layer->Save(Folder().Path("layer" + std::to_string(n) + ".nav"));
      project.GetLayerFolder()->Add(layer);
    }
    for (int n = 0; n < kTables; ++n) {
      auto* table = new KvtDb;
      table->AddFieldNamed(1, u"Name", 0, 20);
      table->Save(Folder().Path("table" + std::to_string(n) + ".ndv"));
      project.GetDbFolder()->Add(table);
    }
    const std::u16string file = Folder().Path("bench.kvt");
    project.Save(file);
    return file;
  }();
  return path;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Load(benchmark::State& state) {
  KvtMgr project(nullptr, 1);
  if (!project.LoadFile(ProjectFile()) || project.GetLayerCount() != kLayers) state.SkipWithError("load failed");
}

void BM_ProjectLoadCold(benchmark::State& state) {
  ProjectFile();
  for (auto _ : state) Load(state);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ProjectLoadCold)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProjectLoadWarm(benchmark::State& state) {
  ProjectFile();
  for (auto _ : state) Load(state);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ProjectLoadWarm)->Unit(benchmark::kMillisecond);

void BM_ProjectWrite(benchmark::State& state) {
  KvtProjectInstallServices();
  KvtMgr project(nullptr, 1);
  project.LoadFile(ProjectFile());
  const std::u16string out = Folder().Path("copy.kvt");
  for (auto _ : state)
    if (!project.Save(out)) state.SkipWithError("save failed");
}
BENCHMARK(BM_ProjectWrite)->Unit(benchmark::kMillisecond);

std::string BenchDataProject(const char* name) {
  const char* dir = std::getenv("KVT_BENCH_DATA");
  return (dir && *dir ? std::string(dir) : std::string(KVT_SOURCE_DIR) + "/build/bench-data") + "/" + name;
}

void BM_World10mLoad(benchmark::State& state) {
  const std::string path = BenchDataProject("world10m.kvt");
  if (!std::filesystem::exists(path))
    return state.SkipWithError((path + " is missing: run scripts/make-bench-data.sh to make it").c_str());
  KvtProjectInstallServices();
  const std::u16string file(path.begin(), path.end());
  for (auto _ : state) {
    KvtMgr project(nullptr, 1);
    if (!project.LoadFile(file) || project.GetLayerCount() < 1) state.SkipWithError("load failed");
  }
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_World10mLoad)->Unit(benchmark::kMillisecond);

constexpr int kEmptyLayers = 9999;

// The description of the empty layers' project; its path and size in bytes.
std::pair<std::u16string, size_t> EmptyLayersFile() {
  std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<KvtProject>\r\n<KvtLayers CurLayerPos=\"0\">\r\n";
  for (int i = 0; i < kEmptyLayers; ++i) doc += "<KvtLayer><Title>L" + std::to_string(i) + "</Title></KvtLayer>\r\n";
  doc += "</KvtLayers>\r\n</KvtProject>\r\n";
  const std::u16string path = Folder().Path("empty.kvtex");
  std::ofstream(std::string(path.begin(), path.end()), std::ios::binary) << doc;
  return {path, doc.size()};
}

void BM_EmptyLayersXmlLoad(benchmark::State& state) {
  KvtProjectInstallServices();
  const auto [path, bytes] = EmptyLayersFile();
  double heldPerLayer = 0;
  for (auto _ : state) {
    KvtMgr project(nullptr, 1);
    const size_t before = mallinfo2().uordblks;
    int error = 0;
    if (!project.ReadXml(path, &error, nullptr) || project.GetLayerCount() != kEmptyLayers)
      state.SkipWithError("load failed");
    heldPerLayer = (static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before)) / kEmptyLayers;
  }
  state.counters["held_B_per_layer"] = heldPerLayer;
  state.counters["xml_B_per_layer"] = static_cast<double>(bytes) / kEmptyLayers;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_EmptyLayersXmlLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
