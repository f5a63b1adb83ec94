/*
 * Checks the exact bytes an XML writer puts into a memory file, and that the parser and value
 * readers take them back. Output comes in two ways: direct calls that write a finished line, list
 * or blob, and an element stack driven by StartElement, AddAttribute, SetText and EndElement. The
 * fixture gives each test a new writer already joined to its file. Separate tests cover version
 * and date texts, the images folder and blobs.
 */
#include "util/HxXmlWriter.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"

#include "HxXmlTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <fstream>

namespace {

struct HxXmlWriterOut : ::testing::Test {
  HxMemFile file;
  HxXmlWriter w;
  void SetUp() override { w.SetFile(&file); }
  std::string Out() const { return MemBytes(file); }
};

TEST_F(HxXmlWriterOut, HeaderNamesTheEncoding) {
  w.WriteHeader();
  // The encoding applies to what is written afterwards; the header already in the file stays
  // UTF-8.
  w.SetEncoding(1);
  w.WriteHeader();
  EXPECT_EQ(Out(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n");
  HxMemFile f16;
  HxXmlWriter u;
  u.SetFile(&f16);
  u.SetEncoding(3);
  u.WriteHeader();
  EXPECT_EQ(MemUnits(f16), u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n");  // no byte-order mark
}

TEST_F(HxXmlWriterOut, IntListTenALine) {
  int v[12];
  for (int i = 0; i < 12; ++i) v[i] = i + 1;
  // Numbers are right-aligned in five places. The line breaks after the tenth, which keeps its
  // comma and blank; the last number has neither.
  w.WriteIntList(1, v, 12);
  EXPECT_EQ(Out(),
            "\t    1,     2,     3,     4,     5,     6,     7,     8,     9,    10, \r\n"
            "\t   11,    12\r\n");
}

TEST_F(HxXmlWriterOut, ListsReadBack) {
  _FPOINT p[3] = {{1.5, 2, 0}, {-3, 4.25, 0}, {5, 6, 7}};
  w.WritePoint3List(0, p, 3);
  std::u16string text = U(Out());
  HxArray<_FPOINT> back;
  ASSERT_EQ(HxParsePoints3(text, back), 3);
  EXPECT_EQ(back[1].y, 4.25);
  EXPECT_EQ(back[2].z, 7);
}

TEST_F(HxXmlWriterOut, FontLine) {
  LOGFONTW f{};
  f.lfHeight = -16;
  f.lfWeight = 700;
  f.lfItalic = 1;
  // Eight bytes are three UTF-16 units and the terminating zero.
  std::memcpy(f.lfFaceName, u"A&B", 8);
  w.WriteFont(0, f, 255);
  // A colour of -1 means none: the Color attribute is left out.
  w.WriteFont(1, f, static_cast<COLORREF>(-1));
  EXPECT_EQ(Out(),
            "<Font Name=\"A&amp;B\" Height=\"12.00\" Width=\"0.00\" Escapement=\"0\" Orientation=\"0\" Weight=\"700\" "
            "Italic=\"1\" Underline=\"0\" Color=\"255,0,0\"/>\r\n"
            "\t<Font Name=\"A&amp;B\" Height=\"12.00\" Width=\"0.00\" Escapement=\"0\" Orientation=\"0\" Weight=\"700\" "
            "Italic=\"1\" Underline=\"0\" />\r\n");
  // And the reader takes it back.
  HxXmlParser p;
  ASSERT_EQ(HxXmlLoadBuffer(&p, HxXmlMemBytes(file).data(), HxXmlMemBytes(file).size()), 1);
  LOGFONTW g{};
  COLORREF c = 77;
  HxXmlReadFont(static_cast<COXParserElement*>(p.GetRoot()->GetObject(0)), g, c);
  EXPECT_EQ(g.lfHeight, -16);
  EXPECT_EQ(g.lfWeight, 700);
  EXPECT_EQ(std::u16string(g.lfFaceName), u"A&B");
  EXPECT_EQ(c, 255u);
}

TEST_F(HxXmlWriterOut, CDataEscapesDoubleBracketAndRoundTrips) {
  // Both brackets are escaped so that the text cannot close the CDATA section early. The empty
  // text after it writes nothing at all, not even an empty section.
  w.WriteCData(0, u"a]]>b 100%");
  w.WriteCData(0, u"");
  EXPECT_EQ(Out(), "\t <![CDATA[\r\na\\]\\]>b 100%\r\n\t ]]>\r\n");
  std::string doc = "<t>" + Out() + "</t>";
  HxXmlParser p;
  ASSERT_EQ(HxXmlLoadBuffer(&p, doc.data(), doc.size()), 1);
  std::u16string back;
  ASSERT_EQ(HxXmlElementCData(p.GetRoot()->GetObject(0), back), 1);
  // The line break after the opening mark is dropped on reading, but the break, tab and blank
  // before the closing mark come back as part of the text.
  EXPECT_EQ(back, u"a]]>b 100%\r\n\t ");
}

TEST_F(HxXmlWriterOut, ElementWay) {
  w.StartElement(u"a");
  w.AddAttribute(u"x", u"%d", 1);
  w.StartElement(u"b");
  w.SetText(u"%s", u"t<&");
  // A start tag is held back until a child element or the end forces it out; until then attributes
  // can still be added, even after the text.
  w.AddAttribute(u"late", u"1");  // still before b's start tag: kept
  // The result tells whether an element is still open: 1 here because a remains, 0 after a itself,
  // and 0 again with nothing left to end.
  EXPECT_EQ(w.EndElement(0), 1);
  w.AddAttribute(u"ignored", u"1");  // a's start tag is out
  EXPECT_EQ(w.EndElement(0), 0);
  EXPECT_EQ(w.EndElement(0), 0);
  EXPECT_EQ(Out(), "<a x=\"1\">\r\n\t<b late=\"1\">t&lt;&amp;</b>\r\n</a>\r\n");
}

TEST_F(HxXmlWriterOut, EmptyElementForms) {
  w.StartElement(u"e");
  w.EndElement(0);
  w.StartElement(u"e");
  // The argument 1 asks for the long form for this element alone; SetLongForm makes it the rule.
  w.EndElement(1);
  w.SetLongForm(1);
  w.StartElement(u"e");
  w.EndElement(0);
  w.StartElement(u"c");
  w.SetCData(u"x]]y");
  // SetText replaces the CDATA text x]]y but not the raw mode SetCData switched on, so the markup
  // goes out unescaped.
  w.SetText(u"<raw>");  // the raw flag stays
  w.EndElement(0);
  EXPECT_EQ(Out(), "<e/>\r\n<e></e>\r\n<e></e>\r\n<c><raw></c>\r\n");
}

TEST_F(HxXmlWriterOut, VersionOnceAndIndentLimits) {
  w.WriteVersion(1);
  // A writer puts out its version only once, so this call adds nothing.
  w.WriteVersion(1);
  w.SetVersion(2, 5);
  HxXmlWriter other;
  HxMemFile f2;
  other.SetFile(&f2);
  // The minor number is padded to two digits: 2 and 5 give 2.05.
  other.SetVersion(2, 5);
  other.WriteVersion(0);
  EXPECT_EQ(Out(), "\t<KvtEx Version=\"1.01\" />\r\n");
  EXPECT_EQ(MemBytes(f2), "<KvtEx Version=\"2.05\" />\r\n");
  HxMemFile f3;
  HxXmlWriter deep;
  deep.SetFile(&f3);
  // Indents are capped, at 256 tabs for WriteLine and 255 for WriteText.
  deep.WriteLine(300, u"x");
  deep.WriteText(300, u"y");
  EXPECT_EQ(MemBytes(f3), std::string(256, '\t') + "x\r\n" + std::string(255, '\t') + "y\r\n");
}

TEST_F(HxXmlWriterOut, PercentInComposedTextsIsNotAFormat) {
  // WriteText takes its text literally. RawLine does format, so composed text has to be passed as
  // an argument and not as the format.
  w.WriteText(0, u"100%s%d");
  w.RawLine(u"%s", u"50%n");
  EXPECT_EQ(Out(), "100%s%d\r\n50%n\r\n");
}

TEST_F(HxXmlWriterOut, ChainedWriterGetsTheSameElements) {
  HxMemFile f2;
  HxXmlWriter second;
  second.SetFile(&f2);
  // Calls on the first writer are repeated on the chained one, which needs a file of its own.
  w.SetChained(&second);
  w.StartElement(u"a");
  w.AttributeElement(u"b", u"v", u"%d", 5);
  w.TextElement(u"c", u"%s", u"t");
  w.EndElement(0);
  EXPECT_EQ(Out(), MemBytes(f2));
  EXPECT_EQ(Out(), "<a>\r\n\t<b v=\"5\"/>\r\n\t<c>t</c>\r\n</a>\r\n");
}

TEST_F(HxXmlWriterOut, NothingWithoutAFileButStateStillChanges) {
  HxXmlWriter none;
  none.WriteVersion(0);
  none.StartElement(u"x");
  EXPECT_EQ(none.EndElement(0), 0);
  EXPECT_EQ(none.EndElement(0), 0);
  none.SetMappedId(u"NoData", 1);
  EXPECT_EQ(none.GetMappedId(u"NoData"), 1);
  // Mapped names are case-sensitive, and an unknown name gives 0.
  EXPECT_EQ(none.GetMappedId(u"nodata"), 0);
  EXPECT_TRUE(none.GetTargetPath().empty());
  EXPECT_TRUE(none.GetImagesFolder().empty());
}

TEST_F(HxXmlWriterOut, ShiftJisAndUtf16Output) {
  w.SetEncoding(1);
  w.WriteText(0, u"日本");
  EXPECT_EQ(Out(), "\x93\xfa\x96\x7b\r\n");
  HxMemFile f16;
  HxXmlWriter u;
  u.SetFile(&f16);
  u.SetEncoding(3);
  // A character outside the basic plane must leave as an unbroken surrogate pair.
  u.WriteText(1, u"\U0001F600");
  EXPECT_EQ(MemUnits(f16), u"\t\U0001F600\r\n");
}

TEST(HxXmlWriterText, GeneratedOn) {
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024. Day and minute are
  // padded to two digits, month and hour are not.
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 7;
  EXPECT_EQ(HxXmlGeneratedOnText(t), u"<!-- Generated on 3/05/2024 9:07 -->");
}

// The build counts the quarter hours the local clock shows since 1 January
// 2006: a summer-time hour in between is not taken off.
TEST(HxXmlWriterText, BuildCountsQuarterHoursOfTheLocalClock) {
  const char* saved = std::getenv("TZ");
  // Copied because the setenv below may invalidate the pointer getenv returned.
  const std::string keep = saved ? saved : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  // 1 July is 181 days after 1 January, so 0:15 gives 181 * 96 + 1 = 17377. Elapsed time would be
  // four quarters less, as summer time has taken an hour.
  struct Case { int month, day, hour, minute, build; } cases[] = {
      {0, 1, 0, 14, 0}, {0, 1, 0, 15, 1}, {6, 1, 0, 15, 181 * 96 + 1}, {11, 31, 23, 59, 364 * 96 + 95},
  };
  for (const Case& c : cases) {
    std::tm t{};
    t.tm_year = 106;
    t.tm_mon = c.month;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    // -1 lets mktime find out from the zone whether summer time applies.
    t.tm_isdst = -1;
    EXPECT_EQ(HxXmlQuarterHoursSince2006(mktime(&t)), c.build) << c.month + 1 << "/" << c.day;
  }
  if (saved) setenv("TZ", keep.c_str(), 1);
  else unsetenv("TZ");
  // The zone belongs to the whole process, so it is put back for later tests.
  tzset();
}

TEST(HxXmlWriterText, ProgramVersion) {
  EXPECT_EQ(HxProgramVersionText(0), u"");
  // Each argument packs two 16-bit numbers: 3, 2 and 1, 5. The text puts a point after the first
  // and runs the others together, 3.215.
  HxSetProgramFileVersion((3u << 16) | 2u, (1u << 16) | 5u);
  EXPECT_EQ(HxProgramVersionText(0), u"Version 3.215");
  EXPECT_EQ(N(HxProgramVersionText(1)).rfind("Version 3.215 Build ", 0), 0u);
  // The version is shared by the process; zeros bring back the empty text expected at the start of
  // this test.
  HxSetProgramFileVersion(0, 0);
}

TEST(HxXmlWriterPaths, ImagesFolderIsCreated) {
  auto dir = TestFolder("images");
  HxXmlWriter w;
  w.SetFileName(PathU(dir / "city.xml"));
  std::u16string folder = w.GetImagesFolder();
  // The extension is replaced by .Images, and the returned path ends in a backslash.
  EXPECT_EQ(folder, PathU(dir / "city.Images") + u"\\");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "city.Images"));
}

}  // namespace

namespace {

TEST(HxXmlWriterBlob, BlobTextRoundTripsThroughTheParser) {
  std::vector<BYTE> bytes(300);
  // 7 and 256 share no factor, so the first 256 steps already give each byte value once, zero
  // included.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7);
  for (int compress : {0, 1}) {
    for (int encoding : {2, 3}) {
      HxMemFile file;
      HxXmlWriter w;
      w.SetFile(&file);
      w.SetEncoding(encoding);
      // The writer adds no byte-order mark itself, so the test puts the UTF-16 one in front.
      if (encoding == 3) file.Write("\xFF\xFE", 2);
      w.WriteLine(0, u"<B>");
      w.WriteBlob(bytes.data(), static_cast<int64_t>(bytes.size()), compress, u"KeyName", 64);
      w.WriteLine(0, u"</B>");
      HxXmlParser p;
      ASSERT_EQ(HxXmlLoadBuffer(&p, HxXmlMemBytes(file).data(), HxXmlMemBytes(file).size()), 1);
      const COXParserElement* b = p.GetRoot()->FindElement(u"B");
      ASSERT_NE(b, nullptr);
      HxArray<BYTE> back;
      ASSERT_EQ(HxXmlElementBlob(b->GetObject(0), compress, u"KeyName", back), 300) << compress << encoding;
      EXPECT_EQ(std::vector<BYTE>(back.GetData(), back.GetData() + back.GetSize()), bytes);
      int count = 0;
      // A wrong key may give null or other bytes; only getting the original back counts as
      // failure. The caller owns the result and releases it with free.
      BYTE* wrong = HxXmlBlobDecode(b->GetObject(0), compress, u"OtherKey", count);
      bool same = wrong && count == 300 && std::equal(bytes.begin(), bytes.end(), wrong);
      free(wrong);
      EXPECT_FALSE(same);
    }
  }
}

}  // namespace

namespace {

TEST_F(HxXmlWriterOut, NumberListsAndMixedTextLines) {
  // 0.1 + 0.2 is slightly more than 0.3, and rounding to fifteen digits hides the difference.
  _FPOINT p[2] = {{0.1 + 0.2, 139.7583333, 0}, {-0.001, 1e14, 0}};
  w.WritePointList(1, p, 2);
  w.WriteLine(2, u"<A N=\"%s\">%d</A>", u"é", -5);
  double d[3] = {-2.5, 1e300, 12345.678901234567};
  w.WriteDoubleList(0, d, 3);
  EXPECT_EQ(Out(),
            "\t0.3,139.7583333, -1.00000000000000e-03,1.00000000000000e+14\r\n"
            "\t\t<A N=\"\xc3\xa9\">-5</A>\r\n"
            "-2.5, 1.00000000000000e+300, 12345.6789012346\r\n");
}

TEST_F(HxXmlWriterOut, AnUnknownEncodingWritesNothing) {
  // With encoding 0 not even the indent or line break reaches the file.
  w.SetEncoding(0);
  w.WriteLine(1, u"<A/>");
  w.WriteText(0, u"x");
  EXPECT_EQ(Out(), "");
}

}  // namespace
