// The image object's file paths beside the codecs they call: PNG and JPEG
// load and save of a 4000 x 3000 picture through KvtImage::LoadFile/Save and
// through the codec directly; the stored form (".nai") written and read
// beside zlib compressing and inflating the same rows; transparent drawing
// of a 4096 x 4096 picture onto 1024 x 768 beside cairo painting it with
// the same alpha. Run pairs together and compare their times.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchCanvas.h"
#include "image/DibTransparent.h"
#include "image/JpegCodec.h"
#include "image/KvtImage.h"
#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "util/HxMemFile.h"

namespace {

// Smooth areas with noisy blocks, like a scanned map.
void FillPicture(KvtImage& img, int width, int height) {
  KvtImage::Create(&img, width, height, 24, 0, nullptr, 0);
  BYTE* bits = KvtImage::GetBits(&img);
  const int rowBytes = KvtImage::GetRowBytes(&img);
  // The fixed seed repeats the same noise in every run, so file sizes and times stay comparable.
  std::mt19937 rng(11);
  // Rows are addressed through rowBytes, so any padding at a row's end is skipped. Blocks are 96
  // bytes (32 pixels) by 32 rows, and one in seven along each row or column is noise. At y = 0,
  // bytes 0 to 95 give 0 % 7 == 0 and are random; byte 96 gives 1 and gets the smooth value 96 /
  // 12 = 8.
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < width * 3; ++i)
      bits[static_cast<size_t>(y) * rowBytes + i] =
          (i / 96 + y / 32) % 7 == 0 ? static_cast<BYTE>(rng()) : static_cast<BYTE>((i / 12 + y / 9) & 0xFF);
}

const KvtImage& Picture4000() {
  // Built on the first call and kept until the program ends. Callers fetch it before their timed
  // loop, so filling it is not measured.
  static KvtImage* img = [] {
    auto* p = new KvtImage;
    FillPicture(*p, 4000, 3000);
    return p;
  }();
  return *img;
}

std::u16string BenchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("kvt_imagebench_") + name)).u16string();
}

const std::u16string& SavedFile(const char* ext) {
  static std::u16string png, jpg;
  // The second character picks the slot: 'p' for ".png", anything else falls to the JPEG path.
  std::u16string& path = ext[1] == 'p' ? png : jpg;
  // An empty path means the file has not been written in this run; later calls reuse it, whichever
  // benchmark came first.
  if (path.empty()) {
    path = BenchPath(ext);
    const_cast<KvtImage&>(Picture4000()).Save(path);
  }
  return path;
}

void ImageLoad(benchmark::State& state, const char* ext) {
  const std::u16string& path = SavedFile(ext);
  for (auto _ : state) {
    // A new image for each pass, so the time includes freeing the decoded picture, as
    // RasterFreeImage does in CodecLoad.
    KvtImage img;
    benchmark::DoNotOptimize(img.LoadFile(path));
  }
}

void CodecLoad(benchmark::State& state, const char* ext) {
  const std::u16string& path = SavedFile(ext);
  const bool png = ext[1] == 'p';
  for (auto _ : state) {
    // The descriptor starts zeroed and is freed within the same pass; without the free, each pass
    // would hold on to another decoded picture.
    RASTERDESC d{};
    uint32_t transparency = 0;
    benchmark::DoNotOptimize(png ? LoadPngFromFile(path.c_str(), &d, &transparency, nullptr)
                                 : LoadJpegFromFile(path.c_str(), &d, nullptr));
    RasterFreeImage(&d);
  }
}

void ImageSave(benchmark::State& state, const char* ext) {
  // The "out" and "codec" prefixes keep these outputs apart from the files SavedFile made, which
  // the load benchmarks read.
  const std::u16string path = BenchPath((std::string("out") + ext).c_str());
  KvtImage& img = const_cast<KvtImage&>(Picture4000());
  for (auto _ : state) benchmark::DoNotOptimize(img.Save(path));
}

void CodecSave(benchmark::State& state, const char* ext) {
  const std::u16string path = BenchPath((std::string("codec") + ext).c_str());
  // The header still belongs to the shared picture, so it is not freed here.
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(&Picture4000());
  const bool png = ext[1] == 'p';
  for (auto _ : state)
    benchmark::DoNotOptimize(png ? SavePngToFile(path.c_str(), dib, nullptr, 0, 0)
                                 : SaveJpegToFile(path.c_str(), dib, nullptr, 75, 0));
}

BENCHMARK_CAPTURE(ImageLoad, png, ".png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodecLoad, png, ".png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImageLoad, jpg, ".jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodecLoad, jpg, ".jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImageSave, png, ".png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodecSave, png, ".png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ImageSave, jpg, ".jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodecSave, jpg, ".jpg")->Unit(benchmark::kMillisecond);

void StoredWriteRead(benchmark::State& state) {
  KvtImage& img = const_cast<KvtImage&>(Picture4000());
  for (auto _ : state) {
    HxMemFile file;
    img.WriteBinary(&file, nullptr, nullptr);
    // Writing leaves the position at the end of the data; the read has to start from the
    // beginning.
    file.SeekToBegin();
    KvtImage back;
    benchmark::DoNotOptimize(back.ReadBinary(&file, nullptr, nullptr));
  }
}

void ZlibRows(benchmark::State& state) {
  const KvtImage& img = Picture4000();
  // The 3000 must match the height of Picture4000. With rows of 12,000 bytes this comes to
  // 36,000,000 bytes, passed to zlib as one block.
  const uLong raw = static_cast<uLong>(KvtImage::GetRowBytes(&img)) * 3000;
  // compressBound gives the worst-case packed size, so compress2 cannot run out of room. Both
  // buffers are allocated once, outside the timing.
  std::vector<Bytef> packed(compressBound(raw)), back(raw);
  for (auto _ : state) {
    // zlib reads this as the buffer's capacity and overwrites it with the packed length, so it
    // must be reset on each pass. backSize works the same way.
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &packedSize, KvtImage::GetBits(&img), raw, Z_DEFAULT_COMPRESSION);
    uLongf backSize = raw;
    benchmark::DoNotOptimize(uncompress(back.data(), &backSize, packed.data(), packedSize));
  }
}

BENCHMARK(StoredWriteRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibRows)->Unit(benchmark::kMillisecond);

const KvtImage& Picture4096() {
  static KvtImage* img = [] {
    auto* p = new KvtImage;
    FillPicture(*p, 4096, 4096);
    return p;
  }();
  return *img;
}

// Both variants draw the same source with the same arguments and differ only in the function
// called. The target is not cleared between passes, so each pass blends over the last result.
void DrawTransparent(benchmark::State& state, bool direct) {
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(&Picture4096());
  Picture pic;
  for (auto _ : state) {
    benchmark::DoNotOptimize(direct ? DrawDibTransparentDirect(pic.dc, 0, 0, kW - 1, kH - 1, dib, 0, 0, 4096, 4096,
                                                               128, 0x00FFFFFF, 0, 0)
                                    : DrawDibTransparent(pic.dc, 0, 0, kW - 1, kH - 1, dib, 0, 0, 4096, 4096, 128,
                                                         0x00FFFFFF, 0, 0));
  }
}

void CairoPaintAlpha(benchmark::State& state) {
  const KvtImage& img = Picture4096();
  cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4096, 4096);
  // Cairo wants a flush before its pixels are touched directly and mark_dirty afterwards, or it
  // may work from stale contents.
  cairo_surface_flush(source);
  unsigned char* data = cairo_image_surface_get_data(source);
  const int stride = cairo_image_surface_get_stride(source);
  const BYTE* bits = KvtImage::GetBits(&img);
  const int rowBytes = KvtImage::GetRowBytes(&img);
  for (int y = 0; y < 4096; ++y) {
    // The rows are turned upside down: cairo's row 0 is the top one and is taken from stored row
    // 4095.
    const BYTE* in = bits + static_cast<size_t>(4095 - y) * rowBytes;
    auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    // Three bytes become one 32-bit pixel with the first byte lowest: 0x10, 0x20, 0x30 give
    // 0x00302010. The top byte is unused in RGB24.
    for (int x = 0; x < 4096; ++x) out[x] = in[3 * x] | in[3 * x + 1] << 8 | in[3 * x + 2] << 16;
  }
  cairo_surface_mark_dirty(source);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(target);
    // For a 1024 x 768 target the factors are 0.25 and 0.1875, so the whole source lands on it.
    cairo_scale(cr, static_cast<double>(kW) / 4096, static_cast<double>(kH) / 4096);
    cairo_set_source_surface(cr, source, 0, 0);
    // The filter belongs to the pattern that cairo_set_source_surface has just made, so it has to
    // be set after that call.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    // The same 128 of 255 that DrawTransparent passes, about 0.502.
    cairo_paint_with_alpha(cr, 128 / 255.0);
    cairo_destroy(cr);
    cairo_surface_flush(target);
  }
  cairo_surface_destroy(target);
  cairo_surface_destroy(source);
}

BENCHMARK_CAPTURE(DrawTransparent, direct, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DrawTransparent, dc, false)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoPaintAlpha)->Unit(benchmark::kMillisecond);

}  // namespace
