// Excel XML spreadsheet export: the document line by line as the layout
// gives it, and well-formed under xmllint also after a cancel.
#include <gtest/gtest.h>

#include <memory>

#include "ExchangeTestSupport.h"
#include "db/KvtDbFieldType.h"
#include "util/HxProgress.h"
#include "db/exchange/KvtDbExcelXml.h"

using namespace exchangetest;

namespace {

void BuildSheetTable(KvtDb& t) {
  t.SetTitle(u"A&B");
  AddColumn(t, kFtInteger, u"n", {u"1", u"2"});
  const int real = AddColumn(t, kFtReal, u"r<x>", {u"2.5"});
  std::unique_ptr<KvtDbField> nullable(t.GetField(real)->Clone());
  nullable->Nullable = 1;  // record 2 holds no value
  t.ChangeField(real, nullable.get(), nullptr);
  t.SetText(real, 2, u"NULL");
  AddColumn(t, kFtBool, u"ok", {u"1", u"0"});
  AddColumn(t, kFtString, u"s", {u"東京", u"a\"b"});
}

bool XmlWellFormed(const std::string& path) {
  bool ok = false;
  RunTool({"xmllint", "--noout", "--nonet", path}, "", ok);
  return ok;
}

}  // namespace

TEST(KvtDbExcelXml, TheDocumentLineByLine) {
  HxTestDir dir;
  KvtDb t;
  BuildSheetTable(t);
  int error = -1;
  ASSERT_EQ(ExportExcelXmlFile(t, dir.WPath("t.xml"), 0, 0, nullptr, &error, nullptr), 1);
  EXPECT_EQ(error, 0);
  const std::string golden =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<?mso-application progid=\"Excel.Sheet\"?>\r\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
      " xmlns:x=\"urn:schemas-microsoft-com:office:excel\" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\""
      " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\r\n"
      " <DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\"></DocumentProperties>\r\n"
      " <ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\"></ExcelWorkbook>\r\n"
      " <Styles></Styles>\r\n"
      " <Worksheet ss:Name=\"A&amp;B\">\r\n"
      "  <Table>\r\n"
      "   <Row>\r\n"
      "    <Cell>\r\n     <Data ss:Type=\"String\">n</Data>\r\n    </Cell>\r\n"
      "    <Cell>\r\n     <Data ss:Type=\"String\">r&lt;x&gt;</Data>\r\n    </Cell>\r\n"
      "    <Cell>\r\n     <Data ss:Type=\"String\">ok</Data>\r\n    </Cell>\r\n"
      "    <Cell>\r\n     <Data ss:Type=\"String\">s</Data>\r\n    </Cell>\r\n"
      "   </Row>\r\n"
      "   <Row>\r\n"
      "    <Cell>\r\n     <Data ss:Type=\"Number\">1</Data>\r\n    </Cell>\r\n"
      "    <Cell>\r\n     <Data ss:Type=\"Number\">2.5</Data>\r\n    </Cell>\r\n"
      "    <Cell>\r\n     <Data ss:Type=\"Boolean\">1</Data>\r\n    </Cell>\r\n"
      "    <Cell>\r\n     <Data ss:Type=\"String\">東京</Data>\r\n    </Cell>\r\n"
      "   </Row>\r\n"
      "   <Row>\r\n"
      "    <Cell>\r\n     <Data ss:Type=\"Number\">2</Data>\r\n    </Cell>\r\n"
      "    <Cell>\r\n     <Data ss:Type=\"Number\"></Data>\r\n    </Cell>\r\n"
      "    <Cell>\r\n     <Data ss:Type=\"Boolean\">0</Data>\r\n    </Cell>\r\n"
      "    <Cell>\r\n     <Data ss:Type=\"String\">a&quot;b</Data>\r\n    </Cell>\r\n"
      "   </Row>\r\n"
      "  </Table>\r\n"
      " </Worksheet>\r\n"
      "</Workbook>\r\n";
  EXPECT_EQ(dir.Read("t.xml"), golden);
  if (ToolAvailable("xmllint")) {
    EXPECT_TRUE(XmlWellFormed(dir.Path("t.xml")));
  }
}

TEST(KvtDbExcelXml, DisplayTextsAreAllStrings) {
  HxTestDir dir;
  KvtDb t;
  BuildSheetTable(t);
  ASSERT_EQ(ExportExcelXmlFile(t, dir.WPath("t.xml"), 0, 0x8, nullptr, nullptr, nullptr), 1);
  const std::string xml = dir.Read("t.xml");
  EXPECT_EQ(xml.find("ss:Type=\"Number\""), std::string::npos);
  EXPECT_EQ(xml.find("ss:Type=\"Boolean\""), std::string::npos);
}

TEST(KvtDbExcelXml, ACancelStillGivesAWellFormedDocument) {
  struct StopSoon : HxProgress {
    int Step(int done, int) override { return done >= 1; }
  } stop;
  HxTestDir dir;
  KvtDb t;
  std::vector<std::u16string> values;
  for (int i = 0; i < 300; ++i) values.push_back(u"v");
  AddColumn(t, kFtString, u"s", values);
  int error = -1;
  ASSERT_EQ(ExportExcelXmlFile(t, dir.WPath("t.xml"), 0, 0, nullptr, &error, &stop), 1);
  EXPECT_EQ(error, 0);
  const std::string xml = dir.Read("t.xml");
  size_t rows = 0;
  for (size_t at = xml.find("<Row>"); at != std::string::npos; at = xml.find("<Row>", at + 1)) ++rows;
  EXPECT_EQ(rows, 2u);  // the header and the row before the first question
  if (ToolAvailable("xmllint")) {
    EXPECT_TRUE(XmlWellFormed(dir.Path("t.xml")));
  }
}
