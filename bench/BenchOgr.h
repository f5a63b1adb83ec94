// GDAL's ogr2ogr as the peer of the import benchmarks: the file converted
// into a GeoPackage or into the Memory driver once per iteration, the
// bytes read counted, and the tool's peak resident memory from one more
// run that is not timed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchTools.h"

// `scratch`: a folder for the output and the memory report.
inline void BenchOgr2ogr(benchmark::State& state, const std::string& path, const std::string& driver,
                         const std::filesystem::path& scratch) {
  namespace fs = std::filesystem;
  const std::string out = (scratch / (driver == "GPKG" ? "ogr.gpkg" : "ogr.mem")).string();
  const std::vector<std::string> args{"ogr2ogr", "-f", driver, out, path};
  for (auto _ : state) {
    fs::remove(out);
    if (BenchRunTool(args) != 0) state.SkipWithError("ogr2ogr failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(path)));
  fs::remove(out);
  state.counters["peak_MB"] = BenchPeakMbOf(args, (scratch / "peak.txt").string());
}
