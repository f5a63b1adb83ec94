// A settings file is a snapshot: once a version is in use, a later one
// replaces it only when it is whole. A file removed, emptied, cut within a
// line or cut before a section while it is written leaves the version in use
// serving, and each refusal is noted once; a whole change, or an operator's
// reload, is taken and noted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HxTestDir.h"
#include "util/HxIniFile.h"

namespace {

std::mutex g_notesLock;
std::vector<std::string> g_notes;

void KeepNote(const std::string& line) {
  const std::lock_guard<std::mutex> hold(g_notesLock);
  g_notes.push_back(line);
}

// Collects the notes of the settings reader for the scope of a test.
class NoteCapture {
public:
  NoteCapture() {
    Taken();
    HxIniSetNoteSink(&KeepNote);
  }
  ~NoteCapture() { HxIniSetNoteSink(nullptr); }
  NoteCapture(const NoteCapture&) = delete;
  NoteCapture& operator=(const NoteCapture&) = delete;
  // The notes since the last call.
  std::vector<std::string> Taken() {
    const std::lock_guard<std::mutex> hold(g_notesLock);
    std::vector<std::string> out;
    out.swap(g_notes);
    return out;
  }
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

std::u16string ReadKey(const std::u16string& file, const char16_t* section, const char16_t* key) {
  return HxIniRead(file, section, key).value_or(u"-");
}

constexpr char kGood[] = "[A]\na=1\n[B]\nb=2\n";

// A file of two sections, read once (the version in use), its notes collected.
class HxIniFileSnapshot : public ::testing::Test {
protected:
  void SetUp() override {
    m_dir.Write("Kvt.ini", kGood);
    ASSERT_EQ(ReadKey(file, u"A", u"a"), u"1");
  }
  void Write(const char* bytes) { m_dir.Write("Kvt.ini", bytes); }
  void Remove() { ASSERT_EQ(std::remove(m_dir.Path("Kvt.ini").c_str()), 0); }
  HxTestDir m_dir;
  const std::u16string file = m_dir.WPath("Kvt.ini");
  NoteCapture notes;
};

}  // namespace

TEST(HxIniFileSnapshotCases, AVersionThatIsNotWholeLeavesTheOneInUseAndIsNotedOnce) {
  struct Case {
    const char* what;
    const char* bytes;  // null: the file is removed
    const char* note;   // what the refusal says
  };
  const Case cases[] = {
      {"removed", nullptr, "is missing"},
      {"emptied", "", "is empty"},
      {"only a comment left", "; kept for later\n", "is empty"},
      {"cut within a line", "[A]\na=1\n[B]\nb", "does not end with a line end"},
      {"cut before a section", "[A]\na=5\n", "has no section [B] of the settings in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HxTestDir dir;
    const std::u16string file = dir.WPath("Kvt.ini");
    dir.Write("Kvt.ini", kGood);
    NoteCapture notes;
    ASSERT_EQ(ReadKey(file, u"A", u"a"), u"1");
    const uint64_t version = HxIniVersion(file);
    EXPECT_TRUE(notes.Taken().empty()) << "the first version is taken as it is";
    if (c.bytes) dir.Write("Kvt.ini", c.bytes);
    else ASSERT_EQ(std::remove(dir.Path("Kvt.ini").c_str()), 0);
    for (int read = 0; read < 3; ++read) {
      EXPECT_EQ(ReadKey(file, u"A", u"a"), u"1");
      EXPECT_EQ(ReadKey(file, u"B", u"b"), u"2");
    }
    EXPECT_EQ(HxIniVersion(file), version);
    const std::vector<std::string> said = notes.Taken();
    ASSERT_EQ(said.size(), 1u) << Joined(said);
    EXPECT_NE(said[0].find(c.note), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("the settings in use are kept"), std::string::npos) << said[0];
    // A write now would put one key, or the version in use, over what the
    // file holds: it is not made.
    const std::u16string value = u"3";
    EXPECT_EQ(HxIniWrite(file, u"A", u"c", &value), 0);
    EXPECT_EQ(dir.Exists("Kvt.ini"), c.bytes != nullptr);
    // The whole file again is taken, and said.
    dir.Write("Kvt.ini", "[A]\na=7\n[B]\nb=2\n");
    EXPECT_EQ(ReadKey(file, u"A", u"a"), u"7");
    EXPECT_NE(HxIniVersion(file), version);
    const std::string taken = Joined(notes.Taken());
    EXPECT_NE(taken.find("read again (changed): 2 sections, 2 keys"), std::string::npos) << taken;
  }
}

TEST_F(HxIniFileSnapshot, AnOperatorsReloadTakesAWholeFileThatDropsASectionButNoMissingOne) {
  Write("[A]\na=5");
  EXPECT_EQ(ReadKey(file, u"A", u"a"), u"1") << "written just now, cut short";
  EXPECT_EQ(HxIniReload(file), 1);
  EXPECT_EQ(ReadKey(file, u"A", u"a"), u"5");
  EXPECT_EQ(ReadKey(file, u"B", u"b"), u"-");
  EXPECT_NE(Joined(notes.Taken()).find("read again (on request): 1 sections, 1 keys"), std::string::npos);
  Remove();
  EXPECT_EQ(HxIniReload(file), 0);
  EXPECT_EQ(ReadKey(file, u"A", u"a"), u"5");
  EXPECT_NE(Joined(notes.Taken()).find("is missing: the settings in use are kept"), std::string::npos);
}

// A file that lacks a section, or its final line end, once nothing has
// written it for longer than a writer pauses, is what the file holds: taken.
TEST_F(HxIniFileSnapshot, AVersionCutShortIsTakenOnceTheFileIsQuiet) {
  Write("[A]\na=6");
  std::u16string a = ReadKey(file, u"A", u"a");
  EXPECT_EQ(a, u"1");
  for (int i = 0; i < 100 && a == u"1"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    a = ReadKey(file, u"A", u"a");
  }
  EXPECT_EQ(a, u"6");
  const std::vector<std::string> said = notes.Taken();
  ASSERT_EQ(said.size(), 2u) << Joined(said);
  EXPECT_NE(said[0].find("does not end with a line end"), std::string::npos) << said[0];
  EXPECT_NE(said[1].find("read again (changed)"), std::string::npos) << said[1];
}

// A file forgotten (a settings target named anew) is read as it is, even
// removed: its first read again.
TEST_F(HxIniFileSnapshot, AFileForgottenIsReadAsItIs) {
  Remove();
  EXPECT_EQ(ReadKey(file, u"A", u"a"), u"1");
  HxIniForget(file);
  EXPECT_EQ(ReadKey(file, u"A", u"a"), u"-");
  Write("[A]\na=4\n");
  EXPECT_EQ(ReadKey(file, u"A", u"a"), u"4");
}
