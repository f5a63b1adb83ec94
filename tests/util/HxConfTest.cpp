#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "HxTestDir.h"
#include "util/HxConf.h"
#include "util/HxOsPath.h"

namespace {
class HxConfIni : public ::testing::Test {
protected:
  void SetUp() override {
    m_dir.Write("s.ini", "[Main]\nabc=abc\nempty=\nnum = 42xyz \nhex=1F\nd1=2.5\nd2=2.5(AAAA)\nd3=()\nq=\"quoted\"\n"
                         "[Colors]\nc1=RGB(255,128,0)\nc2=rgb(255,128,0)\nc3=255,0,0\nc4=ARGB(128,255,0,0)\n"
                         "c5=CMYK(0,100,100,0)\nc6=CMY(100,0,100)\nc7=CMYK(0,0,0,50)\nc8=#ABCDEF\nc9=RGB(255,0)\n"
                         "c10=10,2A0,30\nc11=-1,0,0\nc12=RGB(1,2,3)\n");
    HxConfSetTarget(m_dir.WPath("s.ini").c_str());
  }
  void TearDown() override { HxConfSetTarget(u"@None"); }
  HxTestDir m_dir;
};
}  // namespace

TEST_F(HxConfIni, IntegerReadsFollowTheCLibrary) {
  EXPECT_EQ(HxConfGetInt(u"Main", u"abc", 7), 0);
  EXPECT_EQ(HxConfGetInt(u"Main", u"missing", 7), 7);
  EXPECT_EQ(HxConfGetInt(u"Main", u"empty", 7), 7);
  EXPECT_EQ(HxConfGetInt(u"main", u"NUM", 7), 42);  // case-insensitive, blanks trimmed
  EXPECT_EQ(HxConfGetHex(u"Main", u"hex", 0), 31);
  EXPECT_EQ(HxConfGetString(u"Main", u"q", u""), u"quoted");
}

TEST_F(HxConfIni, DoublesStoreBlobTextAndReadBackBitForBit) {
  ASSERT_TRUE(HxConfWriteDouble(u"Main", u"one", 1.0));
  EXPECT_EQ(HxConfGetString(u"Main", u"one", u""), u"1(AAAAAAAAAAAAPADP)");
  double tricky = 0.1 + 0.2;
  HxConfWriteDouble(u"Main", u"tricky", tricky);
  EXPECT_EQ(HxConfGetDouble(u"Main", u"tricky", 0), tricky);
  EXPECT_EQ(HxConfGetDouble(u"Main", u"d1", 0), 2.5);
  EXPECT_EQ(HxConfGetDouble(u"Main", u"d2", 0), 2.5);
  EXPECT_EQ(HxConfGetDouble(u"Main", u"d3", 9.0), 9.0);
}

TEST_F(HxConfIni, ColourTexts) {
  struct {
    const char16_t* key;
    COLORREF want;
  } cases[] = {{u"c1", 0x0080FF}, {u"c2", 0x0080FF}, {u"c3", 0x0000FF}, {u"c4", 0x800000FF}, {u"c5", 0x0000FF},
               {u"c6", 0x00FF00}, {u"c7", 0x808080}, {u"c8", 0xEFCDAB}, {u"c9", 0x123456},
               // a prefix letter inside a later number ends it as any non-digit does; a
               // negative channel wraps into its byte
               {u"c10", 0x1E020A}, {u"c11", 0x0000FF}, {u"c12", 0x030201}};
  for (auto& c : cases) EXPECT_EQ(HxConfGetColor(u"Colors", c.key, 0x123456), c.want) << HxUtf8FromU16(c.key);
  HxConfWriteColor(u"Colors", u"w", 0x800000FF);
  EXPECT_EQ(HxConfGetString(u"Colors", u"w", u""), u"RGB(255,0,0)");
}

TEST_F(HxConfIni, HexWriteAndEscapedText) {
  HxConfWriteHex(u"Main", u"h", 255);
  EXPECT_EQ(HxConfGetString(u"Main", u"h", u""), u"FF");
  HxConfWriteScrambled(u"Main", u"e", u"a b\r\n", 0);
  EXPECT_EQ(HxConfGetString(u"Main", u"e", u""), u"a\\tb\\r\\n");
  EXPECT_EQ(HxConfGetScrambled(u"Main", u"e", 0, u""), u"a b\r\n");
  HxConfWriteScrambled(u"Main", u"secret", u"proxy pass\\word", 1);
  EXPECT_EQ(HxConfGetString(u"Main", u"secret", u"").find(u"pass"), std::u16string::npos);
  EXPECT_EQ(HxConfGetScrambled(u"Main", u"secret", 1, u""), u"proxy pass\\word");
  EXPECT_EQ(HxConfGetScrambled(u"Main", u"none", 1, u"dflt"), u"dflt");
}

TEST_F(HxConfIni, BinaryCapacityAndBlock92) {
  BYTE big[93] = {1};
  HxConfWriteBinary(u"Main", u"b93", big, 93);
  BYTE buf[92];
  EXPECT_EQ(HxConfGetBinary(u"Main", u"b93", buf, 92), 0);
  BYTE dflt[92], out[92];
  std::memset(dflt, 0x5A, 92);
  HxConfGetBlock92(out, u"Main", u"b93", dflt);
  EXPECT_EQ(std::memcmp(out, dflt, 92), 0);
  HxConfWriteBlock92(u"Main", u"b92", big);
  HxConfGetBlock92(out, u"Main", u"b92", dflt);
  EXPECT_EQ(std::memcmp(out, big, 92), 0);
}

TEST_F(HxConfIni, SectionsAndRemoval) {
  HxConfWriteInt(u"New", u"a", 1);
  HxConfWriteInt(u"New", u"b", 2);
  EXPECT_EQ(HxConfGetSection(u"New"), u"a=1\r\nb=2\r\n");
  EXPECT_EQ(HxConfGetSection(u"Nothing"), u"");
  HxConfWriteString(u"New", u"a", nullptr);
  EXPECT_EQ(HxConfGetSection(u"New"), u"b=2\r\n");
  HxConfWriteInt64(u"New", u"big", 1234567890123LL);
  EXPECT_EQ(HxConfGetInt64(u"New", u"big", 0), 1234567890123LL);
}

// A key written into a section that exists but has no keys yet goes under
// that section's heading, not into the section after it.
TEST(HxConf, KeyIntoAnEmptySectionStaysInIt) {
  HxTestDir dir;
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"[A]\n[B]\nx=1\n", "[A]\nk=v\n[B]\nx=1\n"},
      {"[A]\n[B]\nx=1", "[A]\nk=v\n[B]\nx=1\n"},  // the last line gets its end
      {"[B]\nx=1\n[A]\n", "[B]\nx=1\n[A]\nk=v\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A file of its own for each case: one rewritten at once without its
    // last line end would be taken for a file still being written.
    const std::string file = "e" + std::to_string(++n) + ".ini";
    dir.Write(file, c.before);
    HxConfSetTarget(dir.WPath(file).c_str());
    ASSERT_TRUE(HxConfWriteString(u"A", u"k", u"v")) << c.before;
    EXPECT_EQ(HxConfGetString(u"A", u"k", u""), u"v") << c.before;
    EXPECT_EQ(HxConfGetString(u"B", u"k", u"-"), u"-") << c.before;
    EXPECT_EQ(HxConfGetInt(u"B", u"x", 0), 1) << c.before;
    HxConfSetTarget(u"@None");
    std::string text = dir.Read(file);
    for (size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
    EXPECT_EQ(text, c.after) << c.before;
  }
}

TEST(HxConf, NoneTargetGivesDefaultsAndStoresNothing) {
  for (const char16_t* t : {u"@none", u"@NONE"}) {
    HxConfSetTarget(t);
    EXPECT_EQ(HxConfGetString(u"S", u"k", u"dflt"), u"");
    EXPECT_EQ(HxConfGetInt(u"S", u"k", 7), 7);
    EXPECT_TRUE(HxConfWriteInt(u"S", u"k", 5));
    EXPECT_EQ(HxConfGetInt(u"S", u"k", 7), 7);
    BYTE b[4];
    EXPECT_EQ(HxConfGetBinary(u"S", u"k", b, 4), 0);
  }
}

TEST(HxConf, RegTargetUsesTheKeyTreeFile) {
  HxTestDir dir;
  // The key tree is per user; point the user's config folder at the test folder
  // only when the tree was not used before in this process.
  setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  HxConfSetTarget(u"@REG");
  HxConfWriteString(u"Sec", u"Key", u"value");
  EXPECT_EQ(HxConfGetString(u"sec", u"key", u""), u"value");
  EXPECT_EQ(HxConfGetSection(u"Sec"), u"Key=value\r\n");
  HxConfWriteString(u"Sec", u"Key", nullptr);
  EXPECT_EQ(HxConfGetString(u"Sec", u"Key", u"gone"), u"gone");
  HxConfSetTarget(u"@None");
}

TEST(HxConf, DriveMapComesFromItsSection) {
  HxTestDir dir;
  dir.Write("m.ini", "[DriveMap]\nX:=" + dir.Path() + "\n");
  dir.Write("f.txt", "x");
  HxConfSetTarget(dir.WPath("m.ini").c_str());
  EXPECT_EQ(HxOsLoadDriveMap(), 1);
  EXPECT_EQ(HxOsPath(u"X:\\f.txt"), dir.Path("f.txt"));
  EXPECT_EQ(HxOsPath(u"x:\\F.TXT"), dir.Path("f.txt"));  // found without regard to case
  HxOsClearDriveMap();
  HxConfSetTarget(u"@None");
}

// Settings are read from worker threads while a host may still name the
// target: every reading sees one whole target or the other.
TEST(HxConfTarget, ReadersOnSeveralThreadsSeeWholeTargets) {
  const std::u16string a = u"@None", b = u"/tmp/some/settings.ini";
  HxConfSetTarget(a.c_str());
  std::vector<std::thread> threads;
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (t == 0) {
          HxConfSetTarget(i % 2 ? a.c_str() : b.c_str());
        } else {
          const std::u16string seen = HxConfGetTarget();
          if (seen != a && seen != b) ++bad[static_cast<size_t>(t)];
          HxConfGetInt(u"Main", u"missing", 0);
        }
      }
    });
  for (std::thread& th : threads) th.join();
  HxConfSetTarget(u"@None");
  EXPECT_EQ(bad, std::vector<int>(4, 0));
}

// A section read at once answers every key as a read of the key alone does,
// whatever the file holds: repeated sections and keys, case, quotes, blanks,
// empty values, numbers the C library cuts or clamps.
TEST(HxConfSection, ValuesReadAtOnceAnswerAsKeyReads) {
  HxTestDir dir;
  const char* const files[] = {
      "",
      "[Other]\nA=1\n",
      "[HxGdi]\nA=1\nb=2\nA=3\n",
      "[hxgdi]\n a = 12 \n[Other]\nB=5\n[HXGDI]\nb=7\nA=8\n",
      "[HxGdi]\nA=\"44\"\nB='-5'\nC=\"\"\nD=\nE=  \nF=\"7\n",
      "[HxGdi]\nA=+9x\nB=-0\nC=99999999999\nD=-99999999999\nE=0x10\nF=junk\nG=-9999999\n",
      "; a comment\n[HxGdi]\r\nA=1\r\n# B=2\r\nno equals sign\r\nB = 3\r\n",
  };
  const char16_t* const keys[] = {u"A", u"a", u"B", u"C", u"D", u"E", u"F", u"G", u"Missing"};
  for (const char* text : files) {
    dir.Write("s.ini", text);
    HxConfSetTarget(dir.WPath("s.ini").c_str());
    const HxConfValues values = HxConfGetSectionValues(u"HxGdi");
    for (const char16_t* key : keys)
      for (int fallback : {-1, 0, -9999999})
        EXPECT_EQ(HxConfSectionInt(values, key, fallback), HxConfGetInt(u"HxGdi", key, fallback))
            << text << " / " << std::string(key, key + std::char_traits<char16_t>::length(key));
  }
  HxConfSetTarget(u"@None");
  EXPECT_TRUE(HxConfGetSectionValues(u"HxGdi").empty());
  EXPECT_EQ(HxConfSectionInt(HxConfGetSectionValues(u"HxGdi"), u"A", 6), 6);
}

TEST(HxConfSection, RegTargetValuesAnswerAsKeyReads) {
  HxTestDir dir;
  setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  HxConfSetTarget(u"@Reg");
  HxConfWriteString(u"SecValues", u"Param7", u"5");
  HxConfWriteString(u"SecValues", u"LineDraw", u"");
  HxConfWriteString(u"SecValues", u"PolFill", u"-12abc");
  const HxConfValues values = HxConfGetSectionValues(u"secvalues");
  for (const char16_t* key : {u"param7", u"LineDraw", u"POLFILL", u"Param8"})
    EXPECT_EQ(HxConfSectionInt(values, key, 3), HxConfGetInt(u"SecValues", key, 3));
  EXPECT_EQ(HxConfSectionInt(values, u"Param7", 3), 5);
  for (const char16_t* key : {u"Param7", u"LineDraw", u"PolFill"}) HxConfWriteString(u"SecValues", key, nullptr);
  HxConfSetTarget(u"@None");
}
