// Field-definition schemas: picking, renaming, creating and deleting fields,
// field settings, calculation kinds, table and layer titles, and what a bad
// or truncated schema leaves applied.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "db/KvtDb.h"
#include "db/KvtDbSchema.h"
#include "KvtDbFakeOwner.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

namespace {

std::string Utf8(const std::u16string& s) { return HxUtf8FromU16(s); }

// Wraps the body in an XML declaration and the root element. These take 48 bytes before the body
// starts, which matters to the test that cuts the text at a fixed length.
std::string Doc(const std::u16string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Schema>\n" + Utf8(body) + "\n</Schema>\n";
}

// Uses a new FieldSchema for each call, so no state passes from one import to the next. The text
// is a local because the schema gets only a pointer and a length.
BOOL Import(KvtDb& table, const std::u16string& body) {
  const std::string text = Doc(body);
  FieldSchema schema(FieldSchema::kImport);
  return schema.ApplyImportBytes(text.data(), text.size(), &table);
}

// The kind chooses which field elements count: 0 takes FieldDef, and 1 takes ArcFieldDef.
BOOL Export(KvtDb& table, const std::u16string& body, int kind = 0) {
  const std::string text = Doc(body);
  FieldSchema schema(FieldSchema::kExport);
  return schema.ApplyExportBytes(text.data(), text.size(), &table, kind);
}

// An index without a field gives "?", so a wrong field count shows up as a failed comparison
// instead of a null access.
std::u16string Name(const KvtDb& t, int i) { return t.GetField(i) ? std::u16string(t.GetField(i)->Name) : u"?"; }

// A table with fields "code" (Integer) and "name" (String).
struct SchemaTable : ::testing::Test {
  KvtDb table;
  // Runs before each test on a newly built fixture, so a test may rename or delete fields without
  // disturbing the next one. Type 1 is Integer and type 0 is String.
  void SetUp() override {
    table.AddFieldNamed(1, u"code", 0, 16);
    table.AddFieldNamed(0, u"name", 0, 16);
    table.SetTitle(u"Shops");
  }
};

}  // namespace

TEST_F(SchemaTable, ImportRenamesFieldFoundWithoutRegardToCase) {
  // "CODE" finds the field "code". The definition names no type, so the field keeps type 1.
  ASSERT_TRUE(Import(table, u"<FieldDef><OrgName>CODE</OrgName><KvtName>Code</KvtName></FieldDef>"));
  ASSERT_EQ(table.GetFieldCount(), 2);
  EXPECT_EQ(Name(table, 0), u"Code");
  EXPECT_EQ(table.GetField(0)->Type, 1);
}

TEST_F(SchemaTable, DeleteWordsDeleteTheSelectedField) {
  // Each word gets a table of its own, because the first deletion already removes "code". The
  // Prefix that follows the delete word has no field left to act on, and it must neither fail the
  // import nor reach the field that moved to index 0.
  for (const char16_t* word : {u"@Delete", u"@削除"}) {
    KvtDb t;
    t.AddFieldNamed(1, u"code", 0, 16);
    t.AddFieldNamed(0, u"name", 0, 16);
    ASSERT_TRUE(Import(t, std::u16string(u"<FieldDef><OrgName>code</OrgName><KvtName>") + word +
                              u"</KvtName><Prefix>x</Prefix></FieldDef>"));
    ASSERT_EQ(t.GetFieldCount(), 1);
    EXPECT_EQ(Name(t, 0), u"name");
  }
}

TEST_F(SchemaTable, CreateAppendsNewFieldWithJapaneseTypeWord) {
  // The English and the Japanese create word each append a field after the two existing ones, at
  // indexes 2 and 3. The children that follow then apply to the new field, as the width of 12 on
  // "Opened" shows.
  ASSERT_TRUE(Import(table, u"<FieldDef><OrgName>@Create</OrgName><KvtName>Opened</KvtName>"
                            u"<FieldType>日付時刻</FieldType><Disp1>12</Disp1></FieldDef>"
                            u"<FieldDef><OrgName>@新規</OrgName><KvtName>Ratio</KvtName>"
                            u"<FieldType>実数</FieldType></FieldDef>"));
  ASSERT_EQ(table.GetFieldCount(), 4);
  EXPECT_EQ(Name(table, 2), u"Opened");
  EXPECT_EQ(table.GetField(2)->Type, 23);
  EXPECT_EQ(table.GetField(2)->Disp1, 12);
  EXPECT_EQ(Name(table, 3), u"Ratio");
  EXPECT_EQ(table.GetField(3)->Type, 4);
}

TEST_F(SchemaTable, TypeTextsOutsideTheWordTableGiveString) {
  // "Integer" is not one of the known type words, so the field turns from type 1 into type 0,
  // String, and the import still succeeds.
  ASSERT_TRUE(Import(table, u"<FieldDef><OrgName>code</OrgName><FieldType>Integer</FieldType></FieldDef>"));
  EXPECT_EQ(table.GetField(0)->Type, 0);
  // Looks the words up directly, after Prepare. A known word answers its number and an unknown one
  // answers -1.
  FieldSchema schema(FieldSchema::kImport);
  ASSERT_TRUE(schema.Prepare());
  EXPECT_EQ(schema.LookupWord(u"分数"), 7);
  EXPECT_EQ(schema.LookupWord(u"右下"), 8);
  EXPECT_EQ(schema.LookupWord(u"DateTime"), -1);
}

TEST_F(SchemaTable, SettingsOfTheVocabulary) {
  // One definition carries many settings, and all of them go to the field that OrgName selected
  // first. Numbers are read up to the first character that does not fit, so "-7x" gives -7.
  ASSERT_TRUE(Import(table, u"<FieldDef><OrgName>name</OrgName>"
                            u"<Header>pre</Header><Tailer>post</Tailer><PrefixHide>1</PrefixHide>"
                            u"<SuffixHide>257</SuffixHide><Align>右下</Align><Disp2>3</Disp2>"
                            u"<RenderKey>1</RenderKey><RenderSubKey>1</RenderSubKey><DispF>1</DispF><DispB>1</DispB>"
                            u"<HideWindow>1</HideWindow><HideInq>1</HideInq><HideSearch>1</HideSearch>"
                            u"<HideTouch>1</HideTouch><QuickDisp>1</QuickDisp><CharSize>40</CharSize>"
                            u"<FieldSize>-7x</FieldSize><ZeroNul>1</ZeroNul><Html>1</Html><MarkWhite>1</MarkWhite>"
                            u"<BackColor>255,0,0</BackColor></FieldDef>"));
  const KvtDbField& f = *table.GetField(1);
  EXPECT_EQ(std::u16string(f.Head), u"pre");
  EXPECT_EQ(std::u16string(f.Tail), u"post");
  EXPECT_EQ(f.HeadHide, 1);
  EXPECT_EQ(f.TailHide, 1);  // low 8 bits of 257
  EXPECT_EQ(f.Align, 0);     // nothing fills the alignment table
  EXPECT_EQ(f.Disp2, 3);
  EXPECT_EQ(f.DispKeyF, 1);
  EXPECT_EQ(f.DispKeyB, 1);
  // The four Hide elements fill the four entries of Hide. All are set to 1 here, so this does not
  // tell which element fills which entry.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.Hide[i], 1) << i;
  EXPECT_EQ(f.Qdisp, 1);
  EXPECT_EQ(f.CharSize, 40);
  EXPECT_EQ(f.FieldSize, -7);
  EXPECT_EQ(f.ZeroNul, 1);
  EXPECT_EQ(f.Html, 1);
  EXPECT_EQ(f.MarkWhite, 1);
  // Red is in the low byte, so "255,0,0" becomes 0x0000FF. Giving a colour also switches
  // BackColorOn on.
  EXPECT_EQ(f.BackColor, 0x0000FFu);
  EXPECT_EQ(f.BackColorOn, 1);
}

TEST_F(SchemaTable, LinkDefinition) {
  // The link's settings are nested one level deeper. Disp1 stands after the closing DBLink to
  // check that reading returns to the field's own level and still knows the selected field.
  ASSERT_TRUE(Import(table, u"<FieldDef><OrgName>code</OrgName><DBLink><DbName>Owners</DbName>"
                            u"<KeyField>id</KeyField><MapField>owner</MapField><RefField>code</RefField>"
                            u"<Mode>1</Mode><Status>1</Status></DBLink><Disp1>5</Disp1></FieldDef>"));
  const KvtDbField& f = *table.GetField(0);
  EXPECT_EQ(std::u16string(f.Link.DbName), u"Owners");
  EXPECT_EQ(std::u16string(f.Link.KeyField), u"id");
  EXPECT_EQ(std::u16string(f.Link.MapField), u"owner");
  EXPECT_EQ(std::u16string(f.Link.RefField), u"code");
  EXPECT_EQ(f.Link.Mode, 1u);
  EXPECT_EQ(f.Disp1, 5);
}

TEST_F(SchemaTable, ChildrenBeforeTheSelectingChildHaveNoEffect) {
  // Children are applied in document order, and nothing is selected until OrgName is read. Prefix
  // and KvtName come too early and are lost, while Suffix comes after it and takes effect.
  ASSERT_TRUE(Import(table, u"<FieldDef><Prefix>early</Prefix><KvtName>Early</KvtName>"
                            u"<OrgName>code</OrgName><Suffix>late</Suffix></FieldDef>"));
  EXPECT_EQ(Name(table, 0), u"code");
  EXPECT_EQ(std::u16string(table.GetField(0)->Head), u"");
  EXPECT_EQ(std::u16string(table.GetField(0)->Tail), u"late");
}

TEST_F(SchemaTable, UnknownFieldSkipsOnlyItsDefinition) {
  // No field is called "missing", so the name X goes nowhere: no field is renamed and none is
  // created. The next definition selects again from scratch.
  ASSERT_TRUE(Import(table, u"<FieldDef><OrgName>missing</OrgName><KvtName>X</KvtName></FieldDef>"
                            u"<FieldDef><OrgName>name</OrgName><KvtName>Label</KvtName></FieldDef>"));
  ASSERT_EQ(table.GetFieldCount(), 2);
  EXPECT_EQ(Name(table, 0), u"code");
  EXPECT_EQ(Name(table, 1), u"Label");
}

TEST_F(SchemaTable, EmptyElementChildKeepsItsNextSibling) {
  // Prefix is written as a single empty tag with no end tag. A reader that went on looking for one
  // would swallow the KvtName behind it, and the field would keep its old name.
  ASSERT_TRUE(Import(table, u"<FieldDef><OrgName>name</OrgName><Prefix/><KvtName>Label</KvtName></FieldDef>"));
  EXPECT_EQ(Name(table, 1), u"Label");
}

TEST_F(SchemaTable, TruncatedSchemaKeepsCompletedDefinitions) {
  // The first definition ends at byte 115 (48 of header and 67 of its own). Byte 140 falls inside
  // the closing tag of the second OrgName, so the new name "Label" is never reached. The import
  // still answers TRUE and the first rename stays.
  const std::string text = Doc(u"<FieldDef><OrgName>code</OrgName><KvtName>Code</KvtName></FieldDef>"
                               u"<FieldDef><OrgName>name</OrgName><KvtName>Label</KvtName>")
                               .substr(0, 140);
  FieldSchema schema(FieldSchema::kImport);
  EXPECT_TRUE(schema.ApplyImportBytes(text.data(), text.size(), &table));
  EXPECT_EQ(Name(table, 0), u"Code");
  EXPECT_EQ(Name(table, 1), u"name");
}

TEST_F(SchemaTable, CalculationElementsSetModeAndFrozenFlag) {
  // The same formula comes in through three elements, on new fields at indexes 2, 3 and 4.
  // CalcDef1 gives a calculated field that is not frozen, and TriggerCalcDef gives one that is.
  ASSERT_TRUE(Import(table, u"<FieldDef><OrgName>@Create</OrgName><KvtName>Live</KvtName>"
                            u"<CalcDef1>[code]*2</CalcDef1></FieldDef>"
                            u"<FieldDef><OrgName>@Create</OrgName><KvtName>Frozen</KvtName>"
                            u"<FieldType>整数</FieldType><TriggerCalcDef>[code]*2</TriggerCalcDef></FieldDef>"
                            u"<FieldDef><OrgName>@Create</OrgName><KvtName>Once</KvtName>"
                            u"<FieldType>整数</FieldType><TemporalCalcDef>[code]*2</TemporalCalcDef></FieldDef>"));
  ASSERT_EQ(table.GetFieldCount(), 5);
  EXPECT_EQ(table.GetField(2)->CalcKind, 3);
  EXPECT_EQ(table.GetField(2)->CalcTrigger, 0);
  EXPECT_EQ(table.GetField(3)->CalcKind, 1);
  EXPECT_EQ(table.GetField(3)->CalcTrigger, 1);
  EXPECT_EQ(table.GetField(4)->CalcKind, 0);
  EXPECT_EQ(table.GetField(4)->CalcTrigger, 0);
  // TemporalCalcDef leaves kind and trigger at 0, so the field counts as a plain one, but the
  // formula text is kept.
  EXPECT_EQ(table.GetField(4)->GetCalcText(), u"[code]*2");
}

TEST_F(SchemaTable, ImportTitleMatchesExactly) {
  // Unlike field names, titles are compared with regard to case, so "shops" does not match
  // "Shops". A title that does not match is no error: the import still succeeds.
  ASSERT_TRUE(Import(table, u"<Title><OrgName>shops</OrgName><KvtName>Stores</KvtName></Title>"));
  EXPECT_EQ(table.GetTitle(), u"Shops");
  ASSERT_TRUE(Import(table, u"<Title><OrgName>Shops</OrgName><KvtName>Stores</KvtName></Title>"));
  EXPECT_EQ(table.GetTitle(), u"Stores");
  // An empty new title changes nothing in import.
  ASSERT_TRUE(Import(table, u"<Title><OrgName>Stores</OrgName><KvtName></KvtName></Title>"));
  EXPECT_EQ(table.GetTitle(), u"Stores");
}

TEST_F(SchemaTable, ExportNamesAndTitle) {
  // Export works the other way round: KvtName finds the field or title, and DestName gives the new
  // name. The last definition shows that OrgName is accepted in place of DestName.
  ASSERT_TRUE(Export(table, u"<Title><DestName>SHOP_T</DestName><KvtName>Shops</KvtName></Title>"
                            u"<FieldDef><KvtName>code</KvtName><DestName>SHOP_CD</DestName></FieldDef>"
                            u"<FieldDef><KvtName>name</KvtName><OrgName>SHOP_NM</OrgName></FieldDef>"));
  EXPECT_EQ(table.GetTitle(), u"SHOP_T");
  EXPECT_EQ(Name(table, 0), u"SHOP_CD");
  EXPECT_EQ(Name(table, 1), u"SHOP_NM");
}

TEST_F(SchemaTable, ExportOfAKindTakesItsOwnElementAndTheLayerTitle) {
  KvtDbFakeOwner layer;
  layer.doc.SetTitle(u"Roads");
  table.SetLayer(&layer, 1);
  // All three elements name the same field with different targets. With kind 1 only the
  // ArcFieldDef counts, so the field becomes "C" and not "A" or "B".
  ASSERT_TRUE(Export(table, u"<FieldDef><KvtName>code</KvtName><DestName>A</DestName></FieldDef>"
                            u"<PntFieldDef><KvtName>code</KvtName><DestName>B</DestName></PntFieldDef>"
                            u"<ArcFieldDef><KvtName>code</KvtName><DestName>C</DestName></ArcFieldDef>"
                            u"<LayerTitle><KvtName>Roads</KvtName><DestName>ROAD_L</DestName></LayerTitle>",
                     1));
  EXPECT_EQ(Name(table, 0), u"C");
  EXPECT_EQ(layer.doc.GetTitle(), u"ROAD_L");
  // The layer is a local and dies at the end of this body, while the table belongs to the fixture
  // and lives longer. Detaching keeps the table from holding a pointer to a layer that is gone.
  table.SetLayer(nullptr, 0);
}

TEST(FieldSchemaLayer, LayerImportReachesEachKindAndTheLayerTitle) {
  KvtDbFakeOwner layer;
  layer.doc.SetTitle(u"ROADS");
  KvtDb arcs, points;
  arcs.AddFieldNamed(0, u"RD_NM", 0, 16);
  points.AddFieldNamed(0, u"PT_NM", 0, 16);
  // Index 1 is the table that ArcFieldDef reaches, and index 4 the one for PntFieldDef. No table
  // is set for PolFieldDef, and its definition must be passed over without stopping the ones after
  // it.
  layer.tables[1] = &arcs;
  layer.tables[4] = &points;
  const std::string text = Doc(u"<ArcFieldDef><OrgName>RD_NM</OrgName><KvtName>Road</KvtName></ArcFieldDef>"
                               u"<PolFieldDef><OrgName>X</OrgName><KvtName>Y</KvtName></PolFieldDef>"
                               u"<PntFieldDef><OrgName>PT_NM</OrgName><KvtName>Point</KvtName></PntFieldDef>"
                               u"<LayerTitle><OrgName>ROADS</OrgName><KvtName>Roads</KvtName></LayerTitle>");
  const std::u16string path = HxU16FromUtf8(::testing::TempDir()) + u"layer-schema.xml";
  {
    // Binary mode writes the bytes unchanged, and the file is closed before the schema opens it by
    // its path, so that the whole text is on disk.
    FILE* f = std::fopen(::testing::TempDir().append("layer-schema.xml").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  FieldSchema schema(FieldSchema::kImport);
  ASSERT_TRUE(schema.ApplyLayerImport(path, &layer));
  EXPECT_EQ(Name(arcs, 0), u"Road");
  EXPECT_EQ(Name(points, 0), u"Point");
  EXPECT_EQ(layer.doc.GetTitle(), u"Roads");
  std::remove(::testing::TempDir().append("layer-schema.xml").c_str());
}

TEST_F(SchemaTable, ImportFileReadsFromTheCurrentPosition) {
  const std::string text = "junk" + Doc(u"<FieldDef><OrgName>code</OrgName><KvtName>Code</KvtName></FieldDef>");
  CMemFile file(1024);
  file.Write(text.data(), static_cast<unsigned>(text.size()));
  // Writing leaves the position at the end, so it is set back by hand. Offset 4 is just behind
  // "junk", where the XML declaration starts; from offset 0 the text would not be well-formed.
  file.Seek(4, CFile::begin);
  FieldSchema schema(FieldSchema::kImport);
  ASSERT_TRUE(schema.ApplyImportFile(&file, &table));
  EXPECT_EQ(Name(table, 0), u"Code");
}

TEST_F(SchemaTable, MissingFileGivesZeroAndChangesNothing) {
  FieldSchema schema(FieldSchema::kImport);
  EXPECT_FALSE(schema.ApplyImport(u"/nonexistent/schema.xml", &table));
  // The null table is never needed here, because the file that cannot be opened already ends the
  // call with FALSE.
  EXPECT_FALSE(schema.ApplyImport(u"/nonexistent/schema.xml", nullptr));
  EXPECT_EQ(Name(table, 0), u"code");
}

TEST(FieldSchemaText, IntsAndColours) {
  // Leading blanks and a sign are accepted, and reading stops at the first other character. Text
  // without digits gives 0, and a number too large for an int is held at 0x7FFFFFFF.
  struct IntCase {
    const char16_t* text;
    int value;
  } ints[] = {{u"12", 12}, {u" -3", -3}, {u"+7x", 7}, {u"abc", 0}, {u"", 0}, {u"99999999999", 0x7FFFFFFF}};
  for (const auto& c : ints) EXPECT_EQ(FieldSchemaInt(c.text), c.value) << Utf8(c.text);
  // Comma, blank, semicolon, colon and tab all separate the parts. Each part keeps its low 8 bits,
  // so "256,0,511" becomes 0, 0 and 255, which is 0xFF0000 with blue in the high byte. Fewer than
  // three numbers give white.
  struct ColorCase {
    const char16_t* text;
    uint32_t value;
  } colors[] = {{u"255,0,0", 0x0000FFu}, {u"1 2 3", 0x030201u}, {u"1;2:3\t", 0x030201u},
                {u"256,0,511", 0xFF0000u}, {u"7", 0xFFFFFFu}, {u"", 0xFFFFFFu}};
  for (const auto& c : colors) EXPECT_EQ(FieldSchemaColor(c.text), c.value) << Utf8(c.text);
}
