/*
 * Pins down the text syntax of colours, text sizes, fonts, text boxes and text attributes, and the
 * byte layout each is parsed into. Most parsers fill a fixed-size record owned by the caller and
 * return 1 or 0; the tests read the record back with RecGet at byte offsets. The attribute record
 * nests the font, size and box records at 16, 128 and 168, so a change to the size of one moves
 * what lies behind it. Colours go into a single DWORD instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbFieldDefs.h"
#include "util/HxWideText.h"

TEST(KvtDbColorSyntax, CmykPacking) {
  // Cyan is the top byte and black the lowest: 10 * 2^24 + 20 * 2^16 + 30 * 2^8 + 40 = 169090600.
  EXPECT_EQ(MakeCmyk(10, 20, 30, 40), 169090600u);
  EXPECT_EQ(CmykCyan(169090600u), 10);
  EXPECT_EQ(CmykMagenta(169090600u), 20);
  EXPECT_EQ(CmykYellow(169090600u), 30);
  EXPECT_EQ(CmykBlack(169090600u), 40);
  EXPECT_EQ(MakeCmyk(0, 0, 0, 100), 100u);
  // A component keeps its low 8 bits: 356 - 256 = 100.
  EXPECT_EQ(MakeCmyk(356, 0, 0, 0), MakeCmyk(100, 0, 0, 0));
}

TEST(KvtDbColorSyntax, CmykAndRgbConversions) {
  EXPECT_EQ(CmykToRgb(MakeCmyk(0, 0, 0, 0)), 0xFFFFFFu);
  EXPECT_EQ(CmykToRgb(MakeCmyk(0, 0, 0, 100)), 0u);
  EXPECT_EQ(CmykToRgb(MakeCmyk(100, 0, 0, 50)) & 0xFF, 0u);
  // Components are percentages and red is the low byte of an RGB value, so full magenta and yellow
  // leave 0x0000FF. In the other direction pure black becomes K 100 alone, not three full inks.
  EXPECT_EQ(CmykToRgb(MakeCmyk(0, 100, 100, 0)), 0x0000FFu);
  EXPECT_EQ(RgbToCmyk(0), MakeCmyk(0, 0, 0, 100));
  EXPECT_EQ(RgbToCmyk(0xFFFFFF), 0u);
  EXPECT_EQ(RgbToCmyk(0x0000FF), MakeCmyk(0, 100, 100, 0));
}

TEST(KvtDbColorSyntax, ColourTexts) {
  // The words, brackets and separators around the numbers may vary, but their count may not: two
  // are too few for RGB. A component of 256 wraps to 0 in its byte instead of failing.
  const struct {
    const char16_t* text;
    int cmyk;
    int ok;
    DWORD want;
  } cases[] = {
      {u"RGB(10,20,30)", 0, 1, 10 | (20 << 8) | (30 << 16)},
      {u"RGB(255,0,0)", 0, 1, 0xFF},
      {u"[255;0;0]", 0, 1, 0xFF},
      {u"255 0 0", 0, 1, 0xFF},
      {u"255:   0:   0", 0, 1, 0xFF},
      {u"rgb(256,1,2)", 0, 1, 0 | (1 << 8) | (2 << 16)},
      {u"RGB(10,20,30)", 1, 0, 0xDEAD},  // three numbers on a CMYK field
      {u"CMYK(10,20,30,40)", 1, 1, 169090600},
      {u"CMYK(0,100,100,0)", 1, 1, MakeCmyk(0, 100, 100, 0)},
      {u"12,34", 0, 0, 0xDEAD},
      {nullptr, 0, 0, 0xDEAD},
  };
  for (const auto& c : cases) {
    // The marker value shows that a refused text leaves the output untouched.
    DWORD w = 0xDEAD;
    EXPECT_EQ(TextToColor(c.text, &w, c.cmyk), c.ok);
    EXPECT_EQ(w, c.want);
  }
}

TEST(KvtDbColorSyntax, TextSizeForms) {
  uint8_t r[40];
  ASSERT_EQ(TextToTextSize(u"H:12 W:10 P:0 F:1", r), 1);
  // The record starts with its own size; F follows at 4, and H, W and P are doubles at 16, 24 and
  // 32.
  EXPECT_EQ(RecGet<int32_t>(r, 0), 40);
  EXPECT_EQ(RecGet<double>(r, 16), 12.0);
  EXPECT_EQ(RecGet<double>(r, 24), 10.0);
  EXPECT_EQ(RecGet<int32_t>(r, 4), 1);
  ASSERT_EQ(TextToTextSize(u"12:10:0:1", r), 1);
  EXPECT_EQ(RecGet<double>(r, 16), 12.0);
  ASSERT_EQ(TextToTextSize(u"H: 12.5 W: 10.0 P: -1.5e1 F:3", r), 1);
  EXPECT_EQ(RecGet<double>(r, 32), -15.0);
  // An empty token does not count, which leaves two values here. Unlike a refused colour, a
  // refused size clears its output, size word included.
  EXPECT_EQ(TextToTextSize(u"12.5::10", r), 0);
  const uint8_t zeros[40] = {};
  EXPECT_EQ(std::memcmp(r, zeros, 40), 0);
}

TEST(KvtDbColorSyntax, FontTexts) {
  uint8_t r[108];
  ASSERT_EQ(TextToFont(u"-16:0:0:0:400:0:0:0:128:0:0:0:0:MS Gothic", r), 1);
  EXPECT_EQ(RecGet<int32_t>(r, 0), 108);
  // From 16 on the record is laid out like a LOGFONTW of 92 bytes: the height comes first, the
  // character set is at 23 and the face at 28, which is 44 in the record.
  EXPECT_EQ(RecGet<int32_t>(r, 16), -16);
  EXPECT_EQ(r[16 + 23], 128);
  EXPECT_EQ(RecGet<uint32_t>(r, 4), 0u);  // 14 items: no colour
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(r + 44)), u"MS Gothic");
  EXPECT_EQ(TextToFont(u"-16:0:0:0:400:0:0:0:128:0:0:0:0", r), 0);
  // A face longer than 31 characters keeps 31 and its terminator.
  ASSERT_EQ(TextToFont(u"1:2:3:4:5:6:7:8:9:10:11:12:13:ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:ff", r), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(r + 44)), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
  // The fifteenth item is an optional colour, read as hexadecimal.
  EXPECT_EQ(RecGet<uint32_t>(r, 4), 0xFFu);
  EXPECT_EQ(ShortTextToFont(u"1:2:3:4:5:Face", r), 0);
}

TEST(KvtDbColorSyntax, TextBoxNeedsThirteenTokens) {
  uint8_t r[104];
  EXPECT_EQ(TextToTextBox(u"1,2,3,4,1,5,6,7,8,9,10,11", r), 0);
  ASSERT_EQ(TextToTextBox(u"1,2,3,4,0,5,6,7,8,9,10,11,12", r), 1);
  // The fifth token switches the box on. With 0 there, the top bit is set over the sixth token, 5.
  EXPECT_EQ(RecGet<uint32_t>(r, 20), 0x80000005u);  // off
  EXPECT_EQ(RecGet<int32_t>(r, 28), 1);             // fewer than 20 tokens
  EXPECT_EQ(RecGet<int32_t>(r, 76), 12);
}

// The text box's point count is a real token truncated to an integer; one
// beyond the integers (or not finite) gives the nearest integer, never a trap.
TEST(KvtDbColorSyntax, TextBoxPointCountOutsideTheIntegers) {
  // Converting a double outside the range of int is undefined in C++, so the value has to be
  // clamped before the cast. 1e999 overflows to infinity and clamps the same way.
  const struct {
    const char16_t* count;
    int32_t stored;
  } cases[] = {{u"3.9", 3},
               {u"-2.5", -2},
               {u"1e20", std::numeric_limits<int32_t>::max()},
               {u"-1e20", std::numeric_limits<int32_t>::min()},
               {u"1e999", std::numeric_limits<int32_t>::max()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(HxUtf8FromU16(c.count));
    // 13 tokens, the count and 6 more make 20, the number from which the count is taken from the
    // text instead of being stored as 1.
    const std::u16string text = u"1,2,3,4,1,5,6,7,8,9,10,11,12," + std::u16string(c.count) + u",1,2,3,4,5,6";
    uint8_t r[104];
    ASSERT_EQ(TextToTextBox(text.c_str(), r), 1);
    EXPECT_EQ(RecGet<int32_t>(r, 28), c.stored);
  }
}

TEST(KvtDbColorSyntax, TextAttribWithUnreadablePartsKeepsSizeWords) {
  uint8_t r[316];
  ASSERT_EQ(TextToTextAttrib(u"1;FontFace();2;FontSize();TextBox();3,1.5,2.5;0.5;1;9", r), 1);
  EXPECT_EQ(RecGet<int32_t>(r, 0), 316);
  EXPECT_EQ(RecGet<int32_t>(r, 16), 108);
  // Each unreadable part is zeroed but gets its size word back, so the nested records still state
  // 108, 40 and 104.
  EXPECT_EQ(RecGet<int32_t>(r, 16 + 16), 0);  // zeroed font
  EXPECT_EQ(RecGet<int32_t>(r, 128), 40);
  EXPECT_EQ(RecGet<int32_t>(r, 168), 104);
  EXPECT_EQ(RecGet<int32_t>(r, 272), 3);
  EXPECT_EQ(RecGet<float>(r, 280), 2.5f);
  EXPECT_EQ(RecGet<double>(r, 284), 0.5);
  EXPECT_EQ(RecGet<int32_t>(r, 292), 9);
  // Nine parts separated by semicolons are needed; this text has eight.
  EXPECT_EQ(TextToTextAttrib(u"1;2;3;4;5;6;7;8", r), 0);
}

TEST(KvtDbColorSyntax, TokenListCutsAndCaps) {
  const KvtTokenList t(u",,a,,b,c,d", u",", 8, 3);  // buffer of 8 keeps 7 units: ",,a,,b,"
  // Empty tokens are dropped, and the cut falls before c, so here the buffer and not the limit of
  // 3 ends the list.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], u"a");
  EXPECT_EQ(t[1], u"b");
  const KvtTokenList n(u"x 12abc -3.5e2z 1e 7", u" ", 100, 10);
  // A number is read up to the first character that does not belong to it, so 12abc gives 12 and
  // 1e, having no exponent digits, gives 1. Text without a number gives 0, as does an index past
  // the last token.
  EXPECT_EQ(n.Int(0), 0);
  EXPECT_EQ(n.Int(1), 12);
  EXPECT_EQ(n.Real(2), -350.0);
  EXPECT_EQ(n.Real(3), 1.0);
  EXPECT_EQ(n.Int(9), 0);
  const KvtTokenList capped(u"1 2 3 4 5", u" ", 100, 3);
  EXPECT_EQ(capped.size(), 3u);
}

TEST(KvtDbColorSyntax, ParsersRunOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // Each thread counts in its own element, and the counts are read after the joins, so the test
  // itself has no data race.
  std::vector<int> bad(8, 0);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&bad, i] {
      for (int k = 0; k < 200; ++k) {
        uint8_t r[316];
        // All nine parts are readable, so each nested parser runs. One that kept its place in
        // shared static storage would lose it to another thread. The record is looked at only
        // after a successful parse; 128 + 16 is the H of the nested size, 1.
        if (!TextToTextAttrib(u"1;-16:0:0:0:400:0:0:0:1:0:0:0:0:A;2;1:2:3:4;1,2,3,4,1,5,6,7,8,9,10,11,12;3,1,2;0.5;1;9",
                              r) ||
            RecGet<int32_t>(r, 292) != 9 || RecGet<double>(r, 128 + 16) != 1.0)
          ++bad[i];
      }
    });
  for (auto& t : threads) t.join();
  for (int b : bad) EXPECT_EQ(b, 0);
}
