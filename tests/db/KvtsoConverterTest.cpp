// The outside converter's client side against fake converters that the tests
// write as shell scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtsoConverter.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"

namespace {

// Points the settings at a converter script (and a time-out) for one test.
class ConverterSettings {
public:
  ConverterSettings(HxTestDir& dir, const std::string& script, int timeout = 300) {
    if (!script.empty()) {
      dir.Write("kvtso", "#!/bin/sh\n" + script);
      chmod(dir.Path("kvtso").c_str(), 0755);
    }
    dir.Write("c.ini", "[Kvtso]\nPath=" + dir.Path("kvtso") + "\nTimeoutSec=" + std::to_string(timeout) + "\n");
    HxConfSetTarget(dir.WPath("c.ini").c_str());
  }
  ~ConverterSettings() { HxConfSetTarget(u"@None"); }
};

// The parameter file's lines as the converter saw them (copied to params.txt).
std::vector<std::string> ConverterLines(HxTestDir& dir) {
  const std::string text = dir.Read("params.txt");
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

int CountKvtFiles() {
  int n = 0;
  const char* base = std::getenv("TMPDIR");
  for (const auto& e : std::filesystem::directory_iterator(base && *base ? base : "/tmp"))
    if (e.path().filename().string().rfind("KVT", 0) == 0) ++n;
  return n;
}

TEST(KvtsoConverter, ImportLoadsTheProducedTableAndKeepsTheLink) {
  HxTestDir dir;
  KvtDb source;
  source.InsertField(new KvtDbField(kFtInteger));
  source.SetRecordCount(3);
  source.SetText(0, 3, u"33");
  int error = 0;
  ASSERT_EQ(source.Save(dir.WPath("src.ndv"), &error), TRUE);
  // Line 6 names the table file to make; the messages go to the -msgfn file.
  ConverterSettings settings(dir, "cp \"$3\" '" + dir.Path("params.txt") + "'\n" +
                                      "out=$(sed -n 6p \"$3\" | tr -d '\\r')\n"
                                      "cp '" + dir.Path("src.ndv") + "' \"$out\"\n"
                                      "printf '変換しました' > \"$5\"\n");
  KvtDbAdoLink link;
  link.Mode = 2;
  link.Connect = u"Driver={X}";
  link.User = u"u";
  link.SQL = u"SELECT * FROM t";
  KvtDb t;
  t.SetTitle(u"kept");
  std::u16string messages;
  KvtsoConverter converter;
  ASSERT_EQ(converter.Exists(), 1);
  ASSERT_EQ(converter.Import(link, &t, &messages), 1);
  EXPECT_EQ(t.GetRecordCount(), 3);
  EXPECT_EQ(t.GetTextString(0, 3), u"33");
  EXPECT_EQ(t.IsAdoLinked(), 1);
  EXPECT_EQ(t.GetAdoLink().SQL, u"SELECT * FROM t");
  EXPECT_EQ(t.GetPathName(), u"");
  EXPECT_EQ(messages, u"変換しました\r\n");
  const std::vector<std::string> lines = ConverterLines(dir);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Driver={X}");
  EXPECT_EQ(lines[3], "");  // Mode 2: no table name
  EXPECT_EQ(lines[4], "SELECT * FROM t");
  EXPECT_FALSE(std::filesystem::exists(lines[5]));  // the exchange file is gone
}

TEST(KvtsoConverter, ExportWithoutChosenFieldsWritesAnEmptySeventhLine) {
  HxTestDir dir;
  ConverterSettings settings(dir, "cp \"$3\" '" + dir.Path("params.txt") + "'\n");
  KvtDb t;
  t.InsertField(new KvtDbField(kFtString));
  KvtsoConverter converter;
  std::u16string messages;
  ASSERT_EQ(converter.Export(&t, u"c", u"u", u"p", u"T", 1, 0x1000, nullptr, &messages), 1);
  std::vector<std::string> lines = ConverterLines(dir);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[4], "1");
  EXPECT_EQ(lines[5], "4096");
  EXPECT_EQ(lines[6], "");
  const std::vector<int> fields = {0, 2};
  ASSERT_EQ(converter.Export(&t, u"c", u"u", u"p", u"T", 0, 0, &fields, &messages), 1);
  lines = ConverterLines(dir);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[6], "0,2");
}

// The table list: the fourth line names the file the converter writes its
// table names into, one a line in code page 932; empty lines are no names.
TEST(KvtsoConverter, ListTablesReadsTheNamesTheConverterWrote) {
  HxTestDir dir;
  ConverterSettings settings(dir, "cp \"$3\" '" + dir.Path("params.txt") + "'\n" +
                                      "out=$(sed -n 4p \"$3\" | tr -d '\\r')\n"
                                      "printf 'roads\\r\\n\\r\\n\\223\\214\\213\\236\\r\\nlast' > \"$out\"\n");
  KvtDbAdoLink link;
  link.Connect = u"DSN=x";
  link.User = u"u";
  link.Password = u"p";
  KvtsoConverter converter;
  std::vector<std::u16string> tables;
  std::u16string messages;
  ASSERT_EQ(converter.ListTables(link, tables, &messages), 1);
  EXPECT_EQ(tables, (std::vector<std::u16string>{u"roads", u"東京", u"last"}));
  const std::vector<std::string> lines = ConverterLines(dir);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "DSN=x");
  EXPECT_EQ(lines[2], "p");
  EXPECT_FALSE(std::filesystem::exists(lines[3]));  // the list file is gone with the call
}

// A temporary folder of the test's own while it lives: other test programs
// running beside it make and remove files of their own in the shared one.
class OwnTempFolder {
public:
  explicit OwnTempFolder(const HxTestDir& dir) {
    std::filesystem::create_directories(dir.Path("tmp"));
    const char* shared = std::getenv("TMPDIR");
    m_had = shared != nullptr;
    m_saved = shared ? shared : "";
    ::setenv("TMPDIR", dir.Path("tmp").c_str(), 1);
  }
  ~OwnTempFolder() {
    if (m_had)
      ::setenv("TMPDIR", m_saved.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  OwnTempFolder(const OwnTempFolder&) = delete;
  OwnTempFolder& operator=(const OwnTempFolder&) = delete;

private:
  bool m_had = false;
  std::string m_saved;
};

TEST(KvtsoConverter, LineBreaksInValuesRefuseTheExchange) {
  HxTestDir dir;
  OwnTempFolder temp(dir);
  ConverterSettings settings(dir, "touch '" + dir.Path("ran") + "'\n");
  KvtDbAdoLink link;
  link.Mode = 1;
  link.Connect = u"x";
  link.TableName = u"T\r\n-AdoExport";
  KvtDb t;
  KvtsoConverter converter;
  const int before = CountKvtFiles();
  EXPECT_EQ(converter.Import(link, &t, nullptr), 0);
  EXPECT_FALSE(dir.Exists("ran"));
  EXPECT_EQ(CountKvtFiles(), before);
}

TEST(KvtsoConverter, AHangingConverterIsKilledAtItsTimeOut) {
  HxTestDir dir;
  ConverterSettings settings(dir, "exec sleep 30\n", 1);
  KvtDbAdoLink link;
  link.Mode = 1;
  link.TableName = u"T";
  KvtDb t;
  std::u16string messages;
  KvtsoConverter converter;
  EXPECT_EQ(converter.Import(link, &t, &messages), 0);  // it ran, but no table came
  EXPECT_NE(messages.find(u"stopped"), std::u16string::npos);
}

TEST(KvtsoConverter, AMissingProgramDoesNothing) {
  HxTestDir dir;
  OwnTempFolder temp(dir);
  ConverterSettings settings(dir, "");
  KvtsoConverter converter;
  EXPECT_EQ(converter.Exists(), 0);
  KvtDb t;
  std::vector<std::u16string> tables;
  const int before = CountKvtFiles();
  EXPECT_EQ(converter.Import(KvtDbAdoLink{}, &t, nullptr), 0);
  EXPECT_EQ(converter.ListTables(KvtDbAdoLink{}, tables, nullptr), 0);
  EXPECT_EQ(CountKvtFiles(), before);
}

}  // namespace
