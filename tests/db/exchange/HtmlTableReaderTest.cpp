// The HTML table reader on small XHTML files, and HTML table files written
// by the table read back by it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ExchangeTestSupport.h"
#include "db/KvtDbFieldType.h"
#include "db/exchange/HtmlTableReader.h"
#include "util/HxProgress.h"
#include "db/exchange/KvtDbHtmlTableFile.h"

using namespace exchangetest;

namespace {

// Writes the text as t.html, replacing that of an earlier call, and hands the caller the table
// taken from the reader, which is gone on return. The pointer can be empty, and the fixed file
// name matters because a table without a caption is titled "t".
std::unique_ptr<KvtDb> ReadHtml(const HxTestDir& dir, const std::string& text, int* result = nullptr) {
  dir.Write("t.html", text);
  HtmlTableReader reader;
  const int r = reader.Read(dir.WPath("t.html"), nullptr);
  if (result) *result = r;
  return std::unique_ptr<KvtDb>(reader.TakeTable());
}

}  // namespace

// Only the very first row names fields. Every later row is a record, the first row of the second
// table included, so the records are 1 2, 3 4, 5 and 6 7. A short row leaves its missing cell
// empty, a cell beyond the named fields (the 8) is dropped, and the last caption wins as title.
TEST(HtmlTableReader, FirstRowNamesFieldsAndTablesFeedOneTable) {
  HxTestDir dir;
  int result = 0;
  const auto t = ReadHtml(dir,
                          "<html><body><table><caption>First</caption>"
                          "<tr><td>a</td><td>b</td></tr><tr><td>1</td><td>2</td></tr></table>"
                          "<table><caption>Second</caption><tr><td>3</td><td>4</td></tr>"
                          "<tr><td>5</td></tr><tr><td>6</td><td>7</td><td>8</td></tr></table></body></html>",
                          &result);
  EXPECT_EQ(result, 1);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->GetFieldCount(), 2);
  EXPECT_EQ(Utf8(t->GetFieldName(1)), "b");
  EXPECT_EQ(t->GetTitle(), u"Second");
  ASSERT_EQ(t->GetRecordCount(), 4);
  EXPECT_EQ(ExText(*t, 0, 2), "3");
  EXPECT_EQ(ExText(*t, 0, 3), "5");
  EXPECT_EQ(ExText(*t, 1, 3), "");
  EXPECT_EQ(ExText(*t, 1, 4), "7");
}

TEST(HtmlTableReader, HeaderCellsMarkupAndEmptyCells) {
  HxTestDir dir;
  const auto th = ReadHtml(dir, "<table><tr><th>a</th></tr><tr><td>1</td></tr></table>");
  ASSERT_TRUE(th);
  // Header cells do not count as names, so the reader still hands over a table, but one without
  // fields.
  EXPECT_EQ(th->GetFieldCount(), 0);
  EXPECT_EQ(th->GetTitle(), u"t");

  // Text inside nested markup is not taken, so the bold x reads as empty. The empty cell still
  // uses up its column, which keeps z in the third field.
  const auto bold = ReadHtml(dir, "<table><tr><td>a</td><td>b</td><td>c</td></tr>"
                                  "<tr><td><b>x</b></td><td/><td>z</td></tr></table>");
  ASSERT_TRUE(bold);
  ASSERT_EQ(bold->GetRecordCount(), 1);
  EXPECT_EQ(ExText(*bold, 0, 1), "");
  EXPECT_EQ(ExText(*bold, 1, 1), "");
  EXPECT_EQ(ExText(*bold, 2, 1), "z");
}

TEST(HtmlTableReader, BrokenAndRemoteDoctypeDocuments) {
  HxTestDir dir;
  int result = 0;
  std::string rows;
  // Enough rows that the fault at the end lies well behind the first parsed blocks.
  for (int i = 0; i < 2000; ++i) rows += "<tr><td>" + std::to_string(i) + "</td></tr>";
  const auto broken = ReadHtml(dir, "<table><tr><td>a</td></tr>" + rows + "<tr><td>x<td></tr></table>", &result);
  EXPECT_EQ(result, 1);
  ASSERT_TRUE(broken);
  // The reader hands over what precedes the error (parsed in blocks), not the broken row.
  EXPECT_GT(broken->GetRecordCount(), 1000);
  // The 2,000 good rows are the most that is expected, with one record of slack for the row that
  // breaks off.
  EXPECT_LE(broken->GetRecordCount(), 2001);
  EXPECT_EQ(ExText(*broken, 0, 1), "0");

  // The document names a DTD on the web and puts its elements in a namespace. Neither may keep the
  // rows from being found.
  const auto remote = ReadHtml(dir,
                               "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                               "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
                               "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><table>"
                               "<tr><td>k</td></tr><tr><td>v</td></tr></table></body></html>",
                               &result);
  EXPECT_EQ(result, 1);
  ASSERT_TRUE(remote);
  EXPECT_EQ(ExText(*remote, 0, 1), "v");

  // A file that cannot be opened returns 0, unlike the broken document above, which still returns
  // 1.
  HtmlTableReader missing;
  EXPECT_EQ(missing.Read(dir.WPath("none.html"), nullptr), 0);
}

// The file as a new table: kept when it gives a field, else nothing.
TEST(HtmlTableReader, FileAsANewTableOnlyWithFields) {
  HxTestDir dir;
  const struct {
    const char* what;
    const char* text;  // null: no file
    int fields;        // -1: no table
  } cases[] = {
      {"a table", "<table><caption>C</caption><tr><td>a</td><td>b</td></tr><tr><td>1</td><td>2</td></tr></table>", 2},
      {"header cells only", "<table><tr><th>a</th></tr><tr><td>1</td></tr></table>", -1},
      {"no table", "<html><body><p>text</p></body></html>", -1},
      {"no markup", "just text", -1},
      {"no file", nullptr, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one name, so the file of the previous case has to go or the "no file" case
    // would read it.
    std::filesystem::remove(dir.Path("f.html"));
    if (c.text) dir.Write("f.html", c.text);
    const std::unique_ptr<KvtDb> t = ReadHtmlTableFile(dir.WPath("f.html"), nullptr);
    // ReadHtmlTableFile is stricter than the reader: the header cells case, where the reader gives
    // a table without fields, yields nothing here.
    if (c.fields < 0) {
      EXPECT_FALSE(t);
      continue;
    }
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetFieldCount(), c.fields);
    EXPECT_EQ(t->GetTitle(), u"C");
    EXPECT_EQ(ExText(*t, 1, 1), "2");
  }
  // A read the progress object cancels gives no table.
  std::string rows;
  // The file is long so that the reader calls Step before it is through; the non-zero return of
  // Step is what cancels.
  for (int i = 0; i < 3000; ++i) rows += "<tr><td>" + std::to_string(i) + "</td></tr>";
  dir.Write("f.html", "<table><tr><td>n</td></tr>" + rows + "</table>");
  struct CancellingProgress : HxProgress {
    int Step(int, int) override { return 1; }
  } cancel;
  EXPECT_FALSE(ReadHtmlTableFile(dir.WPath("f.html"), &cancel));
  // The same file reads without the progress object, so the empty result above came from the
  // cancel and not from the content.
  EXPECT_TRUE(ReadHtmlTableFile(dir.WPath("f.html"), nullptr));
}

TEST(HtmlTableReader, ReadsBackTheTablesHtmlFile) {
  HxTestDir dir;
  KvtDb t;
  // The ampersand and the angle brackets have to be escaped on writing; unescaped they would make
  // markup that breaks the read.
  AddColumn(t, kFtString, u"name", {u"a & b", u"<tag>"});
  AddColumn(t, kFtInteger, u"n", {u"1", u"2"});
  ASSERT_EQ(WriteHtmlTable(t, dir.WPath("t.html"), u"Caption", 0, nullptr), 1);
  // The 46 characters are the table tag (18), the line end (2) and the caption element (26).
  EXPECT_EQ(dir.Read("t.html").substr(0, 46), "<table border=\"1\">\r\n<caption>Caption</caption>");
  HtmlTableReader reader;
  ASSERT_EQ(reader.Read(dir.WPath("t.html"), nullptr), 1);
  std::unique_ptr<KvtDb> back(reader.TakeTable());
  ASSERT_EQ(back->GetFieldCount(), 2);
  EXPECT_EQ(back->GetTitle(), u"Caption");
  ASSERT_EQ(back->GetRecordCount(), 2);
  EXPECT_EQ(ExText(*back, 0, 1), "a & b");
  EXPECT_EQ(ExText(*back, 0, 2), "<tag>");
  EXPECT_EQ(ExText(*back, 1, 2), "2");
}

// A header row past the field cap of the importers (4,096) is refused; one
// at the cap is read.
TEST(HtmlTableReader, HeaderRowsPastTheFieldCapAreRefused) {
  HxTestDir dir;
  // Builds a page whose header row has the given number of cells, f0 upwards, followed by a record
  // with a single cell.
  auto row = [](int cells) {
    std::string html = "<html><body><table><tr>";
    for (int i = 0; i < cells; ++i) html += "<td>f" + std::to_string(i) + "</td>";
    return html + "</tr><tr><td>1</td></tr></table></body></html>";
  };
  int result = -1;
  // The returned table is dropped at once, as only the result counts; starting from -1 shows that
  // the 0 was set by the read.
  ReadHtml(dir, row(25000), &result);
  EXPECT_EQ(result, 0);
  const auto atCap = ReadHtml(dir, row(4096), &result);
  EXPECT_EQ(result, 1);
  ASSERT_TRUE(atCap);
  EXPECT_EQ(atCap->GetFieldCount(), 4096);
}
