/*
 * Checks a note definition in three respects: binding its roles to table fields by name, its
 * binary record, and its XML form. FullDef supplies distinctive values, Image turns a definition
 * into bytes, and FileOf puts bytes back into a file, so a test can inspect, cut or alter them
 * between writing and reading. XmlOf and ReadXmlText do the same for the XML text. Record offsets
 * are spelled out as numbers, so a layout change shows up even if writer and reader change
 * together.
 */
#include "db/KvtNoteDef.h"
#include "db/KvtDbColorSyntax.h"
#include "doc/FilePtr.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The name list is public so that a test can remove, add or move fields between two calls of Bind.
class Fields : public KvtFieldNames {
public:
  explicit Fields(std::vector<std::u16string> names) : m_names(std::move(names)) {}
  int GetFieldCount() const override { return static_cast<int>(m_names.size()); }
  // There is no range check: an index outside 0 to GetFieldCount() - 1 would read outside the
  // vector, so the code under test has to check first.
  std::u16string GetFieldName(int index) const override { return m_names[static_cast<size_t>(index)]; }
  std::vector<std::u16string> m_names;
};

std::vector<uint8_t> Image(KvtNoteDef& def) {
  HxMemFile file;
  def.Write(&file);
  std::string_view bytes = HxXmlMemBytes(file);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Returns the caller's file so that the call fits into the argument list of Read. The rewind is
// needed because writing leaves the position at the end.
HxMemFile* FileOf(const std::vector<uint8_t>& bytes, HxMemFile& file) {
  if (!bytes.empty()) file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file.SeekToBegin();
  return &file;
}

// Copies with memcpy because `at` need not be aligned; four bytes must exist from there on.
int32_t IntAt(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Mixes the kinds of role: text and rotation have an index and a name, font is fixed without a
// name, and mask has a name but no index set. Index 0 for rotation checks that 0 counts as a real
// field.
KvtNoteDef FullDef() {
  KvtNoteDef def;
  def.m_nFieldIndex[KvtNoteDef::kRoleText] = 2;
  def.m_strFieldName[KvtNoteDef::kRoleText] = u"名称";
  def.m_nFieldIndex[KvtNoteDef::kRoleFont] = KvtNoteDef::kFixed;
  def.m_nFieldIndex[KvtNoteDef::kRoleRotation] = 0;
  def.m_strFieldName[KvtNoteDef::kRoleRotation] = u"Angle";
  def.m_strFieldName[KvtNoteDef::kRoleMask] = u"kept although unused";
  // Rising values make a shifted or shortened copy visible. The first byte is then replaced by the
  // size of the block, as for the other two sized blocks below.
  for (int i = 0; i < KvtNoteDef::kFontFaceSize; ++i) def.NoteFontFace[i] = static_cast<uint8_t>(i + 1);
  def.NoteFontFace[0] = KvtNoteDef::kFontFaceSize;
  def.NoteTextColor = 0x00563412;
  def.NoteFontSize[0] = KvtNoteDef::kTextSizeSize;
  def.NoteFontSize[39] = 9;
  def.NoteRot = 12.34;
  def.NoteTextAlign = 6;
  def.NoteTextMask = 1;
  def.NoteScaleCtrl.Ctrl = 1;
  def.NoteScaleCtrl.MinDenomi = 25000.0f;
  def.NoteTextBox[0] = KvtNoteDef::kTextBoxSize;
  def.NoteTextBox[103] = 5;
  def.NoteDispHide = 1;
  return def;
}

}  // namespace

TEST(KvtNoteDef, BindingResolvesNamesByRole) {
  Fields table({u"ID", u"Angle", u"Name", u"Color"});
  KvtNoteDef def;
  EXPECT_EQ(def.IsValid(), 0);
  def.m_strFieldName[KvtNoteDef::kRoleText] = u"name";  // letter case does not matter
  def.m_nFieldIndex[KvtNoteDef::kRoleFont] = KvtNoteDef::kFixed;
  def.m_strFieldName[KvtNoteDef::kRoleFont] = u"Color";
  def.m_strFieldName[KvtNoteDef::kRoleColor] = u"Color";  // index -1: stays unused
  def.m_nFieldIndex[KvtNoteDef::kRoleRotation] = 7;
  def.m_strFieldName[KvtNoteDef::kRoleRotation] = u"Angle";
  def.m_nFieldIndex[KvtNoteDef::kRoleMask] = 3;
  def.m_strFieldName[KvtNoteDef::kRoleMask] = u"Opaque";
  def.m_nFieldIndex[KvtNoteDef::kRoleDisplay] = 1;  // no name: unused

  EXPECT_EQ(def.Bind(&table), 1);
  // Text has just a name and finds field 2. Font keeps -2 (kFixed) although Color exists at 3.
  // Rotation moves from the wrong index 7 to 1. Opaque is not in the table, so mask becomes -3
  // (kMissing).
  const int expected[KvtNoteDef::kRoleCount] = {2, -2, -1, -1, -1, 1, -3, -1, -1, -1, -1};
  for (int role = 0; role < KvtNoteDef::kRoleCount; ++role)
    EXPECT_EQ(def.m_nFieldIndex[role], expected[role]) << role;

  // A removed field shows as missing; adding it back binds it at its new place.
  table.m_names = {u"Name", u"ID"};
  // The result stays 1 with rotation missing, because the text role still finds Name; below it
  // drops to 0 once Name is gone too.
  EXPECT_EQ(def.Bind(&table), 1);
  EXPECT_EQ(def.m_nFieldIndex[KvtNoteDef::kRoleRotation], KvtNoteDef::kMissing);
  // A role marked missing is searched for again by its name, here also in other letter case, so
  // Bind must not clear the name.
  table.m_names.push_back(u"ANGLE");
  def.Bind(&table);
  EXPECT_EQ(def.m_nFieldIndex[KvtNoteDef::kRoleText], 0);
  EXPECT_EQ(def.m_nFieldIndex[KvtNoteDef::kRoleRotation], 2);
  table.m_names = {u"ID"};
  EXPECT_EQ(def.Bind(&table), 0);
  EXPECT_EQ(def.Bind(nullptr), 0);
}

// The field returns behind a new one, so the old index 1 would now point at X. Bind has to give 2,
// found by name.
TEST(KvtNoteDef, MissingFieldComesBackWithItsNewIndex) {
  Fields table({u"Name", u"Angle"});
  KvtNoteDef def;
  def.m_strFieldName[KvtNoteDef::kRoleText] = u"Name";
  def.m_nFieldIndex[KvtNoteDef::kRoleRotation] = 1;
  def.m_strFieldName[KvtNoteDef::kRoleRotation] = u"Angle";
  table.m_names = {u"Name"};
  def.Bind(&table);
  ASSERT_EQ(def.m_nFieldIndex[KvtNoteDef::kRoleRotation], KvtNoteDef::kMissing);
  table.m_names = {u"Name", u"X", u"Angle"};
  def.Bind(&table);
  EXPECT_EQ(def.m_nFieldIndex[KvtNoteDef::kRoleRotation], 2);
}

TEST(KvtNoteDef, FillNamesTakesTheTablesNames) {
  Fields table({u"Name", u"Angle"});
  KvtNoteDef def;
  def.m_nFieldIndex[KvtNoteDef::kRoleText] = 0;
  def.m_nFieldIndex[KvtNoteDef::kRoleRotation] = 1;
  def.m_nFieldIndex[KvtNoteDef::kRoleColor] = 5;  // not a field of the table
  // Works the other way round from Bind, from index to name. Index 5 lies beyond the two fields,
  // so it must be checked against the field count before the name is asked for; the role's name
  // stays empty.
  def.FillNames(&table);
  EXPECT_EQ(def.m_strFieldName[KvtNoteDef::kRoleText], u"Name");
  EXPECT_EQ(def.m_strFieldName[KvtNoteDef::kRoleRotation], u"Angle");
  EXPECT_EQ(def.m_strFieldName[KvtNoteDef::kRoleColor], u"");
}

TEST(KvtNoteDef, RecordRoundTripsAndPlacesFields) {
  KvtNoteDef def = FullDef();
  std::vector<uint8_t> image = Image(def);
  // The first word holds the size of the fixed record, not of the image, which is longer because
  // the names follow it.
  EXPECT_EQ(IntAt(image, 0), 992);
  EXPECT_EQ(IntAt(image, 4), 2);
  EXPECT_EQ(IntAt(image, 8), -2);
  EXPECT_EQ(image[64], 108);
  // The font block starts at 64 and takes 108 bytes, so the colour follows at 64 + 108 = 172.
  EXPECT_EQ(IntAt(image, 172), 0x00563412);
  EXPECT_EQ(IntAt(image, 224), 6);
  EXPECT_EQ(image[228], 1);
  EXPECT_EQ(image[229], 1);
  EXPECT_EQ(IntAt(image, 232), 1);
  EXPECT_EQ(image[244], 104);
  // Name entries: {count, 0, byte length, offset}; the first name follows the record.
  _FILEPTR first;
  std::memcpy(&first, image.data() + 604, sizeof first);
  EXPECT_EQ(first.count, 2);
  EXPECT_EQ(first.offset, 992);
  _FILEPTR unused;
  // Name entries are 24 bytes apart. The second belongs to the font role, whose name is empty, so
  // its entry is empty as well.
  std::memcpy(&unused, image.data() + 604 + 24, sizeof unused);
  EXPECT_TRUE(FilePtrIsEmpty(unused));

  KvtNoteDef back;
  back.m_fLineSpacing = 1.5;
  HxMemFile file;
  ASSERT_EQ(back.Read(FileOf(image, file), static_cast<int>(image.size())), 1);
  EXPECT_EQ(back.m_fLineSpacing, 1.5);  // not in the record
  // Takes over the source's spacing, so that the comparison tests what the record carries.
  back.m_fLineSpacing = def.m_fLineSpacing;
  EXPECT_TRUE(back == def);
}

TEST(KvtNoteDef, ShortOrWrongRecordsAreRefused) {
  KvtNoteDef def = FullDef();
  std::vector<uint8_t> image = Image(def);
  std::vector<uint8_t> shortImage(image.begin(), image.begin() + 991);
  std::vector<uint8_t> wrongSize = image;
  // 992 is 0x3E0, so changing the low byte from E0 to E1 makes the size word 993. The file length
  // stays right, which leaves the size word as the sole reason for refusal.
  wrongSize[0] = 0xE1;
  for (const auto* bad : {&shortImage, &wrongSize}) {
    KvtNoteDef back;
    HxMemFile file;
    EXPECT_EQ(back.Read(FileOf(*bad, file), static_cast<int>(bad->size())), 0);
    // A refused record must leave the definition as it was constructed, with nothing half read.
    EXPECT_TRUE(back == KvtNoteDef());
  }
  // A name whose string lies outside the file is read as empty.
  std::vector<uint8_t> cut(image.begin(), image.begin() + 992);
  // The 992-byte record is complete, but the text entry still points at offset 992, now the end of
  // the file. Read succeeds and loses just the name.
  KvtNoteDef back;
  HxMemFile file;
  ASSERT_EQ(back.Read(FileOf(cut, file), 992), 1);
  EXPECT_EQ(back.m_strFieldName[KvtNoteDef::kRoleText], u"");
  EXPECT_EQ(back.NoteTextAlign, 6);
}

TEST(KvtNoteDef, OlderRecordReadsWithoutDisplaySwitch) {
  // An 864-byte record: mask as an int32 at 228, short name entries at 604.
  std::vector<uint8_t> old(864, 0);
  // The mask 0x100 has a zero low byte: a reader that took one byte, as in the current record,
  // would see 0 instead of a set mask.
  const int32_t size = 864, textIndex = 0, mask = 0x100, align = 3;
  std::memcpy(old.data(), &size, 4);
  std::memcpy(old.data() + 4, &textIndex, 4);
  // The other roles need -1, since the zeros of the blank record would bind them to field 0.
  for (int role = 1; role < KvtNoteDef::kRoleCount; ++role) {
    int32_t unused = -1;
    std::memcpy(old.data() + 4 + 4 * role, &unused, 4);
  }
  std::memcpy(old.data() + 224, &align, 4);
  std::memcpy(old.data() + 228, &mask, 4);
  const std::u16string name = u"Name";
  const int32_t chars = static_cast<int32_t>(name.size());
  // The byte length includes the four-byte character count before the text: for "Name" the entry
  // is {12, 4, 864}.
  _FILEPTR_S entry{4 + 2 * chars, chars, 864};
  std::memcpy(old.data() + 604, &entry, sizeof entry);
  old.resize(864 + 4 + 2 * name.size());
  std::memcpy(old.data() + 864, &chars, 4);
  std::memcpy(old.data() + 868, name.data(), 2 * name.size());

  KvtNoteDef def;
  // Both values are set beforehand to show that ReadOld resets them, whereas Read leaves the line
  // spacing alone.
  def.NoteDispHide = 1;
  def.m_fLineSpacing = 2.0;
  HxMemFile file;
  ASSERT_EQ(def.ReadOld(FileOf(old, file), static_cast<int>(old.size())), 1);
  EXPECT_GE(def.NoteTextMask, 1);
  EXPECT_EQ(def.NoteDispHide, 0);
  EXPECT_EQ(def.m_fLineSpacing, 1.1);
  EXPECT_EQ(def.NoteTextAlign, 3);
  EXPECT_EQ(def.m_strFieldName[KvtNoteDef::kRoleText], u"Name");
  EXPECT_EQ(def.IsValid(), 1);

  KvtNoteDef current;
  HxMemFile again;
  EXPECT_EQ(current.Read(FileOf(old, again), static_cast<int>(old.size())), 0);  // not a current record
}

TEST(KvtNoteDef, CopyFromKeepsEverythingAndTheLineSpacing) {
  KvtNoteDef source = FullDef();
  source.m_fLineSpacing = 1.6;
  KvtNoteDef copy;
  // The line spacing is not in the binary record, so a copy made by way of that record would lose
  // the 1.6.
  copy.CopyFrom(source);
  EXPECT_TRUE(copy == source);
}

namespace {

std::u16string XmlOf(const KvtNoteDef& def) {
  HxMemFile file;
  HxXmlWriter writer;
  writer.SetFile(&file);
  def.WriteXml(&writer, 0);
  return HxU16FromUtf8(HxXmlMemBytes(file));
}

// Parses `text` and reads its first element into `def`.
int ReadXmlText(const std::u16string& text, KvtNoteDef& def) {
  HxXmlParser parser;
  // -1 marks text that does not parse or has no element, which keeps a faulty test text apart from
  // the 0 of a refusal by ReadXml.
  if (parser.ParseText(text.c_str()) != 1) return -1;
  for (int i = 0; i < parser.GetRoot()->NumObjects(); ++i) {
    const COXParserObject* o = parser.GetRoot()->GetObject(i);
    if (o->IsElement()) return def.ReadXml(o);
  }
  return -1;
}

}  // namespace

TEST(KvtNoteDef, XmlFormRoundTrips) {
  KvtNoteDef def;
  def.m_nFieldIndex[KvtNoteDef::kRoleText] = 1;
  // Quotes, ampersand and angle brackets must be escaped in the attribute, or the text would not
  // parse again.
  def.m_strFieldName[KvtNoteDef::kRoleText] = u"A&B \"quoted\" <名>";
  def.m_nFieldIndex[KvtNoteDef::kRoleFont] = KvtNoteDef::kFixed;
  // The helpers must succeed here; otherwise the memcmp checks below could pass on blocks that
  // were never filled.
  ASSERT_EQ(TextToFont(u"-16:0:0:0:700:1:0:0:128:0:0:0:49:MS Gothic:000000ff", def.NoteFontFace), 1);
  ASSERT_EQ(TextToTextSize(u"3.5:2.0:1.0:1", def.NoteFontSize), 1);
  ASSERT_EQ(TextToScaleCtrl(u"1,25000.00,1000.00", &def.NoteScaleCtrl), 1);
  def.NoteTextColor = 12 | 34 << 8 | 56 << 16;
  def.NoteRot = 12.34;
  def.NoteTextAlign = 5;
  def.NoteTextMask = 1;
  def.NoteDispHide = 1;

  std::u16string xml = XmlOf(def);
  EXPECT_NE(xml.find(u"<NoteDef  N=\"11\">"), std::u16string::npos);
  EXPECT_NE(xml.find(u"<NoteRot>12.3</NoteRot>"), std::u16string::npos) << HxUtf8FromU16(xml);
  EXPECT_NE(xml.find(u"<NoteTextColor>RGB(12,34,56)</NoteTextColor>"), std::u16string::npos);
  EXPECT_NE(xml.find(u"<NoteField  id=\"1\" Index=\"-2\" Name=\"\" />"), std::u16string::npos);

  KvtNoteDef back;
  ASSERT_EQ(ReadXmlText(xml, back), 1);
  EXPECT_EQ(back.m_strFieldName[KvtNoteDef::kRoleText], def.m_strFieldName[KvtNoteDef::kRoleText]);
  EXPECT_EQ(back.m_nFieldIndex[KvtNoteDef::kRoleFont], KvtNoteDef::kFixed);
  EXPECT_EQ(back.NoteTextColor, def.NoteTextColor);
  // The text form keeps one decimal, so 12.34 comes back as 12.3. Written again it stays 12.3,
  // which lets the last check ask for identical text.
  EXPECT_DOUBLE_EQ(back.NoteRot, 12.3);
  EXPECT_EQ(std::memcmp(back.NoteFontFace, def.NoteFontFace, sizeof def.NoteFontFace), 0);
  EXPECT_EQ(std::memcmp(back.NoteFontSize, def.NoteFontSize, sizeof def.NoteFontSize), 0);
  EXPECT_EQ(std::memcmp(&back.NoteScaleCtrl, &def.NoteScaleCtrl, sizeof def.NoteScaleCtrl), 0);
  EXPECT_EQ(back.NoteTextAlign, 5);
  EXPECT_EQ(back.NoteTextMask, 1);
  EXPECT_EQ(back.NoteDispHide, 1);
  EXPECT_EQ(XmlOf(back), xml);
}

TEST(KvtNoteDef, XmlReaderTakesRolesByIdAndSkipsTheRest) {
  KvtNoteDef def;
  const std::u16string text =
      u"<notedef N=\"3\"><NoteField Index=\"4\" Name=\"first\"/>"
      u"<NoteField id=\"5\" Index=\"2\" Name=\"rot\"/><NoteField id=\"11\" Index=\"9\" Name=\"bad\"/>"
      u"<NoteField Name=\"x\" id=\"-1\" Index=\"7\"/><Other>1</Other>"
      u"<NoteTextColor>R:1 G:2</NoteTextColor><NoteFontFace>nonsense</NoteFontFace></notedef>";
  // Attributes apply in their order, to role 0 until an id names another. In the last NoteField,
  // Name therefore reaches role 0, while Index 7 after the bad id is dropped and role 0 keeps 4.
  // The count N="3" does not limit the four entries.
  ASSERT_EQ(ReadXmlText(text, def), 1);
  EXPECT_EQ(def.m_nFieldIndex[0], 4);
  EXPECT_EQ(def.m_strFieldName[0], u"x");  // Name came before the bad id
  EXPECT_EQ(def.m_nFieldIndex[5], 2);
  EXPECT_EQ(def.m_strFieldName[5], u"rot");
  // Id 11 is one past the last role; it is skipped, not clamped to role 10.
  EXPECT_EQ(def.m_nFieldIndex[10], -1);
  EXPECT_EQ(def.NoteTextColor, 0);  // fewer than three numbers
  EXPECT_EQ(def.NoteFontFace[0], 0);
  // The element name has to match as a whole, though not in letter case: "notedef" was accepted
  // above.
  EXPECT_EQ(ReadXmlText(u"<NoteDefs/>", def), 0);
  EXPECT_EQ(def.ReadXml(nullptr), 0);
}
