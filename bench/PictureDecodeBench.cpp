// Eight decodes at once of a PNG that is 1 MB on disk and 900 MB decoded
// (30000 x 30000 grey): the rise of the process's peak resident size, with
// the picture budget of the settings (2048 MB, taking turns for 3 s) and with
// a budget too large to hold anything back. Counters: peak_MB, decoded.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/PngBomb.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

void EightBombDecodes(benchmark::State& state) {
  const int budgetMB = static_cast<int>(state.range(0));
  const std::string ini = (std::filesystem::temp_directory_path() / ("picture-decode-" + std::to_string(::getpid()) + ".ini")).string();
  std::ofstream(ini) << "[SvApp]\nPictureBudgetMB=" << budgetMB << "\n";
  HxConfSetTarget(HxU16FromUtf8(ini).c_str());
  const std::string png = testpng::GreyBomb(30000, 30000);
  for (auto _ : state) {
    const testproc::PeakGrowth peak = testproc::PeakGrowthOf([&] {
      std::vector<std::thread> threads;
      std::atomic<int> ok{0};
      for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
          RASTERDESC desc{};
          if (LoadPngFromMemory(png.data(), png.size(), &desc, nullptr, nullptr) == RASTER_OK) ++ok;
          RasterFreeImage(&desc);
        });
      for (std::thread& t : threads) t.join();
      return ok == 8;
    });
    state.counters["peak_MB"] = static_cast<double>(peak.bytes >> 20);
    state.counters["all_decoded"] = peak.answer ? 1 : 0;
  }
  HxConfSetTarget(u"@None");
  std::filesystem::remove(ini);
}

}  // namespace

// 2048: the settings' default; 1000000: no budget to speak of (as before decodes were budgeted).
BENCHMARK(EightBombDecodes)->Arg(2048)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
