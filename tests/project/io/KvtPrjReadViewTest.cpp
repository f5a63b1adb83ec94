// The project reader's view of its file: every answer (positions, lengths,
// bytes, failed seeks) is the plain file's own, the file stands where the
// reader left it once the view is gone, a file cut during the read reads
// short as without the view, and the view writes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "project/KvtPrjTestKit.h"
#include "project/io/KvtPrjReadView.h"
#include "util/HxFile.h"
#include "util/HxMemFile.h"

using namespace prjtest;

namespace {

std::string WriteBytes(const std::string& dir, size_t size) {
  std::vector<char> bytes(size);
  std::mt19937 random(7);
  for (char& b : bytes) b = static_cast<char>(random());
  const std::string path = dir + "/bytes.bin";
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::unique_ptr<HxFile> OpenPlain(const std::string& path) {
  auto file = std::make_unique<HxFile>(HxFile::typePlain);
  const std::u16string name(path.begin(), path.end());
  if (!file->Open(name.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) return nullptr;
  return file;
}

}  // namespace

TEST(KvtPrjReadView, AnswersAsThePlainFileThroughReadsAndSeeks) {
  const std::string path = WriteBytes(TempDir("readview"), 70000);
  std::unique_ptr<HxFile> plain = OpenPlain(path), under = OpenPlain(path);
  ASSERT_TRUE(plain && under);
  plain->Seek(123, CFile::begin);
  under->Seek(123, CFile::begin);
  std::unique_ptr<KvtPrjReadView> view = KvtPrjReadView::Over(under.get());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetLength(), plain->GetLength());
  EXPECT_EQ(view->GetFilePath(), plain->GetFilePath());
  std::mt19937 random(99);
  std::vector<uint8_t> a(40000), b(40000);
  for (int step = 0; step < 4000; ++step) {
    const int op = static_cast<int>(random() % 6);
    if (op < 3) {
      // Small reads from the window, and large ones straight from the file.
      const unsigned n = op == 0 ? static_cast<unsigned>(random() % 40000) : static_cast<unsigned>(random() % 100);
      ASSERT_EQ(view->Read(b.data(), n), plain->Read(a.data(), n)) << step;
      ASSERT_EQ(0, std::memcmp(a.data(), b.data(), n)) << step;
    } else {
      const unsigned from = op == 3 ? CFile::begin : op == 4 ? CFile::current : CFile::end;
      // Offsets before the start, inside, at and past the end.
      const int64_t offset = static_cast<int64_t>(random() % 160000) - 80000;
      ASSERT_EQ(view->Seek(offset, from), plain->Seek(offset, from)) << step << " from " << from << " by " << offset;
    }
    ASSERT_EQ(view->GetPosition(), plain->GetPosition()) << step;
  }
  // Once the view is gone the file stands where the reader left it.
  const uint64_t left = plain->GetPosition();
  view.reset();
  EXPECT_EQ(under->GetPosition(), left);
}

TEST(KvtPrjReadView, FileCutDuringTheReadReadsShortAndTheViewWritesNothing) {
  const std::string path = WriteBytes(TempDir("readview-cut"), 50000);
  std::unique_ptr<HxFile> under = OpenPlain(path);
  ASSERT_TRUE(under);
  std::unique_ptr<KvtPrjReadView> view = KvtPrjReadView::Over(under.get());
  ASSERT_TRUE(view);
  std::filesystem::resize_file(path, 20000);
  EXPECT_EQ(view->GetLength(), 50000u);  // as it was when the read began
  std::vector<uint8_t> buffer(40000);
  EXPECT_EQ(view->Seek(10000, CFile::begin), 10000u);
  EXPECT_EQ(view->Read(buffer.data(), 40000), 10000u);
  EXPECT_EQ(view->GetPosition(), 20000u);
  EXPECT_EQ(view->Read(buffer.data(), 1), 0u);
  EXPECT_THROW(view->Write(buffer.data(), 1), CFileException);
  EXPECT_THROW(view->SetLength(0), CFileException);
  EXPECT_EQ(std::filesystem::file_size(path), 20000u);
}

TEST(KvtPrjReadView, OnlyAPlainOpenFileIsViewed) {
  std::vector<uint8_t> bytes(100, 1);
  HxFile memory(bytes.data(), bytes.size());
  EXPECT_FALSE(KvtPrjReadView::Over(&memory));
  HxFile closed(HxFile::typePlain);
  EXPECT_FALSE(KvtPrjReadView::Over(&closed));
  EXPECT_FALSE(KvtPrjReadView::Over(nullptr));
}
