// PNG encoding of map pictures as the painter draws them (the world sample
// at 1:110m, the 1:10m world of scripts/make-bench-data.sh in
// $KVT_BENCH_DATA when it is there, the Tokaido railway of the Japan
// sample), beside libpng with the format's zlib settings (level 6, window
// bits 15, memory level 8, the filtered strategy after a filter choice), in
// one run (BenchAlternate): option 3, the server's map pictures (interlaced,
// no filtering), and option 0, the adaptive filter choice of pictures with
// transparency and of the world benchmarks.
//
// BM_DeflateLevel deflates the rows our writer filtered, as the writer
// holds them, at each libdeflate level beside zlib's level 6 with the
// format's strategy: the bytes of each (ratio_bytes: ours / zlib's) and
// the time ratio. BM_DeflateBesideShared deflates them at the writer's level
// with the libdeflate the program links (its archive in a static build)
// beside the shared library opened on the side, the same bytes from each
// (same_bytes 1). BM_RowDeflate deflates them with the writer's own map rows'
// deflater beside libdeflate's level 6. KVT_PNG_PICTURES names a folder where each picture drawn
// is written once (not interlaced, no filtering), to look at or keep.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchAlternate.h"
#include "bench/BenchWorld.h"
#include "draw/GdiCanvas.h"
#include "image/PngCodec.h"
#include "image/PngDeflate.h"
#include "image/RasterIo.h"
#include "platform/lazy/LazyLibrary.h"
#include "project/KvtProjectServices.h"
#include "render/sym/SymPaintServices.h"
#include "render/sym/CLineSymbol.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"

namespace {

std::string Source(const char* rel) { return std::string(KVT_SOURCE_DIR) + "/" + rel; }

std::string World10mPath() {
  const char* dir = std::getenv("KVT_BENCH_DATA");
  return (dir && *dir ? std::string(dir) : Source("build/bench-data")) + "/world10m.kvt";
}

// A picture drawn once: the painter's canvas taken as a 24-bit image, and
// the same pixels as red-green-blue rows, top first, for libpng.
struct Picture {
  ServerPicture image;
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> rgbRows;
  const BITMAPINFOHEADER* Dib() const { return KvtImage::GetDib(image.get()); }
};

std::unique_ptr<KvtMgr> LoadProject(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return nullptr;
  auto project = std::make_unique<KvtMgr>(1);
  if (!project->LoadFile(HxU16FromUtf8(path))) return nullptr;
  return project;
}

// The view (centre, width and height in degrees) over width x height
// pixels at 96 dpi, a degree taken as 111 km.
std::unique_ptr<Picture> Draw(KvtMgr& project, int width, int height, double cx, double cy, double viewWidth,
                              double viewHeight) {
  PictureSurface canvas;
  if (canvas.Create(width, height, {}) != PictureSurface::kCreated) return nullptr;
  {
    GdiCanvas gdi(canvas.Dc());
    const _FRECT device(0, 0, width, height);
    const HxRotRect view(cx, cy, viewWidth, viewHeight);
    KvtPaint painter;
    const double scale = viewWidth * 111000.0 / (width / 96.0 * 0.0254);
    painter.Attach(gdi, &project, &view, &device, &device, 0, 96, scale);
    painter.Paint(1);
  }
  auto p = std::make_unique<Picture>();
  p->image.reset(canvas.TakeImage(24));
  if (!p->image) return nullptr;
  p->width = width;
  p->height = height;
  RASTERDESC d;
  RasterDescFromDib(p->Dib(), &d);
  p->rgbRows.assign(height, std::vector<uint8_t>(3 * size_t(width)));
  for (int y = 0; y < height; ++y) {
    const BYTE* row = RasterRow(&d, y);
    for (int x = 0; x < width; ++x) {
      p->rgbRows[y][3 * x] = row[3 * x + 2];
      p->rgbRows[y][3 * x + 1] = row[3 * x + 1];
      p->rgbRows[y][3 * x + 2] = row[3 * x];
    }
  }
  return p;
}

// The pictures by number: the world at 1:110m and 1:10m, each 1024 x 512,
// 1024 x 768 and 4096 x 4096 of the whole world, and the railway.
constexpr int kPictures = 7;
const char* const kPictureNames[kPictures] = {"world110m-1024x512", "world110m-1024x768", "world110m-4096x4096",
                                              "world10m-1024x512",  "world10m-1024x768",  "world10m-4096x4096",
                                              "rail-1024x512"};

const Picture* GetPicture(int index) {
  static std::map<int, std::unique_ptr<Picture>> drawn;
  auto found = drawn.find(index);
  if (found != drawn.end()) return found->second.get();
  static bool setUp = [] {
    HxConfSetTarget(u"@None");
    EngineServices services = EngineGetServices();
    KvtProjectProvideServices(services);
    services.Paint = &SymGetPaintServices();
    EngineSetServices(services);
    auto library = std::make_shared<CLineSymbol>();
    if (library->Load(HxU16FromUtf8(Source("samples/symbols/kvt.sym")))) SymGetPaintServices().SetLibrary(library);
    return true;
  }();
  (void)setUp;
  static std::unique_ptr<KvtMgr> world110 = LoadProject(Source("samples/world/world.kvt"));
  static std::unique_ptr<KvtMgr> world10 = LoadProject(World10mPath());
  static std::unique_ptr<KvtMgr> japan = LoadProject(Source("samples/world/japan.kvt"));
  std::unique_ptr<Picture> p;
  if (index < 6) {
    KvtMgr* project = index < 3 ? world110.get() : world10.get();
    static const int sizes[3][2] = {{1024, 512}, {1024, 768}, {4096, 4096}};
    const int w = sizes[index % 3][0], h = sizes[index % 3][1];
    if (project) p = Draw(*project, w, h, 0, 0, 360, 360.0 * h / w);
  } else if (japan) {
    // The demo page's view of central Japan.
    p = Draw(*japan, 1024, 512, (134.8 + 140.3) / 2, (33.9 + 36.65) / 2, 140.3 - 134.8, 36.65 - 33.9);
  }
  const char* folder = std::getenv("KVT_PNG_PICTURES");
  std::vector<uint8_t> png;
  if (p && folder && SavePngToBytes(png, p->Dib(), 2, 0, nullptr) == 0)
    if (FILE* f = std::fopen((std::string(folder) + "/" + kPictureNames[index] + ".png").c_str(), "wb")) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  return (drawn[index] = std::move(p)).get();
}

void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void NoFlush(png_structp) {}

// libpng with the format's settings; false when it failed.
bool LibpngEncode(const Picture& p, int option, std::vector<uint8_t>& out) {
  std::vector<png_bytep> rows(p.height);
  for (int y = 0; y < p.height; ++y) rows[y] = const_cast<png_bytep>(p.rgbRows[y].data());
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_compression_level(png, 6);
  png_set_compression_mem_level(png, 8);
  png_set_compression_window_bits(png, 15);
  const bool filtered = (option & 0x0E) != 2;
  png_set_compression_strategy(png, filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY);
  png_set_filter(png, 0, filtered ? PNG_ALL_FILTERS : PNG_FILTER_NONE);
  png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGB,
               (option & 1) ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, 11812, 11812, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The picture of range(0), named in the label; null (the run skipped) when
// its project is missing.
const Picture* BenchPicture(benchmark::State& state) {
  const Picture* p = GetPicture(static_cast<int>(state.range(0)));
  if (!p) state.SkipWithError("the picture's project is missing: run scripts/make-bench-data.sh");
  else state.SetLabel(kPictureNames[state.range(0)]);
  return p;
}

// range(0): picture number; range(1): option word (3 or 0).
void BM_EncodeBesideLibpng(benchmark::State& state) {
  const Picture* p = BenchPicture(state);
  if (!p) return;
  const int option = static_cast<int>(state.range(1));
  std::vector<uint8_t> ours, peer;
  bool ok = true;
  BenchAlternate(
      state, [&] { ok &= SavePngToBytes(ours, p->Dib(), option, 0, nullptr) == 0; },
      [&] { ok &= LibpngEncode(*p, option, peer); });
  if (!ok) return state.SkipWithError("an encoder failed");
  state.counters["ours_bytes"] = static_cast<double>(ours.size());
  state.counters["peer_bytes"] = static_cast<double>(peer.size());
  state.counters["ratio_bytes"] = static_cast<double>(ours.size()) / static_cast<double>(peer.size());
}
BENCHMARK(BM_EncodeBesideLibpng)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {3, 0}})
    ->ArgNames({"picture", "option"})
    ->Unit(benchmark::kMillisecond);

// The zlib stream of a PNG's IDAT chunks inflated: the filtered rows.
std::vector<uint8_t> FilteredRows(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> packed;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t n = (uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) | (uint32_t(png[at + 2]) << 8) |
                       png[at + 3];
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) packed.insert(packed.end(), &png[at + 8], &png[at + 8 + n]);
    at += 12 + n;
  }
  std::vector<uint8_t> rows;
  z_stream z{};
  inflateInit(&z);
  z.next_in = packed.data();
  z.avail_in = static_cast<uInt>(packed.size());
  uint8_t buffer[1 << 16];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    rows.insert(rows.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? rows : std::vector<uint8_t>{};
}

size_t Zlib6(const std::vector<uint8_t>& rows, bool filtered, std::vector<uint8_t>& out) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15, 8, filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY);
  out.resize(deflateBound(&z, rows.size()));
  z.next_in = const_cast<Bytef*>(rows.data());
  z.avail_in = static_cast<uInt>(rows.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const size_t size = rc == Z_STREAM_END ? z.total_out : 0;
  deflateEnd(&z);
  return size;
}

// The rows our writer filtered for the picture of range(0) with the option
// word of range(1), as it deflates them; empty, the run skipped and told
// why, where there are none.
std::vector<uint8_t> WriterRows(benchmark::State& state, const Picture*& p) {
  p = BenchPicture(state);
  if (!p) return {};
  std::vector<uint8_t> png;
  SavePngToBytes(png, p->Dib(), static_cast<int>(state.range(1)), 0, nullptr);
  std::vector<uint8_t> rows = FilteredRows(png);
  if (rows.empty()) state.SkipWithError("the rows did not inflate");
  return rows;
}

// range(0): picture number; range(1): option word; range(2): libdeflate level.
void BM_DeflateLevel(benchmark::State& state) {
  const Picture* p = nullptr;
  const std::vector<uint8_t> rows = WriterRows(state, p);
  if (rows.empty()) return;
  const int option = static_cast<int>(state.range(1));
  libdeflate_compressor* c = libdeflate_alloc_compressor(static_cast<int>(state.range(2)));
  std::vector<uint8_t> ours(libdeflate_zlib_compress_bound(c, rows.size())), peer;
  size_t oursBytes = 0, peerBytes = 0;
  BenchAlternate(
      state, [&] { oursBytes = libdeflate_zlib_compress(c, rows.data(), rows.size(), ours.data(), ours.size()); },
      [&] { peerBytes = Zlib6(rows, (option & 0x0E) != 2, peer); });
  libdeflate_free_compressor(c);
  state.counters["ours_bytes"] = static_cast<double>(oursBytes);
  state.counters["zlib6_bytes"] = static_cast<double>(peerBytes);
  state.counters["ratio_bytes"] = static_cast<double>(oursBytes) / static_cast<double>(peerBytes);
}
BENCHMARK(BM_DeflateLevel)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {3, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}})
    ->ArgNames({"picture", "option", "level"})
    ->Unit(benchmark::kMillisecond);

// range(0): picture number; range(1): option word (not interlaced: 2, no
// filter, as MapServer writes its rows; 0, the adaptive choice). The writer's rows
// deflated by the map rows' deflater (image/PngDeflate.h) beside libdeflate's
// level 6, alternated: the bytes of each and ratio_bytes (ours / libdeflate's).
void BM_RowDeflate(benchmark::State& state) {
  const Picture* p = nullptr;
  const std::vector<uint8_t> rows = WriterRows(state, p);
  if (rows.empty()) return;
  PngRowLayout layout;  // rows one after another, not interlaced
  layout.pixelBytes = 3;
  layout.passes = 1;
  layout.passRowBytes[0] = 3 * p->width + 1;
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::vector<uint8_t> ours(libdeflate_deflate_compress_bound(c, rows.size())), peer(ours.size());
  size_t oursBytes = 0, peerBytes = 0;
  BenchAlternate(
      state,
      [&] { oursBytes = PngDeflateRows(rows.data(), rows.size(), 0, layout, true, ours.data(), ours.size()); },
      [&] { peerBytes = libdeflate_deflate_compress(c, rows.data(), rows.size(), peer.data(), peer.size()); });
  libdeflate_free_compressor(c);
  state.counters["ours_bytes"] = static_cast<double>(oursBytes);
  state.counters["libdeflate6_bytes"] = static_cast<double>(peerBytes);
  state.counters["ratio_bytes"] = static_cast<double>(oursBytes) / static_cast<double>(peerBytes);
}
BENCHMARK(BM_RowDeflate)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {2, 0}})
    ->ArgNames({"picture", "option"})
    ->Unit(benchmark::kMillisecond);

// The shared libdeflate, opened beside the one the program links.
struct SharedDeflate {
  LazyLibrary library{"libdeflate.so.0", "the shared libdeflate beside the linked one"};
  decltype(&libdeflate_alloc_compressor) alloc = nullptr;
  decltype(&libdeflate_zlib_compress) compress = nullptr;
  decltype(&libdeflate_free_compressor) release = nullptr;
  SharedDeflate() {
    alloc = reinterpret_cast<decltype(alloc)>(library.Symbol("libdeflate_alloc_compressor"));
    compress = reinterpret_cast<decltype(compress)>(library.Symbol("libdeflate_zlib_compress"));
    release = reinterpret_cast<decltype(release)>(library.Symbol("libdeflate_free_compressor"));
  }
  bool Usable() const { return alloc && compress && release; }
};

// range(0): picture number; range(1): option word. The writer's level 6.
void BM_DeflateBesideShared(benchmark::State& state) {
  const Picture* p = BenchPicture(state);
  if (!p) return;
  static SharedDeflate shared;
  if (!shared.Usable()) return state.SkipWithError(shared.library.Error().c_str());
  std::vector<uint8_t> png;
  SavePngToBytes(png, p->Dib(), static_cast<int>(state.range(1)), 0, nullptr);
  const std::vector<uint8_t> rows = FilteredRows(png);
  if (rows.empty()) return state.SkipWithError("the rows did not inflate");
  libdeflate_compressor* linked = libdeflate_alloc_compressor(6);
  libdeflate_compressor* opened = shared.alloc(6);
  const size_t bound = libdeflate_zlib_compress_bound(linked, rows.size());
  std::vector<uint8_t> ours(bound), peer(bound);
  size_t oursBytes = 0, peerBytes = 0;
  BenchAlternate(
      state, [&] { oursBytes = libdeflate_zlib_compress(linked, rows.data(), rows.size(), ours.data(), bound); },
      [&] { peerBytes = shared.compress(opened, rows.data(), rows.size(), peer.data(), bound); });
  libdeflate_free_compressor(linked);
  shared.release(opened);
  state.counters["ours_bytes"] = static_cast<double>(oursBytes);
  state.counters["same_bytes"] = oursBytes == peerBytes && std::memcmp(ours.data(), peer.data(), oursBytes) == 0;
}
BENCHMARK(BM_DeflateBesideShared)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {3}})
    ->ArgNames({"picture", "option"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
