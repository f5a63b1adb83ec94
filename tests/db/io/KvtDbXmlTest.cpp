// The XML form of an attribute table (".ndvex"): the element tree as written
// (a golden text), a save and reload that keeps fields, values, special rows
// and the selection, what the form does not carry, and tolerant reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../../util/HxTestDir.h"
#include "db/search/DbSearchCore.h"
#include "db/KvtChartDef.h"
#include "db/KvtDb.h"
#include "db/io/KvtDbXml.h"
#include "doc/KvtKeyList.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlWriter.h"
#include "support/TestDataPath.h"

namespace {

// Fills a table with fields, a link, calculations, a chart and special rows, then compares the XML
// written from it, and the table read back, with what went in. Build adds the fields in a fixed
// order, and the tests address them by number. Body gives the element tree from memory, without
// the first line and the closing comment that the search fixture has around it, while Golden
// supplies the expected text. The later tests hand the reader text of their own, some of it
// broken.
std::string Body(KvtDb& table) {
  CMemFile file(1024);
  HxXmlWriter writer;
  writer.SetIndentChar(u' ');
  writer.SetEncoding(2);
  writer.SetFile(&file);
  EXPECT_TRUE(table.WriteXmlBody(&writer, 0, nullptr));
  // The length comes from the file, so the text does not depend on a closing zero in the buffer.
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
}

// A file of the table fixtures, tests/data/db/<name>.
std::string FixturePath(const char* name) { return KvtTestDataPath(std::filesystem::path("db") / name).string(); }

// Binary mode keeps the CR LF pairs, which a byte-for-byte comparison needs. A file that does not
// open gives an empty string, not an error.
std::string Golden(const char* name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The new field's number is taken as the last one, which holds as long as AddFieldNamed appends.
int Add(KvtDb& t, int type, const char16_t* name) {
  t.AddFieldNamed(type, name, 0, 16);
  return t.GetFieldCount() - 1;
}

std::u16string Text(KvtDb& t, int field, int record) { return t.GetTextString(field, record, 1); }

// A table with one field of each kind the form treats apart.
void Build(KvtDb& t) {
  // The title and the key text hold characters that mean something in XML, namely &, <, > and ]],
  // and the reload test expects them back unchanged.
  t.SetTitle(u"Shops & <Stores>");
  t.KeyList().SetKeyTextAll(u"owner=city\r\nnote=a]]b");
  LOGFONTW font{};
  font.lfHeight = -12;
  KvtCopyFixedText(font.lfFaceName, 32, u"IPAGothic");
  t.SetFont(font);
  t.SetDispMode(3);
  t.GetDaoLink().Mode = 2;
  t.GetDaoLink().Title = u"shops";
  t.GetDaoLink().Connect = u"DSN=shops";
  // Defined and active are separate states of the link: the table read back has it defined but not
  // active.
  t.SetLinkDefined(1);

  // The fields are numbered in the order they are added: code 0, name 1, price 2, opened 3, secret
  // 4, photo 5, double 6, kept 7, band 8, pie 9. A field put in between shifts the numbers used in
  // the tests, and any change to a field also alters the golden text.
  const int code = Add(t, 1, u"code");
  const int name = Add(t, 0, u"name");
  const int price = Add(t, 4, u"price");
  const int opened = Add(t, 23, u"opened");
  const int secret = Add(t, 0, u"secret");
  const int blob = Add(t, 30, u"photo");
  KvtDbField* f = t.GetField(price);
  f->Flags = kFieldRelation | kFieldCurrency;
  f->Align = 2;
  KvtCopyFixedText(f->Head, 32, u"JPY ");
  f->TailHide = 1;
  f->Hide[2] = 1;
  f->RenderMainKey = 1;
  t.GetField(opened)->DateTimeType = 0x12;
  t.GetField(opened)->DateTimeTypeEx = 10;
  // This flag keeps the field's text out of the XML, so the value set below must not be found in
  // the body.
  t.GetField(secret)->Confidential = 1;
  KvtDbField* n = t.GetField(name);
  n->Link.Status = 1;
  n->Link.Mode = 0;
  KvtCopyFixedText(n->Link.DbName, 256, u"Owners");
  KvtCopyFixedText(n->Link.KeyField, 256, u"id");
  KvtCopyFixedText(n->Link.MapField, 256, u"owner");

  KvtDbField live(1);
  KvtCopyFixedText(live.Name, 256, u"double");
  live.SetCalcText(u"[code]*2");
  live.CalcKind = 3;
  t.AddFieldCopy(&live);
  KvtDbField frozen(1);
  KvtCopyFixedText(frozen.Name, 256, u"kept");
  frozen.SetCalcText(u"[code]+1");
  frozen.CalcKind = 1;
  frozen.CalcTrigger = 1;
  t.AddFieldCopy(&frozen);
  KvtDbField rank(1);
  KvtCopyFixedText(rank.Name, 256, u"band");
  rank.CalcKind = 2;
  KvtDbRankDef def;
  KvtCopyFixedText(def.Head.Ref, 256, u"price");
  def.Ranks = {{1, 0, 0.0, 100.0}, {2, 0, 100.0, 1e300}};
  // The count is stored apart from the list, so it has to be changed together with the ranks
  // above.
  def.Head.Count = 2;
  rank.SetRankDef(def);
  t.AddFieldCopy(&rank);
  KvtDbField chart(26);
  KvtCopyFixedText(chart.Name, 256, u"pie");
  KvtChartDef cd;
  cd.ChartKind = KvtChartDef::kPie;
  cd.m_strFieldName.Add(u"price");
  cd.m_Colors.Add(0xFF0000FFu);
  chart.SetChartDef(&cd);
  t.AddFieldCopy(&chart);

  // Records run from 1 to 3, while row 0 and the negative rows are special rows outside that
  // count. Record 2 gets no values and is only selected.
  t.AddRecords(3, -1);
  t.SetInt(code, 1, 7);
  t.SetText(name, 1, u"Tom & <Jerry>");
  t.SetDouble(price, 1, 120.5);
  // The whole part counts days, and the fraction is the time of day: 0.4305902778 * 86400 is 37203
  // seconds, or 10 h 20 min 3 s.
  t.SetDouble(opened, 1, 45356.4305902778);  // 2024-03-05 10:20:03
  t.SetText(secret, 1, u"pin");
  t.SetBlobBytes(blob, 1, "abc", 3);
  t.SetInt(code, 3, -2);
  // The formula [code]+1 would give -1 here, as code is -2 in this record. The different value 99
  // shows after a reload that the stored text was carried and not calculated again.
  t.SetText(t.FindField(u"kept"), 3, u"99");
  t.SetText(name, -1, u"header");
  t.SetInt(code, 0, 5);
  t.AddSelected(2, 1);
}

}  // namespace

TEST(KvtDbXml, TypeAndAlignmentWords) {
  struct {
    int code;
    const char16_t* name;
  } types[] = {{0, u"String"}, {3, u"Integer64"}, {23, u"DateTime"}, {27, u"TextAttrib-B"}, {32, u"Enum"}, {7, u""}};
  for (const auto& c : types) {
    EXPECT_EQ(std::u16string(FieldTypeName(c.code)), c.name);
    // Code 7 has no name, so there is no word to look up for the way back.
    if (c.name[0]) {
      EXPECT_EQ(FieldTypeFromName(c.name), c.code);
    }
  }
  EXPECT_EQ(FieldTypeFromName(u"datetime"), 23);
  // An unknown word falls back to 0, the code of String, so the result alone does not tell the two
  // apart.
  EXPECT_EQ(FieldTypeFromName(u"Nothing"), 0);
  EXPECT_EQ(std::u16string(AlignName(2)), u"RIGHT");
  EXPECT_EQ(std::u16string(AlignName(1)), u"CENTER");
  // A code outside the known ones is written as LEFT, and an unknown word reads as 0 in the same
  // way.
  EXPECT_EQ(std::u16string(AlignName(7)), u"LEFT");
  EXPECT_EQ(AlignFromName(u"center"), 1);
  EXPECT_EQ(AlignFromName(u"Right"), 2);
  EXPECT_EQ(AlignFromName(u"middle"), 0);
}

TEST(KvtDbXml, WrittenTreeMatchesGoldenText) {
  KvtDb t;
  Build(t);
  const std::string body = Body(t);
  const std::string golden = Golden("table.ndvex");
  // EXPECT lets the test go on after a mismatch, so that the block below can still write the text
  // out.
  EXPECT_EQ(body, golden);
  if (body != golden) {  // the text as written, to compare by hand
    HxTestDir keep;
    std::ofstream(::testing::TempDir() + "table.ndvex.actual", std::ios::binary) << body;
  }
}

// A file written line by line from the format's tables by
// tests/fixtures/make_xml_fixtures.py: read, then written again, its body
// comes back byte for byte, stored search conditions included.
TEST(KvtDbXml, FixtureReadsAndItsBodyIsWrittenBackByteForByte) {
  const std::string file = Golden("search.ndvex");
  // A missing fixture reads as empty text, so it is caught here before the positions below are
  // worked out.
  ASSERT_FALSE(file.empty());
  KvtDb t;
  ASSERT_TRUE(t.ReadXml(HxU16FromUtf8(FixturePath("search.ndvex")).c_str()));
  EXPECT_EQ(t.GetTitle(), u"towns");
  ASSERT_EQ(t.GetRecordCount(), 2);
  EXPECT_EQ(Text(t, 0, 2), u"大阪 & 堺");
  EXPECT_EQ(Text(t, 1, -1), u"7");
  EXPECT_EQ(t.Selection(), std::vector<int>{2});
  EXPECT_EQ(t.GetSearchOptions()->Title, u"Big towns & ports");
  // At least three keys must exist before the third is read by its index.
  ASSERT_GE(t.GetSearchOptions()->Keys().size(), 3u);
  EXPECT_EQ(t.GetSearchOptions()->Keys()[2].Key, u"大阪 <港>");
  // Only the part between the first line and the closing comment is compared, since Body writes
  // neither of them.
  const size_t from = file.find('\n') + 1;
  const size_t to = file.find("<!-- Generated");
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(Body(t), file.substr(from, to - from));
}

TEST(KvtDbXml, SaveAndReloadKeepsTheTable) {
  KvtDb t;
  Build(t);
  HxTestDir dir;
  int error = 0;
  ASSERT_TRUE(t.SaveXml(dir.WPath("shops.ndvex"), &error, nullptr, 0)) << error;
  KvtDb r;
  ASSERT_TRUE(r.ReadXml(dir.WPath("shops.ndvex")));
  EXPECT_EQ(r.GetTitle(), u"Shops & <Stores>");
  EXPECT_EQ(r.KeyList().GetKeyTextAll(), u"owner=city\r\nnote=a]]b");
  EXPECT_EQ(r.GetFont().lfHeight, -12);
  EXPECT_EQ(std::u16string(r.GetFont().lfFaceName), u"IPAGothic");
  EXPECT_EQ(r.GetDispMode(), 3);
  EXPECT_EQ(r.IsLinkDefined(), 1);
  EXPECT_EQ(r.IsLinkActive(), 0);
  EXPECT_EQ(r.GetDaoLink().Connect, u"DSN=shops");
  // Filling the table by reading must not count as a change to it.
  EXPECT_EQ(r.IsModified(), 0);
  // The loop below uses the same index in both tables, so a different number of fields has to end
  // the test here.
  ASSERT_EQ(r.GetFieldCount(), t.GetFieldCount());
  for (int i = 0; i < t.GetFieldCount(); ++i) {
    const KvtDbField& a = *t.GetField(i);
    const KvtDbField& b = *r.GetField(i);
    EXPECT_EQ(std::u16string(b.Name), std::u16string(a.Name));
    EXPECT_EQ(b.Type, a.Type) << i;
    EXPECT_EQ(b.Align, a.Align) << i;
    EXPECT_EQ(b.Flags, a.Flags) << i;
    EXPECT_EQ(b.Link.Status, a.Link.Status) << i;
    EXPECT_EQ(b.GetCalcText(), a.GetCalcText()) << i;
  }
  const KvtDbField& price = *r.GetField(2);
  EXPECT_EQ(std::u16string(price.Head), u"JPY ");
  EXPECT_EQ(price.TailHide, 1);
  EXPECT_EQ(price.Hide[2], 1);
  EXPECT_EQ(price.RenderMainKey, 1);
  EXPECT_EQ(r.GetField(3)->DateTimeType, 0x12);
  EXPECT_EQ(r.GetField(3)->DateTimeTypeEx, 10);
  EXPECT_EQ(std::u16string(r.GetField(1)->Link.MapField), u"owner");
  // A live calculation of mode 3 comes back with mode 1; a frozen one as a
  // plain field that keeps its text and values.
  EXPECT_EQ(r.GetField(6)->CalcKind, 1);
  EXPECT_EQ(r.GetField(7)->CalcKind, 0);
  EXPECT_EQ(r.GetField(8)->CalcKind, 2);
  KvtDbRankDef rank;
  ASSERT_TRUE(r.GetField(8)->GetRankDef(rank));
  ASSERT_EQ(rank.Ranks.size(), 2u);
  // The open upper end of the last rank has to survive being written as text and parsed again,
  // with exact equality.
  EXPECT_EQ(rank.Ranks[1].Range1, 1e300);
  ASSERT_NE(r.GetField(9)->GetChartDef(), nullptr);  // charts travel with the field
  EXPECT_EQ(r.GetField(9)->GetChartDef()->m_strFieldName.GetSize(), 1);

  ASSERT_EQ(r.GetRecordCount(), 3);
  // Fields 4 and 5 are left out because their contents are not carried. Row -2 was never set, so
  // it checks that an empty special row reads the same on both sides.
  for (int f : {0, 1, 2, 3})
    for (int rec : {0, -1, -2, 1, 2, 3}) EXPECT_EQ(Text(r, f, rec), Text(t, f, rec)) << f << " " << rec;
  EXPECT_EQ(Text(r, 7, 3), u"99");
  EXPECT_EQ(r.Selection(), std::vector<int>{2});
}

TEST(KvtDbXml, ProtectedTextsAndBlobsAreNotCarried) {
  KvtDb t;
  Build(t);
  const std::string body = Body(t);
  // The searches work only while these short texts occur nowhere else in the body, in names and
  // titles included.
  EXPECT_EQ(body.find("pin"), std::string::npos);
  EXPECT_EQ(body.find("abc"), std::string::npos);
  HxTestDir dir;
  ASSERT_TRUE(t.SaveXml(dir.WPath("t.ndvex"), nullptr, nullptr, 0));
  KvtDb r;
  ASSERT_TRUE(r.ReadXml(dir.WPath("t.ndvex")));
  EXPECT_EQ(Text(r, 4, 1), u"");
  KvtDbBlobView view;
  // Either answer will do: no blob at all, or one of length 0. The view is looked at only when
  // GetBlob returned something other than 0.
  EXPECT_TRUE(r.GetBlob(5, 1, &view, 1) == 0 || view.nLength == 0);
}

// With every field calculated there are no cell values to store, so the number of records has to
// travel in the Num attribute.
TEST(KvtDbXml, AllCalculatedTableKeepsOnlyItsRecordCount) {
  KvtDb t;
  KvtDbField live(1);
  KvtCopyFixedText(live.Name, 256, u"n");
  live.SetCalcText(u"1");
  live.CalcKind = 1;
  t.AddFieldCopy(&live);
  t.AddRecords(4, -1);
  const std::string body = Body(t);
  EXPECT_EQ(body.find("<ExRecords>"), std::string::npos);
  EXPECT_EQ(body.find("<Rec"), body.find("<Records Num=\"4\">"));
  HxTestDir dir;
  // The body is saved just as Body returns it, and the reader accepts it without the lines that
  // surround it in a full file.
  dir.Write("c.ndvex", body);
  KvtDb r;
  ASSERT_TRUE(r.ReadXml(dir.WPath("c.ndvex")));
  EXPECT_EQ(r.GetRecordCount(), 4);
}

TEST(KvtDbXml, TolerantReading) {
  // Names in any case, unknown elements and attributes, an Fd below 1 or past
  // the fields, a value that does not parse, a font height in points.
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KvtDb>\r\n <TITLE>T</TITLE>\r\n <Unknown>x</Unknown>\r\n"
      " <Font Name=\"Arial\" Height=\"9.0\"/>\r\n <FieldDefs>\r\n"
      "  <FieldDef Name=\"a\" Type=\"integer\" Align=\"center\" Relation=\"1\" Exponent=\"0\" Bogus=\"1\""
      " RenderKey=\"1\" RenderMainKey=\"0\" CharSize=\"40\" Lock=\"3\">\r\n"
      "   <Head Hide=\"1\">pre</Head>\r\n  </FieldDef>\r\n"
      "  <FieldDef Name=\"b\" Type=\"NoSuchType\"></FieldDef>\r\n </FieldDefs>\r\n"
      " <Records Num=\"9\">\r\n  <Rec M=\"1\"><Fd ID=\"0\">5</Fd><Fd ID=\"1\">x1</Fd><Fd ID=\"2\">b</Fd>"
      "<Fd ID=\"3\">c</Fd></Rec>\r\n  <Rec><Fd ID=\"1\">42</Fd></Rec>\r\n </Records>\r\n</KvtDb>\r\n";
  HxTestDir dir;
  // An Fd ID counts fields from 1, so ID 1 is field a and ID 2 is field b. IDs 0 and 3 match no
  // field of this table, and their values are dropped.
  dir.Write("t.ndvex", text);
  KvtDb r;
  ASSERT_TRUE(r.ReadXml(dir.WPath("t.ndvex")));
  EXPECT_EQ(r.GetTitle(), u"T");
  // Nine points at 96 dots per inch are 9 * 96 / 72 = 12 pixels, and the minus sign marks a
  // character height in LOGFONT.
  EXPECT_EQ(r.GetFont().lfHeight, -12);
  ASSERT_EQ(r.GetFieldCount(), 2);
  const KvtDbField& a = *r.GetField(0);
  EXPECT_EQ(a.Type, 1);
  EXPECT_EQ(a.Align, 1);
  // Exponent="0" sets nothing, so the relation flag stands alone.
  EXPECT_EQ(a.Flags, static_cast<uint32_t>(kFieldRelation));
  EXPECT_EQ(a.RenderMainKey, 0);  // the later of the two attributes
  EXPECT_EQ(a.CharSize, 40);
  EXPECT_EQ(a.Lock, 3);
  EXPECT_EQ(a.HeadHide, 1);
  EXPECT_EQ(r.GetField(1)->Type, 0);
  ASSERT_EQ(r.GetRecordCount(), 2);  // Num is taken only when every field is calculated
  EXPECT_EQ(Text(r, 0, 1), u"0");    // "x1" is no integer: the cell stays cleared
  EXPECT_EQ(Text(r, 1, 1), u"b");
  EXPECT_EQ(Text(r, 0, 2), u"42");
  // The M="1" on the first Rec is what selects record 1.
  EXPECT_EQ(r.Selection(), std::vector<int>{1});
}

TEST(KvtDbXml, MalformedFilesDoNotCrash) {
  // Besides empty and cut-off text, these hold numbers at the limits: 99999999999 does not fit 32
  // bits, -2147483648 has no positive counterpart in 32 bits, and 1e308 lies near the top of a
  // double's range.
  const char* texts[] = {
      "",
      "<KvtDb>",
      "<KvtDb><FieldDefs><FieldDef Name=\"a\" Type=\"String\"><Head>",
      "<KvtDb><Records><Rec><Fd ID=\"99999999999\">1</Fd></Rec></Records></KvtDb>",
      "<KvtDb><Font Height=\"1e308\"/><ExRec ID=\"-2147483648\"><Fd ID=\"1\">a</Fd></ExRec></KvtDb>",
  };
  HxTestDir dir;
  for (const char* text : texts) {
    dir.Write("m.ndvex", text);
    KvtDb r;
    // The result is not checked, because either answer is allowed for such text. What counts is
    // that the call returns and makes no more than the one record that a text holds.
    r.ReadXml(dir.WPath("m.ndvex"));
    EXPECT_LE(r.GetRecordCount(), 1);
  }
}
