/*
 * Tests the key list in its several forms: the plain functions on a pair array, typed setters and
 * getters over text values, "Key=" text lines, XML, and a binary section. Values are held as text,
 * so typed tests look at the stored text as well as the value read back. The XML and section tests
 * write a list, read it into another object and compare the two; further cases feed odd or damaged
 * input and expect a default or an empty list.
 */
#include "doc/KvtKeyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>

#include "util/HxFile.h"
#include "util/HxMemFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"

namespace {

// Widens byte by byte, which is right for ASCII only; here it gets the name of a temporary folder.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Narrow(const HxMemFile& f) {
  return std::string(reinterpret_cast<const char*>(f.GetBufferPtr()), f.GetLength());
}

// Parses XML text and reads it into a fresh key list.
KvtKeyList ReadXml(const std::string& xml) {
  HxMemFile file;
  file.Write(xml.data(), static_cast<unsigned>(xml.size()));
  // Writing leaves the position at the end, so reading needs it moved back.
  file.Seek(0, CFile::begin);
  KvtKeyList list;
  // ASSERT would not compile here, because its bare return does not fit a function that returns a
  // value.
  EXPECT_EQ(list.ReadXmlFile(&file, static_cast<int>(xml.size())), 1);
  return list;
}

}  // namespace

TEST(KvtKeyList, SetKeyReplacesRemovesAndRefuses) {
  KvtKeyPairArray a;
  EXPECT_EQ(KvtKeyListSet(u"Name", u"A", a), 1);
  EXPECT_EQ(KvtKeyListSet(u"Name", u"B", a), 1);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].value, u"B");
  EXPECT_EQ(KvtKeyListSet(u"Other", u"C", a), 1);
  // A null value means removal, and removing an absent key still returns 1. With a null or empty
  // key it clears the whole list, while an empty key with a real value is refused and changes
  // nothing.
  EXPECT_EQ(KvtKeyListSet(u"Name", nullptr, a), 1);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].key, u"Other");
  EXPECT_EQ(KvtKeyListSet(u"Missing", nullptr, a), 1);
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(KvtKeyListSet(u"", u"X", a), 0);
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(KvtKeyListSet(nullptr, nullptr, a), 1);
  EXPECT_TRUE(a.empty());
  KvtKeyListSet(u"k", u"v", a);
  EXPECT_EQ(KvtKeyListSet(u"", nullptr, a), 1);
  EXPECT_TRUE(a.empty());
}

TEST(KvtKeyList, LookupIsExactAndTheFirstPairWins) {
  // Built directly, because KvtKeyListSet would replace the first pair instead of making a
  // duplicate.
  KvtKeyPairArray a = {{u"Name", u"first"}, {u"Name", u"second"}};
  EXPECT_EQ(KvtKeyListFind(u"Name", a, u"d"), u"first");
  EXPECT_EQ(KvtKeyListFind(u"name", a, u"d"), u"d");
  EXPECT_EQ(KvtKeyListFind(u"name", a, nullptr), u"");
  // The default stands in for a key that is not found; an empty or null key gives empty text
  // without using it.
  EXPECT_EQ(KvtKeyListFind(u"", a, u"d"), u"");
  EXPECT_EQ(KvtKeyListFind(nullptr, a, u"d"), u"");
}

TEST(KvtKeyList, DoublesComeBackExactly) {
  const double values[] = {0.1, 1.0 / 3.0, -2.5e-300, 6.02214076e23, std::numeric_limits<double>::denorm_min(),
                           123456789.123456789};
  KvtKeyList list;
  for (double v : values) {
    list.SetKeyDouble(u"x", v);
    EXPECT_EQ(list.GetKeyDouble(u"x", -1), v) << list.GetKeyString(u"x").size();
  }
  list.SetKeyDouble(u"x", 0.1);
  const std::u16string text = list.GetKeyString(u"x");
  EXPECT_EQ(text.substr(0, 4), u"0.1(");
  EXPECT_EQ(text.back(), u')');

  // When the bracketed part is absent, short or unclosed, the decimal text in front of it counts.
  // Empty text gives the default 9, just as a missing key does.
  struct Case {
    const char16_t* stored;
    double expect;
  } cases[] = {{u"2.5", 2.5}, {u"2.5(AB)", 2.5}, {u"-7(", -7}, {u"", 9}};
  for (const Case& c : cases) {
    list.SetKey(u"y", c.stored);
    EXPECT_EQ(list.GetKeyDouble(u"y", 9), c.expect);
  }
  EXPECT_EQ(list.GetKeyDouble(u"absent", 9), 9);
}

TEST(KvtKeyList, ColoursAreRgbTexts) {
  KvtKeyList list;
  list.SetKeyColor(u"c", RGB(64, 128, 255));
  EXPECT_EQ(list.GetKeyString(u"c"), u"RGB(64,128,255)");
  EXPECT_EQ(list.GetColor(u"c", 0), RGB(64, 128, 255));
  // RGB(64,128) lacks a part and RGB(1,2, ) has a blank one, so both give the default. Numbers out
  // of range are accepted and cut to their low byte: 256 becomes 0 and -1 becomes 255.
  struct Case {
    const char16_t* stored;
    COLORREF expect;
  } cases[] = {{u"RGB(64,128)", 0x123456}, {u"RGB(1, 2, 3)", RGB(1, 2, 3)}, {u"RGB(256,0,-1)", RGB(0, 0, 255)},
               {u"", 0x123456}, {u"RGB(1,2, )", 0x123456}};
  for (const Case& c : cases) {
    list.SetKey(u"c", c.stored);
    EXPECT_EQ(list.GetColor(u"c", 0x123456), c.expect) << std::string(c.stored, c.stored + 3);
  }
}

TEST(KvtKeyList, IntegersAndFonts) {
  KvtKeyList list;
  list.SetKeyInt(u"i", -42);
  EXPECT_EQ(list.GetKeyString(u"i"), u"-42");
  EXPECT_EQ(list.GetKeyInt(u"i", 0), -42);
  // Too large for 32 bits, so the value survives only if the whole path is 64 bits wide.
  list.SetKeyInt64(u"l", -9000000000LL);
  EXPECT_EQ(list.GetKeyString(u"l"), u"-9000000000");
  EXPECT_EQ(list.GetInt64(u"l", 0), -9000000000LL);
  list.SetKey(u"e", u"");
  EXPECT_EQ(list.GetKeyInt(u"e", 7), 7);
  EXPECT_EQ(list.GetInt64(u"e", 8), 8);

  LOGFONTW font{};
  font.lfHeight = -17;
  font.lfWeight = 700;
  // 14 bytes are the six characters and the terminator, two bytes each.
  std::memcpy(font.lfFaceName, u"Meiryo", 14);
  list.SetKeyLogFont(u"f", font);
  LOGFONTW fallback{};
  fallback.lfHeight = 3;
  LOGFONTW out{};
  list.GetLogFont(out, u"f", fallback);
  EXPECT_EQ(std::memcmp(&out, &font, sizeof font), 0);
  list.SetKey(u"f", u"ABCD");  // two bytes, not 92
  list.GetLogFont(out, u"f", fallback);
  EXPECT_EQ(out.lfHeight, 3);
}

TEST(KvtKeyList, KeyTextSettersAlsoSetTheKeyList) {
  KvtKeyList list;
  list.SetKeyText(u"GPS-POS=", u"139.7,35.6");
  list.SetKeyTextInt(u"Count=", 3);
  // Setting a key again drops its old line and appends the new one, so Count now comes first. The
  // key list gets the same value under the key without its equals sign.
  list.SetKeyText(u"GPS-POS=", u"140,36");
  EXPECT_EQ(list.GetKeyTextAll(), u"Count=3\r\nGPS-POS=140,36\r\n");
  EXPECT_EQ(list.GetKeyText(u"GPS-POS="), u"140,36");
  EXPECT_EQ(list.GetKeyTextInt(u"Count=", 0), 3);
  EXPECT_EQ(list.GetKeyString(u"GPS-POS"), u"140,36");
  EXPECT_EQ(list.GetKeyInt(u"Count", 0), 3);
  list.SetKeyTextDouble(u"Scale=", 0.1);
  // The text line is held only to the tolerance of EXPECT_DOUBLE_EQ, while the key list must
  // return exactly the same double.
  EXPECT_DOUBLE_EQ(list.GetKeyTextDouble(u"Scale=", 0), 0.1);
  EXPECT_EQ(list.GetKeyDouble(u"Scale", 0), 0.1);
  EXPECT_EQ(KeyFromKeyTextKey(u"A="), u"A");
  EXPECT_EQ(KeyFromKeyTextKey(u"A"), u"A");
}

TEST(KvtKeyList, XmlFormRoundTripsLinesBracketsAndMarkup) {
  KvtKeyList list;
  list.SetKey(u"plain", u"a < b & \"c\"");
  list.SetKey(u"two lines", u"first\r\nsecond");
  // Holds a bare ]] as well as ]]>, which would end a CDATA section early if written as it stands.
  list.SetKey(u"brackets", u"x]]y\r\n]]>");
  list.SetKey(u"trailing", u"a  \r\nb\r\n");
  list.SetKey(u"empty", u"");
  HxMemFile file;
  HxXmlWriter writer;
  writer.SetFile(&file);
  list.WriteKeyListXml(&writer, 0);
  const std::string xml = Narrow(file);
  EXPECT_NE(xml.find("<KvtKeyList>"), std::string::npos);
  EXPECT_NE(xml.find("<KvtKeyListKey Key=\"plain\">a &lt; b &amp; &quot;c&quot;</KvtKeyListKey>"), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<![CDATA["), std::string::npos);

  KvtKeyList back = ReadXml(xml);
  ASSERT_EQ(back.GetCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(back.GetKeyList()[i].key, list.GetKeyList()[i].key);
    EXPECT_EQ(back.GetKeyList()[i].value, list.GetKeyList()[i].value) << i;
  }
}

TEST(KvtKeyList, XmlReadingAppendsSkipsKeylessPairsAndPrefersTheValueAttribute) {
  KvtKeyList list = ReadXml(
      "<?xml version=\"1.0\"?>\n<KvtKeyList>\n"
      "<KvtKeyListKey Key=\"A\">1</KvtKeyListKey>\n"
      "<KvtKeyListKey Key=\"A\">2</KvtKeyListKey>\n"
      "<KvtKeyListKey>no key</KvtKeyListKey>\n"
      "<kvtkeylistkey Key=\"B\" Value=\"attr\">text</kvtkeylistkey>\n"
      "<Other Key=\"C\">x</Other>\n"
      "</KvtKeyList>\n");
  // Three of the five child elements become pairs: the one without a Key and the one named Other
  // are dropped, while the lower-case tag counts. Both A pairs stay, and lookup finds the first.
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetKeyString(u"A"), u"1");
  EXPECT_EQ(list.GetKeyList()[1].value, u"2");
  EXPECT_EQ(list.GetKeyString(u"B"), u"attr");
}

TEST(KvtKeyList, XmlFileOfItsOwnByPath) {
  // mkdtemp fills in the X characters in place, so this must be a writable array.
  char folder[] = "/tmp/kvtkeysXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::u16string path = Wide(folder) + u"/keys.xml";
  KvtKeyList list;
  list.SetKey(u"日本", u"値\r\n二行");
  EXPECT_EQ(list.WriteXmlPath(path), 1);
  KvtKeyList back;
  EXPECT_EQ(back.ReadXmlPath(path), 1);
  EXPECT_EQ(back.GetKeyString(u"日本"), u"値\r\n二行");
  EXPECT_EQ(back.ReadXmlPath(path + u".missing"), 0);
  std::remove((std::string(folder) + "/keys.xml").c_str());
  rmdir(folder);
}

TEST(KvtKeyList, SectionRoundTripWithEmptyValues) {
  KvtKeyList list;
  list.SetKey(u"one", u"1");
  list.SetKey(u"two", u"");
  list.SetKey(u"three", u"三");
  HxMemFile file;
  file.Write("base", 4);
  // The section starts 8 bytes after base but 12 bytes into the file; the expected offset of 8
  // shows that offsets count from base.
  const uint64_t base = file.GetPosition();
  file.Write("12345678", 8);
  _FILEPTR entry{};
  EXPECT_EQ(list.WriteKeyListSection(&file, &entry, base), 1);
  EXPECT_EQ(entry.count, 3);
  EXPECT_EQ(entry.offset, 8);
  EXPECT_EQ(entry.length, static_cast<int64_t>(file.GetLength() - base - 8));
  EXPECT_EQ(file.GetPosition(), file.GetLength());
  // The second pair's value entry is all zero.
  _FILEPTR value2;
  // Each pair is stored as two 24-byte entries, key then value. The second value therefore follows
  // the 8 filler bytes, the first pair's 48 bytes and the second key's 24.
  std::memcpy(&value2, file.GetBufferPtr() + base + 8 + 48 + 24, 24);
  EXPECT_TRUE(FilePtrIsEmpty(value2));

  KvtKeyList back;
  // Must be gone after the read, because a section replaces the list instead of adding to it.
  back.SetKey(u"stale", u"x");
  EXPECT_EQ(back.ReadKeyListSection(&file, &entry, base), 3);
  ASSERT_EQ(back.GetCount(), 3);
  EXPECT_EQ(back.GetKeyString(u"two", u"d"), u"");
  EXPECT_EQ(back.GetKeyString(u"three"), u"三");
  EXPECT_EQ(back.GetKeyString(u"stale", u"gone"), u"gone");

  KvtKeyList none;
  _FILEPTR zero{};
  EXPECT_EQ(none.WriteKeyListSection(&file, &zero, base), 0);
  EXPECT_TRUE(FilePtrIsEmpty(zero));
  EXPECT_EQ(back.ReadKeyListSection(&file, &zero, base), 0);
}

TEST(KvtKeyList, CorruptSectionEntriesReadNothing) {
  KvtKeyList list;
  list.SetKey(u"k", u"v");
  HxMemFile file;
  _FILEPTR entry{};
  list.WriteKeyListSection(&file, &entry, 0);
  // Each case spoils one field of a good entry: a huge count, an offset before the file, one past
  // its end, and a count of 2 where one pair was written.
  struct Case {
    int32_t count;
    int64_t offset;
  } cases[] = {{0x7FFFFFFF, 0}, {1, -8}, {1, 1 << 20}, {2, 0}};
  for (const Case& c : cases) {
    _FILEPTR bad = entry;
    bad.count = c.count;
    bad.offset = c.offset;
    KvtKeyList back;
    EXPECT_EQ(back.ReadKeyListSection(&file, &bad, 0), 0) << c.count << " " << c.offset;
    EXPECT_EQ(back.GetCount(), 0);
  }
}
