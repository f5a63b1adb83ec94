// A project's coordinates through a private file view (WinFileView) beside
// the plain private mapping laid in with one call, each reading every page
// of a file of its own of the same bytes, as written by a copy or a save.
// The view's first round, which has the file's cache laid out in huge pages,
// is apart (ours_first_ms); from then on both read a cache that stays so for
// the view's file only.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchAlternate.h"
#include "platform/win/WinFileView.h"

namespace {

std::string WrittenFile(const std::string& name, size_t bytes) {
  const char* tmp = std::getenv("KVT_BENCH_TMP");
  const std::filesystem::path dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "file-view-bench";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  std::vector<uint8_t> data(bytes);
  uint32_t x = 1;
  for (uint8_t& b : data) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  // Written 64 KiB at a time, as a copy or a save writes: the cache then
  // holds the file in pieces of that size.
  constexpr size_t kPiece = size_t{64} << 10;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  for (size_t at = 0; at < bytes; at += kPiece) {
    const size_t n = std::min(kPiece, bytes - at);
    if (::write(fd, data.data() + at, n) != static_cast<ssize_t>(n)) std::abort();
  }
  if (::fsync(fd) != 0) std::abort();
  ::close(fd);
  return path;
}

uint64_t ReadPages(const uint8_t* p, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; i += 4096) sum += p[i];
  return sum;
}

void BM_FileViewReadAll(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  constexpr uint64_t kOffset = 0xb000;  // where a project's coordinates begin
  const std::string ours = WrittenFile("ours.bin", bytes), peer = WrittenFile("peer.bin", bytes);
  const int oursFd = ::open(ours.c_str(), O_RDONLY | O_CLOEXEC), peerFd = ::open(peer.c_str(), O_RDONLY | O_CLOEXEC);
  uint64_t sums[2] = {};
  BenchAlternate(
      state,
      [&] {
        std::unique_ptr<WinFileView> view = WinFileView::Map(oursFd, kOffset, bytes - kOffset, ours);
        sums[0] += ReadPages(view->Data(), view->Size());
      },
      [&] {
        const size_t length = (bytes - kOffset) & ~size_t{4095};
        void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, peerFd, kOffset);
        ::madvise(base, length, MADV_POPULATE_READ);
        sums[1] += ReadPages(static_cast<const uint8_t*>(base), length);
        ::munmap(base, length);
      });
  benchmark::DoNotOptimize(sums);
  ::close(oursFd);
  ::close(peerFd);
}
BENCHMARK(BM_FileViewReadAll)->ArgName("MiB")->Arg(12)->Arg(48)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
