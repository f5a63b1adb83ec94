#include "util/HxCodePage.h"
#include "util/HxEncoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// What iconv makes of bytes (empty when it refuses them).
std::u16string IconvDecode(iconv_t cd, const std::string& in) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char out[64];
  char* ip = const_cast<char*>(in.data());
  char* op = out;
  size_t il = in.size(), ol = sizeof out;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return {};
  std::u16string s;
  for (char* p = out; p + 1 < op; p += 2)
    s.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8));
  return s;
}

std::string IconvEncode(iconv_t cd, char16_t u) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  char out[8];
  char* ip = in;
  char* op = out;
  size_t il = 2, ol = sizeof out;
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  return r == static_cast<size_t>(-1) ? std::string() : std::string(out, static_cast<size_t>(op - out));
}

}  // namespace

TEST(HxCodePage, EveryMappedDoubleByteCodeOf932RoundTripsAsIconvDoes) {
  iconv_t toWide = iconv_open("UTF-16LE", "CP932");
  iconv_t toNarrow = iconv_open("CP932", "UTF-16LE");
  ASSERT_NE(toWide, reinterpret_cast<iconv_t>(-1));
  ASSERT_NE(toNarrow, reinterpret_cast<iconv_t>(-1));
  int mapped = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!HxIsLeadByte(932, static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      const std::u16string expected = IconvDecode(toWide, code);
      const std::u16string wide = HxToWString(code, 932);
      if (expected.empty()) {
        EXPECT_EQ(wide, u"\u30FB") << std::hex << lead << trail;  // undefined code
        continue;
      }
      ++mapped;
      ASSERT_EQ(wide, expected) << std::hex << lead << trail;
      // Back again: the code iconv prefers for the character (duplicates
      // such as the NEC and IBM rows collapse onto one code).
      ASSERT_EQ(HxToString(wide, 932), IconvEncode(toNarrow, wide[0])) << std::hex << lead << trail;
    }
  }
  iconv_close(toWide);
  iconv_close(toNarrow);
  EXPECT_GT(mapped, 7000);
}

// Every character outside ASCII is asked of iconv at its first use: threads
// that meet the same characters for the first time at once, in opposite
// orders, all get iconv's own answer for each, and so does a unit iconv
// refuses.
TEST(HxCodePage, ThreadsMeetingCharactersFirstAtOnceGetIconvsAnswer) {
  std::u16string wide;
  for (char16_t u = 0x4E00; u < 0x5A00; ++u) wide.push_back(u);
  wide += u"\uE000\uF8F0\u0100\uFFFD";
  iconv_t toNarrow = iconv_open("CP932", "UTF-16LE");
  ASSERT_NE(toNarrow, reinterpret_cast<iconv_t>(-1));
  std::string expected;
  for (char16_t u : wide) {
    const std::string one = IconvEncode(toNarrow, u);
    expected += one.empty() ? (u == 0xF8F0 ? "\xA0" : "?") : one;
  }
  iconv_close(toNarrow);
  std::vector<std::string> narrow(8);
  std::vector<std::u16string> back(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < narrow.size(); ++t)
    threads.emplace_back([&, t] {
      if (t % 2) {
        // From the last character back to the first.
        for (size_t i = wide.size(); i-- > 0;) narrow[t].insert(0, HxToString(wide.substr(i, 1), 932));
      } else {
        narrow[t] = HxToString(wide, 932);
      }
      back[t] = HxToWString(narrow[t], 932);
    });
  for (std::thread& t : threads) t.join();
  for (size_t t = 0; t < narrow.size(); ++t) {
    EXPECT_EQ(narrow[t], expected) << t;
    EXPECT_EQ(back[t], HxToWString(expected, 932)) << t;
  }
}

TEST(HxCodePage, CodePage932DiffersFromShiftJisWhereWindowsDoes) {
  EXPECT_EQ(HxToWString("\x5C\x7E", 932), u"\\~");
  EXPECT_EQ(HxToWString("\x81\x60", 932), u"\uFF5E");
  EXPECT_EQ(HxToWString("\x81\x5F", 932), u"\uFF3C");
  EXPECT_EQ(HxToString(u"\uFF5E", 932), "\x81\x60");
  EXPECT_EQ(HxToString(u"\u3042\u30A2\uFF71", 932), "\x82\xA0\x83\x41\xB1");
}

TEST(HxCodePage, BytesIconvRefusesAreReplacedNotLost) {
  struct Case { std::string in; std::u16string out; };
  const Case cases[] = {
    {"\x80", u"\u0080"},
    {"\xA0", u"\uF8F0"},
    {"\xFD\xFE\xFF", u"\uF8F1\uF8F2\uF8F3"},
    {"a\x82", u"a\u30FB"},             // lead byte cut off at the end
    {"\x82\x0A" "b", u"\u30FB\nb"},    // lead byte before a byte that cannot trail
    {"\x85\x40", u"\u30FB"},           // undefined double-byte code
  };
  for (const Case& c : cases) EXPECT_EQ(HxToWString(c.in, 932), c.out);
  // The single bytes come back as they were.
  EXPECT_EQ(HxToString(HxToWString("\x80\xA0\xFD\xFE\xFF", 932), 932), "\x80\xA0\xFD\xFE\xFF");
}

TEST(HxCodePage, CharactersTheCodePageLacksBecomeQuestionMarks) {
  EXPECT_EQ(HxToString(u"a\u00E9b", 932), "a?b");
  EXPECT_EQ(HxToString(u"\U0001F600", 932), "?");
  EXPECT_EQ(HxToString(std::u16string{u'x', char16_t(0xD800)}, 932), "x?");
  EXPECT_EQ(HxToString(u"\u00E9\u20AC", 1252), "\xE9\x80");
  EXPECT_EQ(HxToString(u"\u3042", 1252), "?");
  EXPECT_EQ(HxToWString("\xE9\x80", 1252), u"\u00E9\u20AC");
}

TEST(HxCodePage, AnsiAndOemMeanTheSystemCodePage) {
  EXPECT_EQ(HxGetSystemCodePage(), 932u);
  EXPECT_EQ(HxToWString("\x82\xA0", HX_CP_ACP), u"\u3042");
  EXPECT_EQ(HxToWString("\x82\xA0", HX_CP_OEMCP), u"\u3042");
  HxSetSystemCodePage(1252);
  EXPECT_EQ(HxToWString("\xE9", HX_CP_ACP), u"\u00E9");
  HxSetSystemCodePage(0);
  EXPECT_EQ(HxGetSystemCodePage(), 932u);
}

TEST(HxCodePage, Utf8PageIsProperUtf8) {
  EXPECT_EQ(HxToString(u"\U0001F600", HX_CP_UTF8), "\xF0\x9F\x98\x80");
  EXPECT_EQ(HxToWString("\xF0\x9F\x98\x80", HX_CP_UTF8), u"\U0001F600");
  EXPECT_EQ(HxToWString("\xED\xA0\xBD", HX_CP_UTF8), u"\uFFFD\uFFFD\uFFFD");
}

TEST(HxCodePage, UnknownCodePageConvertsNothing) {
  EXPECT_EQ(HxMultiByteToWide(12345, "abc", 3, nullptr, 0), 0);
  EXPECT_EQ(HxToString(u"abc", 12345), "");
}

TEST(HxCodePage, LengthQueryAndTooSmallBuffer) {
  const char16_t text[] = u"\u3042\u3044";
  EXPECT_EQ(HxWideToMultiByte(932, text, 2, nullptr, 0), 4);
  char buf[3];
  EXPECT_EQ(HxWideToMultiByte(932, text, 2, buf, 3), 0);
  char16_t wbuf[2];
  EXPECT_EQ(HxMultiByteToWide(932, "abc", 3, wbuf, 2), 0);
  EXPECT_EQ(HxMultiByteToWide(932, "ab", 2, wbuf, 2), 2);
}

TEST(HxCodePage, LeadBytes) {
  EXPECT_EQ(HxIsLeadByte(932, 0x81), 1);
  EXPECT_EQ(HxIsLeadByte(932, 0xA0), 0);
  EXPECT_EQ(HxIsLeadByte(932, 0xFC), 1);
  EXPECT_EQ(HxIsLeadByte(1252, 0x81), 0);
}

// Character set names as mail and web headers write them reach the code
// page whose conversion iconv, given the same name, agrees with.
TEST(HxCodePage, CharsetNamesReachTheirCodePage) {
  struct Case {
    const char* name;
    uint32_t codePage;
    const char16_t* sample;  // characters the set holds
  } cases[] = {
      {"UTF-8", 65001, u"Map \u5730\u56f3 \U0001F5FA"}, {"utf-8", 65001, u"\u00e9"},
      {"Shift_JIS", 932, u"\u5730\u56f3\u3002"},        {"shift_jis", 932, u"\uff71"},
      {"Windows-31J", 932, u"\u5730\u56f3"},            {"EUC-JP", 20932, u"\u5730\u56f3\u3002"},
      {"ISO-2022-JP", 50220, u"map \u5730\u56f3 map"},  {"US-ASCII", 20127, u"1:25,000"},
      {"ISO-8859-1", 28591, u"caf\u00e9"},              {"iso-8859-15", 28605, u"\u20ac"},
      {"windows-1252", 1252, u"\u20ac \u00e9"},         {"windows-1251", 1251, u"\u041a\u0430\u0440\u0442\u0430"},
      {"GB18030", 54936, u"\u5730\u56fe"},              {"GBK", 936, u"\u5730\u56fe"},
      {"Big5", 950, u"\u5730\u5716"},                   {"EUC-KR", 949, u"\uc9c0\ub3c4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HxCodePageOfCharset(c.name), c.codePage);
    const char* preferred = HxCharsetOfCodePage(c.codePage);
    ASSERT_NE(preferred, nullptr);
    EXPECT_EQ(HxCodePageOfCharset(preferred), c.codePage);
    iconv_t cd = iconv_open(c.name, "UTF-16LE");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    const std::u16string sample(c.sample);
    std::string in(reinterpret_cast<const char*>(sample.data()), sample.size() * 2), expected(256, '\0');
    char* ip = in.data();
    char* op = expected.data();
    size_t il = in.size(), ol = expected.size();
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
    iconv(cd, nullptr, nullptr, &op, &ol);
    expected.resize(expected.size() - ol);
    iconv_close(cd);
    EXPECT_EQ(HxToString(sample, c.codePage), expected);
  }
  EXPECT_EQ(HxCodePageOfCharset("x-no-such-set"), 0u);
  EXPECT_EQ(HxCodePageOfCharset("UTF-16"), 0u);  // not a set text lines of mail can be written in
  EXPECT_STREQ(HxCharsetOfCodePage(932), "Shift_JIS");
  EXPECT_EQ(HxCharsetOfCodePage(37), nullptr);
}
