/*
 * Pins down the scanning helpers that pick tokens, values and tags out of a text through a
 * position passed by reference. The position stays where scanning stopped, also on failure, so the
 * cases check it as closely as the result.
 */
#include "draw/html/HtmlScan.h"

#include <gtest/gtest.h>

namespace html {
namespace {

TEST(HtmlScan, ReadValueAfterTakesQuotedValuesWhole) {
  size_t pos = 0;
  const std::u16string text = u": \"Arial Black\" rest";
  EXPECT_EQ(ReadValueAfter(text, pos, u':', u";"), u"Arial Black");
  EXPECT_EQ(pos, 15u);  // after the closing quote

  // A quote that is not closed gives no value, yet uses up the rest of the text.
  pos = 0;
  const std::u16string open = u":\"Arial";
  EXPECT_EQ(ReadValueAfter(open, pos, u':', u";"), u"");
  EXPECT_EQ(pos, open.size());
}

TEST(HtmlScan, ReadValueAfterStopsAtItsStopSet) {
  struct Case {
    std::u16string text;
    char16_t separator;
    std::u16string stops;
    std::u16string value;
    size_t pos;
  };
  // Spaces and stop characters ahead of the value are skipped, as the two semicolons before red
  // show. The position ends on the stop that closed the value, not behind it.
  const Case cases[] = {
      {u"= 10 x", u'=', u" ", u"10", 4},
      {u": ;;red", u':', u";", u"red", 7},
      {u": red ;x", u':', u";", u"red ", 6},  // inner and trailing spaces stay
      {u"x=1", u'=', u" ", u"", 0},            // no separator: the position stays on what was found
      {u"   ", u'=', u" ", u"", 3},
      {u"=   ", u'=', u" ", u"", 4},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(ReadValueAfter(c.text, pos, c.separator, c.stops), c.value);
    EXPECT_EQ(pos, c.pos);
  }
}

TEST(HtmlScan, TokensAndSkips) {
  size_t pos = 0;
  EXPECT_EQ(ReadToken(u"  width=5", pos), u"width");
  EXPECT_EQ(pos, 7u);

  // The last argument decides whether a minus sign may begin a token; without it the sign is
  // skipped as well.
  pos = 0;
  EXPECT_TRUE(SkipToToken(u"  -3", pos, true));
  EXPECT_EQ(pos, 2u);
  pos = 0;
  EXPECT_TRUE(SkipToToken(u"  -3", pos, false));
  EXPECT_EQ(pos, 3u);
  pos = 0;
  EXPECT_FALSE(SkipToToken(u" ;;", pos, false));
  EXPECT_EQ(pos, 3u);

  pos = 0;
  // The character found is returned but not consumed; SkipAny returns 0 once it reaches the end.
  EXPECT_EQ(ScanToAny(u"abc;d", pos, u";"), u';');
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(SkipAny(u"abc;;;", pos, u";"), 0);
  EXPECT_EQ(pos, 6u);
  pos = 0;
  EXPECT_FALSE(ExpectChar(u"  x", pos, u':'));
  EXPECT_EQ(pos, 2u);
}

TEST(HtmlScan, FindTagStartSearchesALowerCasedCopy) {
  size_t pos = 0;
  const std::u16string text = u"<TABLE border=1>";
  EXPECT_TRUE(FindTagStart(text, pos, u"table"));
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(text, u"<TABLE border=1>");
  pos = 1;
  EXPECT_FALSE(FindTagStart(text, pos, u"table"));
  EXPECT_EQ(pos, text.size());
  pos = 99;  // a position past the end finds nothing
  EXPECT_FALSE(FindTagStart(text, pos, u"table"));
}

TEST(HtmlScan, RoundHalfAwayAndDefaults) {
  EXPECT_EQ(RoundHalfAway(2.5), 3);
  EXPECT_EQ(RoundHalfAway(-2.5), -3);
  EXPECT_EQ(RoundHalfAway(2.49), 2);
  // Values beyond the int range are held at its limit.
  EXPECT_EQ(RoundHalfAway(1e300), 2147483647);
  EXPECT_EQ(KeepIfNotEmpty(u"", u"x"), u"x");
  EXPECT_EQ(KeepIfNotEmpty(u"y", u"x"), u"y");
}

}  // namespace
}  // namespace html
