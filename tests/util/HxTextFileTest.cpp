#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "HxTestDir.h"
#include "util/HxFile.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxTextFile.h"

namespace {
// A reader over a copy of the bytes (the reader owns and deletes the file).
std::vector<std::u16string> Lines(const std::string& bytes, int size = 256) {
  auto* f = new HxMemFile(TRUE);
  f->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  f->SeekToBegin();
  HxTextReader r(f);
  std::vector<std::u16string> out;
  std::vector<char16_t> buf(static_cast<size_t>(size));
  while (r.ReadLineW(buf.data(), size)) out.emplace_back(buf.data());
  return out;
}
using L = std::vector<std::u16string>;
}  // namespace

TEST(HxTextReader, LineEndsAndEndMark) {
  EXPECT_EQ(Lines("a\r\nb\nc"), (L{u"a", u"b", u"c"}));
  EXPECT_EQ(Lines("a\r\n\r\nb\r\n"), (L{u"a", u"", u"b"}));
  EXPECT_EQ(Lines("a\nb\n\x1A"), (L{u"a", u"b"}));
  EXPECT_EQ(Lines("a\rb\n"), (L{u"a\rb"}));
  EXPECT_EQ(Lines("abcdefgh\n", 4), (L{u"abc", u"def", u"gh"}));
}

TEST(HxTextReader, MarksChooseTheEncoding) {
  EXPECT_EQ(Lines("\xEF\xBB\xBF\xE5\x9C\xB0\r\nx"), (L{u"\u5730", u"x"}));
  EXPECT_EQ(Lines(std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10)), (L{u"a", u"b"}));
  EXPECT_EQ(Lines(std::string("\xFE\xFF\0a\0\n\0b", 8)), (L{u"a", u"b"}));
  // No mark: Shift_JIS through the OEM code page, UTF-8 when that is no text of it.
  EXPECT_EQ(Lines("\x92\x6E\x90\x7D\n"), (L{u"\u5730\u56F3"}));
  EXPECT_EQ(Lines("\xE5\x9C\xB0\xE5\x9B\xB3\n"), (L{u"\u5730\u56F3"}));
}

TEST(HxTextReader, WritesAreBufferedAndPositionsAreLogical) {
  HxTestDir dir;
  {
    HxTextReader w(HxOpenWriteFile(dir.WPath("out.txt").c_str()));
    w.WriteLine(u"abc\r\n");
    EXPECT_EQ(w.GetPosition(), 5u);
    EXPECT_EQ(dir.Read("out.txt").size(), 0u);
  }
  EXPECT_EQ(dir.Read("out.txt"), "abc\r\n");
  dir.Write("in.txt", "first line\nsecond\n");
  HxTextReader r(HxOpenReadFile(dir.WPath("in.txt").c_str()));
  char line[64];
  ASSERT_EQ(r.ReadLine(line, 64), 1);
  EXPECT_EQ(r.GetPosition(), 11u);
}

TEST(HxToUtf16File, DeclarationAndMarks) {
  auto convert = [](const std::string& bytes) {
    HxMemFile f(TRUE);
    f.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    f.SeekToBegin();
    CFile* t = HxToUtf16File(&f);
    std::u16string s;
    char16_t u;
    while (t->Read(&u, 2) == 2 && u) s += u;
    if (t != &f) delete t;
    return s;
  };
  EXPECT_EQ(convert("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xE5\x9C\xB0</a>"),
            u"<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\u5730</a>");
  EXPECT_EQ(convert("<?xml version='1.0' encoding='Shift_JIS'?>\x92\x6E"), u"<?xml version='1.0' encoding='Shift_JIS'?>\u5730");
  EXPECT_EQ(convert("\xEF\xBB\xBFok"), u"ok");
  EXPECT_EQ(convert(std::string("\xFE\xFF\0o\0k", 6)), u"ok");
}

TEST(HxToUtf16File, WholeFileByPath) {
  HxTestDir dir;
  dir.Write("t.txt", "\xEF\xBB\xBF\xE5\x9C\xB0 map");
  std::u16string text;
  EXPECT_GT(HxReadTextFileW(dir.WPath("t.txt").c_str(), text), 0u);
  EXPECT_EQ(text, u"\u5730 map");
  EXPECT_EQ(HxReadTextFileW(dir.WPath("none.txt").c_str(), text), 0u);
}

TEST(HxTextReader, Utf16LinesAnswerTheirLengthAndOneMoreForALineEnd) {
  struct Case {
    std::string units;  // UTF-16 little-endian, after the mark
    int size;
    std::vector<std::pair<int, std::u16string>> lines;
  };
  const Case cases[] = {
      {std::string("a\0b\0\n\0c\0", 8), 16, {{3, u"ab"}, {1, u"c"}}},
      {std::string("\r\0\n\0x\0\r\0\n\0", 10), 16, {{1, u""}, {2, u"x"}}},
      {std::string("a\0b\0c\0d\0e\0", 10), 16, {{5, u"abcde"}}},
      {std::string("a\0b\0c\0", 6), 3, {{2, u"ab"}, {1, u"c"}}},
      {std::string("a\0\n\0\x1A\0", 6), 16, {{2, u"a"}}},
      {std::string("\x1A\0z\0", 4), 2, {}},
  };
  for (const Case& c : cases) {
    auto* f = new HxMemFile(TRUE);
    std::string bytes = std::string("\xFF\xFE") + c.units;
    f->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    f->SeekToBegin();
    HxTextReader r(f);
    std::vector<char16_t> buf(static_cast<size_t>(c.size));
    std::vector<std::pair<int, std::u16string>> got;
    for (int n; (n = r.ReadLineUtf16(buf.data(), c.size)) != 0;) got.emplace_back(n, buf.data());
    EXPECT_EQ(got, c.lines) << (&c - cases);
  }
}

// Pending text that cannot be written: an explicit flush raises the file's
// exception; a writer destroyed with such text left in it does not.
TEST(HxTextReader, PendingTextThatCannotBeWrittenAtTheEndIsNotThrownFromTheDestructor) {
  ASSERT_TRUE(std::filesystem::exists("/dev/full")) << "the test needs /dev/full";
  for (bool flushFirst : {true, false}) {
    auto file = std::make_unique<HxFile>(HxFile::typePlain);
    ASSERT_TRUE(file->Open(u"/dev/full", CFile::modeWrite));
    HxTextReader w(file.release());
    EXPECT_EQ(w.WriteLine(u"abc\r\n"), 1);
    if (flushFirst) {
      EXPECT_THROW(w.FlushOutput(), CFileException);
    }
  }
}
