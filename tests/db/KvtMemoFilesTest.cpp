// Memos that carry files: attached files (kind 1), sound (6) and capture (7).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtMemo.h"
#include "doc/BlockFile.h"
#include "tests/util/HxTestDir.h"
#include "util/HxCompress.h"
#include "util/HxFile.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

namespace {

std::string U8(const std::u16string& s) { return HxUtf8FromU16(s); }

std::string ReadFile(const std::u16string& path) {
  std::ifstream in(U8(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A kind-1 block written by hand, so that stored names and entries can be
// anything a damaged or hostile file may hold.
std::unique_ptr<MediaMemo> HandMadeFilesMemo(const std::vector<std::pair<std::u16string, std::string>>& files) {
  HxMemFile f(TRUE);
  const int32_t n = static_cast<int32_t>(files.size());
  BYTE head[32] = {};
  std::memcpy(head + 12, &n, 4);
  f.Write(head, 32);
  std::vector<_FILEPTR_S> table(2 * files.size());
  f.Write(table.data(), static_cast<unsigned>(table.size() * 16));
  for (size_t i = 0; i < files.size(); ++i) {
    WriteFilePtrSString(&f, &table[2 * i], files[i].first, 0, 0);
    const uint64_t at = f.GetPosition();
    const uint64_t stored = HxCompressToFile(files[i].second.data(), files[i].second.size(), &f);
    table[2 * i + 1] = {static_cast<int32_t>(stored), static_cast<int32_t>(files[i].second.size()),
                        static_cast<int64_t>(at)};
  }
  f.Seek(32, CFile::begin);
  f.Write(table.data(), static_cast<unsigned>(table.size() * 16));
  const uint64_t size = f.GetLength();
  auto memo = std::make_unique<MediaMemo>();
  memo->AdoptBuilt(f.Detach(), size, kMemoFiles);
  return memo;
}

// The temporary folder of these tests is a fresh folder of their own.
class MemoFiles : public testing::Test {
protected:
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    if (t) saved_ = t, hadTmp_ = true;
    ::setenv("TMPDIR", tmp_.Path().c_str(), 1);
    src_.Write("a.txt", "first file, first file, first file");
    src_.Write("b.bin", std::string(5000, '\x01') + "tail");
    src_.Write("c.TXT", "third");
  }
  void TearDown() override {
    if (hadTmp_)
      ::setenv("TMPDIR", saved_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  std::unique_ptr<MediaMemo> ThreeFiles() {
    CStringArray paths;
    for (const char* n : {"a.txt", "b.bin", "c.TXT"}) paths.Add(src_.WPath(n));
    return std::unique_ptr<MediaMemo>(MemoFromFiles(paths));
  }

  HxTestDir src_, out_, tmp_;
  std::string saved_;
  bool hadTmp_ = false;
};

TEST_F(MemoFiles, MissingFileIsKeptAsANameWithoutContents) {
  CStringArray paths;
  paths.Add(src_.WPath("a.txt"));
  paths.Add(src_.WPath("missing.txt"));
  std::unique_ptr<MediaMemo> memo(MemoFromFiles(paths));
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->GetKind(), kMemoFiles);
  CStringArray names;
  HxArray<_FILEPTR_S> entries;
  ASSERT_EQ(MemoListFiles(memo.get(), names, entries), 1);
  // Only the file name is stored, not the folders it came from.
  EXPECT_EQ(names[0], u"a.txt");
  EXPECT_EQ(entries[0].count, static_cast<int>(src_.Read("a.txt").size()));

  CStringArray out;
  EXPECT_EQ(MemoExtractFiles(memo.get(), out_.WPath().c_str(), out, 0, nullptr), 1);
  ASSERT_EQ(out.GetSize(), 1);
  EXPECT_EQ(U8(out[0]), out_.Path("a.txt"));
  EXPECT_EQ(out_.Read("a.txt"), src_.Read("a.txt"));
  EXPECT_FALSE(out_.Exists("missing.txt"));
}

TEST_F(MemoFiles, SelectionExtractsExactlyTheFilesNamed) {
  std::unique_ptr<MediaMemo> memo = ThreeFiles();
  ASSERT_TRUE(memo);
  HxArray<int> selection;
  selection.Add(0);
  selection.Add(2);
  CStringArray out;
  EXPECT_EQ(memo->ExtractFiles(out_.WPath().c_str(), out, 0, &selection), 2);
  EXPECT_EQ(out_.Read("a.txt"), src_.Read("a.txt"));
  EXPECT_EQ(out_.Read("c.TXT"), "third");
  EXPECT_FALSE(out_.Exists("b.bin"));
}

TEST_F(MemoFiles, ExtractionIntoAFolderOverwritesAndCountsEarlierPaths) {
  std::unique_ptr<MediaMemo> memo = ThreeFiles();
  out_.Write("b.bin", "old");
  CStringArray out;
  out.Add(u"earlier");
  EXPECT_EQ(memo->ExtractFiles(out_.WPath().c_str(), out, 0, nullptr), 4);
  EXPECT_EQ(out_.Read("b.bin"), src_.Read("b.bin"));
}

TEST_F(MemoFiles, InformationOnlyWritesNothing) {
  std::unique_ptr<MediaMemo> memo = ThreeFiles();
  CStringArray out;
  EXPECT_EQ(memo->ExtractFiles(out_.WPath().c_str(), out, 1, nullptr), 3);
  EXPECT_EQ(U8(out[1]), out_.Path("b.bin"));
  CStringArray temp;
  EXPECT_EQ(memo->ExtractFiles(nullptr, temp, 1, nullptr), 3);
  EXPECT_EQ(U8(temp[0]), tmp_.Path("a.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(out_.Path()));
  EXPECT_TRUE(std::filesystem::is_empty(tmp_.Path()));
}

TEST_F(MemoFiles, TemporaryExtractionNeverReusesAnExistingFile) {
  std::unique_ptr<MediaMemo> memo = ThreeFiles();
  HxArray<int> first;
  first.Add(0);
  CStringArray once, twice;
  ASSERT_EQ(memo->ExtractFiles(u"", once, 0, &first), 1);
  EXPECT_EQ(U8(once[0]), tmp_.Path("a.txt"));
  tmp_.Write("a.txt", "changed by a viewer");
  ASSERT_EQ(memo->ExtractFiles(u"", twice, 0, &first), 1);
  EXPECT_EQ(U8(twice[0]), tmp_.Path("a-1.txt"));
  EXPECT_EQ(tmp_.Read("a-1.txt"), src_.Read("a.txt"));
  EXPECT_EQ(tmp_.Read("a.txt"), "changed by a viewer");
  // Information only names the next free one.
  CStringArray info;
  memo->ExtractFiles(nullptr, info, 1, &first);
  EXPECT_EQ(U8(info[0]), tmp_.Path("a-2.txt"));
}

TEST_F(MemoFiles, TemporaryExtractionDoesNotFollowALink) {
  std::unique_ptr<MediaMemo> memo = ThreeFiles();
  out_.Write("victim", "keep");
  std::filesystem::create_symlink(out_.Path("victim"), tmp_.Path("a.txt"));
  HxArray<int> first;
  first.Add(0);
  CStringArray out;
  ASSERT_EQ(memo->ExtractFiles(nullptr, out, 0, &first), 1);
  EXPECT_EQ(U8(out[0]), tmp_.Path("a-1.txt"));
  EXPECT_EQ(out_.Read("victim"), "keep");
}

TEST_F(MemoFiles, StoredNamesAreReducedToPlainFileNames) {
  struct Case {
    std::u16string stored;
    const char* written;  // nullptr: nothing written
  } cases[] = {
      {u"C:\\data\\photos\\cat.jpg", "cat.jpg"},
      {u"..\\..\\escape.txt", "escape.txt"},
      {u"/etc/cron.d/job", "job"},
      {u"C:evil.txt", "evil.txt"},
      {u"..", nullptr},
      {u"C:\\folder\\", nullptr},
  };
  for (const Case& c : cases) {
    HxTestDir target;
    std::unique_ptr<MediaMemo> memo = HandMadeFilesMemo({{c.stored, "payload"}});
    CStringArray names;
    HxArray<_FILEPTR_S> entries;
    ASSERT_EQ(memo->ListFiles(names, entries), 1);
    EXPECT_EQ(names[0], c.stored);  // listing shows what is stored
    CStringArray out;
    const int n = memo->ExtractFiles(target.WPath().c_str(), out, 0, nullptr);
    if (!c.written) {
      EXPECT_EQ(n, 0) << U8(c.stored);
      EXPECT_TRUE(std::filesystem::is_empty(target.Path()));
      continue;
    }
    ASSERT_EQ(n, 1) << U8(c.stored);
    EXPECT_EQ(U8(out[0]), target.Path(c.written));
    EXPECT_EQ(target.Read(c.written), "payload");
  }
}

TEST_F(MemoFiles, DamagedBlocksGiveZeroAndWriteNothing) {
  std::unique_ptr<MediaMemo> good = HandMadeFilesMemo({{u"x.txt", "payload"}});
  const uint64_t size = good->GetSize();
  struct Case {
    const char* what;
    void (*damage)(std::vector<BYTE>&);
  } cases[] = {
      {"count 0", [](std::vector<BYTE>& b) { std::memset(b.data() + 12, 0, 4); }},
      {"count -1", [](std::vector<BYTE>& b) { std::memset(b.data() + 12, 0xFF, 4); }},
      {"table beyond the block", [](std::vector<BYTE>& b) { b[12] = 200; }},
      {"contents beyond the block", [](std::vector<BYTE>& b) { b[48 + 8] = 0x7F; }},
      {"negative offset", [](std::vector<BYTE>& b) { std::memset(b.data() + 48 + 8, 0xFF, 8); }},
      {"stored size differs", [](std::vector<BYTE>& b) { b[48 + 4] = 3; }},
      {"corrupt stream", [](std::vector<BYTE>& b) { std::memset(b.data() + b.size() - 10, 0x55, 10); }},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bytes(good->GetBlock(), good->GetBlock() + size);
    c.damage(bytes);
    MediaMemo memo(bytes.data(), 0, bytes.size());
    HxTestDir target;
    CStringArray out;
    EXPECT_EQ(memo.ExtractFiles(target.WPath().c_str(), out, 0, nullptr), 0) << c.what;
    EXPECT_EQ(out.GetSize(), 0) << c.what;
  }
  // A block cut short of its own length is not a memo at all.
  MediaMemo cut(good->GetBlock(), 0, size - 1);
  CStringArray names;
  HxArray<_FILEPTR_S> entries;
  EXPECT_EQ(cut.ListFiles(names, entries), 0);
}

TEST_F(MemoFiles, EmptyListsAndPathsGiveNull) {
  CStringArray none;
  EXPECT_EQ(MemoFromFiles(none), nullptr);
  EXPECT_EQ(MemoFromFile(nullptr), nullptr);
  EXPECT_EQ(MemoFromFile(u""), nullptr);
  SYSTEMTIME t{};
  EXPECT_EQ(MemoFromSound(u"", t, 10), nullptr);
  EXPECT_EQ(MemoFromSound(src_.WPath("missing.wav").c_str(), t, 10), nullptr);
  EXPECT_EQ(MemoFromCapture(nullptr, t, nullptr), nullptr);
}

SYSTEMTIME Time(int y, int mo, int d, int h, int mi, int s) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  t.wMilliseconds = 999;
  return t;
}

TEST_F(MemoFiles, SoundIsNamedFromItsTimeAndDuration) {
  src_.Write("rec.WAV", "RIFF....WAVEfmt sound");
  src_.Write("rec.wma", "wma sound");
  struct Case {
    const char* source;
    int duration;
    const char* name;
  } cases[] = {
      {"rec.WAV", 12345, "kvt20240305-070809-12345.wav"},
      {"rec.WAV", 7, "kvt20240305-070809-007.wav"},
      {"rec.wma", 500, "kvt20240305-070809-500.wma"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<MediaMemo> memo(MemoFromSound(src_.WPath(c.source).c_str(), Time(2024, 3, 5, 7, 8, 9), c.duration));
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->GetKind(), kMemoSound);
    std::u16string path;
    SYSTEMTIME t{};
    int duration = 0;
    ASSERT_EQ(MemoGetSound(memo.get(), path, &t, &duration, 0, out_.WPath().c_str()), 1);
    EXPECT_EQ(U8(path), out_.Path(c.name));
    EXPECT_EQ(out_.Read(c.name), src_.Read(c.source));
    EXPECT_EQ(duration, c.duration);
    EXPECT_EQ(t.wMilliseconds, 999);
  }
}

TEST_F(MemoFiles, SoundInformationOnly) {
  src_.Write("rec.wav", "sound");
  std::unique_ptr<MediaMemo> memo(MemoFromSound(src_.WPath("rec.wav").c_str(), Time(2024, 3, 5, 7, 8, 9), 2500));
  std::u16string path;
  SYSTEMTIME t{};
  int duration = 0;
  ASSERT_EQ(memo->ExtractSound(path, &t, &duration, 1, nullptr), 1);
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(t.wYear, 2024);
  EXPECT_EQ(duration, 2500);
  CStringArray out;
  EXPECT_EQ(memo->ExtractFiles(nullptr, out, 1, nullptr), 1);
  EXPECT_EQ(out.GetSize(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(tmp_.Path()));

  std::unique_ptr<MediaMemo> silent(MemoFromSound(src_.WPath("rec.wav").c_str(), Time(2024, 3, 5, 7, 8, 9), 0));
  EXPECT_EQ(silent->ExtractFiles(nullptr, out, 1, nullptr), 0);
}

TEST_F(MemoFiles, SoundWithoutFolderGoesToANewTemporaryFile) {
  src_.Write("rec.wav", "sound bytes");
  std::unique_ptr<MediaMemo> memo(MemoFromSound(src_.WPath("rec.wav").c_str(), Time(2024, 1, 2, 3, 4, 5), 10));
  CStringArray out;
  ASSERT_EQ(memo->ExtractFiles(nullptr, out, 0, nullptr), 1);
  const std::filesystem::path p(U8(out[0]));
  EXPECT_EQ(p.parent_path().string(), tmp_.Path());
  EXPECT_EQ(p.filename().string().rfind("kvt_snd", 0), 0u);
  EXPECT_EQ(p.extension().string(), ".wav");
  EXPECT_EQ(ReadFile(out[0]), "sound bytes");
}

TEST_F(MemoFiles, CaptureKeepsItsFrameHeader) {
  src_.Write("shot.jpg", "\xFF\xD8 jpeg bytes");
  BITMAPINFOHEADER frame{};
  frame.biSize = 40;
  frame.biWidth = 640;
  frame.biHeight = 480;
  std::unique_ptr<MediaMemo> memo(MemoFromCapture(src_.WPath("shot.jpg").c_str(), Time(2024, 3, 5, 7, 8, 9), &frame));
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->GetKind(), kMemoCapture);
  std::u16string path;
  SYSTEMTIME t{};
  BITMAPINFOHEADER back{};
  ASSERT_EQ(MemoGetCapture(memo.get(), path, &t, &back, 0, out_.WPath().c_str()), 1);
  EXPECT_EQ(U8(path), out_.Path("kvt20240305-070809.jpg"));
  EXPECT_EQ(out_.Read("kvt20240305-070809.jpg"), src_.Read("shot.jpg"));
  EXPECT_EQ(back.biWidth, 640);
  CStringArray info;
  EXPECT_EQ(memo->ExtractFiles(nullptr, info, 1, nullptr), 1);

  std::unique_ptr<MediaMemo> bare(MemoFromCapture(src_.WPath("shot.jpg").c_str(), Time(2024, 3, 5, 7, 8, 9), nullptr));
  BITMAPINFOHEADER zero{};
  ASSERT_EQ(bare->ExtractCapture(path, &t, &back, 1, nullptr), 1);
  EXPECT_EQ(std::memcmp(&back, &zero, sizeof zero), 0);
  EXPECT_EQ(bare->ExtractFiles(nullptr, info, 1, nullptr), 0);
}

TEST_F(MemoFiles, KindsAreCheckedByTheFreeReaders) {
  src_.Write("rec.wav", "sound");
  std::unique_ptr<MediaMemo> sound(MemoFromSound(src_.WPath("rec.wav").c_str(), Time(2024, 3, 5, 7, 8, 9), 5));
  std::unique_ptr<MediaMemo> files = ThreeFiles();
  std::u16string path;
  SYSTEMTIME t{};
  int duration = 0;
  BITMAPINFOHEADER frame{};
  EXPECT_EQ(MemoGetSound(files.get(), path, &t, &duration, 1, nullptr), 0);
  EXPECT_EQ(MemoGetCapture(sound.get(), path, &t, &frame, 1, nullptr), 0);
  CStringArray names;
  HxArray<_FILEPTR_S> entries;
  EXPECT_EQ(MemoListFiles(sound.get(), names, entries), 0);
  EXPECT_EQ(sound->ExtractCapture(path, &t, &frame, 1, nullptr), 0);
}

}  // namespace
