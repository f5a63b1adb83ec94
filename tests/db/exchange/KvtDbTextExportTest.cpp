// Delimited text, clipboard and HTML row export: Python's csv module reads
// what the export writes, and the text import reads it back.
#include <gtest/gtest.h>


#include "ExchangeTestSupport.h"
#include "db/KvtDbFieldType.h"
#include "platform/clip/Clipboard.h"
#include "platform/win/WinGlobal.h"
#include "util/HxProgress.h"
#include "support/JsonOf.h"
#include "db/exchange/KvtDbTextExport.h"

using namespace exchangetest;

namespace {

// A table whose texts need every escape: quotes, commas, line breaks, TABs.
void BuildTricky(KvtDb& t) {
  // The text ID comes out in quotes, in the header and in row 1 alike, although it holds no comma
  // or quote; b in the same column stays bare.
  AddColumn(t, kFtString, u"ID", {u"ID", u"b"});
  AddColumn(t, kFtString, u"note, comma", {u"say \"hi\"", u"line\r\nbreak"});
  AddColumn(t, kFtString, u"名前", {u"東京", u"tab\there"});
  AddColumn(t, kFtInteger, u"n", {u"12", u"-3"});
}

// Runs the script on the exported file and turns the JSON it prints into rows of UTF-8 cells, the
// header line first. When the tool fails or its output does not parse, ok is false and the rows
// are empty, so callers check ok before they compare.
std::vector<std::vector<std::string>> PythonRows(const std::string& path, const char* encoding, const char* delimiter,
                                                 bool& ok) {
  const std::string out = RunTool({Python(), FixtureScript("csv_tool.py"), "read", path, encoding, delimiter}, "", ok);
  std::vector<std::vector<std::string>> rows;
  const auto all = ok ? testjson::Parse(out) : nullptr;
  if (!all || !*all) {
    ok = false;
    return rows;
  }
  for (simdjson::dom::element r : testjson::Items(all->root)) {
    rows.emplace_back();
    for (simdjson::dom::element c : testjson::Items(r)) rows.back().push_back(testjson::Text(c));
  }
  return rows;
}

}  // namespace

TEST(KvtDbCsvExport, PythonsCsvModuleReadsTheSameCells) {
  if (!HavePython()) GTEST_SKIP() << "python3 is needed";
  // The CRLF inside the cell is written as a backslash and an n, so Python sees those two
  // characters and not a line break. Doubled quotes come back single.
  const std::vector<std::vector<std::string>> expected = {
      {"ID", "note, comma", "名前", "n"}, {"ID", "say \"hi\"", "東京", "12"}, {"b", "line\\nbreak", "tab\there", "-3"}};
  struct Case { unsigned flags; const char* encoding; const char* delimiter; };
  // Each row pairs export flags with the encoding and delimiter the reader must be told: 0x10 is
  // read as UTF-8 with a mark, 0x4 as UTF-16, neither as CP932, and 0x4000 makes the delimiter a
  // TAB.
  const Case cases[] = {{0x10, "utf-8-sig", "comma"}, {0x10 | 0x8, "utf-8-sig", "comma"}, {0x0, "cp932", "comma"},
                        {0x4, "utf-16", "comma"}, {0x10 | 0x4000, "utf-8-sig", "tab"}, {0x4000 | 0x8, "cp932", "tab"}};
  for (const Case& c : cases) {
    HxTestDir dir;
    KvtDb t;
    BuildTricky(t);
    int error = -1;
    ASSERT_EQ(ExportCsvFile(t, dir.WPath("o.csv"), 1, 0, c.flags, nullptr, &error, nullptr), 1) << c.flags;
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(dir.Exists("o.csv~"));
    bool ok = false;
    const auto rows = PythonRows(dir.Path("o.csv"), c.encoding, c.delimiter, ok);
    ASSERT_TRUE(ok) << c.flags;
    auto want = expected;
    if (c.flags & 0x8) {  // display texts (numbers right-aligned), every cell quoted
      // Row 0 of want is the header, so record 1 stands at want[1]; fields count from 0 and
      // records from 1.
      want[1][3] = Utf8(t.GetDispTextString(3, 1));
      want[2][3] = Utf8(t.GetDispTextString(3, 2));
    }
    // With 0x8 every cell is quoted and the TAB stays inside its cell, so only the unquoted TAB
    // case gets five cells. The new row's list is built before the assignment replaces the old
    // one, so want[2][3] still reads the number cell, -3.
    if ((c.flags & 0x4000) && !(c.flags & 0x8)) {
      // A TAB inside an unquoted cell is not escaped: the reader sees one more cell.
      want[2] = {"b", "line\\nbreak", "tab", "here", want[2][3]};
    }
    EXPECT_EQ(rows, want) << c.flags;
  }
}

TEST(KvtDbCsvExport, HeaderQuotingBreaksAndMarks) {
  HxTestDir dir;
  KvtDb t;
  BuildTricky(t);
  ASSERT_EQ(ExportCsvFile(t, dir.WPath("o.csv"), 1, 0, 0x10 | 0x4, nullptr, nullptr, nullptr), 1);
  const std::string text = dir.Read("o.csv");
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");  // UTF-8 wins over UTF-16
  // Only cells that need it are quoted: a TAB does not count while the delimiter is a comma, and
  // neither do the Japanese texts. Quotes inside a cell are doubled.
  EXPECT_EQ(text.substr(3), "\"ID\",\"note, comma\",名前,n\r\n\"ID\",\"say \"\"hi\"\"\",東京,12\r\nb,\"line\\nbreak\",tab\there,-3\r\n");
}

TEST(KvtDbCsvExport, FormulaTextsAndTheTypeFileReadBack) {
  HxTestDir dir;
  KvtDb t;
  AddColumn(t, kFtString, u"code", {u"00123"});
  const int real = AddColumn(t, kFtReal, u"r", {u"2.5"});
  // The display setting of 10 and 3 must not reach the type file. The value 2.5 is three
  // characters with one decimal, so the column is declared Real(3.1) and reads back with Disp2
  // equal to 1.
  t.GetField(real)->Disp1 = 10, t.GetField(real)->Disp2 = 3;
  AddColumn(t, kFtInteger, u"i", {u"7"});
  const int day = AddColumn(t, kFtDateTime, u"day", {u"2024/03/05"});
  // The value 16 makes this a date without a time: the type file says Date and the cell is written
  // as 2024/03/05.
  t.GetField(day)->DateTimeType = 16, t.GetField(day)->DateTimeTypeEx = 16;
  ASSERT_EQ(ExportCsvFile(t, dir.WPath("o.csv"), 1, 0, 0x1000 | 0x2000, nullptr, nullptr, nullptr), 1);
  // The 26 characters are the header line (14 with its line break), the formula cell (8) and the
  // comma with 2.5 (4). The formula form is what lets 00123 keep its zeros.
  EXPECT_EQ(dir.Read("o.csv").substr(0, 26), "code,r,i,day\r\n=\"00123\",2.5");
  // A Real column is declared with the width and decimals its values are written with.
  EXPECT_EQ(dir.Read("o.csvt"), "\"String\",\"Real(3.1)\",\"Integer\",\"Date\"\r\n");
  KvtDb back;
  ASSERT_EQ(back.ImportText(dir.WPath("o.csv"), 1, nullptr, nullptr), 1);
  ASSERT_EQ(back.GetFieldCount(), 4);
  EXPECT_EQ(ExText(back, 0, 1), "00123");
  EXPECT_EQ(back.GetField(1)->Type, kFtReal);
  EXPECT_EQ(back.GetField(1)->Disp2, 1);
  EXPECT_DOUBLE_EQ(back.GetDouble(1, 1), 2.5);
  EXPECT_EQ(back.GetField(2)->Type, kFtInteger);
  EXPECT_EQ(back.GetInt(2, 1), 7);
  EXPECT_EQ(back.GetField(3)->Type, kFtDateTime);
  // Compared with the source table's number, so the test does not depend on how a date is encoded.
  EXPECT_DOUBLE_EQ(back.GetDouble(3, 1), t.GetDouble(3, 1));
  // The imported date column stays a date, and the type file is written without its flag too.
  ASSERT_EQ(ExportCsvFile(back, dir.WPath("again.csv"), 1, 0, 0, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(dir.Read("again.csvt"), "\"String\",\"Real(3.1)\",\"Integer\",\"Date\"\r\n");
  // The file has one data row, so what follows the last comma is the date cell and its line end.
  EXPECT_EQ(dir.Read("again.csv").substr(dir.Read("again.csv").rfind(',') + 1), "2024/03/05\r\n");
  ASSERT_EQ(ExportCsvFile(back, dir.WPath("nohead.csv"), 0, 0, 0x2000, nullptr, nullptr, nullptr), 1);
  // Without a header line no type file is written, even though 0x2000 asks for one.
  EXPECT_FALSE(dir.Exists("nohead.csvt"));
}

TEST(KvtDbCsvExport, OwnUtf16AndUtf8FilesReadBack) {
  // The import is not told the encoding; it has to recognise each of the three from the file
  // itself.
  for (unsigned flags : {0x4u, 0x10u, 0x0u}) {
    HxTestDir dir;
    KvtDb t;
    BuildTricky(t);
    ASSERT_EQ(ExportCsvFile(t, dir.WPath("o.csv"), 1, 0, flags, nullptr, nullptr, nullptr), 1);
    KvtDb back;
    ASSERT_EQ(back.ImportText(dir.WPath("o.csv"), 1, nullptr, nullptr), 1) << flags;
    ASSERT_EQ(back.GetFieldCount(), 4) << flags;
    EXPECT_EQ(Utf8(back.GetFieldName(0)), "ID") << flags;
    EXPECT_EQ(Utf8(back.GetFieldName(2)), "名前") << flags;
    EXPECT_EQ(ExText(back, 1, 1), "say \"hi\"") << flags;
    EXPECT_EQ(ExText(back, 2, 1), "東京") << flags;
  }
}

TEST(KvtDbCsvExport, CancelAndUnwritableTargets) {
  struct StopAtOnce : HxProgress {
    // A nonzero result asks the export to stop, here at its first progress call.
    int Step(int, int) override { return 1; }
  } stop;
  HxTestDir dir;
  dir.Write("o.csv", "old");
  KvtDb t;
  BuildTricky(t);
  int error = 0;
  EXPECT_EQ(ExportCsvFile(t, dir.WPath("o.csv"), 1, 0, 0, nullptr, &error, &stop), 0);
  EXPECT_EQ(error, 9);
  // A cancelled export must leave the earlier content of the target, not an empty or half-written
  // file.
  EXPECT_EQ(dir.Read("o.csv"), "old");
  // The directory none does not exist, so the target cannot be created; this gives 101, distinct
  // from the 9 of a cancel.
  EXPECT_EQ(ExportCsvFile(t, dir.WPath("none/o.csv"), 1, 0, 0, nullptr, &error, nullptr), 0);
  EXPECT_EQ(error, 101);
}

TEST(KvtDbClipboardExport, TabSeparatedTextOnTheProcessClipboard) {
  KvtDb t;
  BuildTricky(t);
  ASSERT_EQ(t.CopyToClipboard(nullptr, 1, 0, 0, nullptr, nullptr), 1);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL block = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(block, nullptr);
  // The string copies the characters up to the terminating zero while the block is locked. The
  // copy has to come before EmptyClipboard, which frees the block.
  const std::u16string text(static_cast<const char16_t*>(GlobalLock(block)));
  GlobalUnlock(block);
  EmptyClipboard();
  CloseClipboard();
  // The clipboard rules differ from the CSV ones: the break stays a real line feed inside a quoted
  // cell, a TAB becomes a blank, and neither ID nor the cell with quotes is quoted or doubled.
  EXPECT_EQ(Utf8(text), "ID\tnote, comma\t名前\tn\r\nID\tsay \"hi\"\t東京\t12\r\nb\t\"line\nbreak\"\ttab here\t-3\r\n");
}

TEST(KvtDbHtmlRows, RowsWithEscapedTextsAndFlattenedBreaks) {
  KvtDb t;
  AddColumn(t, kFtString, u"a<b", {u"x & y", u"l1\r\nl2\tz"});
  // The rows are appended to what the string already holds, so the opening tag stays in front and
  // no closing tag is added.
  std::u16string html = u"<table>";
  ASSERT_EQ(ExportHtmlTable(t, html, 1, 0, 0, nullptr, nullptr), 1);
  // CR and LF each become a blank, which gives two between l1 and l2, while the TAB gives one.
  EXPECT_EQ(Utf8(html), "<table><tr><td>a&lt;b</td></tr>\r\n<tr><td>x &amp; y</td></tr>\r\n<tr><td>l1  l2 z</td></tr>\r\n");
}

TEST(KvtDbCsvExport, AnEditorsBackupBesideTheTargetStaysAsItWas) {
  HxTestDir dir;
  dir.Write("o.csv", "old");
  dir.Write("o.csv~", "the user's backup");
  KvtDb t;
  BuildTricky(t);
  int error = -1;
  ASSERT_EQ(ExportCsvFile(t, dir.WPath("o.csv"), 1, 0, 0x10, nullptr, &error, nullptr), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(dir.Read("o.csv~"), "the user's backup");
  EXPECT_NE(dir.Read("o.csv"), "old");
  // Nothing of the save is left beside the target.
  int files = 0;
  // Counts regular files under whatever name, so a leftover temporary file would raise the total
  // above 3.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path(""))) files += entry.is_regular_file();
  EXPECT_EQ(files, 3);  // o.csv, o.csv~ and the type file o.csvt
}
