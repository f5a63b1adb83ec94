// Page keywords of credit texts and print frames.
#include <gtest/gtest.h>

#include "print/PageKeywords.h"
#include "util/HxDateText.h"

namespace {

PageKeywordSource Project(double baseScale, double current = 0) {
  PageKeywordSource s;
  s.hasProject = true;
  s.projectTitle = u"Tokyo";
  s.baseScaleDenomi = baseScale;
  s.currentScaleDenomi = current;
  s.now = 45000.5;  // a fixed moment
  return s;
}

TEST(PageKeywords, Table) {
  struct Case {
    const char16_t* text;
    PageKeywordSource source;
    const char16_t* want;
  } cases[] = {
      {u"Scale %SCALE%", Project(25000), u"Scale 1:25,000"},
      {u"Scale %SCALE%", PageKeywordSource{}, u"Scale "},
      {u"%current_scaledenomi%", Project(0, 2500.4), u"2,500"},
      {u"%current_scaledenomi%", Project(0, 0.4), u""},
      {u"%CURRENT_SCALE%", Project(0, 25000), u"1:25,000"},
      {u"%CURRENT_SCALE%", Project(0, 1234567.6), u"1:1,234,568"},
      {u"%ScaleDenomi%", Project(50000), u"50,000"},
      {u"%FOO%", Project(1), u"FOO"},
      {u"100%", Project(1), u"100%"},
      {u"a%b%c", Project(1), u"abc"},
      {u"%%", Project(1), u"%"},
      {u"%TITLE% / %PrintInfoTitle%", Project(1), u"Tokyo / "},
      {u"%TITLE%", PageKeywordSource{}, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandPageKeywords(c.text, c.source), c.want) << std::u16string(c.text).size();
  PageKeywordSource layout = Project(1);
  layout.hasLayoutTitle = true;
  layout.layoutTitle = u"A4";
  EXPECT_EQ(ExpandPageKeywords(u"[%PRINTINFOTITLE%]", layout), u"[A4]");
}

TEST(PageKeywords, DateTimeIsDateBlankTime) {
  const PageKeywordSource s = Project(1);
  EXPECT_EQ(ExpandPageKeywords(u"%DATETIME%", s), ExpandPageKeywords(u"%DATE% %TIME%", s));
  EXPECT_EQ(ExpandPageKeywords(u"%DATE%", s), HxLongDateText(s.now));
}

TEST(PageKeywords, GroupedIntegers) {
  struct Case {
    int n;
    const char16_t* want;
  } cases[] = {{999, u"999"},           {1000, u"1,000"},        {999999, u"999,999"}, {1000000, u"1,000,000"},
               {12345678, u"12,345,678"}, {2147483647, u"2147,483,647"}, {0, u""},        {-5, u""}};
  for (const Case& c : cases) EXPECT_EQ(FormatGroupedInt(c.n), c.want) << c.n;
}

TEST(PageKeywords, LongTextsAreCut) {
  const std::u16string longText(20000, u'x');
  EXPECT_EQ(ExpandPageKeywords(longText, PageKeywordSource{}).size(), kPageTextMax);
  const std::u16string longKeyword = u"%" + std::u16string(5000, u'k') + u"%";
  EXPECT_EQ(ExpandPageKeywords(longKeyword, PageKeywordSource{}).size(), kPageKeywordMax);
}

}  // namespace
