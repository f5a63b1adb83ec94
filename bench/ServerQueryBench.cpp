// The classic page's query on the world sample: a click picked with
// FindByPos, then the inquiry HTML of the hit, per second on 1 and 8 threads
// (each thread a page object of its own, as page threads have), beside the
// pick alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "project/KvtProjectServices.h"
#include "server/AttrAnswers.h"
#include "server/CKvtSvAuto.h"
#include "server/MgrCacheServ.h"
#include "server/ServerCacheSource.h"
#include "server/ServerProjects.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

constexpr int kWidth = 1024, kHeight = 512;

// The project cache installed once: every page object shares one project.
struct QueryBenchSetup {
  MgrCacheServ cache;
  std::unique_ptr<ServerCacheSource> source;
  QueryBenchSetup() {
    HxConfSetTarget(u"@None");
    KvtProjectInstallServices();
    source = std::make_unique<ServerCacheSource>(cache);
    ServerSetProjectSource(source.get());
  }
  ~QueryBenchSetup() { ServerSetProjectSource(nullptr); }
};

// One page object per thread on the world sample, viewing the whole world.
CKvtSvAuto& ThreadPage() {
  static QueryBenchSetup setup;
  thread_local std::unique_ptr<IDispatch, void (*)(IDispatch*)> object(CKvtSvAuto::Create(),
                                                                      [](IDispatch* d) { d->Release(); });
  auto* page = dynamic_cast<CKvtSvAuto*>(object.get());
  if (page->GetDataFileName().empty()) {
    page->SetDataPath(HxU16FromUtf8(std::string(KVT_SOURCE_DIR) + "/samples/world"));
    page->SetDataFileName(u"world.kvt");
    page->SetWidth(kWidth);
    page->SetHeight(kHeight);
    page->SetViewRect(-180, -90, 180, 90);
  }
  return *page;
}

// Clicks on land and sea alike, the same sequence on every thread.
std::vector<std::pair<int, int>> Clicks() {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> x(0, kWidth - 1), y(40, kHeight - 80);
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < 256; ++i) out.emplace_back(x(rng), y(rng));
  return out;
}

void BM_FindByPos(benchmark::State& state) {
  CKvtSvAuto& page = ThreadPage();
  const auto clicks = Clicks();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const auto& [x, y] = clicks[i++ % clicks.size()];
    found += page.FindByPos(3, x, y, 0) ? 1 : 0;
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
}

void BM_FindByPosAndInquiryHtml(benchmark::State& state) {
  CKvtSvAuto& page = ThreadPage();
  const auto clicks = Clicks();
  size_t i = 0, bytes = 0;
  std::vector<_HITITEM> hits;
  for (auto _ : state) {
    const auto& [x, y] = clicks[i++ % clicks.size()];
    if (!page.FindByPos(3, x, y, 0)) continue;
    KvtMgr* project = page.GetCurrentMgr();
    ServerProjectUse use(project);
    page.GetHitList().CopyTo(hits);
    std::u16string html, title;
    MakeInqHtml(AttrQuery{}, hits, html, title);
    bytes += html.size();
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_FindByPos)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_FindByPosAndInquiryHtml)->Threads(1)->Threads(8)->UseRealTime();
