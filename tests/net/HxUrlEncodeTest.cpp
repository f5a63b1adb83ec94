#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/http/HxHttpClient.h"
#include "net/http/HxUrlEncode.h"
#include "net/NetTestKit.h"
#include "util/HxScrambler.h"

namespace {

TEST(HxUrlEncode, EscapesAllButLettersDigitsAndFourMarks) {
  struct Case {
    const char* narrow;
    const char* encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"aZ09*-._", "aZ09*-._"},
      {"a b", "a%20b"},
      {"k=v&x", "k%3Dv%26x"},
      {"C:\\maps\\p.kvt", "C%3A%5Cmaps%5Cp.kvt"},
      {"+/~", "%2B%2F%7E"},
      {"a\xE9", "a%E9"},              // a lead byte as the last byte: one escape
      {"\x95\x5C" "a", "%95%5Ca"},    // a double-byte character whose trail byte is "\"
      {"\x83\x5C\\", "%83%5C%5C"},
  };
  for (const Case& c : cases) EXPECT_EQ(HxUrlEncodeBytes(c.narrow), c.encoded) << c.narrow;
}

TEST(HxUrlEncode, WideTextTravelsInTheNarrowCodePage) {
  EXPECT_EQ(HxUrlEncodeString(u"表 a"), u"%95%5C%20a");  // CP932 0x95 0x5C
  EXPECT_EQ(HxUrlEncodeString(nullptr), u"");
}

TEST(HxUrlEncode, ScrambledCredentialsAreLettersAndDigitsAndComeBack) {
  const std::u16string text = HxHexScrambleText(u"hanako", HxHttpScrambleConstants());
  ASSERT_FALSE(text.empty());
  for (char16_t ch : text) EXPECT_TRUE((ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z')) << char(ch);
  std::vector<uint8_t> back;
  ASSERT_TRUE(HxHexUnscramble(std::string(text.begin(), text.end()).c_str(), back));
  EXPECT_EQ(std::string(back.begin(), back.end()), "hanako");
  EXPECT_EQ(HxHexScrambleText(u"", kHexScrambleDefault), u"");
}

TEST(HxUrlEncode, ScrambleConstantsAreASetting) {
  nettest::SettingsScope settings;
  HxConfWriteInt(u"HxHttpClient", u"ScrambleAddAfter", 0x123);
  const HxHexScrambleConst c = HxHttpScrambleConstants();
  EXPECT_EQ(c.addAfter, 0x123);
  EXPECT_EQ(c.mask, kHexScrambleDefault.mask);
  const std::u16string text = HxHexScrambleText(u"hanako", c);
  std::vector<uint8_t> back;
  EXPECT_TRUE(HxHexUnscramble(std::string(text.begin(), text.end()).c_str(), back, c));
  EXPECT_EQ(std::string(back.begin(), back.end()), "hanako");
}

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(HxHttpClientForm, PairsInTheServicesOrder) {
  struct Case {
    const char16_t* filePath;
    const char16_t* comment;
    uint32_t flags;
    const char* keys;  // the keys in order, "|" between them
  };
  const Case cases[] = {
      {nullptr, nullptr, 0, ""},
      {u"a b.kvt", nullptr, 0x1003, "FilePath|Compress|KVTTYPE|TT"},
      {u"p", nullptr, 0x21, "FilePath|Compress"},
      {u"p", u"c", 0x10000 | 0x20000, "FilePathFG|Comment|ForeGround|LockFile"},
      {nullptr, nullptr, 0x40 | 0x100 | 0x200 | 0x400 | 0x40000,
       "CryptEx|QueryFileInfo|QueryDefaultFile|Login|UnlockFile"},
      {nullptr, nullptr, 0x1000000 | 0x1000, "KVTTYPE"},  // bits above 24 are not flags
  };
  for (const Case& c : cases) {
    const std::string body = Narrow(HxHttpClient::BuildParams(nullptr, nullptr, nullptr, c.filePath, nullptr, c.comment,
                                                               c.flags));
    std::string keys;
    for (const auto& [key, value] : nettest::SplitForm(body)) keys += (keys.empty() ? "" : "|") + key;
    EXPECT_EQ(keys, c.keys) << body;
  }
  // The two compression bits name the reply's form.
  for (const auto& [flags, pair] : {std::pair<uint32_t, std::string>{0x21, "Compress=17"}, {0x20, "Compress=16"},
                                    {0x1, "Compress=1"}}) {
    const std::string body = Narrow(HxHttpClient::BuildParams(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                               flags));
    EXPECT_EQ(body, pair) << flags;
  }
}

TEST(HxHttpClientForm, ValuesAreEncodedAndCredentialsScrambled) {
  const std::string body = Narrow(HxHttpClient::BuildParams(u"agent", u"hanako", u"p&w=1", u"maps/a b.kvt",
                                                            u"ref\\x.kvt", u"x&y=z", 0x1));
  const nettest::FormPairs pairs = nettest::SplitForm(body);
  ASSERT_EQ(pairs.size(), 7u) << body;
  EXPECT_EQ(pairs[0].first, "SpecialAgentName");
  EXPECT_EQ(pairs[1].first, "User");
  EXPECT_EQ(pairs[2].first, "Passwd");
  std::vector<uint8_t> back;
  ASSERT_TRUE(HxHexUnscramble(pairs[2].second.c_str(), back));
  EXPECT_EQ(std::string(back.begin(), back.end()), "p&w=1");
  EXPECT_EQ(body.find("hanako"), std::string::npos);
  EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"FilePath", "maps%2Fa%20b.kvt"}));
  EXPECT_EQ(pairs[4], (std::pair<std::string, std::string>{"RefPath", "ref%5Cx.kvt"}));
  EXPECT_EQ(pairs[5], (std::pair<std::string, std::string>{"Comment", "x%26y%3Dz"}));
  EXPECT_EQ(pairs[6], (std::pair<std::string, std::string>{"Compress", "1"}));
  for (uint32_t flags : {0x20u, 0x21u}) {
    const nettest::FormPairs p = nettest::SplitForm(
        Narrow(HxHttpClient::BuildParams(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, flags)));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].second, flags == 0x20 ? "16" : "17");
  }
}

}  // namespace
