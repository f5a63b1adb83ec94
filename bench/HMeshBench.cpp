// Height grids: reading a compressed 10,000 x 10,000 mesh block beside a
// plain zlib inflate of the same stream (the reader should reach at least 80%
// of its speed), and the cells a 1024 x 768 view reads from a 20,000 x 20,000
// block file at five zooms (counters: cells read per pixel, at most 4).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshBlockHeader.h"
#include "elev/KvtHWMesh.h"
#include "util/HxEncoding.h"
#include "util/HxMemFile.h"
#include "util/HxXmlFile.h"

namespace {

constexpr int kSide = 10000;

std::unique_ptr<KvtHMesh> BenchMesh(int w, int h) {
  auto m = std::make_unique<KvtHMesh>();
  m->Create(1, _FRECT(0, 0, w, h), 0.01, 1.0, nullptr, w, h, nullptr);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) m->GetData()[static_cast<size_t>(r) * w + c] = (r * 13 + c * 7) % 40000 - 2000;
  return m;
}

const std::string& PackedBlock() {
  static const std::string bytes = [] {
    auto m = BenchMesh(kSide, kSide);
    HxMemFile file;
    m->WriteBinary(&file, 0);
    return std::string(HxXmlMemBytes(file));
  }();
  return bytes;
}

void BM_ReadBinary(benchmark::State& state) {
  std::string bytes = PackedBlock();
  for (auto _ : state) {
    HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
    KvtHMesh m;
    benchmark::DoNotOptimize(m.ReadBinary(&file, 1));
  }
  state.SetBytesProcessed(state.iterations() * 4LL * kSide * kSide);
}
BENCHMARK(BM_ReadBinary)->Unit(benchmark::kMillisecond);

void BM_ZlibInflateSameStream(benchmark::State& state) {
  const std::string& bytes = PackedBlock();
  KvtHMeshBlockHeader h;
  std::memcpy(&h, bytes.data(), sizeof h);
  const size_t at = static_cast<size_t>(h.CellPtr.offset);
  for (auto _ : state) {
    // A fresh buffer each time, as a reader has to allocate its cells.
    std::unique_ptr<Bytef[]> out(new Bytef[4ull * kSide * kSide]);
    uLongf size = 4ull * kSide * kSide;
    benchmark::DoNotOptimize(
        uncompress(out.get(), &size, reinterpret_cast<const Bytef*>(bytes.data() + at), bytes.size() - at));
  }
  state.SetBytesProcessed(state.iterations() * 4LL * kSide * kSide);
}
BENCHMARK(BM_ZlibInflateSameStream)->Unit(benchmark::kMillisecond);

const std::u16string& BlockFile() {
  static const std::u16string path = [] {
    const std::filesystem::path p = std::filesystem::temp_directory_path() / "hmesh-bench-20000.bin";
    const std::u16string wide = HxToWString(p.string(), 65001);
    if (!std::filesystem::exists(p)) {
      // Pasted tile by tile, so the whole grid is never in memory.
      constexpr int kTile = 2000, kGrid = 20000;
      CoordInfo frame;
      _COORDINFO block = frame.Info();
      block.CoordType = 1;
      frame.SetData(block);
      frame.SetRotRect(HxRotRect(_FRECT(0, 0, kGrid, kGrid)));
      KvtHWMesh file;
      file.Create(wide, frame.Info(), kGrid, kGrid, 1.0, 0.01, nullptr);
      auto tile = BenchMesh(kTile, kTile);
      for (int ty = 0; ty < kGrid / kTile; ++ty)
        for (int tx = 0; tx < kGrid / kTile; ++tx) file.WriteGrid(tile->GetData(), kTile, kTile, tx * kTile, ty * kTile);
      file.BuildLevels(nullptr);
      file.Commit();
    }
    return wide;
  }();
  return path;
}

void BM_GetBlocksView(benchmark::State& state) {
  KvtHWMesh file;
  file.OpenRemote(BlockFile());
  const double span = 20000.0 / (1 << state.range(0));  // zoom: the view's width in cells
  const _FRECT view(1000, 1000, 1000 + span, 1000 + span * 768 / 1024);
  double cells = 0;
  for (auto _ : state) {
    int pa = 1024, pd = 768;
    std::unique_ptr<_HWMesh> m(file.GetBlocks(view, &pa, &pd, 0));
    cells = m ? static_cast<double>(m->GetWidth()) * m->GetHeight() : 0;
  }
  state.counters["cells_per_pixel"] = cells / (1024.0 * 768.0);
}
BENCHMARK(BM_GetBlocksView)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
