// The server's project cache and daily log: a cache hit (lookup, session
// registration and release) with 1, 50 and 200 projects cached, where every
// lookup first reads the file time of each cached project; and log lines
// written per second by 1 and 8 threads into one day's file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "server/MgrCacheServ.h"
#include "server/ServerLog.h"
#include "util/HxFileTemp.h"
#include "util/HxWideText.h"

namespace {

struct CacheBenchFolder {
  std::string dir;
  CacheBenchFolder() {
    const std::u16string temp = HxMakeTempFile(u"cachebench", u"");
    dir = HxUtf8FromU16(temp) + ".d";
    std::filesystem::create_directories(dir);
  }
  ~CacheBenchFolder() { std::filesystem::remove_all(dir); }
  std::u16string Path(const std::string& name) const { return HxU16FromUtf8(dir + "/" + name); }
};

const CacheBenchFolder& Folder() {
  static const CacheBenchFolder folder;
  return folder;
}

// Project files p0.kvt .. p<count-1>.kvt, each naming one small layer.
void MakeProjects(int count) {
  static int made = 0;
  if (made >= count) return;
  KvtProjectInstallServices();
  const std::u16string layerPath = Folder().Path("roads.nav");
  KvtMgr project(nullptr, 1);
  auto* layer = new KvtLayer;
  layer->SetTitle(u"Roads");
  layer->Save(layerPath);
  layer->SetPathName(layerPath);
  project.AddLayer(layer);
  project.Save(Folder().Path("p0.kvt"));
  for (int i = std::max(made, 1); i < count; ++i)
    std::filesystem::copy_file(Folder().dir + "/p0.kvt", Folder().dir + "/p" + std::to_string(i) + ".kvt",
                               std::filesystem::copy_options::overwrite_existing);
  made = count;
}

void BM_CacheHit(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MakeProjects(count);
  MgrCacheServ cache;
  for (int i = 0; i < count; ++i) {
    const std::u16string path = Folder().Path("p" + std::to_string(i) + ".kvt");
    if (!cache.GetMgrCache(path.c_str(), 1)) {
      state.SkipWithError("project does not load");
      return;
    }
  }
  const std::u16string target = Folder().Path("p0.kvt");
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.GetMgrCache(target.c_str(), 2));
    cache.ReleaseMgr(target.c_str(), 2);
  }
}
BENCHMARK(BM_CacheHit)->Arg(1)->Arg(50)->Arg(200);

void BM_LogLines(benchmark::State& state) {
  if (state.thread_index() == 0) ServerLogSetPrefix(HxU16FromUtf8(Folder().dir + "/"));
  const std::u16string text(80, u'x');
  for (auto _ : state) WriteLog(u"ID:%05u %s", 42u, text.c_str());
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) ServerLogSetPrefix(u"");
}
BENCHMARK(BM_LogLines)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
