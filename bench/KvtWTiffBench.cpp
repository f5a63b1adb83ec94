// Windowed reads of a 16,384 x 16,384 tiled grey pyramid (four levels, LZW,
// 256 x 256 tiles) through KvtWTiff at scales 1, 0.5 and 0.125: each read
// gives a 1024 x 1024 picture, as the image catalogues ask for a view. A
// whole-level read of the smallest level stands beside them.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/KvtImage.h"
#include "image/KvtWTiff.h"

namespace {

const std::u16string& PyramidFile() {
  static const std::u16string path = [] {
    const std::filesystem::path p = std::filesystem::temp_directory_path() / "kvt_wtiffbench_pyramid.tif";
    TIFF* t = TIFFOpen(p.c_str(), "w");
    for (int level = 0; level < 4; ++level) {
      // The sides are 16384, 8192, 4096 and 2048, all multiples of 256, so no tile is cut at an
      // edge.
      const uint32_t side = 16384u >> level;
      // TIFFWriteDirectory starts an empty directory, so every tag is set again for each level.
      TIFFSetField(t, TIFFTAG_IMAGEWIDTH, side);
      TIFFSetField(t, TIFFTAG_IMAGELENGTH, side);
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
      TIFFSetField(t, TIFFTAG_TILEWIDTH, 256);
      TIFFSetField(t, TIFFTAG_TILELENGTH, 256);
      std::vector<uint8_t> tile(256 * 256);
      for (uint32_t y = 0; y < side; y += 256)
        for (uint32_t x = 0; x < side; x += 256) {
          // Steps of 8 columns and 16 rows, shifted by the tile's place. In the tile at x = 256, y
          // = 0, byte 300 is 1 + 44 / 8 + 0 = 6.
          for (size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<uint8_t>((x + y) / 256 + i % 256 / 8 + i / 4096);
          TIFFWriteTile(t, tile.data(), x, y, 0, 0);
        }
      TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    return p.u16string();
  }();
  return path;
}

void ReadWindow(benchmark::State& state, double scale) {
  KvtWTiff tiff;
  if (tiff.OpenRead(PyramidFile()) != 4) {
    state.SkipWithError("pyramid not written");
    return;
  }
  // The window grows as the scale shrinks, to keep the result at 1024 pixels: 1024, 2048 and 8192
  // for the three scales.
  const LONG side = static_cast<LONG>(1024 / scale);
  LONG left = 0;
  for (auto _ : state) {
    const RECT window{left, left, left + side, left + side};
    BITMAPINFOHEADER* dib = tiff.ReadWindow(&window, scale);
    benchmark::DoNotOptimize(dib);
    // The caller owns the returned block and releases it with free.
    std::free(dib);
    // Moves down the diagonal so that passes do not repeat one window. The modulus keeps left +
    // side below 16384: at scale 0.125, 8000 is followed by 9000 % 8192 = 808.
    left = (left + 1000) % (16384 - side);
  }
}

void ReadSmallestLevel(benchmark::State& state) {
  KvtWTiff tiff;
  if (tiff.OpenRead(PyramidFile()) != 4) {
    state.SkipWithError("pyramid not written");
    return;
  }
  for (auto _ : state) {
    KvtImage image;
    // Levels are counted from 1 here, so 4 is the 2048 x 2048 one.
    benchmark::DoNotOptimize(tiff.ReadImage(image, 4, nullptr, nullptr));
  }
}

}  // namespace

BENCHMARK_CAPTURE(ReadWindow, scale1, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadWindow, scale0_5, 0.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadWindow, scale0_125, 0.125)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSmallestLevel)->Unit(benchmark::kMillisecond);
