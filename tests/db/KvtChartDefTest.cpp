/*
 * Checks a chart definition in its two stored forms, a binary image and XML, together with its
 * validity and value transform rules. PieOfThree supplies a filled definition; Image turns it into
 * bytes, which the tests read at fixed offsets or damage before ReadImage feeds them back. The
 * image is a 552-byte head followed by tables that the head locates by offset and count. Round
 * trips rest on the definition's own ==, so a member left out of that operator would go unnoticed
 * unless its bytes are checked too.
 */
#include "db/KvtChartDef.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Write has to leave the file at its end, ready for whatever follows the definition; the check
// sits here so that each test using the helper makes it.
std::vector<uint8_t> Image(KvtChartDef& def) {
  HxMemFile file;
  def.Write(&file);
  std::string_view bytes = HxXmlMemBytes(file);
  EXPECT_EQ(file.GetPosition(), bytes.size());  // left at the end
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Read starts at the file's current position and is told the image's length, hence the rewind
// after writing. An empty vector is not written, as its data() may be null.
int ReadImage(KvtChartDef& def, std::vector<uint8_t> bytes) {
  HxMemFile file;
  if (!bytes.empty()) file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file.SeekToBegin();
  return def.Read(&file, static_cast<int>(bytes.size()));
}

// Copies with memcpy because an offset need not be aligned for an int32_t. The caller keeps at + 4
// within the image.
int32_t IntAt(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void PutInt(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The three lists have equal lengths because IsValid gives 2 only then. The names cover non-ASCII
// text, an empty string and characters that XML must escape; one index is -1. The colours are all
// opaque, so the image drops their alpha until a test changes one.
KvtChartDef PieOfThree() {
  KvtChartDef def;
  def.ChartKind = KvtChartDef::kPie;
  for (const char16_t* name : {u"人口", u"", u"area & \"size\""}) def.m_strFieldName.Add(name);
  for (uint32_t c : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}) def.m_Colors.Add(c);
  for (int i : {4, -1, 7}) def.m_nFieldIndex.Add(i);
  def.TransMode = KvtChartDef::kTransSqrt;
  def.TransOffset = 2.5;
  def.ValueFactor = 0.25;
  def.ScaleCtrl.Ctrl = 1;
  def.ScaleCtrl.MinDenomi = 50000.0f;
  def.ScaleCtrl.MaxDenomi = 1000.0f;
  def.Size = 12.5;
  def.SizeRatio = 0.5;
  def.Option1 = 3;
  def.Option2 = 4;
  def.FrameLength = 0.3;
  def.PieOption = 2;
  def.StartAngle = 45.0;
  def.TiltAngle = 30.0;
  def.BarOption1 = 1;
  def.BarOption2 = 0;
  def.BarOption3 = 7;
  def.BarOption4 = 9;
  def.BarWidth = 4.0;
  def.BarSpacing = 0.5;
  return def;
}

}  // namespace

TEST(KvtChartDef, EmptyDefinitionIsTheBareHead) {
  KvtChartDef def;
  std::vector<uint8_t> image = Image(def);
  ASSERT_EQ(image.size(), 552u);
  EXPECT_EQ(IntAt(image, 0), 552);
  // These six words are the offset and count of the names, the indexes and the colours. For an
  // empty table the offset is 0 as well, not 552.
  for (size_t at = 424; at < 448; at += 4) EXPECT_EQ(IntAt(image, at), 0) << at;
  EXPECT_EQ(image[168], 0);
  EXPECT_EQ(image[145], 1);  // bar options 2 and 3 start at 1
  EXPECT_EQ(image[146], 1);
  double startAngle;
  std::memcpy(&startAngle, image.data() + 128, 8);
  EXPECT_EQ(startAngle, 90.0);

  // Reading into a filled definition shows that Read replaces the lists and members it finds there
  // instead of adding to them.
  KvtChartDef back = PieOfThree();
  ASSERT_EQ(ReadImage(back, image), 1);
  EXPECT_TRUE(back == def);
}

TEST(KvtChartDef, ImageRoundTripsAndPlacesMembers) {
  KvtChartDef def = PieOfThree();
  std::vector<uint8_t> image = Image(def);
  EXPECT_EQ(IntAt(image, 4), 1);
  EXPECT_EQ(IntAt(image, 36), KvtChartDef::kTransSqrt);
  EXPECT_EQ(IntAt(image, 24), 1);  // scale range
  // Bytes 144 to 146 are BarOption1 to BarOption3 and 147 is PieOption, while BarOption4 is a
  // whole word at 148.
  EXPECT_EQ(image[144], 1);
  EXPECT_EQ(image[145], 0);
  EXPECT_EQ(image[146], 7);
  EXPECT_EQ(image[147], 2);
  EXPECT_EQ(IntAt(image, 148), 9);
  // The tables follow the head: names, indexes, colours.
  EXPECT_EQ(IntAt(image, 424), 552);
  EXPECT_EQ(IntAt(image, 428), 3);
  // Entries count from the start of the name table, not of the image: three entries of 4 bytes put
  // the first string at 12, which is image offset 564.
  EXPECT_EQ(IntAt(image, 552), 12);  // the first string follows the three entries
  EXPECT_EQ(IntAt(image, 436), 3);
  EXPECT_EQ(IntAt(image, 444), 3);
  int32_t colors = IntAt(image, 440);
  EXPECT_EQ(IntAt(image, colors), 0x000000FF);  // opaque colours are stored without alpha
  // A 0 here says that the colours were stored without alpha, so the reader fills in 0xFF.
  EXPECT_EQ(image[168], 0);
  // The colour table comes last, and its three 4-byte entries end exactly at the end of the image.
  EXPECT_EQ(static_cast<size_t>(colors) + 12, image.size());

  KvtChartDef back;
  ASSERT_EQ(ReadImage(back, image), 1);
  EXPECT_TRUE(back == def);
  EXPECT_EQ(back.m_Colors[0], 0xFF0000FFu);  // read back as opaque
  EXPECT_EQ(back.m_strFieldName[0], u"人口");
  EXPECT_EQ(back.m_strFieldName[1], u"");
}

TEST(KvtChartDef, TranslucentColoursKeepTheirAlpha) {
  KvtChartDef def = PieOfThree();
  // One translucent colour changes how the whole table is stored: byte 168 becomes 1, and even the
  // opaque first colour keeps its 0xFF, since the flag holds for all entries.
  def.m_Colors[1] = 0x8000FF00u;
  std::vector<uint8_t> image = Image(def);
  EXPECT_EQ(image[168], 1);
  EXPECT_EQ(static_cast<uint32_t>(IntAt(image, IntAt(image, 440))), 0xFF0000FFu);
  KvtChartDef back;
  ASSERT_EQ(ReadImage(back, image), 1);
  EXPECT_EQ(back.m_Colors[1], 0x8000FF00u);
  EXPECT_TRUE(back == def);
}

TEST(KvtChartDef, Validity) {
  // Result 0 is unusable, 1 has matching names and colours but a different number of indexes, and
  // 2 has all three counts equal. Kinds 0 and 3 fail even with equal counts, and so does an empty
  // pie or bar.
  const struct {
    int kind, names, colors, indexes, valid;
  } cases[] = {
      {0, 2, 2, 2, 0}, {3, 2, 2, 2, 0}, {1, 2, 3, 0, 0}, {2, 0, 0, 0, 0},
      {1, 2, 2, 0, 1}, {2, 2, 2, 1, 1}, {1, 2, 2, 2, 2}, {2, 1, 1, 1, 2},
  };
  for (const auto& c : cases) {
    KvtChartDef def;
    def.ChartKind = c.kind;
    for (int i = 0; i < c.names; ++i) def.m_strFieldName.Add(u"f");
    for (int i = 0; i < c.colors; ++i) def.m_Colors.Add(0xFF000000u);
    for (int i = 0; i < c.indexes; ++i) def.m_nFieldIndex.Add(i);
    EXPECT_EQ(def.IsValid(), c.valid) << c.kind << " " << c.names << " " << c.colors << " " << c.indexes;
  }
}

TEST(KvtChartDef, ValuesAreTransformedByMode) {
  // The offset does not enter the four named modes: the root of 9 stays 3. Other modes add it, so
  // 4 becomes 6.5 and -4 becomes -1.5. Where a named mode has no finite real result, as for 1/0 or
  // the logarithm of -1, the drawn value is 0.
  const struct {
    int mode;
    double value, drawn;
  } cases[] = {
      {KvtChartDef::kTransReciprocal, 4.0, 0.25}, {KvtChartDef::kTransReciprocal, 0.0, 0.0},
      {KvtChartDef::kTransSqrt, 9.0, 3.0},        {KvtChartDef::kTransSqrt, -9.0, 0.0},
      {KvtChartDef::kTransLn, 1.0, 0.0},          {KvtChartDef::kTransLn, -1.0, 0.0},
      {KvtChartDef::kTransLog10, 1000.0, 3.0},    {KvtChartDef::kTransLog10, 0.0, 0.0},
      {0, 4.0, 6.5},                              {7, -4.0, -1.5},
  };
  for (const auto& c : cases) {
    KvtChartDef def;
    def.TransMode = c.mode;
    def.TransOffset = 2.5;
    EXPECT_DOUBLE_EQ(def.TransformValue(c.value), c.drawn) << c.mode << " " << c.value;
  }
}

TEST(KvtChartDef, CopyFromGivesAnEqualDefinition) {
  KvtChartDef source = PieOfThree();
  KvtChartDef copy;
  copy.CopyFrom(source);
  EXPECT_TRUE(copy == source);
  // A result of 2 shows that the index list was copied along with names and colours.
  EXPECT_EQ(copy.IsValid(), 2);
}

TEST(KvtChartDef, MalformedImagesAreRefusedAndLeaveTheDefinition) {
  KvtChartDef good = PieOfThree();
  const std::vector<uint8_t> image = Image(good);
  // Two counts aim at 32-bit arithmetic: 0x40000000 entries of 4 bytes make 2^32, which wraps to
  // 0, and 0x7FFFFFFF entries wrap to -4, so a bounds check on the wrapped product would pass. A
  // colour table 8 bytes before the end still needs 12. Offset 556 is the second name's entry.
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"short head", [](auto& b) { b.resize(551); }},
      {"wrong size word", [](auto& b) { PutInt(b, 0, 553); }},
      {"huge name count", [](auto& b) { PutInt(b, 428, 0x40000000); }},
      {"negative name count", [](auto& b) { PutInt(b, 428, -1); }},
      {"name table past the end", [](auto& b) { PutInt(b, 424, static_cast<int32_t>(b.size())); }},
      {"negative name offset", [](auto& b) { PutInt(b, 424, -8); }},
      {"name entry past the end", [](auto& b) { PutInt(b, 556, 1 << 20); }},
      {"huge index count", [](auto& b) { PutInt(b, 436, 0x7FFFFFFF); }},
      {"colour table past the end", [](auto& b) { PutInt(b, 440, static_cast<int32_t>(b.size()) - 8); }},
      {"cut colours", [](auto& b) { b.pop_back(); }},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = image;
    c.spoil(bad);
    KvtChartDef def;
    // The image holds a pie, so a Read that stored the head before checking the tables would
    // replace this kBar and fail below.
    def.ChartKind = KvtChartDef::kBar;
    EXPECT_EQ(ReadImage(def, bad), 0) << c.what;
    EXPECT_EQ(def.ChartKind, KvtChartDef::kBar) << c.what;
    EXPECT_EQ(def.m_strFieldName.GetSize(), 0) << c.what;
  }
}

TEST(KvtChartDef, RandomlyDamagedImagesNeverCrash) {
  KvtChartDef good = PieOfThree();
  const std::vector<uint8_t> image = Image(good);
  // A fixed seed damages the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> bad = image;
    for (int k = 0; k < 4; ++k) {
      // Mostly the table entries of the head and the name entries.
      size_t at = random() % 3 == 0 ? random() % bad.size() : 424 + random() % 40;
      bad[at] = static_cast<uint8_t>(random());
    }
    KvtChartDef def;
    int result = ReadImage(def, bad);
    // Both results are allowed, since damage inside a plain number such as an angle still leaves a
    // readable image.
    EXPECT_TRUE(result == 0 || result == 1);
  }
}

TEST(KvtChartDef, XmlFormRoundTripsAllButTheResolvedIndexes) {
  KvtChartDef def = PieOfThree();
  // A colour below full alpha shows that the XML form keeps the alpha too.
  def.m_Colors[2] = 0x40FF0000u;
  HxMemFile file;
  HxXmlWriter writer;
  writer.SetFile(&file);
  def.WriteXml(&writer, 1);
  std::u16string text = HxU16FromUtf8(HxXmlMemBytes(file));
  EXPECT_NE(text.find(u"Name=\"area &amp; &quot;size&quot;\""), std::u16string::npos) << HxUtf8FromU16(text);

  HxXmlParser parser;
  ASSERT_EQ(parser.ParseText(text.c_str()), 1);
  const COXParserElement* element = parser.GetRoot()->FindElement(u"ChartDef");
  ASSERT_NE(element, nullptr);
  KvtChartDef back;
  ASSERT_EQ(back.ReadXml(element), 1);
  // The resolved indexes are not written, so the definition read back has names and colours only,
  // and its validity is 1 instead of 2 until they are filled in.
  EXPECT_EQ(back.m_nFieldIndex.GetSize(), 0);
  EXPECT_EQ(back.IsValid(), 1);
  back.m_nFieldIndex = def.m_nFieldIndex;  // the table's field refresh
  EXPECT_TRUE(back == def) << HxUtf8FromU16(text);

  const COXParserElement* other = parser.GetRoot()->FindElement(u"ChartDef")->FindElement(u"ChartField");
  EXPECT_EQ(back.ReadXml(other), 0);
  EXPECT_EQ(back.ReadXml(nullptr), 0);
}
