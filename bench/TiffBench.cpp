// The own TIFF codec's page loads (LZW 8-bit and 24-bit, T.6 bilevel) beside
// libtiff's reads of the same files in the same run.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "image/RasterDesc.h"
#include "image/TiffCodec.h"

namespace {

struct TiffBenchFile {
  std::u16string path;
  std::string narrow;
};

// A 2000 x 2000 picture of smooth areas and noise saved by our writer.
const TiffBenchFile& BenchFile(int bits, int index) {
  // The list lives as long as the process, so each bits and index pair is encoded and written
  // once. The returned reference points into this vector, and adding another pair may move its
  // elements, so a caller must be done with it before it asks for a new one.
  static std::vector<std::pair<int, TiffBenchFile>> made;
  // The key stays unique while index is 0 to 15: 8 bits with index 3 gives 131, and 24 bits with
  // index 3 gives 387.
  const int key = bits * 16 + index;
  for (const auto& m : made)
    if (m.first == key) return m.second;
  RASTERDESC d{};
  RasterCreateImage(&d, 2000, 2000, bits);
  std::mt19937 rng(5);
  for (int y = 0; y < 2000; ++y) {
    BYTE* row = RasterRow(&d, y);
    // Cells are 64 bytes by 64 rows, and every fifth one is noise. In row 0, byte 320 is in cell 5
    // and gets noise, while byte 100 is in cell 1 and gets 100 / 16 = 6.
    for (uint32_t i = 0; i < d.nRowBytes; ++i)
      row[i] = (i / 64 + y / 64) % 5 == 0 ? static_cast<BYTE>(rng() | rng()) : static_cast<BYTE>(i / 16 + y / 16);
  }
  const std::filesystem::path p = std::filesystem::temp_directory_path() /
                                  ("kvt_tiffbench_" + std::to_string(key) + ".tif");
  TiffBenchFile f{p.u16string(), p.string()};
  SaveTiffToFile(f.path.c_str(), d.lpHeader, nullptr, index, 300, -1, nullptr, 0, nullptr, nullptr);
  RasterFreeImage(&d);
  made.emplace_back(key, f);
  return made.back().second;
}

void OwnLoad(benchmark::State& state, int bits, int index) {
  const TiffBenchFile& f = BenchFile(bits, index);
  for (auto _ : state) {
    RASTERDESC d{};
    // The load allocates the picture anew, so the time covers allocation, decoding and the freeing
    // below.
    benchmark::DoNotOptimize(LoadTiffFromFile(f.path.c_str(), &d, nullptr, nullptr, nullptr, -1, nullptr));
    RasterFreeImage(&d);
  }
}

void LibtiffLoad(benchmark::State& state, int bits, int index) {
  const TiffBenchFile& f = BenchFile(bits, index);
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  for (auto _ : state) {
    TIFF* t = TIFFOpen(f.narrow.c_str(), "r");
    if (!t) {
      state.SkipWithError("libtiff cannot open the file");
      return;
    }
    // One strip's buffer is reused for all strips; a shorter last strip fills only part of it.
    std::vector<uint8_t> strip(TIFFStripSize(t));
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s)
      benchmark::DoNotOptimize(TIFFReadEncodedStrip(t, s, strip.data(), static_cast<tmsize_t>(strip.size())));
    TIFFClose(t);
  }
}

BENCHMARK_CAPTURE(OwnLoad, lzw8, 8, TIFF_INDEX_LZW)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibtiffLoad, lzw8, 8, TIFF_INDEX_LZW)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OwnLoad, lzw24, 24, TIFF_INDEX_LZW)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibtiffLoad, lzw24, 24, TIFF_INDEX_LZW)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OwnLoad, g4, 1, TIFF_INDEX_T6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibtiffLoad, g4, 1, TIFF_INDEX_T6)->Unit(benchmark::kMillisecond);

}  // namespace
