/*
 * Checks conversions between UTF-16, UTF-8, code pages, JIS and EUC, plus character counting,
 * UTF-8 sniffing and fixed-size name records. The library's own UTF-8 codec works on single UTF-16
 * units, so its output for surrogate pairs differs from standard UTF-8. The forms differ in what a
 * length of 0 means and in whether they terminate, and many cases pin that down. Tests with narrow
 * text rely on the system code page being 932 while the narrow page is unset.
 */
#include "util/HxEncoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Encode(const std::u16string& s) { return HxUtf8EncodeString(s); }

// Restores the narrow code page after a test that changes it.
struct NarrowCodePageGuard {
  // The page is read when the guard is made, so the guard must be declared before the test sets
  // another one. The destructor also runs when an ASSERT leaves the test early.
  uint32_t saved = HxGetNarrowCodePage();
  ~NarrowCodePageGuard() { HxSetNarrowCodePage(saved); }
};

}  // namespace

TEST(HxEncoding, OwnUtf8EncoderWritesSurrogateHalvesSeparately) {
  struct Case { std::u16string in; std::string out; };
  // U+1F600 is the pair D83D DE00. Each half takes three bytes, ED A0 BD and ED B8 80, so the
  // result has six bytes where standard UTF-8 has four. 07FF and 0800 are the last two-byte and
  // the first three-byte value.
  const Case cases[] = {
    {u"A", "A"},
    {u"\u00E9", "\xC3\xA9"},
    {u"\u3042", "\xE3\x81\x82"},
    {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},
    {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
    {std::u16string{u'a', u'\0', u'b'}, "a"},  // a zero unit ends the output
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.in), c.out);
}

TEST(HxEncoding, OwnUtf8DecoderReadsEveryOtherLeadAsThreeBytes) {
  struct Case { std::string in; std::u16string out; };
  // For F0 9F 98, the three-byte arithmetic gives 0 from F0, 1F shifted to 7C0 from 9F, and 18
  // from 98: 07D8. The remaining 80 is then taken as a lead itself. With "zz" after it, it yields
  // 0E80 plus 3A, or 0EBA; without, it is cut off and becomes FFFD.
  const Case cases[] = {
    {"\xC3\xA9", u"\u00E9"},
    {"\xE3\x81\x82", u"\u3042"},
    {"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},  // the encoder's pair comes back
    {"\xF0\x9F\x98\x80", u"\u07D8\uFFFD"},       // four-byte sequence: 0x07D8, then a cut-off one
    {"\xF0\x9F\x98\x80zz", u"\u07D8\u0EBA"},
    {"a\xC3", u"a\uFFFD"},                       // cut off by the end of the input
    {"ab\xE3\x81", u"ab\uFFFD"},
    {std::string("a\0b", 3), u"a"},
  };
  for (const Case& c : cases) EXPECT_EQ(HxUtf8DecodeString(c.in), c.out);
}

TEST(HxEncoding, OwnCodecRoundTripsEveryUnit) {
  std::u16string all;
  // Zero is left out because it ends the output. Lone surrogates are included, since the codec
  // treats each unit by itself.
  for (unsigned u = 1; u < 0x10000; ++u) all.push_back(static_cast<char16_t>(u));
  EXPECT_EQ(HxUtf8DecodeString(Encode(all)), all);
}

TEST(HxEncoding, BufferFormsTerminateAndCountWithoutTerminator) {
  char out[16];
  // The fill makes the zero at out[4] proof that the encoder wrote it.
  std::memset(out, 'x', sizeof out);
  // A length of -1 reads up to the terminator. The result 4 is three bytes for the kana and one
  // for the letter.
  EXPECT_EQ(HxUtf8Encode(u"\u3042a", -1, out), 4);
  EXPECT_EQ(out[4], '\0');
  char16_t wide[8];
  // The literal is split because a hex escape would otherwise take the "a" as another digit.
  EXPECT_EQ(HxUtf8Decode("\xE3\x81\x82" "a", 4, wide), 2);
  EXPECT_EQ(wide[2], u'\0');
  std::u16string s;
  // Here a length of 0 means the whole terminated text.
  EXPECT_EQ(HxUtf8ToCString("\xC3\xA9t\xC3\xA9", 0, s), 3);
  EXPECT_EQ(s, u"\u00E9t\u00E9");
  EXPECT_EQ(HxUtf8ToCString(nullptr, 0, s), 0);
}

TEST(HxEncoding, JisToSjis) {
  struct Case { uint16_t c, d, sjis; };
  // Both bytes must lie in 21 to 7E, else the result is 0. Two rows of JIS share one lead byte: 24
  // 22 gives lead 82 and, as an even row, trail 22 + 7E = A0. Row 5F jumps to lead E0, past the
  // single-byte katakana, and column 60 skips trail 7F and gives 80.
  const Case cases[] = {
    {0x24, 0x22, 0x82A0}, {0x20, 0x22, 0}, {0x21, 0x21, 0x8140}, {0x30, 0x21, 0x889F},
    {0x7E, 0x7E, 0xEFFC}, {0x7F, 0x21, 0}, {0x21, 0x7F, 0}, {0x5F, 0x21, 0xE040}, {0x21, 0x60, 0x8180},
  };
  for (const Case& c : cases) EXPECT_EQ(HxJisToSjis(c.c, c.d), c.sjis) << c.c << "," << c.d;
}

TEST(HxEncoding, EucToSjis) {
  struct Case { std::string in; std::string out; };
  // Clearing the high bits of A4 A2 gives JIS 24 22, hence 82 A0. 8E marks one katakana byte that
  // is copied as it is, and 8F is dropped before the two bytes after it.
  const Case cases[] = {
    {"\x8E\xB1", "\xB1"},
    {"\xA4\xA2", "\x82\xA0"},
    {"a\xB0\xA1z", "a\x88\x9F" "z"},
    {"\x8F\xB0\xA1", "\x88\x9F"},  // JIS X 0212 row through the same arithmetic
    {"\xA4", ""},                  // cut off: nothing, and nothing read beyond
    {"\x8E", ""},
    {"\x8F\xB0", ""},
    {"\xFF\xA1", ""},              // out of range: nothing written
  };
  for (const Case& c : cases) {
    char out[16] = {};
    const int n = HxEucToSjis(c.in.data(), static_cast<int>(c.in.size()), out);
    // The string is built from the returned count, so bytes written beyond it would not show here.
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.out);
  }
}

TEST(HxEncoding, EucTextBecomesWideThroughCodePage932) {
  std::u16string s;
  // A1C1 is the wave dash row: code page 932 makes it U+FF5E, not U+301C.
  EXPECT_EQ(HxEucToCString("\xA4\xA2\xA1\xC1\x8E\xB1", 0, s), 3);
  EXPECT_EQ(s, u"\u3042\uFF5E\uFF71");
}

TEST(HxEncoding, CharCountAndCut) {
  // Start and count are in characters, with the pair as one: start 2 is "b", not the low half. A
  // count below 1 is taken as 1, a negative start as 0, and a start past the end gives an empty
  // text.
  const std::u16string text{u'a', char16_t(0xD83D), char16_t(0xDE00), u'b'};
  EXPECT_EQ(HxCharCount(text), 3);
  EXPECT_EQ(HxSubChars(text, 1, 1), text.substr(1, 2));
  EXPECT_EQ(HxSubChars(text, 0, 0), u"a");
  EXPECT_EQ(HxSubChars(text, 0, -5), u"a");
  EXPECT_EQ(HxSubChars(text, 4, 1), u"");
  EXPECT_EQ(HxSubChars(text, -2, 2), text.substr(0, 3));
  EXPECT_EQ(HxSubChars(text, 2, 10), u"b");
  EXPECT_EQ(HxSubChars(static_cast<const char16_t*>(nullptr), 0, 1), u"");
  EXPECT_EQ(HxCharCount(static_cast<const char16_t*>(nullptr)), 0);
  // A surrogate half at the end counts alone.
  EXPECT_EQ(HxCharCount(std::u16string{u'a', char16_t(0xD83D)}), 2);
  EXPECT_EQ(HxIsSurrogate(0xDC00), 1);
  EXPECT_EQ(HxIsHighSurrogate(0xDC00), 0);
  EXPECT_EQ(HxIsLowSurrogate(0xDC00), 1);
}

TEST(HxEncoding, SniffUtf8) {
  EXPECT_EQ(HxSniffUtf8Mbcs("\x82\xA0", 2), 0);
  EXPECT_EQ(HxSniffUtf8Mbcs("\xC3\xA9", 2), 1);
  // E3 is also a lead byte in page 932, so the UTF-8 test has to come before the skipping of
  // double-byte characters, or 81 would be passed over.
  EXPECT_EQ(HxSniffUtf8Mbcs("abc\xE3\x81\x82", 6), 1);
  EXPECT_EQ(HxSniffUtf8Mbcs("\xE3\x81", 2), 0);  // cut off: not read beyond the count
  EXPECT_EQ(HxSniffUtf8Mbcs(nullptr, 4), 0);
  EXPECT_EQ(HxSniffUtf8("\x82\xA0", 2), 0);
  // Without lead-byte skipping the trail byte of 0x93 0xC3 pairs with 0xA9.
  EXPECT_EQ(HxSniffUtf8Mbcs("\x93\xC3\xA9", 3), 0);
  EXPECT_EQ(HxSniffUtf8("\x93\xC3\xA9", 3), 1);
}

TEST(HxEncoding, CodePageBufferFormsKeepRoomForTheTerminator) {
  char buf[4];
  std::memset(buf, 'x', sizeof buf);
  // Four characters need five bytes with the terminator. The call fails as a whole and empties the
  // buffer instead of cutting the text.
  EXPECT_EQ(HxToNarrowCP(u"abcd", 0, buf, 4, 932), 0);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(HxToNarrowCP(u"abc", 0, buf, 4, 932), 3);
  EXPECT_STREQ(buf, "abc");
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(HxToNarrowCP(nullptr, 0, buf, 4, 932), 0);
  EXPECT_EQ(buf[0], 'x');  // null source leaves the destination alone
  char16_t wide[3];
  EXPECT_EQ(HxToWideCP("\x82\xA0\x82\xA2", 0, wide, 3, 932), 2);
  EXPECT_EQ(std::u16string(wide), u"\u3042\u3044");
  EXPECT_EQ(HxToWideCP("\xC3\xA9", 2, wide, 3, HX_CP_UTF8), 1);
  EXPECT_EQ(wide[0], u'\u00E9');
}

TEST(HxEncoding, StringForms) {
  EXPECT_EQ(HxToString(static_cast<const char16_t*>(nullptr), 932), "");
  EXPECT_EQ(HxToWString(static_cast<const char*>(nullptr), 932), u"");
  EXPECT_EQ(HxToString(u"\u3042", 932), "\x82\xA0");
  EXPECT_EQ(HxToWString("\x82\xA0", 932), u"\u3042");
}

TEST(HxEncoding, NarrowFormsUseTheSystemCodePageWhileTheNarrowPageIsUnset) {
  NarrowCodePageGuard guard;
  EXPECT_EQ(HxGetNarrowCodePage(), 0u);
  char16_t wide[8];
  EXPECT_EQ(HxToWide("\x82\xA0" "a", 3, wide), 2);
  EXPECT_EQ(std::u16string(wide), u"\u3042a");
  EXPECT_EQ(HxGetNarrowCodePage(), 0u);  // stays unset
  EXPECT_EQ(HxToWide("\x82\xA0" "a", 3, nullptr), 2);  // length query
  EXPECT_EQ(HxToWide("\x82\xA0" "a", -1, nullptr), 2);
  // Unlike in the code page forms, 0 here is a real length; -1 asks for the whole terminated text.
  EXPECT_EQ(HxToWide("\x82\xA0" "a", 0, wide), 0);   // an empty text
  EXPECT_EQ(wide[0], u'\0');
  HxSetNarrowCodePage(1252);
  // Byte E9 is a letter in page 1252 but a lead byte in page 932, so this shows that the set page
  // is used.
  EXPECT_EQ(HxToWide("\xE9", 1, wide), 1);
  EXPECT_EQ(wide[0], u'\u00E9');
}

TEST(HxEncoding, NarrowBufferFormsNeverWritePastTheCapacity) {
  // The '#' sits one past the capacity of 3 passed below and would reveal a terminator written
  // outside it.
  char16_t wide[4] = {u'x', u'x', u'x', u'#'};
  EXPECT_EQ(HxToWide("abc", 3, wide, 3), 3);  // exactly full: no terminator
  EXPECT_EQ(wide[3], u'#');
  EXPECT_EQ(HxToWide("abcd", 4, wide, 3), 0);
  EXPECT_EQ(wide[0], u'\0');
  char narrow[5] = {'x', 'x', 'x', 'x', '#'};
  EXPECT_EQ(HxToNarrow(u"\u3042\u3044", 2, narrow, 4), 4);
  EXPECT_EQ(narrow[4], '#');
  // Three bytes would split the second character, so nothing is converted and the buffer is
  // emptied.
  EXPECT_EQ(HxToNarrow(u"\u3042\u3044", 2, narrow, 3), 0);
  EXPECT_EQ(narrow[0], '\0');
  EXPECT_EQ(HxToNarrow(u"\u3042", 1, nullptr), 2);
}

TEST(HxEncoding, ZeroTerminatedFormsAlwaysTerminate) {
  char16_t wide[4] = {u'#', u'#', u'#', u'#'};
  // The size is in bytes: 8 holds four units, just enough for "abc" and its terminator.
  EXPECT_EQ(HxNarrowToWideZ(wide, "abc", 8), wide);
  EXPECT_EQ(std::u16string(wide), u"abc");
  HxNarrowToWideZ(wide, "abcd", 8);  // fits only without its terminator
  EXPECT_EQ(wide[0], u'\0');
  HxNarrowToWideZ(wide, nullptr, 8);
  EXPECT_EQ(wide[0], u'\0');
  char narrow[5];
  EXPECT_STREQ(HxToNarrowZ(u"\u3042\u3044", narrow, 5), "\x82\xA0\x82\xA2");
  // The text takes four bytes, so a capacity of 4 leaves no room for the terminator and gives an
  // empty string.
  EXPECT_STREQ(HxToNarrowZ(u"\u3042\u3044", narrow, 4), "");
  EXPECT_EQ(HxNarrowToCString("\x82\xA0"), u"\u3042");
  EXPECT_EQ(HxNarrowToCString(nullptr), u"");
  std::u16string s;
  EXPECT_EQ(HxNarrowToCStringN("abcdef", 3, s), 3);
  EXPECT_EQ(s, u"abc");
}

TEST(HxEncoding, Utf8AndNarrowThroughTheOwnCodec) {
  char narrow[32];
  EXPECT_EQ(HxUtf8ToNarrow("\xE3\x81\x82" "a", 4, narrow), 3);
  EXPECT_STREQ(narrow, "\x82\xA0" "a");
  char utf8[32];
  EXPECT_EQ(HxNarrowToUtf8("\x82\xA0" "a", 3, utf8), 4);
  EXPECT_STREQ(utf8, "\xE3\x81\x82" "a");
  char16_t wide[8];
  EXPECT_EQ(HxEucToWide("\xA4\xA2", 2, wide), 1);
  EXPECT_EQ(wide[0], u'\u3042');
}

TEST(HxEncoding, NameRecordsKeepTheHeadAndConvertTheName) {
  unsigned char narrowRec[HX_NAME_RECORD_NARROW];
  for (int i = 0; i < HX_NAME_RECORD_HEAD; ++i) narrowRec[i] = static_cast<unsigned char>(i + 1);
  std::memset(narrowRec + HX_NAME_RECORD_HEAD, 0, HX_NAME_CHARS);
  // The seven bytes are two double-byte characters and three letters; the zeros set before supply
  // the terminator.
  std::memcpy(narrowRec + HX_NAME_RECORD_HEAD, "\x93\x8C\x8B\x9E" "Map", 7);  // 東京Map
  unsigned char wideRec[HX_NAME_RECORD_WIDE];
  std::memset(wideRec, 0xEE, sizeof wideRec);
  EXPECT_EQ(HxWidenNameRecord(narrowRec, wideRec), 5);
  EXPECT_EQ(std::memcmp(wideRec, narrowRec, HX_NAME_RECORD_HEAD), 0);
  char16_t name[HX_NAME_CHARS];
  // The name is copied out because it may not be aligned for char16_t inside the byte record.
  std::memcpy(name, wideRec + HX_NAME_RECORD_HEAD, sizeof name);
  EXPECT_EQ(std::u16string(name), u"\u6771\u4EACMap");
  EXPECT_EQ(name[HX_NAME_CHARS - 1], u'\0');

  unsigned char back[HX_NAME_RECORD_NARROW];
  EXPECT_EQ(HxNarrowNameRecord(wideRec, back), 7);
  // back starts uninitialized, so equality over the whole record also requires the rest of the
  // name field to be filled with zeros.
  EXPECT_EQ(std::memcmp(back, narrowRec, sizeof back), 0);
}

TEST(HxEncoding, NameOfThirtyTwoCharactersFillsTheFieldWithoutOverrun) {
  unsigned char narrowRec[HX_NAME_RECORD_NARROW] = {};
  std::memset(narrowRec + HX_NAME_RECORD_HEAD, 'n', HX_NAME_CHARS);
  // The two extra bytes are as large as one wide terminator, which a full field of 32 characters
  // must not receive.
  unsigned char wideRec[HX_NAME_RECORD_WIDE + 2];
  wideRec[HX_NAME_RECORD_WIDE] = 0x5A;
  wideRec[HX_NAME_RECORD_WIDE + 1] = 0x5A;
  EXPECT_EQ(HxWidenNameRecord(narrowRec, wideRec), 32);
  EXPECT_EQ(wideRec[HX_NAME_RECORD_WIDE], 0x5A);
  EXPECT_EQ(wideRec[HX_NAME_RECORD_WIDE + 1], 0x5A);
}

TEST(HxEncoding, WideNameTooLongForTheNarrowFieldIsCutAtAWholeCharacter) {
  unsigned char wideRec[HX_NAME_RECORD_WIDE] = {};
  char16_t name[HX_NAME_CHARS];
  for (char16_t& c : name) c = u'\u3042';  // 32 characters, 64 bytes in code page 932
  name[0] = u'a';                           // makes the cut fall inside a character
  std::memcpy(wideRec + HX_NAME_RECORD_HEAD, name, sizeof name);
  unsigned char narrowRec[HX_NAME_RECORD_NARROW + 1];
  narrowRec[HX_NAME_RECORD_NARROW] = 0x5A;
  // One byte for "a" and fifteen kana of two bytes make 31. The next kana would need bytes 31 and
  // 32 of a 32-byte field, so it is dropped and the last byte becomes zero.
  EXPECT_EQ(HxNarrowNameRecord(wideRec, narrowRec), 31);
  EXPECT_EQ(narrowRec[HX_NAME_RECORD_HEAD + 31], 0);
  EXPECT_EQ(narrowRec[HX_NAME_RECORD_NARROW], 0x5A);
}

TEST(HxEncoding, LogFontAndBoundedCopy) {
  unsigned char a[92], b[92];
  for (int i = 0; i < 92; ++i) a[i] = static_cast<unsigned char>(i);
  HxStoreLogFont(a, b);
  EXPECT_EQ(std::memcmp(a, b, 92), 0);
  char16_t dst[4];
  EXPECT_EQ(std::u16string(HxStrCopy(u"abcdef", dst, 4)), u"abc");
  char16_t big[8];
  // A capacity of 0 sets no limit, so the caller must know that the text fits.
  EXPECT_EQ(std::u16string(HxStrCopy(u"abc", big, 0)), u"abc");
  EXPECT_EQ(std::u16string(HxStrCopy(nullptr, big, 8)), u"");
}
