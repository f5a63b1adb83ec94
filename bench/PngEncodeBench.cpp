// PNG encoding of a 1024 x 768 24-bit map picture at the map pictures' settings
// (interlaced, no filtering, zlib level 6), beside libpng with the same settings.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/PngCodec.h"
#include "image/RasterIo.h"

namespace {

constexpr int kW = 1024, kH = 768;

// Flat land-use areas, roads and a little noise, like a rendered map.
struct MapPicture {
  RASTERDESC d{};
  std::vector<std::vector<uint8_t>> rgbRows;  // top row first, red, green, blue
  MapPicture() {
    RasterCreateImage(&d, kW, kH, 24);
    std::mt19937 rng(7);
    rgbRows.assign(kH, std::vector<uint8_t>(3 * kW));
    for (int y = 0; y < kH; ++y) {
      BYTE* row = RasterRow(&d, y);
      for (int x = 0; x < kW; ++x) {
        const int area = ((x / 97) * 7 + (y / 61) * 3) % 5;
        static const BYTE colours[5][3] = {{230, 240, 220}, {200, 225, 250}, {240, 240, 240}, {210, 235, 200}, {245, 230, 215}};
        const BYTE* c = colours[area];
        const bool road = (x + 2 * y) % 173 < 3 || (3 * x - y + 4000) % 211 < 2;
        const bool label = (rng() % 200) == 0;
        BYTE b = c[0], g = c[1], r = c[2];
        if (road) b = 60, g = 60, r = 200;
        if (label) b = g = r = 20;
        row[3 * x] = b;
        row[3 * x + 1] = g;
        row[3 * x + 2] = r;
        rgbRows[y][3 * x] = r;
        rgbRows[y][3 * x + 1] = g;
        rgbRows[y][3 * x + 2] = b;
      }
    }
  }
  ~MapPicture() { RasterFreeImage(&d); }
};

const MapPicture& Picture() {
  static MapPicture picture;
  return picture;
}

void Ours(benchmark::State& state) {
  const MapPicture& p = Picture();
  size_t bytes = 0;
  for (auto _ : state) {
    void* block = nullptr;
    SavePngToMemory(&block, p.d.lpHeader, 3, 0, nullptr);
    bytes = RasterGlobalSize(block);
    RasterGlobalFree(block);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void NoFlush(png_structp) {}

void Libpng(benchmark::State& state) {
  const MapPicture& p = Picture();
  std::vector<png_bytep> rows(kH);
  for (int y = 0; y < kH; ++y) rows[y] = const_cast<png_bytep>(p.rgbRows[y].data());
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out;
    out.reserve(1 << 20);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      state.SkipWithError("libpng failed");
      return;
    }
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_compression_level(png, 6);
    png_set_compression_mem_level(png, 8);
    png_set_compression_window_bits(png, 15);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 11812, 11812, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    bytes = out.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Libpng)->Unit(benchmark::kMillisecond);
