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
#include "tests/db/MemoHandMade.h"
#include "tests/util/HxTestDir.h"
#include "util/HxCompress.h"
#include "util/HxFile.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

namespace {

// Turns the library's UTF-16 paths into UTF-8, so that they compare directly with HxTestDir paths
// and print as text when a check fails.
std::string U8(const std::u16string& s) { return HxUtf8FromU16(s); }

// Reads in binary mode, so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string and no error, so compare the result with contents that are not empty.
std::string ReadFile(const std::u16string& path) {
  std::ifstream in(U8(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary folder of these tests is a fresh folder of their own.
class MemoFiles : public testing::Test {
protected:
  // Runs before each test on a new fixture object. TMPDIR belongs to the whole process, so it is
  // pointed at tmp_ here and put back in TearDown. The sources differ on purpose: a short
  // repetitive text, 5004 bytes that are nearly all equal, and a name with an upper-case
  // extension.
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    // The value is copied before setenv runs, because changing the variable may invalidate the
    // pointer getenv returned. hadTmp_ tells an unset variable from one set to an empty string.
    if (t) saved_ = t, hadTmp_ = true;
    ::setenv("TMPDIR", tmp_.Path().c_str(), 1);
    src_.Write("a.txt", "first file, first file, first file");
    src_.Write("b.bin", std::string(5000, '\x01') + "tail");
    src_.Write("c.TXT", "third");
  }
  // Also runs after a failed ASSERT in the test body, so later tests in the process do not inherit
  // this test's folder. A variable that was unset before is removed again rather than left empty.
  void TearDown() override {
    if (hadTmp_)
      ::setenv("TMPDIR", saved_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  // Builds the memo from a.txt, b.bin and c.TXT in that order. Selections rely on it: index 0 is
  // a.txt, 1 is b.bin and 2 is c.TXT. The caller owns the memo through the returned pointer.
  std::unique_ptr<MediaMemo> ThreeFiles() {
    CStringArray paths;
    for (const char* n : {"a.txt", "b.bin", "c.TXT"}) paths.Add(src_.WPath(n));
    return std::unique_ptr<MediaMemo>(MemoFromFiles(paths));
  }

  // src_ holds the originals, out_ is the folder passed explicitly for extraction, and tmp_ is
  // where TMPDIR points. Keeping them apart lets a test prove which folder a call wrote to.
  HxTestDir src_, out_, tmp_;
  std::string saved_;
  bool hadTmp_ = false;
};

// One readable path out of two is enough for a memo, but listing and extraction then count just
// the readable file, so both give 1.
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
  // The entry's count is the length of the original file, not of its compressed bytes: 34 for
  // a.txt.
  EXPECT_EQ(entries[0].count, static_cast<int>(src_.Read("a.txt").size()));

  CStringArray out;
  EXPECT_EQ(MemoExtractFiles(memo.get(), out_.WPath().c_str(), out, 0, nullptr), 1);
  ASSERT_EQ(out.GetSize(), 1);
  EXPECT_EQ(U8(out[0]), out_.Path("a.txt"));
  EXPECT_EQ(out_.Read("a.txt"), src_.Read("a.txt"));
  EXPECT_FALSE(out_.Exists("missing.txt"));
}

// A selection holds zero-based positions in the memo, not names. With 0 and 2 selected the call
// returns 2 and index 1, b.bin, is not written.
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

// The result is the size of the path list after the call, not the number of files written: one
// path already in the list plus three extracted gives 4. A null selection means all files.
TEST_F(MemoFiles, ExtractionIntoAFolderOverwritesAndCountsEarlierPaths) {
  std::unique_ptr<MediaMemo> memo = ThreeFiles();
  // Three old bytes stand under a name the memo carries. In a folder named by the caller the plain
  // file is replaced, not kept beside a numbered copy as in the temporary folder.
  out_.Write("b.bin", "old");
  CStringArray out;
  out.Add(u"earlier");
  EXPECT_EQ(memo->ExtractFiles(out_.WPath().c_str(), out, 0, nullptr), 4);
  EXPECT_EQ(out_.Read("b.bin"), src_.Read("b.bin"));
}

// A third argument of 1 asks for information: the list receives the paths that an extraction would
// use, but no file is made. Without a folder those paths lie in the temporary folder.
TEST_F(MemoFiles, InformationOnlyWritesNothing) {
  std::unique_ptr<MediaMemo> memo = ThreeFiles();
  CStringArray out;
  EXPECT_EQ(memo->ExtractFiles(out_.WPath().c_str(), out, 1, nullptr), 3);
  EXPECT_EQ(U8(out[1]), out_.Path("b.bin"));
  CStringArray temp;
  EXPECT_EQ(memo->ExtractFiles(nullptr, temp, 1, nullptr), 3);
  EXPECT_EQ(U8(temp[0]), tmp_.Path("a.txt"));
  // is_empty fails on any entry at all, so an empty placeholder file left behind would be caught
  // too.
  EXPECT_TRUE(std::filesystem::is_empty(out_.Path()));
  EXPECT_TRUE(std::filesystem::is_empty(tmp_.Path()));
}

// An empty folder string selects the temporary folder, as a null one does. A name already taken
// there gets a number before its extension: a.txt, then a-1.txt, then a-2.txt.
TEST_F(MemoFiles, TemporaryExtractionNeverReusesAnExistingFile) {
  std::unique_ptr<MediaMemo> memo = ThreeFiles();
  HxArray<int> first;
  first.Add(0);
  CStringArray once, twice;
  ASSERT_EQ(memo->ExtractFiles(u"", once, 0, &first), 1);
  EXPECT_EQ(U8(once[0]), tmp_.Path("a.txt"));
  // The first copy is changed so that the second extraction would be noticed if it overwrote or
  // handed back the same file.
  tmp_.Write("a.txt", "changed by a viewer");
  ASSERT_EQ(memo->ExtractFiles(u"", twice, 0, &first), 1);
  EXPECT_EQ(U8(twice[0]), tmp_.Path("a-1.txt"));
  EXPECT_EQ(tmp_.Read("a-1.txt"), src_.Read("a.txt"));
  EXPECT_EQ(tmp_.Read("a.txt"), "changed by a viewer");
  // Information only names the next free one.
  CStringArray info;
  // a.txt and a-1.txt both exist by now, so the query answers a-2.txt without creating it.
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

// Extraction keeps what follows the last slash, backslash or drive colon and turns control
// characters into underscores. A name with nothing usable left, such as two dots or a path ending
// in a separator, yields no file and a count of 0.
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
      {u"a\u0001b\u001b[1m\n.txt", "a_b_[1m_.txt"},
      {u"del\u007f\r.txt", "del__.txt"},
  };
  // Each case gets its own target folder, so the emptiness check cannot be upset by a file from an
  // earlier case.
  for (const Case& c : cases) {
    HxTestDir target;
    std::unique_ptr<MediaMemo> memo = HandMadeFilesMemo({{c.stored, "payload"}});
    CStringArray names;
    HxArray<_FILEPTR_S> entries;
    // Reduction to a plain name happens on extraction, not on listing. Code that builds a path
    // from a listed name therefore has to reduce it itself.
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

// Each case breaks one field of a valid one-file block. The file count is at byte 12. The contents
// entry starts at byte 48, with the recorded file size at 52 and the block offset at 56.
// Extraction must give 0 and leave the path list empty.
TEST_F(MemoFiles, DamagedBlocksGiveZeroAndWriteNothing) {
  std::unique_ptr<MediaMemo> good = HandMadeFilesMemo({{u"x.txt", "payload"}});
  const uint64_t size = good->GetSize();
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. Each one edits the
    // copied block in place.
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
    // Damage is done to a fresh copy, so the cases do not add up. The vector is declared before
    // the memo that is built on its bytes and therefore outlives it.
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
  // With one byte missing, the length in the head no longer fits the size passed in, so even
  // listing gives 0.
  CStringArray names;
  HxArray<_FILEPTR_S> entries;
  EXPECT_EQ(cut.ListFiles(names, entries), 0);
}

// A link under exactly the stored name makes extraction skip the entry and return 0. A link that
// differs only in case does not block it: a separate plain file is made, which needs a file system
// that tells case apart.
TEST_F(MemoFiles, ExtractionIntoAFolderNeverWritesThroughALink) {
  // Links planted in the target folder under the names the memo carries: the
  // same case as stored, another case (which a case-insensitive lookup would
  // find) and one whose target does not exist yet.
  struct Case {
    const char* link;       // name of the link in the target folder
    const char* stored;     // name stored in the memo
    bool written;           // whether a plain file of the stored name is made
  } cases[] = {
      {"a.txt", "a.txt", false},
      {"A.TXT", "a.txt", true},
      {"Notes.txt", "notes.TXT", true},
      {"dangling.txt", "dangling.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    HxTestDir target, elsewhere;
    elsewhere.Write("victim", "keep");
    // The dangling link points at a name that does not exist. Writing through it would create that
    // file, which the later check for "made" would reveal.
    const std::string pointee = std::string(c.link) == "dangling.txt" ? elsewhere.Path("made") : elsewhere.Path("victim");
    std::filesystem::create_symlink(pointee, target.Path(c.link));
    std::unique_ptr<MediaMemo> memo = HandMadeFilesMemo({{HxU16FromUtf8(c.stored), "payload"}});
    CStringArray out;
    EXPECT_EQ(memo->ExtractFiles(target.WPath().c_str(), out, 0, nullptr), c.written ? 1 : 0);
    EXPECT_EQ(elsewhere.Read("victim"), "keep");
    EXPECT_FALSE(elsewhere.Exists("made"));
    // The link itself must survive as well: extraction neither follows it nor replaces it with a
    // plain file.
    EXPECT_TRUE(std::filesystem::is_symlink(target.Path(c.link)));
    if (c.written) {
      // symlink_status does not follow links, so this proves that the stored name is itself a
      // regular file and not a link to one.
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target.Path(c.stored))));
      EXPECT_EQ(target.Read(c.stored), "payload");
    }
  }
}

// Entries whose stored bytes do not inflate to the recorded size: nothing is
// left in the folder, not even a file that was there under the name before.
TEST_F(MemoFiles, FailedEntriesLeaveNoPartialFile) {
  // The size 100000 is 0x186A0, stored at byte 52 as A0 86 01 00. Clearing byte 53 records 65696,
  // and setting byte 55 to 0x40 records 1073841824.
  std::unique_ptr<MediaMemo> good = HandMadeFilesMemo({{u"x.txt", std::string(100000, 'x')}});
  const uint64_t size = good->GetSize();
  struct Case {
    const char* what;
    bool existed;  // a plain file of that name was there before
    void (*damage)(std::vector<BYTE>&);
  } cases[] = {
      {"stream cut in the middle", false, [](std::vector<BYTE>& b) { std::memset(b.data() + b.size() - 40, 0x55, 40); }},
      {"recorded size larger", false, [](std::vector<BYTE>& b) { b[48 + 6] ^= 0x01; }},
      {"recorded size smaller", true, [](std::vector<BYTE>& b) { b[48 + 5] = 0; }},
      // 1 GiB recorded for a few hundred stored bytes: refused before a byte is written.
      {"recorded size beyond what deflate reaches", true, [](std::vector<BYTE>& b) { b[48 + 7] = 0x40; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> bytes(good->GetBlock(), good->GetBlock() + size);
    c.damage(bytes);
    MediaMemo memo(bytes.data(), 0, bytes.size());
    HxTestDir target;
    // The old file shows how far extraction got: it is gone if writing had begun, and untouched if
    // the entry was refused beforehand.
    if (c.existed) target.Write("x.txt", "old");
    CStringArray out;
    EXPECT_EQ(memo.ExtractFiles(target.WPath().c_str(), out, 0, nullptr), 0);
    // The expected outcome is chosen by the word "beyond" in the label, so rewording a label can
    // change what its case checks.
    if (std::string(c.what).find("beyond") != std::string::npos)
      EXPECT_EQ(target.Read("x.txt"), "old");
    else
      EXPECT_TRUE(std::filesystem::is_empty(target.Path()));
    // The same damaged entry is tried in the temporary folder. The loop below looks only at the
    // top level of tmp_, so the old x.txt inside the target folder does not count.
    CStringArray temp;
    EXPECT_EQ(memo.ExtractFiles(nullptr, temp, 0, nullptr), 0);
    // (the test folders above are made in the temporary folder too)
    for (const auto& e : std::filesystem::directory_iterator(tmp_.Path())) EXPECT_FALSE(e.is_regular_file()) << e.path();
  }
}

// The makers answer null when there is nothing to store. A sound whose one file is missing gives
// null as well, whereas MemoFromFiles skips a missing path as long as another can be read.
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

// Milliseconds are fixed at 999. File names stop at the second, so this value can come back only
// from the time stored in the memo.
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

// The name is made from the recording time and the duration, not from the source name. The
// duration is padded to at least three digits, so 7 becomes 007 while 12345 stays whole, and the
// extension comes out in lower case.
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

// An information query fills in time and duration but leaves the path empty. ExtractFiles likewise
// answers 1 for a sound without adding a path, so its result is not a list size here.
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

  // With a duration of 0 the same query answers 0, although the memo exists and holds the file.
  std::unique_ptr<MediaMemo> silent(MemoFromSound(src_.WPath("rec.wav").c_str(), Time(2024, 3, 5, 7, 8, 9), 0));
  EXPECT_EQ(silent->ExtractFiles(nullptr, out, 1, nullptr), 0);
}

// Without a folder the name starts with kvt_snd instead of the recording time, and the rest is not
// fixed. The test therefore checks folder, prefix and extension, and reads the file through the
// returned path.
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

// A capture is named from its time alone, with no duration part. The frame header travels with the
// memo and comes back through the same call that writes the picture.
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

  // A capture made without a frame header gives back all zeros. back still holds the 640-pixel
  // header from above, so the comparison proves that the call overwrote it.
  std::unique_ptr<MediaMemo> bare(MemoFromCapture(src_.WPath("shot.jpg").c_str(), Time(2024, 3, 5, 7, 8, 9), nullptr));
  BITMAPINFOHEADER zero{};
  ASSERT_EQ(bare->ExtractCapture(path, &t, &back, 1, nullptr), 1);
  EXPECT_EQ(std::memcmp(&back, &zero, sizeof zero), 0);
  EXPECT_EQ(bare->ExtractFiles(nullptr, info, 1, nullptr), 0);
}

// Asking for the wrong kind gives 0 instead of reading one layout as another. ExtractCapture,
// called on the memo itself, makes the same check.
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

// The time and the duration 5 give kvt20200102-000000-005.wav, the name of the first link. That
// link blocks the write, while the upper-case one leaves room for a separate file.
TEST_F(MemoFiles, SoundIntoAFolderNeverWritesThroughALink) {
  src_.Write("rec.wav", "RIFF....WAVEfmt sound");
  std::unique_ptr<MediaMemo> memo(MemoFromSound(src_.WPath("rec.wav").c_str(), Time(2020, 1, 2, 0, 0, 0), 5));
  ASSERT_TRUE(memo);
  for (const char* link : {"kvt20200102-000000-005.wav", "KVT20200102-000000-005.WAV"}) {
    SCOPED_TRACE(link);
    HxTestDir target, elsewhere;
    elsewhere.Write("victim", "keep");
    std::filesystem::create_symlink(elsewhere.Path("victim"), target.Path(link));
    std::u16string path;
    // Null is accepted for the time and the duration when the caller does not want them.
    const int written = memo->ExtractSound(path, nullptr, nullptr, 0, target.WPath().c_str());
    EXPECT_EQ(elsewhere.Read("victim"), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(target.Path(link)));
    // Beside a link of another case the file is made under its own name.
    const bool sameCase = link[0] == 'k';
    EXPECT_EQ(written, sameCase ? 0 : 1);
    if (!sameCase) EXPECT_EQ(target.Read("kvt20200102-000000-005.wav"), "RIFF....WAVEfmt sound");
  }
}
