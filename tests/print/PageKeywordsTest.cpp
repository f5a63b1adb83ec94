// Page keywords of credit texts and print frames.
#include <gtest/gtest.h>

#include "print/PageKeywords.h"
#include "print/PageDateText.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"

namespace {

// Builds a source that has a project. The scales are given by the caller, so a row can pass a base
// scale of 0 and test the current scale alone. With no second argument the current scale is 0.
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
  // The settings target is shared by the whole process, so it is saved here and put back at the
  // end. The checks are all EXPECT, which lets a failed one still reach that last line.
  const std::u16string saved = HxConfGetTarget();
  HxConfSetTarget(u"@None");
  PageKeywordSource s = Project(1);
  // Day 45000 is 2023-03-15, the half is noon, and 75 seconds more make 12:01:15.
  s.now = 45000.5 + 75.0 / 86400;  // 2023-03-15 12:01:15
  EXPECT_EQ(ExpandPageKeywords(u"%DATETIME%", s), ExpandPageKeywords(u"%DATE% %TIME%", s));
  // The Japanese forms unless the settings say otherwise; never the host's locale.
  EXPECT_EQ(ExpandPageKeywords(u"%DATE%", s), u"2023\u5E74" u"3\u6708" u"15\u65E5");
  EXPECT_EQ(ExpandPageKeywords(u"%TIME%", s), u"12:01:15");
  HxTestDir dir;
  // Inside a quoted part of a picture, two quotes stand for one.
  dir.Write("print.ini", "[Print]\nLongDateFormat=dddd, MMMM dd, yyyy\nTimeFormat=hh:mm tt '(''local'')'\n");
  HxConfSetTarget(dir.WPath("print.ini").c_str());
  EXPECT_EQ(ExpandPageKeywords(u"%DATE%", s), u"Wednesday, March 15, 2023");
  EXPECT_EQ(ExpandPageKeywords(u"%TIME%", s), u"12:01 PM ('local')");
  HxConfSetTarget(saved.c_str());
}

TEST(PageKeywords, DatePictures) {
  PageDateFields f;
  // Weekdays count from Sunday as 0, so 5 is Friday. Hour 0 shows as 12 with h and as 00 with HH.
  f.year = 2024, f.month = 1, f.day = 5, f.hour = 0, f.minute = 7, f.second = 9, f.weekday = 5;
  struct Case {
    const char16_t* picture;
    const char16_t* want;
  } cases[] = {{u"yy/MM/dd", u"24/01/05"}, {u"d MMM yyyy", u"5 Jan 2024"}, {u"ddd h:m:s t", u"Fri 12:7:9 A"},
               {u"HH:mm:ss", u"00:07:09"}, {u"'yyyy' y", u"yyyy 24"},   {u"'unclosed", u"unclosed"}};
  for (const Case& c : cases) EXPECT_EQ(FormatDatePicture(c.picture, f), c.want) << std::u16string(c.picture).size();
  const PageDateFields leap = PageFieldsOfOleDate(45351.75);  // 2024-02-29 18:00
  EXPECT_EQ(leap.year, 2024);
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
  EXPECT_EQ(leap.hour, 18);
  EXPECT_EQ(leap.weekday, 4);
}

TEST(PageKeywords, GroupedIntegers) {
  // At most two commas are set, so the largest int keeps four digits in front: 2147,483,647. Zero
  // and negative numbers give an empty text.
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
  // This keyword is unknown, so its name is the output, cut to the keyword limit.
  const std::u16string longKeyword = u"%" + std::u16string(5000, u'k') + u"%";
  EXPECT_EQ(ExpandPageKeywords(longKeyword, PageKeywordSource{}).size(), kPageKeywordMax);
}

}  // namespace
