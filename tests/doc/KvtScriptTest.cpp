/*
 * Checks how a KvtScript keeps its text, flags, events and script path, and how these pass through
 * a document section and back. The section is a head of 160 bytes, followed either by the text and
 * its event pairs or, for an external script, by the path of the script file. Tests build sections
 * with WriteScriptSection or by hand, rewind, and read them into a second object. Another group
 * covers stored paths, which are resolved against the document's folder and must not lead out of
 * it. The last tests feed the older 128-byte head to the same reader.
 */
#include "doc/KvtScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/DocKeys.h"
#include "util/HxMemFile.h"
#include "util/HxScript.h"

namespace {

// Widens byte by byte, which is right for ASCII only; a multi-byte UTF-8 character would become
// several wrong units.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Goes through memcpy because the offset need not be aligned for an int32_t. The caller must make
// sure that four bytes exist at that offset.
int32_t Word(const HxMemFile& f, size_t at) {
  int32_t v;
  std::memcpy(&v, f.GetBufferPtr() + at, 4);
  return v;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A fresh folder under the temporary folder, removed with its files.
struct Folder {
  Folder() {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char name[] = "/tmp/kvtscriptXXXXXX";
    path = mkdtemp(name) ? name : "";
    // The closing slash lets file names simply be appended, and marks the path as a folder when it
    // serves as a base.
    path += "/";
  }
  ~Folder() {
    // The files go first because rmdir removes only an empty folder. A file missing from the list
    // would keep the folder alive.
    for (const std::string& f : files) std::remove((path + f).c_str());
    rmdir(path.c_str());
  }
  std::u16string W(const std::string& name = "") const { return Wide(path + name); }
  void Write(const std::string& name, const std::u16string& text) {
    files.push_back(name);
    HxSaveScriptFile(W(name).c_str(), text.c_str(), 0);
  }
  std::string path;
  std::vector<std::string> files;
};

}  // namespace

TEST(KvtScript, SetScriptReportsChanges) {
  KvtScript s;
  EXPECT_EQ(s.SetScript(u"Sub A\r\nEnd Sub", 0), 1);
  // The result reports a change of text only: the same text with another flag gives 0, yet the
  // flag is stored.
  EXPECT_EQ(s.SetScript(u"Sub A\r\nEnd Sub", 1), 0);
  EXPECT_EQ(s.GetScriptFlags(), 1) << "flags are stored in every case";
  EXPECT_EQ(s.SetScript(u"", 0), 1);
  // Null counts as empty text, so after the empty string nothing has changed.
  EXPECT_EQ(s.SetScript(nullptr, 0), 0);
  EXPECT_EQ(s.SetScriptEvent(3, 0), 0) << "absent reads as 0";
  EXPECT_EQ(s.SetScriptEvent(3, 1), 1);
  EXPECT_EQ(s.SetScriptEvent(3, 1), 0);
  EXPECT_EQ(s.GetScriptEvent(3), 1);
}

TEST(KvtScript, InlineSectionRoundTripsPlainAndProtected) {
  for (int flags : {0, 1}) {
    SCOPED_TRACE(flags);
    KvtScript s;
    s.SetScript(u"MsgBox \"地図\"", flags);
    s.SetScriptEvent(20, 7);
    s.SetScriptEvent(-2, 1);
    HxMemFile f;
    EXPECT_EQ(s.WriteScriptSection(&f), 1);
    EXPECT_EQ(Word(f, 0), 160);
    // The text length in UTF-16 units: six for MsgBox, then a space, two quotes and two ideographs
    // make 11, which take 22 bytes.
    EXPECT_EQ(Word(f, 4), 11);
    EXPECT_EQ(Word(f, 8), flags);
    EXPECT_EQ(Word(f, 12), 2);
    EXPECT_EQ(Word(f, 16), 0);
    // The rest of the head must be zero and not leftover memory.
    for (size_t i = 20; i < 160; ++i) ASSERT_EQ(f.GetBufferPtr()[i], 0) << i;
    EXPECT_EQ(Word(f, 160), 11);
    // Twelve bytes are the six units of MsgBox. They start at 164, after the 160-byte head and the
    // 4-byte length of the string.
    const bool plain = std::memcmp(f.GetBufferPtr() + 164, u"MsgBox", 12) == 0;
    EXPECT_EQ(plain, flags == 0);
    // Events in ascending order after the text.
    EXPECT_EQ(Word(f, 164 + 22), -2);
    EXPECT_EQ(Word(f, 164 + 30), 20);
    EXPECT_EQ(f.GetLength(), 164u + 22 + 16);

    f.Seek(0, CFile::begin);
    KvtScript back;
    EXPECT_EQ(back.ReadScriptSection(&f, nullptr, nullptr), 1);
    EXPECT_EQ(back.GetScriptText(), u"MsgBox \"地図\"");
    EXPECT_EQ(back.GetScriptFlags(), flags);
    EXPECT_EQ(back.GetScriptEvent(20), 7);
    EXPECT_EQ(back.GetScriptEvent(-2), 1);
    EXPECT_FALSE(back.IsScriptExternal());
    // The reader must stop exactly at the end of the section, so that whatever follows it in a
    // document can be read next.
    EXPECT_EQ(f.GetPosition(), f.GetLength());
  }
}

TEST(KvtScript, IncompleteEventPairsKeepTheOldEvents) {
  KvtScript s;
  s.SetScript(u"x", 0);
  s.SetScriptEvent(1, 1);
  s.SetScriptEvent(2, 2);
  HxMemFile f;
  s.WriteScriptSection(&f);
  // Two events take 16 bytes; without the last 3 one whole pair and a part remain. The whole pair
  // must not be applied either: events are replaced together or not at all, while the text is
  // still taken.
  HxMemFile cut(const_cast<BYTE*>(f.GetBufferPtr()), static_cast<unsigned>(f.GetLength() - 3), 0, FALSE);
  KvtScript back;
  back.SetScriptEvent(9, 9);
  back.ReadScriptSection(&cut, nullptr, nullptr);
  EXPECT_EQ(back.GetScriptText(), u"x");
  EXPECT_EQ(back.GetScriptEvent(9), 9);
  EXPECT_EQ(back.GetScriptEvent(1), 0);
}

TEST(KvtScript, ExternalScriptIsWrittenToItsFileAndReadFromTheDocumentFolder) {
  Folder folder;
  // Registered by hand because WriteScriptSection creates this file, not Folder::Write; otherwise
  // the folder could not be removed.
  folder.files.push_back("macro.vbs");
  KvtScript s;
  s.SetScript(u"Sub Main\r\nEnd Sub", 1);
  s.SetScriptExternal(1);
  s.SetScriptPath(folder.W("macro.vbs").c_str());
  HxMemFile f;
  EXPECT_EQ(s.WriteScriptSection(&f), 1);
  EXPECT_EQ(Word(f, 16), 1);
  EXPECT_TRUE(Exists(folder.path + "macro.vbs"));
  std::u16string stored;
  // In an external section the path follows the head directly, in the place of the script text.
  f.Seek(160, CFile::begin);
  ReadFileString(&f, stored, 0);
  EXPECT_EQ(stored, folder.W("macro.vbs"));

  f.Seek(0, CFile::begin);
  KvtScript back;
  std::u16string asStored;
  EXPECT_EQ(back.ReadScriptSection(&f, folder.W().c_str(), &asStored), 1);
  // The third argument receives the path as it was stored, while GetScriptPath gives the one it
  // was resolved to.
  EXPECT_EQ(asStored, folder.W("macro.vbs"));
  EXPECT_EQ(back.GetScriptText(), u"Sub Main\r\nEnd Sub");
  EXPECT_EQ(back.GetScriptFlags(), 2) << "the stored flags plus the file's protected flag";
  EXPECT_TRUE(back.IsScriptExternal());
  EXPECT_EQ(back.GetScriptPath(), folder.W("macro.vbs"));
}

TEST(KvtScript, ScriptFileThatCannotBeWrittenStoresTheTextInstead) {
  KvtScript s;
  s.SetScript(u"text", 0);
  s.SetScriptExternal(1);
  s.SetScriptPath(u"/nonexistent-folder-kvt/x.vbs");
  HxMemFile f;
  EXPECT_EQ(s.WriteScriptSection(&f), 1);
  // The external mark is cleared in the section, so a reader looks for the text in the document
  // and the script is not lost.
  EXPECT_EQ(Word(f, 16), 0);
  f.Seek(0, CFile::begin);
  KvtScript back;
  back.ReadScriptSection(&f, nullptr, nullptr);
  EXPECT_EQ(back.GetScriptText(), u"text");
}

TEST(KvtScript, StoredScriptPathsStayInsideTheDocumentFolder) {
  struct Case {
    const char16_t* stored;
    const char16_t* base;
    std::vector<std::u16string> expect;
  } cases[] = {
      {u"a.vbs", u"/d/doc/", {u"/d/doc/a.vbs"}},
      {u"sub\\a.vbs", u"/d/doc/map.kvt", {u"/d/doc/sub/a.vbs", u"/d/doc/a.vbs"}},
      {u"a.vbs", u"C:\\Maps\\city.kvt", {u"C:\\Maps\\a.vbs"}},
      {u"a.vbs", u"map.kvt", {}},
      {u".\\a.vbs", u"C:\\Data\\", {u"C:\\Data\\a.vbs"}},
      {u"..\\evil.vbs", u"/d/doc/", {u"/d/doc/evil.vbs"}},
      {u"sub\\..\\..\\evil.vbs", u"/d/doc/", {u"/d/doc/evil.vbs"}},
      {u"C:\\Other\\x.vbs", u"/d/doc/", {u"/d/doc/x.vbs"}},
      {u"/etc/passwd", u"/d/doc/", {u"/d/doc/passwd"}},
      {u"\\\\server\\share\\s.vbs", u"/d/doc/", {u"/d/doc/s.vbs"}},
      {u"/d/doc/sub/x.vbs", u"/d/doc/", {u"/d/doc/sub/x.vbs", u"/d/doc/x.vbs"}},
      {u"C:\\DATA\\Doc\\s.vbs", u"c:\\data\\doc\\", {u"c:\\data\\doc\\s.vbs"}},
      {u"C:x.vbs", u"/d/doc/", {u"/d/doc/x.vbs"}},
      {u"x.vbs", u"", {}},
      {u"..", u"/d/doc/", {}},
      {u"", u"/d/doc/", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KvtScriptPathCandidates(c.stored, c.base), c.expect)
        << std::string(c.stored, c.stored + std::char_traits<char16_t>::length(c.stored));
  }
}

// An image whose script section names an external script file.
static HxMemFile* ExternalImage(const std::u16string& storedPath) {
  auto* f = new HxMemFile();
  uint8_t head[160] = {};
  const int32_t fields[5] = {160, 0, 0, 0, 1};
  std::memcpy(head, fields, sizeof fields);
  f->Write(head, sizeof head);
  WriteFileString(f, storedPath, 0);
  f->Seek(0, CFile::begin);
  return f;
}

TEST(KvtScript, ScriptOutsideTheDocumentFolderIsNotRead) {
  Folder outside;
  outside.Write("secret.vbs", u"outside");
  Folder docs;
  // Cuts the 5 characters of /tmp/ and the closing slash: of 21 characters, 15 remain.
  const std::string outsideName = outside.path.substr(5, outside.path.size() - 6);  // "kvtscriptXXXXXX"
  // Both folders lie side by side under /tmp, so the relative path would really reach the file if
  // it were just appended to the base. The second form is the absolute path.
  for (const std::u16string& stored : {Wide("../" + outsideName + "/secret.vbs"), outside.W("secret.vbs")}) {
    std::unique_ptr<HxMemFile> image(ExternalImage(stored));
    KvtScript back;
    EXPECT_EQ(back.ReadScriptSection(image.get(), docs.W().c_str(), nullptr), 0);
    EXPECT_EQ(back.GetScriptText(), u"");
    EXPECT_TRUE(back.IsScriptExternal());
    // Although nothing was read, the path now points into the document's folder, so a later save
    // cannot go to the outside file.
    EXPECT_EQ(back.GetScriptPath(), docs.W("secret.vbs"));
  }

  // Without a base folder nothing is read, and a save does not overwrite the file.
  std::unique_ptr<HxMemFile> image(ExternalImage(outside.W("secret.vbs")));
  KvtScript back;
  EXPECT_EQ(back.ReadScriptSection(image.get(), nullptr, nullptr), 0);
  HxMemFile out;
  // The script is external and has no text at this point; writing it out would empty the file,
  // which the check at the end would show.
  back.WriteScriptSection(&out);
  EXPECT_EQ(Word(out, 16), 1);
  std::u16string text;
  HxLoadScriptFile(outside.W("secret.vbs").c_str(), text);
  EXPECT_EQ(text, u"outside");
}

TEST(KvtScript, ScriptBesideTheDocumentIsFoundByItsNameWhenStoredElsewhere) {
  Folder docs;
  docs.Write("macro.vbs", u"beside");
  std::unique_ptr<HxMemFile> image(ExternalImage(u"D:\\old machine\\maps\\macro.vbs"));
  KvtScript back;
  EXPECT_EQ(back.ReadScriptSection(image.get(), docs.W().c_str(), nullptr), 1);
  EXPECT_EQ(back.GetScriptText(), u"beside");
  EXPECT_EQ(back.GetScriptPath(), docs.W("macro.vbs"));
}

TEST(KvtScript, OlderHeadWithTheVersion1538Key) {
  for (int flags : {0, 1}) {
    SCOPED_TRACE(flags);
    HxMemFile f;
    uint8_t head[128] = {};
    // The second word, the text length in the newer head, is 0 here although text follows, so the
    // reader must take the length from the string itself.
    const int32_t fields[4] = {128, 0, flags, 3};
    std::memcpy(head, fields, sizeof fields);
    f.Write(head, sizeof head);
    WriteFileString(&f, u"old script", flags, DocKeyBlock1538());
    const int32_t pairs[6] = {5, 50, 1, 10, 5, 99};  // event 5 twice: the first stays
    f.Write(pairs, sizeof pairs);
    f.Seek(0, CFile::begin);
    KvtScript s;
    // The older section stores no script path, so reading it must leave the present one alone.
    s.SetScriptPath(u"kept");
    EXPECT_EQ(s.ReadScriptSection(&f, nullptr, nullptr), 1);
    EXPECT_EQ(s.GetScriptText(), u"old script");
    EXPECT_EQ(s.GetScriptFlags(), flags);
    EXPECT_EQ(s.GetScriptEvent(5), 50);
    EXPECT_EQ(s.GetScriptEvent(1), 10);
    EXPECT_EQ(s.GetScriptPath(), u"kept");
  }
  HxMemFile junk;
  // Five bytes cannot hold a head of either size, so the read reports 0.
  junk.Write("short", 5);
  junk.Seek(0, CFile::begin);
  KvtScript s;
  EXPECT_EQ(s.ReadScriptSection(&junk, nullptr, nullptr), 0);
}

// The older script section with its 128-byte head, made by
// tests/fixtures/make_doc_fixtures.py: flags 0 keep the text as it is, flags
// 1 scramble it with the version-1538 key; of two pairs for one event the
// first stays. The current reader hands such a head over by itself.
TEST(KvtScript, OlderHeadOf128BytesReadsPlainAndScrambledTexts) {
  struct Case {
    const char* file;
    int flags;
  } cases[] = {{"script128_plain.bin", 0}, {"script128_scrambled.bin", 1}};
  for (const Case& c : cases) {
    const char* root = std::getenv("KVT_TEST_DATA");
    const std::string path = std::string(root && *root ? root : ".") + "/doc/" + c.file;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr) << path;
    // At most 4096 bytes are read, so a larger fixture would be cut without notice. The vector
    // must outlive both memory files built on it.
    std::vector<BYTE> bytes(4096);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    std::fclose(in);
    HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
    KvtScript script;
    script.SetScriptEvent(9, 9);
    ASSERT_EQ(script.ReadScriptSection(&file, nullptr, nullptr), TRUE) << c.file;
    EXPECT_EQ(script.GetScriptText(), u"Sub Main()\r\n  Open \"地図\"\r\nEnd Sub") << c.file;
    EXPECT_EQ(script.GetScriptFlags(), c.flags);
    // The event set beforehand is gone: a complete list replaces the old events and does not merge
    // with them.
    EXPECT_EQ(script.GetScriptEvents(), (std::map<int, int>{{1, 10}, {3, 30}})) << c.file;
    EXPECT_EQ(file.GetPosition(), bytes.size());

    // Event pairs cut short leave the events as they were.
    HxMemFile cut(bytes.data(), static_cast<unsigned>(bytes.size() - 4), 0, FALSE);
    KvtScript older;
    older.SetScriptEvent(9, 9);
    ASSERT_EQ(older.ReadScriptSection(&cut, nullptr, nullptr), TRUE);
    EXPECT_EQ(older.GetScriptEvents(), (std::map<int, int>{{9, 9}}));
    EXPECT_EQ(older.GetScriptText(), script.GetScriptText());
  }
}
