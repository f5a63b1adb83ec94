/*
 * Checks the two text forms of a field value. FormatDisplay makes the form for people, with
 * affixes, padding and the field's number settings, and ValueToText makes the canonical form,
 * which leaves the affixes out and which the TextTo functions can turn back into records. Both
 * take an untyped pointer and read as many bytes as the field's type implies, so the values passed
 * must have exactly that layout. The records are built as raw bytes at fixed offsets, and many
 * begin with their own size, which has to be right for the content to be shown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldText.h"
#include "db/KvtDbFieldType.h"
#include "platform/com/OleDecimal.h"
#include "util/HxWideText.h"

namespace {

// The buffer is filled with 0x7F so that a formatter that writes nothing, or forgets the
// terminator, shows up as stray characters. The field serves both as the source of the look and as
// the owner of the value.
std::u16string Show(const KvtDbField& f, const void* value, int size = 256) {
  std::u16string buffer(static_cast<size_t>(size), u'\x7f');
  KvtDbField::FormatDisplay(&f, &f, value, buffer.data(), size);
  return std::u16string(buffer.c_str());
}

// The canonical counterpart of Show, with a larger default buffer because the record texts can be
// long.
std::u16string Canon(const KvtDbField& f, const void* value, int size = 1024) {
  std::u16string buffer(static_cast<size_t>(size), u'\x7f');
  f.ValueToText(value, buffer.data(), size);
  return std::u16string(buffer.c_str());
}

// A new field hides its affixes, so both hide flags have to be cleared before the texts can
// appear.
KvtDbField WithAffixes(int type, const char16_t* head, const char16_t* tail) {
  KvtDbField f(type);
  KvtCopyFixedText(f.Head, 32, head);
  KvtCopyFixedText(f.Tail, 32, tail);
  f.HeadHide = f.TailHide = 0;
  return f;
}

std::u16string TypeName(int type) { return std::u16string(FindFieldTypeEntry(type).Name); }

}  // namespace

// Disp1 is the smallest width of the number inside the affixes: 1,234,567 has 9 characters and
// gets 3 blanks to reach 12. ZeroNul 1 makes zero empty, and ZeroNul 2 does so for the lowest
// value of the type instead, which is why INT32_MIN still shows in a 64-bit field. An empty result
// drops the affixes. The zero-filled type ignores the currency flag.
TEST(KvtDbFieldText, IntegerDisplays) {
  struct Case {
    int type;
    int zeroNul;
    uint32_t flags;
    int disp1;
    int64_t value;
    const char16_t* want;
  };
  const Case cases[] = {
      {kFtInteger, 1, 0, 4, 0, u""},
      {kFtInteger, 1, 0, 4, -1, u"<  -1>"},
      {kFtInteger, 2, 0, 1, 0, u"<0>"},
      {kFtInteger, 2, 0, 1, INT32_MIN, u""},
      {kFtInteger, 0, kFieldCurrency, 12, 1234567, u"<   1,234,567>"},
      {kFtIntegerZeroForward, 0, 0, 5, 42, u"<00042>"},
      {kFtIntegerZeroForward, 0, kFieldCurrency, 5, 42, u"<00042>"},
      {kFtInteger64, 0, 0, 14, 12345678901LL, u"<   12345678901>"},
      {kFtInteger64, 2, 0, 1, INT64_MIN, u""},
      {kFtInteger64, 2, 0, 1, INT32_MIN, u"<-2147483648>"},
  };
  for (const Case& c : cases) {
    KvtDbField f = WithAffixes(c.type, u"<", u">");
    f.ZeroNul = static_cast<uint8_t>(c.zeroNul);
    f.Flags = c.flags;
    f.Disp1 = c.disp1;
    // The formatter reads 4 or 8 bytes depending on the type, so a 32-bit field needs a pointer to
    // a real 32-bit variable. For kFtInteger64 the narrowed copy is not used.
    const int32_t narrow = static_cast<int32_t>(c.value);
    const void* v = c.type == kFtInteger64 ? static_cast<const void*>(&c.value) : &narrow;
    EXPECT_EQ(Show(f, v), c.want) << HxUtf8FromU16(c.want);
  }
}

// ModeEx 0 rounds to Disp2 decimals, 1 cuts (0.299 gives 0.29) and 2 goes up (0.291 gives 0.30).
// The kFieldHex flag shows degrees, minutes and seconds, as kFtDegree does without it: for
// 139.7625 the fraction times 60 is 45.75 minutes, and 0.75 times 60 is 45 seconds. Infinity and
// NaN have no number to show and give an empty text.
TEST(KvtDbFieldText, RealDisplays) {
  struct Case {
    int type;
    uint32_t flags;
    int disp1, disp2, modeEx, zeroNul;
    double value;
    const char16_t* want;
  };
  const Case cases[] = {
      {kFtReal, kFieldCurrency, 14, 2, 0, 0, 1234567.891, u"  1,234,567.89"},
      {kFtReal, 0, 8, 1, 0, 0, 1.5e21, u" 1.5E+21"},  // 1.5E+021 in 8, trimmed
      {kFtRotation, 0, 8, 1, 0, 0, 1.5e21, u"1500000000000000000000.0"},
      {kFtReal, kFieldExponent, 1, 2, 0, 0, 12300.0, u"1.23E+04"},
      {kFtReal, kFieldExponent, 1, 2, 0, 0, 1.23e104, u"1.23E+104"},
      {kFtReal, 0, 8, 2, 0, 0, 3.14159, u"    3.14"},
      {kFtReal, 0, 1, 2, 1, 0, 0.299, u"0.29"},
      {kFtReal, 0, 1, 2, 2, 0, 0.291, u"0.30"},
      {kFtReal, 0, 8, 1, 0, 1, 0.0, u""},
      {kFtReal, 0, 8, 1, 0, 0, INFINITY, u""},
      {kFtReal, 0, 8, 1, 0, 0, NAN, u""},
      {kFtReal, kFieldHex, 1, 0, 0, 0, 35.5, u"35:30:00"},
      {kFtDegree, 0, 20, 1, 0, 0, 139.7625, u"139:45:45.0"},
      {kFtRotation, kFieldHex, 1, 0, 0, 0, -12.25, u"-12:15:00"},
  };
  for (const Case& c : cases) {
    KvtDbField f(c.type);
    f.Flags = c.flags;
    f.Disp1 = c.disp1;
    f.Disp2 = c.disp2;
    f.ModeEx = c.modeEx;
    f.ZeroNul = static_cast<uint8_t>(c.zeroNul);
    EXPECT_EQ(Show(f, &c.value), c.want) << HxUtf8FromU16(c.want);
  }
}

TEST(KvtDbFieldText, ExponentTrimmingDropsOnlyALeadingZeroOfThreeDigits) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {{u"1.23E+004", u"1.23E+04"}, {u"1.23E+104", u"1.23E+104"}, {u"1.23E+04", u"1.23E+04"},
               {u"5.0E-020", u"5.0E-20"}};
  for (const auto& c : cases) {
    // TrimExponent changes the string in place, so the constant from the table is copied first.
    std::u16string s = c.in;
    TrimExponent(s);
    EXPECT_EQ(s, c.out);
  }
  // ExponentText itself keeps three exponent digits; its 9 characters are padded on the left to
  // the width of 12.
  EXPECT_EQ(ExponentText(12345.0, 12, 2), u"   1.23E+004");
}

TEST(KvtDbFieldText, StringDisplaysWithAffixesAndTheLongTextCut) {
  KvtDbField f = WithAffixes(kFtString, u"[", u"]");
  EXPECT_EQ(Show(f, u"abc"), u"[abc]");
  EXPECT_EQ(Show(f, u""), u"");
  // An empty text shows no affixes unless this is set.
  f.ShowEmptyAffix = 1;
  EXPECT_EQ(Show(f, u""), u"[]");
  f.SpaceReplace = 1;
  f.SpaceChar = u'_';
  // The ideographic space U+3000 is replaced as well as the ordinary one.
  EXPECT_EQ(Show(f, u"a b\u3000c"), u"[a_b_c]");

  // 411 characters is the longest text that still gets its affixes. One more and they are dropped,
  // even though the buffer of 1000 has ample room.
  const std::u16string long411(411, u'x'), long412(412, u'x');
  EXPECT_EQ(Show(f, long411.c_str(), 1000), u"[" + long411 + u"]");
  EXPECT_EQ(Show(f, long412.c_str(), 1000), long412);  // no affixes
  // A buffer of 5 units holds 4 characters and the terminator.
  EXPECT_EQ(Show(f, u"abcdefgh", 5), u"abcd");          // does not fit: cut, no affixes

  KvtDbField n = WithAffixes(kFtNumeric, u"<", u">");
  n.Disp1 = 6;
  EXPECT_EQ(Show(n, u"12"), u"<    12>");
  EXPECT_EQ(Show(n, nullptr), u"");
}

TEST(KvtDbFieldText, RecordAndOtherDisplays) {
  KvtDbField b = WithAffixes(kFtBool, u"(", u")");
  const uint8_t yes = 1, no = 0;
  EXPECT_EQ(Show(b, &yes), u"(" + std::u16string(b.BoolStrOn) + u")");
  EXPECT_EQ(Show(b, &no), u"(" + std::u16string(b.BoolStrOff) + u")");
  EXPECT_EQ(Show(KvtDbField(kFtMask), &yes), u"Mask On");

  KvtDbField frac = WithAffixes(kFtFraction, u"", u"m");
  const KvtFraction f1{3, 4}, f0{3, 0};
  EXPECT_EQ(Show(frac, &f1), u"3/4m");
  // A denominator of 0 makes the whole result empty, the tail included.
  EXPECT_EQ(Show(frac, &f0), u"");

  KvtDbField color(kFtColor);
  // The lowest byte is the first component shown, and each one is padded to three places.
  const uint32_t rgb = 10 | (20 << 8) | (30 << 16);
  EXPECT_EQ(Show(color, &rgb), u" 10:  20:  30");
  EXPECT_EQ(Canon(color, &rgb), u" 10:  20:  30");
  // The same kind of 32-bit value is now split into four components, so the flag has to match the
  // way the value was packed.
  color.Cmyk = 1;
  const uint32_t cmyk = MakeCmyk(10, 20, 30, 40);
  EXPECT_EQ(Show(color, &cmyk), u" 10:  20:  30:  40");

  const uint8_t align = 5;
  EXPECT_EQ(Show(KvtDbField(kFtTextAlign), &align), std::u16string(TextAlignName(5)));

  // The first word is the record size, and a LOGFONTW starts at offset 16, which puts the face
  // name at 16 + 28 = 44. The height of -16 pixels is 16 * 72 / 96 = 12 points at 96 dots per
  // inch.
  uint8_t font[108] = {};
  RecPut<int32_t>(font, 0, 108);
  RecPut<uint32_t>(font, 4, 0x81000000u);
  RecPut<int32_t>(font, 16, -16);
  // Copies the five UTF-16 units without a terminator, which the zeroed array supplies.
  std::memcpy(font + 44, u"Arial", 10);
  EXPECT_EQ(Show(KvtDbField(kFtFontFace), font), u"Arial 12.0 pt  F S");
  // With a wrong size word the display shows only the type name with question marks, and the
  // canonical text is empty.
  RecPut<int32_t>(font, 0, 100);
  EXPECT_EQ(Show(KvtDbField(kFtFontFace), font), TypeName(kFtFontFace) + u":??");
  EXPECT_EQ(Canon(KvtDbField(kFtFontFace), font), u"");

  uint8_t size[40] = {};
  RecPut<int32_t>(size, 0, 40);
  RecPut<int32_t>(size, 4, 1);
  RecPut<double>(size, 16, 12.0);
  RecPut<double>(size, 24, 10.0);
  EXPECT_EQ(Show(KvtDbField(kFtTextSize), size), u"H: 12.0 W: 10.0 P:  0.0 F:1");

  uint8_t box[104] = {};
  RecPut<int32_t>(box, 0, 104);
  EXPECT_EQ(Show(KvtDbField(kFtTextBox), box), TypeName(kFtTextBox));
  // The same bytes are reused as a chart record, now with a size word that does not match.
  RecPut<int32_t>(box, 0, 0);
  EXPECT_EQ(Show(KvtDbField(kFtChart), box), TypeName(kFtChart) + u"??");

  uint8_t circle[492] = {};
  RecPut<int32_t>(circle, 0, 492);
  RecPut<double>(circle, 464, 2.5);
  RecPut<int32_t>(circle, 472, 3);
  EXPECT_EQ(Show(KvtDbField(kFtCircle), circle), TypeName(kFtCircle) + u":  2.5 (3)");

  const uint8_t scale[12] = {};
  EXPECT_EQ(Show(KvtDbField(kFtScaleCtrl), scale), TypeName(kFtScaleCtrl) + u":??");

  KvtDbField e = WithAffixes(kFtEnum, u"", u"!");
  e.EnumDef = std::make_unique<KvtDbEnumDef>();
  // Head.Count has to agree with the number of items. The items are searched by Value: 7 finds its
  // text, 8 finds none and gives an empty result without the tail, and the canonical form keeps
  // the number.
  e.EnumDef->Head.Count = 1;
  e.EnumDef->Items.resize(1);
  e.EnumDef->Items[0].Value = 7;
  KvtCopyFixedText(e.EnumDef->Items[0].Text, 256, u"七");
  const int32_t seven = 7, eight = 8;
  EXPECT_EQ(Show(e, &seven), u"七!");
  EXPECT_EQ(Show(e, &eight), u"");
  EXPECT_EQ(Canon(e, &seven), u"7");
}

// The first argument gives affixes and width, the second the type by which the value is read. If
// the type came from the look field, the integer would be taken for a string.
TEST(KvtDbFieldText, DisplayTakesTheLookFromTheDisplayField) {
  KvtDbField look = WithAffixes(kFtString, u"<", u">");
  look.Disp1 = 3;
  const KvtDbField linked(kFtInteger);
  const int32_t v = 5;
  char16_t buffer[64];
  KvtDbField::FormatDisplay(&look, &linked, &v, buffer, 64);
  EXPECT_EQ(std::u16string(buffer), u"<  5>");
}

TEST(KvtDbFieldText, DecimalTexts) {
  KvtDbField d = WithAffixes(kFtDecimal, u"$", u"");
  DECIMAL dec{};
  ASSERT_EQ(VarDecFromStr(u"-1234.5600", 0, 0, &dec), S_OK);
  // Trailing zeros of the fraction are dropped, although the parsed decimal carries four places.
  EXPECT_EQ(Show(d, &dec), u"$-1234.56");
  EXPECT_EQ(Canon(d, &dec), u"-1234.56");
  DECIMAL zero{};
  EXPECT_EQ(Show(d, &zero), u"$0");
  d.ZeroNul = 1;
  EXPECT_EQ(Show(d, &zero), u"");
}

// The canonical exponent form ignores Disp2 and keeps 15 decimals and a three-digit exponent, so
// that little precision is lost. The currency form does follow Disp2. The flags are replaced, not
// added, between the checks.
TEST(KvtDbFieldText, CanonicalNumbers) {
  KvtDbField real(kFtReal);
  const double tenth = 0.1, big = 12345.0;
  EXPECT_EQ(Canon(real, &tenth), u"0.1");
  real.Flags = kFieldExponent;
  real.Disp2 = 2;
  EXPECT_EQ(Canon(real, &big), u"1.234500000000000E+004");
  real.Flags = kFieldCurrency;
  EXPECT_EQ(Canon(real, &big), u"12,345.00");
  real.Flags = kFieldHex;
  const double deg = 35.5;
  EXPECT_EQ(Canon(real, &deg), u"35:30:00.00");

  KvtDbField zf(kFtIntegerZeroForward);
  zf.Disp1 = 5;
  const int32_t n = 42;
  EXPECT_EQ(Canon(zf, &n), u"00042");
  const int64_t n64 = -9000000000LL;
  EXPECT_EQ(Canon(KvtDbField(kFtInteger64), &n64), u"-9000000000");
  const uint8_t flag = 1;
  EXPECT_EQ(Canon(KvtDbField(kFtBool), &flag), u"1");
  EXPECT_EQ(Canon(KvtDbField(kFtDegree), &deg), u"35:30:00.000");
  EXPECT_EQ(Canon(KvtDbField(kFtBlob), &n), u"");
  EXPECT_EQ(Canon(real, nullptr), u"");
  // The result is cut to the buffer.
  EXPECT_EQ(Canon(zf, &n, 3), u"00");
}

// Each record is turned into text and parsed into a fresh array that is not cleared first. The
// byte comparison therefore also shows that the parser fills the whole record, including the parts
// the text does not mention.
TEST(KvtDbFieldText, CanonicalRecordTextsParseBack) {
  uint8_t font[108] = {};
  RecPut<int32_t>(font, 0, 108);
  RecPut<uint32_t>(font, 4, 0x00FF8040u);
  const int32_t logInts[5] = {-16, 0, 900, 900, 700};
  for (int i = 0; i < 5; ++i) RecPut<int32_t>(font, 16 + 4 * i, logInts[i]);
  for (int i = 0; i < 8; ++i) font[36 + i] = static_cast<uint8_t>(i + 1);
  std::memcpy(font + 44, u"ＭＳ ゴシック", 14);
  const std::u16string fontText = Canon(KvtDbField(kFtFontFace), font);
  EXPECT_EQ(fontText, u"-16:0:900:900:700:1:2:3:4:5:6:7:8:ＭＳ ゴシック:00ff8040");
  uint8_t back[108];
  ASSERT_EQ(TextToFont(fontText.c_str(), back), 1);
  EXPECT_EQ(std::memcmp(font, back, 108), 0);

  // The short form leaves out the eight single-byte members of the font. The character set byte
  // was 4 in the source, but it comes back as 1 because the text no longer carries it.
  char16_t shortText[128];
  KvtDbField(kFtFontFace).ValueToShortText(font, shortText, 128);
  EXPECT_EQ(std::u16string(shortText), u"-16:0:900:900:700:ＭＳ ゴシック:00ff8040");
  ASSERT_EQ(ShortTextToFont(shortText, back), 1);
  EXPECT_EQ(back[16 + 23], 1);  // character set 1
  EXPECT_EQ(RecGet<uint32_t>(back, 4), 0x00FF8040u);

  uint8_t size[40] = {};
  RecPut<int32_t>(size, 0, 40);
  RecPut<int32_t>(size, 4, 2);
  RecPut<double>(size, 16, 12.5);
  RecPut<double>(size, 24, 10.0);
  RecPut<double>(size, 32, 1.5);
  // The text gives the three doubles first and the integer from offset 4 last.
  const std::u16string sizeText = Canon(KvtDbField(kFtTextSize), size);
  EXPECT_EQ(sizeText, u" 12.5: 10.0:  1.5:2");
  uint8_t sizeBack[40];
  ASSERT_EQ(TextToTextSize(sizeText.c_str(), sizeBack), 1);
  EXPECT_EQ(std::memcmp(size, sizeBack, 40), 0);

  uint8_t box[104] = {};
  RecPut<int32_t>(box, 0, 104);
  // Each member gets a value derived from its own offset, so two swapped members would be noticed.
  // The floats come out as whole numbers, 36 giving 9.0 for example, and survive the way through
  // decimal text exactly.
  const int ints[] = {4, 8, 12, 28, 64, 68};
  for (int o : ints) RecPut<int32_t>(box, o, o + 1);
  const int floats[] = {16, 24, 32, 36, 40, 44, 48, 52, 56, 60, 72, 80, 88};
  for (int o : floats) RecPut<float>(box, o, static_cast<float>(o) / 4.0f);
  RecPut<uint32_t>(box, 20, 77);
  RecPut<int32_t>(box, 76, 200);
  box[84] = 1, box[85] = 2, box[86] = 3, box[87] = 4;
  const std::u16string boxText = Canon(KvtDbField(kFtTextBox), box);
  uint8_t boxBack[104];
  ASSERT_EQ(TextToTextBox(boxText.c_str(), boxBack), 1) << HxUtf8FromU16(boxText);
  EXPECT_EQ(std::memcmp(box, boxBack, 104), 0) << HxUtf8FromU16(boxText);

  uint8_t scale[12] = {};
  RecPut<int32_t>(scale, 0, 3);
  RecPut<float>(scale, 4, 0.5f);
  RecPut<float>(scale, 8, 2.25f);
  const std::u16string scaleText = Canon(KvtDbField(kFtScaleCtrl), scale);
  EXPECT_EQ(scaleText, u"3,0.50,2.25");
  uint8_t scaleBack[12];
  ASSERT_EQ(TextToScaleCtrl(scaleText.c_str(), scaleBack), 1);
  EXPECT_EQ(std::memcmp(scale, scaleBack, 12), 0);

  uint8_t attrib[316] = {};
  RecPut<int32_t>(attrib, 0, 316);
  RecPut<int32_t>(attrib, 8, 9);
  // The attribute record embeds the smaller records built above: the font at 16 ends at 124, the
  // size at 128 ends at 168, the box ends at 272 and the scale record at 284, where the double
  // follows directly.
  std::memcpy(attrib + 16, font, 108);
  RecPut<uint32_t>(attrib + 16, 4, 0);  // the attribute text carries no font colour
  RecPut<uint32_t>(attrib, 124, 5);
  std::memcpy(attrib + 128, size, 40);
  std::memcpy(attrib + 168, box, 104);
  std::memcpy(attrib + 272, scale, 12);
  RecPut<double>(attrib, 284, 0.25);
  RecPut<int32_t>(attrib, 292, -3);
  attrib[296] = 6;
  const std::u16string attribText = Canon(KvtDbField(kFtTextAttrib), attrib);
  uint8_t attribBack[316];
  ASSERT_EQ(TextToTextAttrib(attribText.c_str(), attribBack), 1);
  EXPECT_EQ(std::memcmp(attrib, attribBack, 316), 0) << HxUtf8FromU16(attribText);
  std::u16string shown = Show(KvtDbField(kFtTextAttrib), attrib);
  EXPECT_EQ(shown, TypeName(kFtTextAttrib) + u":ＭＳ ゴシック H: 12.5 W: 10.0 P:  1.5 F:2");
}

// The values are numbered in the order in which the text gives them, which is not the order of the
// offsets: byte 437 comes before byte 421, for example. The double 9.126 is rounded to two
// decimals.
TEST(KvtDbFieldText, CircleAndArrowCanonicalForms) {
  uint8_t circle[492] = {};
  RecPut<int32_t>(circle, 0, 492);
  RecPut<uint32_t>(circle, 140, 1);
  RecPut<uint32_t>(circle, 144, 2);
  RecPut<uint32_t>(circle, 148, 3);
  RecPut<float>(circle, 152, 4.5f);
  RecPut<uint32_t>(circle, 408, 5);
  circle[420] = 6;
  RecPut<uint32_t>(circle, 412, 7);
  circle[416] = 8;
  RecPut<double>(circle, 464, 9.126);
  RecPut<int32_t>(circle, 472, -10);
  circle[437] = 11, circle[421] = 12, circle[422] = 13, circle[423] = 14, circle[436] = 15, circle[438] = 16;
  RecPut<float>(circle, 440, 17.5f);
  EXPECT_EQ(Canon(KvtDbField(kFtCircle), circle), u"1,2,3,4.5,5,6,7,8,9.13,-10, 11,12,13,14,15,16,17.5");

  uint8_t arrow[140] = {};
  RecPut<int32_t>(arrow, 0, 140);
  for (int e = 0; e < 3; ++e) {
    // Three parts of 40 bytes follow the size word. In the text the byte at 16 comes before the
    // float at 12, and the bytes at 17 are collected from all three parts and put at the very end.
    uint8_t* p = arrow + 4 + 40 * e;
    RecPut<int32_t>(p, 0, e + 1);
    RecPut<uint32_t>(p, 4, 10u + e);
    RecPut<float>(p, 8, 1.5f);
    RecPut<float>(p, 12, 2.5f);
    p[16] = 3;
    p[17] = static_cast<uint8_t>(20 + e);
    RecPut<float>(p, 20, 0.25f);
  }
  EXPECT_EQ(Canon(KvtDbField(kFtArcArrow), arrow),
            u"1,10,1.5,3,2.5,0.25,2,11,1.5,3,2.5,0.25,3,12,1.5,3,2.5,0.25,20,21,22");
}

TEST(KvtDbFieldText, HelpersForAffixesBlanksAndFractions) {
  char16_t format[32];
  EXPECT_EQ(std::u16string(MakeAffixFormat(7, format)), u"%s%7s%s");
  // An array and not a literal pointer, as the blanks are replaced in place.
  char16_t text[] = u"a b\u3000c";
  ReplaceBlanks(text, u'-');
  EXPECT_EQ(std::u16string(text), u"a-b-c");
  EXPECT_EQ(FractionToDouble({7, 2}), 3.0);  // integer division
  EXPECT_EQ(FractionToDouble({7, 0}), 0.0);
  // The value is scaled by 1000 and rounded, 1234.5 to 1235, and the fraction is not reduced to
  // 247/200.
  const KvtFraction f = FractionFromDouble(1.2345);
  EXPECT_EQ(f.Numerator, 1235);
  EXPECT_EQ(f.Denominator, 1000);
  KvtFraction g{};
  // A negative denominator moves its sign to the numerator, so the stored denominator is positive.
  SetFraction(&g, 3, -4);
  EXPECT_EQ(g.Numerator, -3);
  EXPECT_EQ(g.Denominator, 4);
  EXPECT_EQ(FractionFromInt(5).Denominator, 1);
}

TEST(KvtDbFieldText, DatesShowInTheFieldsDateForm) {
  KvtDbField f = WithAffixes(kFtDateTime, u"<", u">");
  // A date value of 0.0 counts as no date and is treated like an empty text, affixes included.
  const double noDate = 0.0;
  EXPECT_EQ(Show(f, &noDate), u"");
  f.ShowEmptyAffix = 1;
  EXPECT_EQ(Show(f, &noDate), u"<>");
  const double day = 45000.5;  // 2023-03-15 12:00
  const std::u16string text = Show(f, &day);
  EXPECT_EQ(text.front(), u'<');
  EXPECT_NE(text.find(u"2023"), std::u16string::npos) << HxUtf8FromU16(text);
  // The canonical date is the displayed one without its affixes, so the first and the last
  // character are cut off before comparing.
  EXPECT_EQ(Canon(f, &day), text.substr(1, text.size() - 2));
}
