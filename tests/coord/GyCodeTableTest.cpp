#include "coord/GyCodeTable.h"

#include "util/HxEncoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A small municipality file in code page 932: one prefecture, one designated
// city with two wards, a Tokyo ward, a duplicate name, and lines to skip.
std::u16string WriteFile() {
  const std::u16string text =
      u"1000,北海道\r\n1100,札幌市\r\n1101,中央区\r\n1102,北区\r\n13101,千代田区\r\n13102,中央区\r\n"
      u"1202,函館新市\r\n5999,幽霊区\r\nno second field\r\n1101,中央区\r\n";
  const std::string bytes = HxToString(text, 932);
  const char* base = std::getenv("KVT_TEST_TMP");
  std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "coord";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "GyCode.txt", std::ios::binary) << bytes;
  const std::string path = (dir / "GyCode.txt").string();
  return std::u16string(path.begin(), path.end());
}

}  // namespace

TEST(GyCodeTable, loadsFileAndFindsNames) {
  const std::u16string path = WriteFile();
  ASSERT_EQ(LoadGyCodeTable(path.c_str()), 1);
  GyCodeTable& t = GyCodeTable::Get();
  EXPECT_EQ(t.FindCode(u"北海道"), 1);
  EXPECT_EQ(t.FindCode(u"札幌市"), 1100);
  EXPECT_EQ(t.FindCode(u"札幌市中央区"), 1101);
  EXPECT_EQ(t.FindCode(u"中央区"), 1101);  // the last-loaded entry of that name
  EXPECT_EQ(t.FindCode(u"東京都千代田区"), 13101);
  EXPECT_EQ(t.FindCode(u"千代田区"), 13101);  // cached from the previous look-up
  EXPECT_EQ(t.FindCode(u"北海道札幌市中央区"), 0);
  EXPECT_EQ(t.FindCode(u"古宇郡泊村"), 1403);
  EXPECT_EQ(t.FindCode(u"国後郡泊村"), 1696);
  EXPECT_EQ(t.FindCode(u"幽霊区"), 0);  // a ward of no designated city was skipped
  EXPECT_EQ(t.FindCode(u""), 0);
  EXPECT_EQ(t.GetNameOfCode(1101), u"中央区");
  EXPECT_EQ(t.GetNameOfCode(1), u"北海道");
  EXPECT_EQ(t.GetNameOfCode(1000), u"北海道");
  // The file's line for a code the shipped list has replaces its name.
  EXPECT_EQ(t.GetNameOfCode(1202), u"函館新市");
  EXPECT_EQ(t.FindCode(u"北海道函館新市"), 1202);
  char16_t buffer[4];
  EXPECT_EQ(t.GetNameOfCode(47, buffer, 4), 1);
  EXPECT_EQ(std::u16string(buffer), u"沖縄県");
  EXPECT_EQ(t.GetNameOfCode(99999, buffer, 4), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(t.WardToCity(1101), 1100);
  EXPECT_EQ(t.WardToCity(1100), 1100);
  EXPECT_EQ(t.WardToCity(13101), 13101);
  EXPECT_EQ(t.WardToCity(14135), 14130);
  std::vector<std::u16string> names;
  EXPECT_EQ(t.ListNames(0, names), 47);
  names.clear();
  EXPECT_GE(t.ListNames(1, names), 3);
  // Prefecture numbers no code can have list nothing (and never overflow).
  for (int prefecture : {-1, 2147483, 2147483647, -2147483647 - 1}) {
    names.clear();
    EXPECT_EQ(t.ListNames(prefecture, names), 0) << prefecture;
  }
}

TEST(GyCodeTable, missingFileStillHasBuiltInsAndTheShippedList) {
  // The shipped municipality list alone gives lines.
  EXPECT_EQ(LoadGyCodeTable(u"/nonexistent/GyCode.txt"), 1);
  EXPECT_EQ(GyCodeTable::Get().FindCode(u"沖縄県"), 47);
  EXPECT_EQ(GyCodeTable::Get().FindCode(u"熊本市"), 43100);
}

// The shipped list (converted from the public list of local-government codes)
// answers both ways for a municipality, a designated-city ward and a
// prefecture; codes given with their check digit are taken only when it is right.
TEST(GyCodeTable, shippedListResolvesCodesAndNames) {
  ASSERT_EQ(LoadGyCodeTable(u""), 1);
  GyCodeTable& t = GyCodeTable::Get();
  struct Case {
    int checked;  // six digits, with the check digit
    const char16_t* name;
    const char16_t* lookup;  // the name as FindCode is asked
    int found;
  } cases[] = {
      {12025, u"函館市", u"北海道函館市", 1202},
      {401323, u"博多区", u"福岡市博多区", 40132},
      {141046, u"中区", u"横浜市中区", 14104},
      {130001, u"東京都", u"東京都", 13},
      {472018, u"那覇市", u"沖縄県那覇市", 47201},
  };
  for (const Case& c : cases) {
    const int code = GyCodeFromCheckedCode(c.checked);
    ASSERT_NE(code, 0) << c.checked;
    EXPECT_EQ(t.GetNameOfCode(code), c.name) << code;
    EXPECT_EQ(t.FindCode(c.lookup), c.found) << c.checked;
  }
  // The same codes with a wrong check digit, and numbers that are no code.
  for (int wrong : {12026, 401324, 130002, 131017, 999, 1000000}) EXPECT_EQ(GyCodeFromCheckedCode(wrong), 0) << wrong;
  EXPECT_EQ(GyCodeFromCheckedCode(131016), 13101);
  EXPECT_EQ(t.GetNameOfCode(13101), u"千代田区");
}

// The server names its file at start-up and the table reads it at the first
// question: a file written after it was named is what the answers come from.
TEST(GyCodeTable, namedFileIsReadAtTheFirstQuestion) {
  const char* base = std::getenv("KVT_TEST_TMP");
  const std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "coord-later";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "GyCode.txt";
  std::filesystem::remove(file);
  const std::string path = file.string();
  SetGyCodeTableFile(std::u16string(path.begin(), path.end()).c_str());
  std::ofstream(file, std::ios::binary) << HxToString(u"47999,試験村\r\n", 932);
  GyCodeTable& t = GyCodeTableInUse();
  EXPECT_EQ(t.GetNameOfCode(47999), u"試験村");
  EXPECT_EQ(t.FindCode(u"沖縄県"), 47);  // the built-in lists come with it
  // Loaded once: a later change of the file is not read again.
  std::ofstream(file, std::ios::binary) << HxToString(u"47998,後の村\r\n", 932);
  EXPECT_EQ(GyCodeTableInUse().GetNameOfCode(47998), u"");
}
