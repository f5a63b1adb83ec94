/*
 * Checks how HTML declarations and attribute texts turn into sizes, colours and flags, by
 * comparing the parsed results with numbers worked out for one fixed set of units. Whole
 * declarations go through Read, which parses into its own copy of a style, so a test can reuse one
 * start style for several texts. The single-value parsers are called directly, often with a
 * fallback value, and several cases pin down when that fallback or the earlier style survives.
 */
#include "draw/html/HtmlValues.h"

#include <gtest/gtest.h>

namespace html {
namespace {

// At 96 dots per inch 12pt gives 12 * 96 / 72 = 16. The em and ex counts multiply the heights set
// here, not the font size in the style, so 2em is 32 even where the size in force is 20.
HtmlValueContext Context96() {
  HtmlValueContext c;
  c.units.dpi = 96;
  c.units.exHeight = 7;
  c.units.emHeight = 16;
  return c;
}

HtmlStyle Read(std::u16string_view text, HtmlStyle style = HtmlStyle()) {
  ParseDeclarations(text, style, Context96());
  return style;
}

TEST(HtmlValues, FontSizes) {
  struct Case {
    std::u16string decl;
    int start;
    int size;
  };
  // Bare 1, 3 and 7 are looked up as size steps (8, 12 and 36), while 8 is taken as it stands. A
  // sign is dropped, so +2 and -2 both give 10. Fractions are cut: 10mm is 10 * 96 / 25.4 = 37.8,
  // thus 37. A percentage counts from the start size, 75% of 20 being 15; an empty value or a
  // result of 0 leaves the start size.
  const Case cases[] = {
      {u"font-size: 3", 20, 12},   {u"font-size: 8", 20, 8},    {u"font-size: 7", 20, 36},
      {u"font-size: 1", 20, 8},    {u"font-size: 12pt", 20, 16}, {u"font-size: 1in", 20, 96},
      {u"font-size: 10mm", 20, 37}, {u"font-size: 1cm", 20, 37}, {u"font-size: 75%", 20, 15},
      {u"font-size: 2em", 20, 32}, {u"font-size: 2ex", 20, 14},  {u"font-size: 1pc", 20, 16},
      {u"font-size: 9px", 20, 9},  {u"font-size: +2", 20, 10},   {u"font-size: -2", 20, 10},
      {u"font-size: 0x10", 20, 16}, {u"font-size:", 20, 20},     {u"font-size: 0%", 20, 20},
  };
  for (const Case& c : cases) {
    HtmlStyle s;
    s.nFontSize = c.start;
    EXPECT_EQ(Read(c.decl, s).nFontSize, c.size) << std::string(c.decl.begin(), c.decl.end());
  }
}

TEST(HtmlValues, SizesCutTheCallersSign) {
  // This has to be a variable, since ParseSize removes the sign from the string it is given; the
  // next check sees that change.
  std::u16string value = u"-12px";
  EXPECT_EQ(ParseSize(value, 5, 0, HtmlUnits{}), 12);
  EXPECT_EQ(value, u"12px");
  EXPECT_EQ(ParseSizeOf(u"", 5, 0, HtmlUnits{}), 5);
  EXPECT_EQ(ParseSizeOf(u"1.5", 1, 0, HtmlUnits{}), 1);  // a plain number counts in whole units
  // Values beyond the range of int stop at its limits. The lower limit is written as a difference
  // because 2147483648 does not fit an int.
  EXPECT_EQ(TruncSize(1e300), 2147483647);
  EXPECT_EQ(TruncSize(-1e300), -2147483647 - 1);
}

TEST(HtmlValues, Colours) {
  const HtmlColorNames& names = HtmlColorNames::Standard();
  struct Case {
    std::u16string value;
    COLORREF result;
  };
  const COLORREF current = 0x123456;
  // A COLORREF holds red in its low byte, so #ff8000 reads as 0x0080FF. Eight digits put the first
  // pair in the top byte. Numbers without # are taken as the COLORREF itself. An unknown name or a
  // wrong digit count keeps the current colour, but a pair that is not hexadecimal counts as 0
  // instead.
  const Case cases[] = {
      {u"#ff8000", 0x0080FF},   {u"#80ff0000", 0x800000FFu}, {u"#fff", current},  {u"255", 0x0000FF},
      {u"navy", 0x800000},      {u"darkseagreen", 0x8BBC8F}, {u"grey", current},  {u"lightgray", current},
      {u"lightgrey", 0xD3D3D3}, {u"rgb(255,0,0)", current},  {u"red ", current},  {u"", current},
      {u"#zz0000", 0},          {u"#00zz00", 0},             {u"0x00ff00", 0xFF00}, {u"buttonface", 0xF0F0F0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseColor(c.value, current, names), c.result) << std::string(c.value.begin(), c.value.end());
  EXPECT_EQ(names.Size(), 168u);
}

TEST(HtmlValues, DeclarationsAreLowerCasedAndKeepTrailingSpaces) {
  EXPECT_EQ(Read(u"color: #FF8000").crText, 0x0080FFu);
  EXPECT_EQ(Read(u"COLOR: Navy").crText, 0x800000u);
  EXPECT_EQ(Read(u"color: red ;").crText, 0u);  // "red " is not a name
  EXPECT_EQ(Read(u"color:red;").crText, 0x0000FFu);
  EXPECT_EQ(Read(u"font-family: \"MS Gothic\"; color:blue").strFontFace, u"ms gothic");
  EXPECT_EQ(Read(u"bogus: 1; color:blue").crText, 0xFF0000u);
  EXPECT_EQ(Read(u"color").crText, 0u);  // no ':' after the name ends the reading
}

TEST(HtmlValues, BackgroundsAndDecorations) {
  HtmlStyle s;
  s.crBack = 0x123456;
  s.nBackMode = kBackOpaque;
  // The keyword changes the mode and leaves the stored colour alone, whereas a real colour sets
  // both.
  HtmlStyle t = Read(u"background-color: transparent", s);
  EXPECT_EQ(t.nBackMode, kBackTransparent);
  EXPECT_EQ(t.crBack, 0x123456u);
  t = Read(u"background-color: white", HtmlStyle());
  EXPECT_EQ(t.nBackMode, kBackOpaque);
  EXPECT_EQ(t.crBack, 0xFFFFFFu);

  t = Read(u"text-decoration: underline overline");
  EXPECT_TRUE(t.bUnderline && t.bOverline && !t.bStrikeOut);
  s.bUnderline = s.bStrikeOut = s.bOverline = 1;
  EXPECT_FALSE(Read(u"text-decoration: none", s).bUnderline);
  t = Read(u"text-decoration:", s);
  EXPECT_FALSE(t.bUnderline || t.bStrikeOut || t.bOverline);
  // The words apply from left to right, so "none" does not stop a later word from setting its
  // flag.
  t = Read(u"text-decoration: none,line-through");
  EXPECT_TRUE(t.bStrikeOut && !t.bUnderline);
}

TEST(HtmlValues, BordersAndSpacings) {
  HtmlStyle s;
  s.nBorderWidth = 4;
  EXPECT_EQ(Read(u"border-width: thin", s).nBorderWidth, 3);
  EXPECT_EQ(Read(u"border-width: thick", s).nBorderWidth, 5);
  EXPECT_EQ(Read(u"border-width: medium", s).nBorderWidth, 4);
  EXPECT_EQ(Read(u"border-width: 2px", s).nBorderWidth, 2);
  EXPECT_EQ(Read(u"border-width: 50%", s).nBorderWidth, 0);  // the bare fraction
  // A bare "size" writes the border width and must not touch the font size, although the font
  // tests use similar values.
  HtmlStyle sized = Read(u"size: 3", s);
  EXPECT_EQ(sized.nBorderWidth, 3);
  EXPECT_EQ(sized.nFontSize, s.nFontSize);
  EXPECT_EQ(Read(u"border-style: double").nBorderStyle, kBorderDouble);
  EXPECT_EQ(Read(u"border-color: red").crBorderDark, 0xFFu);

  // Margins set the inner spacings of a cell, paddings the outer ones.
  const HtmlStyle m = Read(u"margin-left: 3; margin-top:4; padding-right: 5; padding-bottom:6");
  EXPECT_EQ(m.nPaddingLeft, 3);
  EXPECT_EQ(m.nPaddingTop, 4);
  EXPECT_EQ(m.nMarginRight, 5);
  EXPECT_EQ(m.nMarginBottom, 6);
  // Still the default 2: the padding-right above went to nMarginRight.
  EXPECT_EQ(m.nPaddingRight, 2);
}

TEST(HtmlValues, Keywords) {
  // An unknown weight gives 0, while the alignment and effect parsers below fall back to the
  // number passed in.
  EXPECT_EQ(ParseFontWeight(u"bolder"), 900);
  EXPECT_EQ(ParseFontWeight(u"600"), 600);
  EXPECT_EQ(ParseFontWeight(u"heavy"), 0);
  EXPECT_EQ(ParseVerticalAlign(u"vcenter", 0), kVAlignMiddle);
  EXPECT_EQ(ParseVerticalAlign(u"sideways", 2), 2);
  EXPECT_EQ(ParseTextAlign(u"", 2), kAlignLeft);
  EXPECT_EQ(ParseTextTransform(u"capitalize", 0), 3);
  EXPECT_EQ(ParseFontStyle(u"oblique", 0), 1);
  EXPECT_EQ(ParseFillEffect(u"hardbump", 0, HtmlUnits{}), 14);
  EXPECT_EQ(ParseFillEffect(u"transparent", 0, HtmlUnits{}), -1);
  EXPECT_EQ(ParseFillEffect(u"9", 0, HtmlUnits{}), 9);
  EXPECT_EQ(ParseFillEffect(u"", 5, HtmlUnits{}), 5);
}

TEST(HtmlValues, FontFlags) {
  struct Case {
    std::u16string flags;
    int weight, italic, underline;
  };
  // All cases start at weight 700, so "-b" is seen to bring it down to 400. A letter without any
  // sign before it switches its flag on.
  const Case cases[] = {
      {u"-b+i", 400, 1, 0},
      {u"bu", 700, 0, 1},
      {u"-x i", 700, 0, 0},  // the sign stays negative through x and the space
  };
  for (const Case& c : cases) {
    HtmlStyle s;
    s.nFontWeight = 700;
    ParseFontFlags(c.flags, s);
    EXPECT_EQ(s.nFontWeight, c.weight);
    EXPECT_EQ(s.bItalic, c.italic);
    EXPECT_EQ(s.bUnderline, c.underline);
  }
}

TEST(HtmlValues, ImageEffects) {
  // The letters g, d and l together fill the three lowest bits. The answer for s depends on the
  // other arguments too: 0x200, 0x100 or no bit at all.
  EXPECT_EQ(ParseImageEffects(u"", 4, 4, true), 0);
  EXPECT_EQ(ParseImageEffects(u"gdl", 4, 4, true), 0x7);
  EXPECT_EQ(ParseImageEffects(u"s", 4, 4, true), 0x200);
  EXPECT_EQ(ParseImageEffects(u"s", 4, 0, false), 0x100);
  EXPECT_EQ(ParseImageEffects(u"s", 0, 0, true), 0);
}

TEST(HtmlValues, DefaultStyleKeepsBackModeAndHeight) {
  HtmlStyle s;
  s.nBackMode = kBackOpaque;
  s.nHeight = 9;
  s.crText = 0xFF;
  s.nPaddingLeft = 7;
  // The braces zero the whole structure, so the face name ends after its one letter.
  LOGFONTW base{};
  base.lfHeight = 18;
  base.lfWidth = 3;
  base.lfFaceName[0] = u'A';
  ResetDefaultStyle(s, base);
  EXPECT_EQ(s.nBackMode, kBackOpaque);
  EXPECT_EQ(s.nHeight, 9);
  EXPECT_EQ(s.crText, 0u);
  EXPECT_EQ(s.nPaddingLeft, 2);
  EXPECT_EQ(s.nFontSize, 18);
  EXPECT_EQ(s.nFontWidth, 3);
  EXPECT_EQ(s.strFontFace, u"A");
  EXPECT_EQ(s.nVAlign, kVAlignBaseline);
}

}  // namespace
}  // namespace html
