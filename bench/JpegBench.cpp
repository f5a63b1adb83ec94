// The JPEG codec beside libjpeg-turbo on a 1024 x 768 map-like picture at
// quality 75 (baseline, 4:2:0, islow DCT, no fancy upsampling on both sides),
// and at quality 90, progressive with optimal tables (libjpeg-turbo's simple
// progression with optimize_coding), as the server writes its map pictures.
//
// BM_JpegEncodeVsLibjpegTurbo and BM_JpegDecodeVsLibjpegTurbo run both codecs
// on the same picture in one loop, alternating, and report the ratio of the
// median CPU times (ours / libjpeg-turbo); the single-codec benchmarks below
// them are for profiles.
//
// Our time over libjpeg-turbo's (Release, AVX2 machine shared with other
// jobs). Every step keeps the output bytes and samples unchanged.
//   step                                                           encode  decode
//   start: scalar codec, bit I/O a byte at a time (11.2 / 9.0 ms)    4.5x    3.7x
//   32-bit vector IDCT, whole-word bit reader, row colour output       -     2.5x
//   row YCbCr input, vector quantiser, 64-bit bit writer, run masks   1.95x   1.9x
//   vector downsampling, zigzag mask table, stall-free upsampling     1.8x    1.55x
//   FDCT and quantisation in one call, inline bit refill              1.6x    1.5x
//   chroma part of the colour conversion once per chroma sample        -     1.45x
//   10-bit AC look-up: code and value, end of block, zero run         1.6x    1.3x
//   alternating runs, medians of CPU time: the same code measures    1.51-1.54x 1.30-1.35x
//   16-bit lanes: FDCT with a multiply-and-shift quantiser, IDCT,
//   BGR to YCbCr, downsampling and the 4:2:0 colour output; Huffman
//   bit buffers in registers (encoder block, decoder DC and the run
//   of short AC codes)                                              1.24-1.29x 1.18-1.28x
//   blocks of DC alone decoded as one value, flat blocks transformed
//   once per value, runs of sixteen equal pixels converted once,
//   each MCU clearing only its own blocks (machine under load)      1.19-1.20x 1.13-1.19x
//   baseline block writer with its tables and state in locals, a
//   block of DC alone coded without the zigzag pass, code and value
//   in one add, flat blocks cleared by vector moves; the next
//   picture row fetched ahead of the colour conversion (rows run
//   downwards in memory). Decoder: the run of short AC codes reads
//   its bit buffer from the top (a look waits only on a shift) and
//   is taken up again after each long code. Nine alternating runs,
//   medians before 1.19x / 1.17x, after (sets of runs at different
//   machine loads, 0.95-1.10 over all of them)                      1.00-1.09x 1.11x
//   Decoder: the 16-bit IDCT checks its ranges by the largest and
//   smallest lanes and wraps its samples in 16-bit lanes; codes that
//   fit the ten-bit look without their value bits, and codes longer
//   than it, decoded in the register loop; blocks known to hold AC
//   skip the flat-block look; each MCU clears its blocks after use,
//   by stores written out. Alternating runs on a loaded machine, the
//   binaries before and after one after the other: before            0.94-1.02x 1.05-1.09x
//   after                                                           0.94-0.97x 0.955-1.00x
//   The baseline block writer built a second time for AVX2
//   processors with BMI1/2, LZCNT and POPCNT (shifts without
//   flags, one-step zero counts), the output window not cleared
//   before use. The binaries before and after in turn, three runs
//   each, load average 8-11: before 1.05-1.12x / 0.95-0.98x, after  0.92-0.95x 0.94-0.98x
// Progressive encoding (quality 90): before, each AC scan looked at every
// position of its band in every block, a symbol at a time, 1.17-1.25x;
// with the blocks stored in zigzag order, their magnitudes and non-zero
// mask found sixteen values at a time and only the non-zero values
// visited, 0.70-0.74x (the binaries before and after run in turn,
// two runs of each, load average 19-26).
// Progressive decoding: the refinement scans passed the values already
// non-zero one at a time, a branch and a bit read each, 1.29-1.38x; with
// those values found from a mask (zigzag order, sixteen lanes at a time),
// the new value's place the (r + 1)-th zero bit of it, and the correction
// bits taken up to sixteen at a time and added without a branch,
// 1.18-1.25x (before and after in turn, three runs each, load average 17-19);
// the first scans of each band taking short codes with their values from
// one look of the ten-bit table (as the baseline blocks do), 1.15-1.21x
// beside 1.33-1.36x before (two runs each, load average 17-20).
// Then: the scans built for AVX2 with the bit instructions (the count of
// a refinement's correction bits had been a library call) and the bit
// reader inlined, 1.08-1.10x; the mask of non-zero values of each block
// kept as the scans set it (no search of the block in each refinement);
// and the coefficient stores kept between pictures: the stores freed
// after each picture had gone back to the system with the picture's own
// memory, and each new picture paid about 1,150 page faults (perf stat)
// where libjpeg-turbo's heap blocks stayed warm. Before and after in
// turn, three runs each, load average 8-11: 1.11-1.19x before, 0.92-0.95x
// after. Progressive encoding in the same runs 0.68-0.72x before,
// 0.73-0.74x after (its scans built for AVX2 too; 0.72-0.73x both in an
// earlier pair of runs).
// Instructions per picture (callgrind, libjpeg-turbo's in brackets):
// encoding 41.1 M before the 16-bit lanes, 30.2 M after (22.8 M), 26.1 M
// before the block writer's locals and 24.3 M after (the row fetched ahead
// saves time, not instructions: the conversion waited on memory); decoding
// 28.9 M, 22.0 M after (26.4 M), 21.5 M with the bit buffer read from the
// top: the decoder runs fewer instructions than
// libjpeg-turbo and loses on the latency of its Huffman loop and on the
// page faults of each new picture.
// Where the instructions go now: encoding: Huffman coding 53 %, FDCT and
// quantisation 17 %, BGR to YCbCr 16 %, MCU bookkeeping the rest. Decoding:
// Huffman decoding 52 %, IDCT 19 %, colour conversion 11 % (after the
// steps of the last line).
// The portable path (plain loops, for processors without AVX2) beside the
// AVX2 one, the "portable" and "avx2" rows of two runs (Release, load
// average 13-16): baseline encode 2.40-2.46x (AVX2 0.97x), progressive
// encode 1.27x (0.72x), progressive decode 1.18-1.21x (0.89-0.90x),
// baseline decode 1.86-1.87x (0.95-0.96x). The AVX2 rows are the figures of the path chosen once per
// stream: before and after in turn, three runs each, 0.93-0.98x / 0.95-0.96x
// baseline encode, 0.68-0.71x / 0.71-0.72x progressive encode.
#include "image/JpegCodec.h"
#include "image/JpegSimd.h"
#include "image/RasterIo.h"
#include "platform/win/WinGlobal.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int kW = 1024, kH = 768;

// Flat land areas, roads and a grid of small labels: what map pictures hold.
const RASTERDESC& MapImage() {
  static RASTERDESC d = [] {
    RASTERDESC r{};
    RasterCreateImage(&r, kW, kH, 24);
    for (int y = 0; y < kH; ++y) {
      uint8_t* row = RasterRow(&r, y);
      for (int x = 0; x < kW; ++x) {
        const int zone = ((x / 160) + (y / 120)) % 4;
        uint8_t b = 230, g = 240, red = 245;
        if (zone == 1) b = 200, g = 230, red = 200;
        if (zone == 2) b = 250, g = 215, red = 180;
        if ((x + 2 * y) % 97 < 4 || (3 * x - y + 4096) % 151 < 3) b = 60, g = 120, red = 230;
        if ((x % 64) < 20 && (y % 48) > 20 && (y % 48) < 30 && ((x * 7 + y * 3) % 5) < 2) b = g = red = 30;
        row[3 * x] = b;
        row[3 * x + 1] = g;
        row[3 * x + 2] = red;
      }
    }
    return r;
  }();
  return d;
}

// The map pictures of the server are progressive at quality 90.
constexpr int kMapQuality = 90;

std::vector<uint8_t> OurEncode(int quality = 75, int mode = 0) {
  RASTERDESC d = MapImage();
  void* block = nullptr;
  SaveJpegDescToMemoryEx(&block, &d, quality, mode);
  // The block is a handle: its bytes are reached through GlobalLock.
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
  std::vector<uint8_t> out(bytes, bytes + RasterGlobalSize(block));
  GlobalUnlock(block);
  RasterGlobalFree(block);
  return out;
}

void OurDecode(const std::vector<uint8_t>& jpg) {
  RASTERDESC d{};
  const int rc = LoadJpegFromMemory(jpg.data(), jpg.size(), &d, nullptr);
  RasterFreeImage(&d);
  if (rc != 0) std::abort();
}

std::vector<uint8_t> TurboEncode(int quality = 75, bool progressive = false) {
  const RASTERDESC& d = MapImage();
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 3;
  c.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.dct_method = JDCT_ISLOW;
  if (progressive) {
    jpeg_simple_progression(&c);
    c.optimize_coding = TRUE;
  }
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = RasterRow(&d, static_cast<int>(c.next_scanline));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(buf, buf + size);
  free(buf);
  return out;
}

void TurboDecode(const std::vector<uint8_t>& jpg, std::vector<uint8_t>* out) {
  jpeg_decompress_struct d;
  jpeg_error_mgr e;
  d.err = jpeg_std_error(&e);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpg.data(), static_cast<unsigned long>(jpg.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGR;
  d.dct_method = JDCT_ISLOW;
  d.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out->data() + static_cast<size_t>(d.output_scanline) * kW * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

// CPU time of this thread in milliseconds: a time slice lost to another
// job of the shared machine does not count.
double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Ours and libjpeg-turbo's one after the other in every iteration (which one
// goes first alternates), so that both meet the same state of the machine;
// the counters are the medians of each side's CPU time and their ratio
// (ours / peer).
template <class Ours, class Peer>
void SideBySide(benchmark::State& state, Ours ours, Peer peer) {
  std::vector<double> a, b;
  bool peerFirst = false;
  for (auto _ : state) {
    auto timed = [](auto&& f) {
      const double t0 = ThreadMs();
      f();
      return ThreadMs() - t0;
    };
    if (peerFirst) {
      b.push_back(timed(peer));
      a.push_back(timed(ours));
    } else {
      a.push_back(timed(ours));
      b.push_back(timed(peer));
    }
    peerFirst = !peerFirst;
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double ourMs = median(a), peerMs = median(b);
  state.counters["ours_ms"] = ourMs;
  state.counters["peer_ms"] = peerMs;
  state.counters["ratio"] = ourMs / peerMs;
}

// Each side-by-side row on each code path: "avx2" is the path this
// processor's pictures take where it has AVX2 (and its bit instructions),
// "portable" the one of every other processor, so that its cost is known.
// The path is chosen for the benchmark's thread; a path the processor lacks
// gives an error row.
bool UsePath(benchmark::State& state, JpegPath path) {
  if (JpegPathAvailable(path)) return true;
  state.SkipWithError("this processor lacks the path");
  return false;
}

void BM_JpegEncodeVsLibjpegTurbo(benchmark::State& state, JpegPath path) {
  if (!UsePath(state, path)) return;
  const JpegPathOverride use(path);
  SideBySide(
      state, [] { benchmark::DoNotOptimize(OurEncode()); }, [] { benchmark::DoNotOptimize(TurboEncode()); });
}
BENCHMARK_CAPTURE(BM_JpegEncodeVsLibjpegTurbo, avx2, JPEG_PATH_AVX2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JpegEncodeVsLibjpegTurbo, portable, JPEG_PATH_PORTABLE)->Unit(benchmark::kMillisecond);

// Progressive with optimal tables (each scan counted, then written), as the
// server writes its map pictures.
void BM_JpegProgressiveEncodeVsLibjpegTurbo(benchmark::State& state, JpegPath path) {
  if (!UsePath(state, path)) return;
  const JpegPathOverride use(path);
  SideBySide(
      state, [] { benchmark::DoNotOptimize(OurEncode(kMapQuality, 1)); },
      [] { benchmark::DoNotOptimize(TurboEncode(kMapQuality, true)); });
}
BENCHMARK_CAPTURE(BM_JpegProgressiveEncodeVsLibjpegTurbo, avx2, JPEG_PATH_AVX2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JpegProgressiveEncodeVsLibjpegTurbo, portable, JPEG_PATH_PORTABLE)
    ->Unit(benchmark::kMillisecond);

// Decoding of our stream of the picture at a quality and mode.
void DecodeSideBySide(benchmark::State& state, JpegPath path, int quality, int mode) {
  if (!UsePath(state, path)) return;
  const JpegPathOverride use(path);
  const auto jpg = OurEncode(quality, mode);
  std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 3);
  SideBySide(state, [&] { OurDecode(jpg); }, [&] { TurboDecode(jpg, &out); });
}

void BM_JpegProgressiveDecodeVsLibjpegTurbo(benchmark::State& state, JpegPath path) {
  DecodeSideBySide(state, path, kMapQuality, 1);
}
BENCHMARK_CAPTURE(BM_JpegProgressiveDecodeVsLibjpegTurbo, avx2, JPEG_PATH_AVX2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JpegProgressiveDecodeVsLibjpegTurbo, portable, JPEG_PATH_PORTABLE)
    ->Unit(benchmark::kMillisecond);

void BM_JpegDecodeVsLibjpegTurbo(benchmark::State& state, JpegPath path) { DecodeSideBySide(state, path, 75, 0); }
BENCHMARK_CAPTURE(BM_JpegDecodeVsLibjpegTurbo, avx2, JPEG_PATH_AVX2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JpegDecodeVsLibjpegTurbo, portable, JPEG_PATH_PORTABLE)->Unit(benchmark::kMillisecond);

// Each side alone, for profiles of one codec.
void BM_JpegEncode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(OurEncode());
}
BENCHMARK(BM_JpegEncode)->Unit(benchmark::kMillisecond);

void BM_JpegProgressiveEncode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(OurEncode(kMapQuality, 1));
}
BENCHMARK(BM_JpegProgressiveEncode)->Unit(benchmark::kMillisecond);

void BM_JpegDecode(benchmark::State& state) {
  const auto jpg = OurEncode();
  for (auto _ : state) OurDecode(jpg);
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);

void BM_JpegProgressiveDecode(benchmark::State& state) {
  const auto jpg = OurEncode(kMapQuality, 1);
  for (auto _ : state) OurDecode(jpg);
}
BENCHMARK(BM_JpegProgressiveDecode)->Unit(benchmark::kMillisecond);

void BM_LibjpegTurboProgressiveDecode(benchmark::State& state) {
  const auto jpg = OurEncode(kMapQuality, 1);
  std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 3);
  for (auto _ : state) TurboDecode(jpg, &out);
}
BENCHMARK(BM_LibjpegTurboProgressiveDecode)->Unit(benchmark::kMillisecond);

void BM_LibjpegTurboEncode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TurboEncode());
}
BENCHMARK(BM_LibjpegTurboEncode)->Unit(benchmark::kMillisecond);

void BM_LibjpegTurboDecode(benchmark::State& state) {
  const auto jpg = OurEncode();
  std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 3);
  for (auto _ : state) TurboDecode(jpg, &out);
}
BENCHMARK(BM_LibjpegTurboDecode)->Unit(benchmark::kMillisecond);

}  // namespace
