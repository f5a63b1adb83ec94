// PNG decoding of adaptive-filtered 1024 x 768 pictures (libpng's own choice
// of filter per row) by our reader and by libpng, alternating in one run:
// argument 0 a map picture (flat areas, lines), 1 a photograph-like picture
// (slopes and noise, where Average and Paeth rows abound), 2 the same with an
// alpha channel. Both sides deliver blue-green-red rows.
//
// Ratios (ours / libpng, medians of seven alternating runs of the program on
// a shared machine), map / photograph / with alpha:
//   Paeth a pixel at a time in vector lanes                 1.01  0.94  0.94
//   Paeth chosen by comparing the left pixel with bounds
//   from the row above (a shorter chain from pixel to pixel) 0.69  0.94  0.94
// The map picture is Paeth rows for the most part, so the chain from one
// pixel to the next was most of its time; the others are mostly inflate.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/BenchAlternate.h"
#include "image/PngCodec.h"
#include "image/RasterIo.h"

namespace {

constexpr int kW = 1024, kH = 768;

void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void NoFlush(png_structp) {}

std::vector<uint8_t> Picture(int kind) {
  const int channels = kind == 2 ? 4 : 3;
  std::mt19937 rng(9);
  std::vector<std::vector<uint8_t>> rows(kH, std::vector<uint8_t>(size_t(kW) * channels));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &rows[y][size_t(x) * channels];
      if (kind == 0) {
        static const uint8_t colours[5][3] = {{230, 240, 220}, {200, 225, 250}, {240, 240, 240}, {210, 235, 200}, {245, 230, 215}};
        const uint8_t* c = colours[((x / 97) * 7 + (y / 61) * 3) % 5];
        const bool road = (x + 2 * y) % 173 < 3 || (3 * x - y + 4000) % 211 < 2;
        p[0] = road ? 200 : c[0];
        p[1] = road ? 60 : c[1];
        p[2] = road ? 60 : c[2];
      } else {
        p[0] = uint8_t((x / 5 + y / 7) + rng() % 9);
        p[1] = uint8_t((x / 9 + 2 * y / 5) + rng() % 7);
        p[2] = uint8_t((x + y) / 11 + 60 + rng() % 11);
        if (channels == 4) p[3] = uint8_t(255 - (x + y) / 12 - rng() % 5);
      }
    }
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, kW, kH, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (auto& r : rows) png_write_row(png, r.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct Source {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

void ReadFromSource(png_structp png, png_bytep data, png_size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  if (s->at + n > s->bytes->size()) png_error(png, "short");
  std::memcpy(data, s->bytes->data() + s->at, n);
  s->at += n;
}

// libpng's decode into one block of blue-green-red(-alpha) rows.
bool LibpngDecode(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& pixels) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  Source src{&bytes, 0};
  png_set_read_fn(png, &src, ReadFromSource);
  png_read_info(png, info);
  png_set_bgr(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  pixels.resize(rowBytes * h);
  for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, pixels.data() + rowBytes * y, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

void BM_PngDecodeBesideLibpng(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Picture(static_cast<int>(state.range(0)));
  std::vector<uint8_t> peerPixels;
  bool ok = true;
  auto ours = [&] {
    RASTERDESC d{};
    uint32_t trans = 0;
    ok = ok && LoadPngFromMemory(bytes.data(), bytes.size(), &d, &trans, nullptr) == 0;
    RasterFreeImage(&d);
  };
  auto peer = [&] {
    std::vector<uint8_t>().swap(peerPixels);
    ok = ok && LibpngDecode(bytes, peerPixels);
  };
  BenchAlternate(state, ours, peer);
  if (!ok) state.SkipWithError("a decoder failed");
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_PngDecodeBesideLibpng)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
