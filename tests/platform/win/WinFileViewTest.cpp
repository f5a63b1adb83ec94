// Private views of files: what they show at any offset, that a write into
// one stays in the process, that a file cut short by another program reads
// as zeros where it was lost (logged once, no crash) while a bus error
// elsewhere still ends the process, and that a detached view keeps what it
// showed when the file is rewritten in place.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/WinFileView.h"

namespace {

std::string TempPath(const std::string& name) {
  const char* tmp = std::getenv("KVT_TEST_TMP");
  const std::filesystem::path dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "win-file-view";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>((x >> 16) | 1);  // never zero: a lost byte shows
  }
  return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// As a save or a copy writes: 64 KiB at a time, so that the system's cache
// holds the file in pieces of that size rather than in huge pages.
void WriteInPieces(const std::string& path, const std::vector<uint8_t>& bytes) {
  constexpr size_t kPiece = size_t{64} << 10;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (size_t at = 0; at < bytes.size(); at += kPiece)
    out.write(reinterpret_cast<const char*>(bytes.data() + at),
              static_cast<std::streamsize>(std::min(kPiece, bytes.size() - at)));
  out.flush();
}

// Cuts the file with the system's own program, as another process would.
void CutWithTruncate(const std::string& path, size_t size) {
  const std::string command = "truncate -s " + std::to_string(size) + " '" + path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command << ": coreutils' truncate is needed";
}

struct Fd {
  explicit Fd(const std::string& path, int flags = O_RDONLY) : fd(::open(path.c_str(), flags | O_CLOEXEC)) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

// A file of `pages` pages of the pattern, viewed from `offset` to its end,
// with no damage reported before.
struct Mapped {
  Mapped(const std::string& name, size_t pages, uint64_t offset)
      : path(TempPath(name)), bytes(Pattern(pages * 4096)) {
    WinFileViewsTakeDamaged();
    WriteInPieces(path, bytes);
    Fd file(path);
    view = WinFileView::Map(file.fd, offset, bytes.size() - offset, path);
  }
  std::string path;
  std::vector<uint8_t> bytes;
  std::unique_ptr<WinFileView> view;
};

TEST(WinFileView, ShowsTheRangeAtAnyOffsetAndKeepsWritesToItself) {
  const std::string path = TempPath("range.bin");
  const std::vector<uint8_t> bytes = Pattern(5 * 4096 + 123);
  WriteFile(path, bytes);
  Fd file(path);
  ASSERT_GE(file.fd, 0);
  struct Case {
    uint64_t offset, size;
  };
  for (const Case c : {Case{0, 1}, Case{0, bytes.size()}, Case{1, 4095}, Case{4095, 2}, Case{4096, 4096},
                       Case{5000, bytes.size() - 5000}, Case{bytes.size() - 1, 1}}) {
    SCOPED_TRACE(c.offset);
    std::unique_ptr<WinFileView> view = WinFileView::Map(file.fd, c.offset, c.size, path);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Size(), c.size);
    EXPECT_EQ(std::memcmp(view->Data(), bytes.data() + c.offset, c.size), 0);
    EXPECT_TRUE(view->Contains(view->Data()));
    EXPECT_TRUE(view->Contains(view->Data() + c.size - 1));
    EXPECT_FALSE(view->Contains(view->Data() + c.size));
    EXPECT_FALSE(view->Contains(view->Data() - 1));
    view->Data()[0] ^= 0xFF;  // the process's own copy of that page
    EXPECT_FALSE(view->Damaged());
  }
  EXPECT_EQ(ReadFile(path), bytes);
  EXPECT_EQ(WinFileViewCount(), 0u);
  EXPECT_EQ(WinFileView::Map(file.fd, bytes.size() - 10, 11, path), nullptr);
  EXPECT_EQ(WinFileView::Map(file.fd, bytes.size() + 1, 1, path), nullptr);
  EXPECT_EQ(WinFileView::Map(file.fd, 0, 0, path), nullptr);
  EXPECT_EQ(WinFileView::Map(-1, 0, 1, path), nullptr);
}

// Views of several megabytes: the system may keep their whole 2 MiB pages of
// the file's cache as huge pages, and the view reaches out to the huge pages
// its ends lie in where the file fills them. What the view shows, that a
// write stays in the process, and a cut inside a huge page are the same as
// for any view, whatever the file's length.
TEST(WinFileView, ALargeViewShowsItsRangeAndKeepsWritesWhereverItsHugePagesEnd) {
  constexpr size_t kMiB = size_t{1} << 20;
  struct Case {
    size_t fileBytes;
    uint64_t offset, size;
  };
  for (const Case c : {Case{9 * kMiB + 4096 * 3 + 5, 5000, 7 * kMiB + 17},
                       Case{9 * kMiB + 4096 * 3 + 5, 0, 9 * kMiB + 4096 * 3 + 5},
                       Case{8 * kMiB, 2 * kMiB, 6 * kMiB}, Case{8 * kMiB, 2 * kMiB + 1, 4 * kMiB},
                       Case{5 * kMiB - 1, 4095, 4 * kMiB}}) {
    SCOPED_TRACE(c.fileBytes + c.offset);
    const std::string path = TempPath("large.bin");
    const std::vector<uint8_t> bytes = Pattern(c.fileBytes);
    WriteInPieces(path, bytes);
    Fd file(path);
    std::unique_ptr<WinFileView> view = WinFileView::Map(file.fd, c.offset, c.size, path);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Size(), c.size);
    EXPECT_EQ(std::memcmp(view->Data(), bytes.data() + c.offset, c.size), 0);
    EXPECT_FALSE(view->Contains(view->Data() + c.size));
    EXPECT_FALSE(view->Contains(view->Data() - 1));
    for (const uint64_t at : {uint64_t{0}, c.size / 2, c.size - 1}) view->Data()[at] ^= 0xFF;
    EXPECT_EQ(view->Data()[c.size / 2], bytes[c.offset + c.size / 2] ^ 0xFF);
    view.reset();
    EXPECT_EQ(ReadFile(path), bytes);
    // A second view of the same cache shows the file, not the first one's writes.
    view = WinFileView::Map(file.fd, c.offset, c.size, path);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view->Data(), bytes.data() + c.offset, c.size), 0);
  }
  EXPECT_EQ(WinFileViewCount(), 0u);
}

TEST(WinFileView, ALargeFileCutInsideAHugePageReadsAsZerosFromTheCut) {
  constexpr size_t kMiB = size_t{1} << 20;
  const Mapped m("cut-large.bin", 9 * kMiB / 4096, 3000);
  ASSERT_NE(m.view, nullptr);
  WinFileView* view = m.view.get();
  ASSERT_EQ(std::memcmp(view->Data(), m.bytes.data() + 3000, view->Size()), 0);
  const size_t cut = 5 * kMiB + 12345;
  CutWithTruncate(m.path, cut);
  testing::internal::CaptureStderr();
  size_t kept = 0, lost = 0;
  for (uint64_t i = 0; i < view->Size(); ++i) {
    const uint8_t b = view->Data()[i];
    if (3000 + i < cut) kept += b == m.bytes[3000 + i];
    else lost += b == 0;
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(kept, cut - 3000);
  EXPECT_EQ(lost, m.bytes.size() - cut);
  EXPECT_TRUE(view->Damaged());
  EXPECT_EQ(WinFileViewsTakeDamaged(), std::vector<std::string>{m.path});
}

TEST(WinFileView, AFileCutShortReadsAsZerosWhereItWasLostAndIsReportedOnce) {
  const Mapped m("cut.bin", 64, 100);
  const std::string& path = m.path;
  const std::vector<uint8_t>& bytes = m.bytes;
  WinFileView* view = m.view.get();
  ASSERT_NE(view, nullptr);
  view->Data()[90000] = 0x55;  // a page copied for the process, past the cut: lost all the same
  const size_t cut = 20 * 4096 + 777;
  CutWithTruncate(path, cut);
  testing::internal::CaptureStderr();
  size_t lost = 0, kept = 0;
  for (uint64_t i = 0; i < view->Size(); ++i) {
    const uint8_t b = view->Data()[i];
    if (100 + i < cut) kept += b == bytes[100 + i];
    else lost += b == 0;
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(kept, cut - 100);
  EXPECT_EQ(lost, bytes.size() - cut);
  EXPECT_TRUE(view->Damaged());
  EXPECT_NE(log.find("mapped file cut short while in use, its lost part reads as zeros: " + path), std::string::npos)
      << log;
  EXPECT_EQ(WinFileViewsTakeDamaged(), std::vector<std::string>{path});
  EXPECT_TRUE(WinFileViewsTakeDamaged().empty());
  // The zeros are the process's own pages: written and read like any other.
  view->Data()[view->Size() - 1] = 7;
  EXPECT_EQ(view->Data()[view->Size() - 1], 7);
}

TEST(WinFileViewDeathTest, ABusErrorOutsideEveryViewStillEndsTheProcess) {
  const std::string path = TempPath("outside.bin");
  WriteFile(path, Pattern(8 * 4096));
  EXPECT_DEATH(
      {
        Fd file(path);
        std::unique_ptr<WinFileView> view = WinFileView::Map(file.fd, 0, 4096, path);  // the guard is in place
        auto* raw = static_cast<volatile uint8_t*>(::mmap(nullptr, 8 * 4096, PROT_READ, MAP_PRIVATE, file.fd, 0));
        CutWithTruncate(path, 0);
        std::printf("%d\n", raw[5 * 4096]);
      },
      "");
}

TEST(WinFileView, ADetachedViewKeepsWhatItShowedWhenTheFileIsRewritten) {
  const Mapped m("detach.bin", 16, 10);
  const std::string& path = m.path;
  const std::vector<uint8_t>& bytes = m.bytes;
  WinFileView* view = m.view.get();
  std::unique_ptr<WinFileView> other;
  {
    const std::string elsewhere = TempPath("elsewhere.bin");
    WriteFile(elsewhere, bytes);
    Fd second(elsewhere);
    other = WinFileView::Map(second.fd, 0, bytes.size(), elsewhere);
  }
  ASSERT_NE(view, nullptr);
  ASSERT_NE(other, nullptr);
  uint8_t* const before = view->Data();
  view->Data()[5] = 0;  // an edit made before survives too
  {
    Fd writer(path, O_RDWR);
    WinFileViewsDetach(writer.fd);
    ASSERT_EQ(::ftruncate(writer.fd, 0), 0);
    const std::vector<uint8_t> other = Pattern(100);
    ASSERT_EQ(::write(writer.fd, other.data(), other.size()), 100);
  }
  ASSERT_EQ(view->Data(), before);
  EXPECT_EQ(view->Data()[5], 0);
  EXPECT_EQ(std::memcmp(view->Data() + 6, bytes.data() + 16, bytes.size() - 16), 0);
  EXPECT_FALSE(view->Damaged());
  EXPECT_TRUE(WinFileViewsTakeDamaged().empty());
  // A view of another file is left as it was: still the file's pages.
  EXPECT_EQ(std::memcmp(other->Data(), bytes.data(), bytes.size()), 0);
}

}  // namespace
