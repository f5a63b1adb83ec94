/*
 * Checks the conversions between the texts of attributes or elements and numbers, colours, lists,
 * rectangles and fonts. Several texts are written by one helper and read back by its counterpart;
 * other cases fix the exact text or what short, empty and oversized input gives. The accessor and
 * font tests first parse a small document and hand its nodes to the helpers. The last test cancels
 * a parse through its progress object.
 */
#include "util/HxXmlParser.h"
#include "util/HxProgress.h"
#include "util/HxXmlValues.h"

#include "HxXmlTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(HxXmlValues, ColourTextsReadBack) {
  COLORREF c = 64 | (128 << 8) | (255 << 16);
  EXPECT_EQ(HxColorText(c), u"64,128,255");
  EXPECT_EQ(HxParseColor(HxColorText(c)), c);
  // The fourth part is the top byte of the value. HxColorText puts it last and HxArgbText first,
  // so each text must go to its own reader.
  COLORREF a = c | (128u << 24);
  EXPECT_EQ(HxColorText(a), u"64,128,255,128");
  EXPECT_EQ(HxArgbText(a), u"128,64,128,255");
  EXPECT_EQ(HxParseColor(HxColorText(a)), a);
  EXPECT_EQ(HxParseArgb(HxArgbText(a)), a);
  EXPECT_EQ(HxParseColor(u"#FF8040"), 255u | (128u << 8) | (64u << 16));
  EXPECT_EQ(HxParseArgb(u"7,1,2"), (7u << 24) | 1u | (2u << 8));
  // A part keeps its low eight bits instead of being clamped: 300 gives 44, not 255.
  EXPECT_EQ(HxParseColor(u"300,0,0"), 300u & 0xFF);
}

TEST(HxXmlValues, RecordsAndLists) {
  int v[3] = {9, 9, 9};
  // The result is one less than the count of numbers read: 0 for one number, 1 for two. Parts that
  // are missing become 0 and do not keep the caller's 9.
  EXPECT_EQ(HxParseInt3(u"5", v), 0);
  EXPECT_EQ(v[0], 5);
  EXPECT_EQ(HxParseInt3(u"1, 2", v), 1);
  EXPECT_EQ(v[2], 0);
  HxArray<_FPOINT> pts;
  // Points are taken in pairs here, so the left-over 3 makes no second point; HxParsePoints3
  // likewise drops the incomplete 4,5.
  EXPECT_EQ(HxParsePoints(u"1 2 3", pts), 1);
  EXPECT_EQ(pts[0].z, 0.0);
  HxArray<_FPOINT> pts3;
  EXPECT_EQ(HxParsePoints3(u"1,2,3,4,5", pts3), 1);
  HxArray<int> ints;
  EXPECT_EQ(HxParseIntList(u"  ,\r\n ", ints), 0);
  EXPECT_EQ(HxParseIntList(u"1,\t2\r\n3", ints), 3);
  CStringArray strings;
  EXPECT_EQ(HxParseStrings(u"a, \"b c\",d", strings), 3);
  EXPECT_EQ(strings[1], u"b c");
  _FRECT r;
  HxParseFRect(r, u"1,2,3");
  EXPECT_EQ(r.x2, 3.0);
  EXPECT_EQ(r.y2, 0.0);
  EXPECT_EQ(HxFRectText(r), u"1,2,3,0");
  HxRotRect rr(1.5, 2, 3, 4);
  HxRotRect back;
  HxParseRotRect(back, HxRotRectText(rr));
  EXPECT_EQ(back.cx, 1.5);
  EXPECT_EQ(back.height, 4.0);
  _LRECT lr{-1, 2, 3, 4};
  _LRECT lb;
  EXPECT_EQ(HxParseLRect(lb, HxLRectText(lr)).x1, -1);
}

TEST(HxXmlValues, NumberTexts) {
  // Small and large magnitudes switch to exponent form with fifteen significant digits: 0.05 does,
  // -0.1 does not. Negative zero loses its sign.
  struct Case {
    double x;
    const char16_t* text;
  } cases[] = {{0, u"0"},
               {-0.0, u"0"},
               {2.5, u"2.5"},
               {0.05, u"5.00000000000000e-02"},
               {1e13, u"1.00000000000000e+13"},
               {123456.789, u"123456.789"},
               {-0.1, u"-0.1"}};
  for (const auto& c : cases) EXPECT_EQ(HxDoubleText(c.x), c.text) << c.x;
  for (double x : {1.0 / 3, 12345.678901234, -987.125, 0.123456789012345})
    EXPECT_NEAR(HxXmlToDouble(HxDoubleText(x)), x, std::fabs(x) * 1e-13);  // about fifteen significant digits
  EXPECT_EQ(HxFloatText(2.5f), u"2.5");
  EXPECT_EQ(HxFloatText(0.0f), u"0");
}

TEST(HxXmlValues, EscapeEveryCharacterAndUnescapeOldTexts) {
  EXPECT_EQ(HxXmlEscape(u"<\"&'>"), u"&lt;&quot;&amp;&apos;&gt;");
  // A backslash protects nothing: the quote after it is escaped too.
  EXPECT_EQ(HxXmlEscape(u"\\<\\\""), u"\\&lt;\\&quot;");
  // Characters that XML 1.0 forbids are dropped by default while the tab stays; passing 0 keeps
  // them.
  EXPECT_EQ(HxXmlEscape(u"a\x01\tb\xFFFF"), u"a\tb");
  EXPECT_EQ(HxXmlEscape(u"a\x01", 0), u"a\x01");
  EXPECT_EQ(HxXmlEscape(u"\U0001F600<"), u"\U0001F600&lt;");
  // One pass only: &amp;lt; becomes &lt; and is not decoded again. Unknown references and a lone
  // ampersand stay as they are.
  EXPECT_EQ(HxXmlUnescape(u"&#x41;&#66;&foo;&amp;lt;&"), u"AB&foo;&lt;&");
  EXPECT_EQ(HxXmlUnescape(u"&#x1F600;"), u"\U0001F600");
  for (const char16_t* t : {u"a\\\"b", u"<x a=\"1\">&amp;</x>", u"\\]\\]"})
    EXPECT_EQ(HxXmlUnescape(HxXmlEscape(t)), t);
}

TEST(HxXmlValues, AttributeAndElementAccessors) {
  HxXmlParser p;
  ASSERT_EQ(p.ParseText(u"<e n=12 c=\"1,2,3\" r=\"1,2,3,4\" s=\"a &amp; b\">\n\\]\\]x\ny</e>"), 1);
  const COXParserElement* e = p.GetRoot()->FindElement(u"e");
  ASSERT_NE(e, nullptr);
  const COXAttribute* n = e->FindAttribute(u"N");
  // Attribute names match without regard to case, and the same text 12 is 18 when read as
  // hexadecimal.
  EXPECT_EQ(HxXmlAttrHex(n), 18);
  EXPECT_EQ(HxXmlAttrInt(n), 12);
  EXPECT_EQ(HxXmlAttrTextRef(n), u"12");
  // A single number is not a colour and reads as 0.
  EXPECT_EQ(HxXmlAttrColor(n), 0u);
  HxArray<int> list;
  EXPECT_EQ(HxXmlAttrIntList(n, list), 1);
  EXPECT_EQ(HxXmlAttrColor(e->FindAttribute(u"c")), 0x030201u);
  _FRECT fr;
  EXPECT_EQ(HxXmlAttrFRect(fr, e->FindAttribute(u"r")).y2, 4.0);
  EXPECT_EQ(HxXmlAttrTextRef(e->FindAttribute(u"s")), u"a &amp; b");
  EXPECT_EQ(HxXmlAttrText(e->FindAttribute(u"s")), u"a & b");
  std::u16string cdata;
  // The CDATA reader turns the escaped brackets back and makes line feeds CR LF; the CrLf reader
  // below changes only the line ends.
  ASSERT_EQ(HxXmlElementCData(e, cdata), 1);
  EXPECT_EQ(cdata, u"]]x\r\ny");
  EXPECT_EQ(HxXmlElementTextCrLf(e), u"\\]\\]x\r\ny");  // leading whitespace never starts a text
  EXPECT_EQ(HxXmlElementInt(nullptr), 0);
}

TEST(HxXmlValues, FontElement) {
  HxXmlParser p;
  ASSERT_EQ(p.ParseText(u"<Font Name=\"IPAGothic\" Height=\"12\" Italic=\"257\"/><Font Color=\"1,2,3\"/>"), 1);
  LOGFONTW f{};
  COLORREF colour = 77;
  EXPECT_EQ(HxXmlReadFont(static_cast<const COXParserElement*>(p.GetRoot()->GetObject(0)), f, colour), 1);
  // Height is in points: 12 * 96 / 72 = 16 pixels, negative because LOGFONT uses that sign for
  // character height.
  EXPECT_EQ(f.lfHeight, -16);
  EXPECT_EQ(f.lfItalic, 1);
  EXPECT_EQ(std::u16string(f.lfFaceName), u"IPAGothic");
  // Without a Color attribute the caller's colour is left alone, so it must be set beforehand.
  EXPECT_EQ(colour, 77u);
  HxXmlReadFont(static_cast<const COXParserElement*>(p.GetRoot()->GetObject(1)), f, colour);
  EXPECT_EQ(colour, 0x030201u);
  EXPECT_EQ(f.lfHeight, HxXmlDefaultGuiFont().lfHeight);
  // Sizes no font can have read as 0 (found by fuzzing).
  HxXmlParser huge;
  ASSERT_EQ(huge.ParseText(u"<Font Height=\"1e14\" Width=\"nan\"/>"), 1);
  HxXmlReadFont(static_cast<const COXParserElement*>(huge.GetRoot()->GetObject(0)), f, colour);
  EXPECT_EQ(f.lfHeight, 0);
  EXPECT_EQ(f.lfWidth, 0);
}

TEST(HxXmlValues, MarkupNames) {
  EXPECT_EQ(HxXmlMarkupName(u"Layer"), u"Layer");
  EXPECT_EQ(HxXmlMarkupName(u"a b\"<"), u"a_b__");
  EXPECT_EQ(HxXmlMarkupName(u""), u"_");
  // XML allows neither a double hyphen inside a comment nor a hyphen at its end, hence the blank
  // after each one.
  EXPECT_EQ(HxXmlCommentText(u"a--b-"), u"a- -b- ");
}

struct CancelAt : HxProgress {
  int calls = 0;
  int IsCancelled() override { return ++calls >= 1; }
};

TEST(HxXmlParser, CancelFromTheProgressObjectEndsTheTokens) {
  std::u16string doc = u"<r>";
  for (int i = 0; i < 5000; ++i) doc += u"<e/>";
  doc += u"</r>";
  CancelAt cancel;
  HxMemFile errors;
  HxXmlParser p;
  p.SetProgress(&cancel);
  p.SetErrorFile(&errors);
  // Cancelling ends the tokens while r is still open, so the parse fails with a missing end tag.
  // The single call shows that the object is not asked again once it has said yes.
  EXPECT_EQ(p.ParseText(doc.c_str()), 0);
  EXPECT_NE(N(MemUnits(errors)).find("Missing end tag 'r'."), std::string::npos);
  EXPECT_EQ(cancel.calls, 1);
}

}  // namespace
