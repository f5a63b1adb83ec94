// Delimited text import: the cell rules, the header joined across lines, the
// type file, files written by Python's csv module, and hostile lines.
#include <gtest/gtest.h>


#include "ExchangeTestSupport.h"
#include "../../util/HxProgressLog.h"
#include "db/KvtDbFieldType.h"
#include "support/JsonOf.h"

using namespace exchangetest;

namespace {

// The outcome of one import. The error starts at -1, a value the import has to replace, so a 0
// seen afterwards was really written by it.
struct TextImport {
  int ok = 0, error = -1;
};

// Writes the bytes as a file and imports it. The type file gets the same name with a t added, so
// t.csv goes with t.csvt; empty types write none. A type file from an earlier call with the same
// name would stay in the directory and apply again, so tests that vary the types take a new
// directory each time.
TextImport ImportCsvText(KvtDb& t, const HxTestDir& dir, const std::string& bytes, const std::string& types = "",
                         int header = 1, const std::string& name = "t.csv") {
  dir.Write(name, bytes);
  if (!types.empty()) dir.Write(name + "t", types);
  TextImport r;
  r.ok = t.ImportText(dir.WPath(name), header, &r.error, nullptr);
  return r;
}

// Rows as JSON text for Python's csv writer.
std::string RowsJson(const std::vector<std::vector<std::string>>& rows) {
  std::string all = "[";
  for (const auto& row : rows) {
    // The text starts as a single bracket, so a length above 1 means a row is already there and a
    // comma must come first.
    all += all.size() > 1 ? ",[" : "[";
    for (size_t i = 0; i < row.size(); ++i) all += (i ? "," : "") + testjson::Quoted(row[i]);
    all += "]";
  }
  return all + "]\n";
}

}  // namespace

TEST(KvtDbTextImport, HeaderCellsNameTheFieldsAndLinesBecomeRecords) {
  HxTestDir dir;
  KvtDb t;
  // Blanks before a cell are dropped but those after it are kept, so the second name is "c " with
  // its trailing blank. The empty line counts as a record, which makes three.
  const TextImport r = ImportCsvText(t, dir, "\"a,b\",  c ,\"say \"\"hi\"\"\"\r\n1,2,3\r\n\r\nx,\"NULL\",NULL\r\n");
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.error, 0);
  ASSERT_EQ(t.GetFieldCount(), 3);
  EXPECT_EQ(Utf8(t.GetFieldName(0)), "a,b");
  EXPECT_EQ(Utf8(t.GetFieldName(1)), "c ");
  EXPECT_EQ(Utf8(t.GetFieldName(2)), "say \"hi\"");
  ASSERT_EQ(t.GetRecordCount(), 3);
  EXPECT_EQ(ExText(t, 2, 1), "3");
  for (int f = 0; f < 3; ++f) EXPECT_EQ(ExText(t, f, 2), "") << f;  // an empty line
  // Without a type file the columns hold text, and NULL stays those four letters whether it was
  // quoted or not.
  EXPECT_EQ(ExText(t, 1, 3), "NULL");
  EXPECT_EQ(ExText(t, 2, 3), "NULL");
  // The title is the file name without its extension.
  EXPECT_EQ(t.GetTitle(), u"t");
}

TEST(KvtDbTextImport, AQuotedHeaderCellMaySpanTwoLinesButDataNeverJoins) {
  HxTestDir dir;
  KvtDb t;
  // The open quote in the header pulls in the next line and the break between them is dropped,
  // giving firsthalf. In the data the same shape gives two records: the first ends at its line end
  // with the text open, and the second begins outside quotes, so its quote stays in the text as an
  // ordinary character.
  ASSERT_EQ(ImportCsvText(t, dir, "\"first\nhalf\",b\n\"open\nrest\",2\n").ok, 1);
  ASSERT_EQ(t.GetFieldCount(), 2);
  EXPECT_EQ(Utf8(t.GetFieldName(0)), "firsthalf");
  ASSERT_EQ(t.GetRecordCount(), 2);
  EXPECT_EQ(ExText(t, 0, 1), "open");
  EXPECT_EQ(ExText(t, 0, 2), "rest\"");
  EXPECT_EQ(ExText(t, 1, 2), "2");
}

TEST(KvtDbTextImport, FormulaCellsKeepTheirLeadingZeros) {
  HxTestDir dir;
  KvtDb t;
  // The last line opens a formula cell that is never closed; it must not make the import fail.
  ASSERT_EQ(ImportCsvText(t, dir, "code,n\n=\"00123\",=\"7\"\n=\"x,1\n").ok, 1);
  EXPECT_EQ(ExText(t, 0, 1), "00123");
  EXPECT_EQ(ExText(t, 1, 1), "7");
}

TEST(KvtDbTextImport, TheTypeFileTypesTheColumns) {
  HxTestDir dir;
  KvtDb t;
  // The type file names three types for four columns, and the column without one becomes a String.
  // That is why the NULL in column s remains text, while the one in column n goes through the
  // integer parser.
  const TextImport r = ImportCsvText(t, dir, "n,r,d,s\n12,3.25,2024/03/05,NULL\nNULL,,,x\n",
                                     "\"Integer\",\"Real(10,3)\",\"Date\"\r\n");
  ASSERT_EQ(r.ok, 1);
  ASSERT_EQ(t.GetFieldCount(), 4);
  EXPECT_EQ(t.GetField(0)->Type, kFtInteger);
  EXPECT_EQ(t.GetField(1)->Type, kFtReal);
  EXPECT_EQ(t.GetField(1)->Disp1, 10);
  EXPECT_EQ(t.GetField(1)->Disp2, 3);
  EXPECT_EQ(t.GetField(2)->Type, kFtDateTime);
  EXPECT_EQ(t.GetField(2)->DateTimeTypeEx, 16);
  EXPECT_EQ(t.GetField(3)->Type, kFtString);
  EXPECT_EQ(t.GetInt(0, 1), 12);
  EXPECT_DOUBLE_EQ(t.GetDouble(1, 1), 3.25);
  EXPECT_EQ(ExText(t, 3, 1), "NULL");
  KvtDb parsed;  // handed to the Integer parser as SetText would be
  AddColumn(parsed, kFtInteger, u"n", {u"NULL"});
  EXPECT_EQ(ExText(t, 0, 2), ExText(parsed, 0, 1));
}

// The words match in either case. Width and decimals may be separated by a comma or a point, with
// blanks allowed, and an empty or unknown word such as Number gives a String column.
TEST(KvtDbTextImport, TypeWordsAsTheTableSays) {
  // A value of -1 means the property is not checked for that word. In dateEx a date is 16 and a
  // time is 2, and DateTime is both together, 18.
  struct Case { const char* cell; int type, disp1, disp2, dateEx; };
  const Case cases[] = {
      {"integer", kFtInteger, -1, -1, -1}, {"REAL", kFtReal, -1, -1, -1}, {"Real(0,0)", kFtReal, -1, -1, -1},
      {"real (12, 4)", kFtReal, 12, 4, -1}, {"Real(10.7)", kFtReal, 10, 7, -1}, {"time", kFtDateTime, -1, -1, 2}, {"DateTime", kFtDateTime, -1, -1, 18},
      {"Integer64", kFtInteger64, -1, -1, -1}, {"date", kFtDateTime, -1, -1, 16},
      {"String", kFtString, -1, -1, -1}, {"", kFtString, -1, -1, -1}, {"Number", kFtString, -1, -1, -1},
  };
  for (const Case& c : cases) {
    HxTestDir dir;
    KvtDb t;
    ASSERT_EQ(ImportCsvText(t, dir, "a\n1\n", std::string("\"") + c.cell + "\"\n").ok, 1) << c.cell;
    const KvtDbField* f = t.GetField(0);
    EXPECT_EQ(f->Type, c.type) << c.cell;
    if (c.disp1 >= 0) {
      EXPECT_EQ(f->Disp1, c.disp1) << c.cell;
    }
    if (c.disp2 >= 0) {
      EXPECT_EQ(f->Disp2, c.disp2) << c.cell;
    }
    if (c.dateEx >= 0) {
      EXPECT_EQ(f->DateTimeTypeEx, c.dateEx) << c.cell;
    }
  }
}

TEST(KvtDbTextImport, WithoutHeaderFieldsAreNumberedAndTheFirstLineIsData) {
  HxTestDir dir;
  KvtDb t;
  // With header 0 both lines are data, so there are two records, and names are made from the
  // column number, counted from 1 and padded to two digits.
  ASSERT_EQ(ImportCsvText(t, dir, "a,b\n1,2\n", "", 0).ok, 1);
  EXPECT_EQ(Utf8(t.GetFieldName(0)), "Field01");
  EXPECT_EQ(Utf8(t.GetFieldName(1)), "Field02");
  ASSERT_EQ(t.GetRecordCount(), 2);
  EXPECT_EQ(ExText(t, 0, 1), "a");
}

// A byte-order mark chooses the encoding and is no part of the first name,
// as GDAL's CSV reader skips it.
TEST(KvtDbTextImport, AByteOrderMarkChoosesTheEncoding) {
  HxTestDir dir;
  KvtDb utf8;
  ASSERT_EQ(ImportCsvText(utf8, dir, "\xEF\xBB\xBF\xE5\x90\x8D\xE5\x89\x8D,b\n\xE5\x80\xA4,2\n", "", 1, "u8.csv").ok, 1);
  ASSERT_EQ(utf8.GetFieldCount(), 2);
  EXPECT_EQ(Utf8(utf8.GetFieldName(0)), "\xE5\x90\x8D\xE5\x89\x8D");
  EXPECT_EQ(ExText(utf8, 0, 1), "\xE5\x80\xA4");
  std::string wide = "\xFF\xFE";
  // Builds UTF-16 in little-endian order after the FF FE mark: each ASCII character is followed by
  // a zero byte. The braces matter, since they make a string of these two characters; parentheses
  // would take c as a repeat count.
  for (char c : std::string("id,name\r\n7,x\r\n")) wide += std::string{c, '\0'};
  KvtDb utf16;
  ASSERT_EQ(ImportCsvText(utf16, dir, wide, "", 1, "u16.csv").ok, 1);
  ASSERT_EQ(utf16.GetFieldCount(), 2);
  EXPECT_EQ(Utf8(utf16.GetFieldName(0)), "id");
  ASSERT_EQ(utf16.GetRecordCount(), 1);
  EXPECT_EQ(ExText(utf16, 1, 1), "x");
}

TEST(KvtDbTextImport, EmptyAndMissingFiles) {
  HxTestDir dir;
  KvtDb empty;
  const TextImport e = ImportCsvText(empty, dir, "");
  EXPECT_EQ(e.ok, 0);
  // An empty file is reported as 102, a file that cannot be found as 100.
  EXPECT_EQ(e.error, 102);
  KvtDb missing;
  int error = 0;
  EXPECT_EQ(missing.ImportText(dir.WPath("none.csv"), 1, &error, nullptr), 0);
  EXPECT_EQ(error, 100);
  KvtDb open;
  // The quote opens in the header and the file ends before it closes, so no header is completed
  // and the result is the same as for an empty file.
  const TextImport o = ImportCsvText(open, dir, "\"never closed,a\nb\n");
  EXPECT_EQ(o.ok, 0);
  EXPECT_EQ(o.error, 102);
}

TEST(KvtDbTextImport, ProgressEveryLineOfTheMaskAndAStopKeepsTheRecordsRead) {
  HxTestDir dir;
  std::string text = "n\n";
  for (int i = 1; i <= 1000; ++i) text += std::to_string(i) + "\n";
  dir.Write("many.csv", text);
  const int64_t length = static_cast<int64_t>(text.size());

  HxProgressLog all;
  KvtDb t;
  int error = -1;
  ASSERT_EQ(t.ImportText(dir.WPath("many.csv"), 1, &error, &all), 1);
  EXPECT_EQ(all.GetOption(), 1);
  EXPECT_EQ(t.GetRecordCount(), 1000);
  // Lines 1-255, 257-511, ...: every line whose number has a bit of the mask 255.
  EXPECT_EQ(all.steps.size(), 1000u - 3u);
  for (const auto& [done, total] : all.steps) {
    EXPECT_LE(done, total);
    // Progress is counted in units of 1024 bytes. This text has 3895 bytes, so the total is 3.
    EXPECT_EQ(total, static_cast<int>(length >> 10));
  }

  HxProgressLog stopping(300);
  KvtDb cut;
  // A stopped import still succeeds, with error 0 and the records read so far, unlike the CSV
  // export, which returns 0 with error 9 when cancelled.
  ASSERT_EQ(cut.ImportText(dir.WPath("many.csv"), 1, &error, &stopping), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(cut.GetRecordCount(), 300);  // line 301 asked to stop before it was stored
  EXPECT_EQ(ExText(cut, 0, 300), "300");
  EXPECT_EQ(stopping.GetOption(), 1);

  KvtDb quiet;
  ASSERT_EQ(quiet.ImportText(dir.WPath("many.csv"), 1, &error, nullptr), 1);
  EXPECT_EQ(quiet.GetRecordCount(), 1000);
}

TEST(KvtDbTextImport, LoadFileImportsTextAndNamesTheTableFileBeside) {
  HxTestDir dir;
  dir.Write("p.txt", "x,y\n1,2\n");
  KvtDb t;
  ASSERT_EQ(t.LoadFile(dir.WPath("p.txt")), TRUE);
  EXPECT_EQ(t.GetRecordCount(), 1);
  // The path kept in the table has the extension ndv, so it does not point at the text file that
  // was read.
  EXPECT_EQ(t.GetPathNameRaw(), dir.WPath("p.ndv"));
}

TEST(KvtDbTextImport, FilesWrittenByPythonsCsvModule) {
  if (!HavePython()) GTEST_SKIP() << "python3 is needed";
  const std::vector<std::vector<std::string>> rows = {
      {"名前", "note, with comma", "q\"uote"}, {"東京", "a,b", "say \"x\""}, {"ｶﾅ", "", "  lead"}};
  // Python writes a byte-order mark for utf-8-sig and utf-16 but none for utf-8 and cp932, so the
  // import must tell those two apart by their content.
  for (const char* encoding : {"utf-8", "utf-8-sig", "cp932", "utf-16"}) {
    HxTestDir dir;
    bool ok = false;
    RunTool({Python(), FixtureScript("csv_tool.py"), "write", dir.Path("p.csv"), encoding}, RowsJson(rows), ok);
    ASSERT_TRUE(ok) << encoding;
    KvtDb t;
    ASSERT_EQ(t.ImportText(dir.WPath("p.csv"), 1, nullptr, nullptr), 1) << encoding;
    ASSERT_EQ(t.GetFieldCount(), 3) << encoding;
    ASSERT_EQ(t.GetRecordCount(), 2) << encoding;
    for (int f = 0; f < 3; ++f) {
      // The first row written is the header, so rows[0] holds the field names and record 1 is
      // rows[1].
      EXPECT_EQ(Utf8(t.GetFieldName(f)), rows[0][static_cast<size_t>(f)]) << encoding;
      EXPECT_EQ(ExText(t, f, 1), rows[1][static_cast<size_t>(f)]) << encoding;
    }
    EXPECT_EQ(ExText(t, 0, 2), "ｶﾅ") << encoding;
    EXPECT_EQ(ExText(t, 2, 2), "lead") << encoding;  // blanks before a cell are skipped
  }
}

TEST(KvtDbTextImportHostile, QuotesLongLinesAndWideHeaders) {
  HxTestDir dir;
  KvtDb quotes;
  // The data lines hold four quotes, one quote and three quotes. Each must end at its own line end
  // and become one record, even where a quote is left open.
  const TextImport q = ImportCsvText(quotes, dir, "a,b\n\"\"\"\"\n\"\n\"\"\"\n");
  EXPECT_EQ(q.ok, 1);
  EXPECT_EQ(quotes.GetRecordCount(), 3);

  KvtDb longLine;
  std::string line(10 * 1024 * 1024, 'x');
  // A line of 10 MiB is cut when stored, but it is read to its end, so the next line is still a
  // record of its own.
  const TextImport l = ImportCsvText(longLine, dir, "a\n" + line + "\nend\n");
  EXPECT_EQ(l.ok, 1);
  ASSERT_EQ(longLine.GetRecordCount(), 2);
  // Reads the stored characters directly and counts them up to the terminating zero, which gives
  // the length really kept in the cell.
  const auto* stored = static_cast<const char16_t*>(longLine.GetRawValue(0, 1, 0));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(std::u16string(stored).size(), 0xFFFFu);  // the longest text a cell stores
  EXPECT_EQ(ExText(longLine, 0, 2), "end");

  KvtDb wide;
  // A million commas would mean 1000001 fields. The import refuses the header as a whole and
  // leaves the table without any field.
  const TextImport w = ImportCsvText(wide, dir, std::string(1000000, ',') + "\n1\n");
  EXPECT_EQ(w.ok, 0);
  EXPECT_EQ(w.error, 102);
  EXPECT_EQ(wide.GetFieldCount(), 0);

  KvtDb openHeader;
  // This header cell is also never closed, but at 3 MiB the outcome differs from the short one
  // that fails with 102: the import succeeds with a single field.
  const TextImport h = ImportCsvText(openHeader, dir, "\"" + std::string(3 * 1024 * 1024, 'h') + "\n1\n");
  EXPECT_EQ(h.ok, 1);
  ASSERT_EQ(openHeader.GetFieldCount(), 1);
}
