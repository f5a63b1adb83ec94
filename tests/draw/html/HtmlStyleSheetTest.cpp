/*
 * Checks how sheet text turns into rules stored by selector, and what the generated default sheet
 * contains. Loading a sheet replaces the rules of the one before, so a single drawer can run
 * through several sheets and still give exact counts.
 */
#include <gtest/gtest.h>

#include "draw/html/HtmlDrawer.h"

namespace html {
namespace {

TEST(HtmlStyleSheet, RulesAndSelectors) {
  CPPHtmlDrawer d;
  // For a repeated selector the later rule replaces the earlier one whole.
  d.LoadStyleSheet(std::u16string_view(u"td{color:red} td{color:blue}"));
  ASSERT_EQ(d.ClassCount(), 1u);
  EXPECT_EQ(*d.LookUpClass(u"td"), u"color:blue");

  // Neither an empty body nor one without its closing brace leaves a rule behind.
  d.LoadStyleSheet(std::u16string_view(u"p {}"));
  EXPECT_EQ(d.ClassCount(), 0u);
  d.LoadStyleSheet(std::u16string_view(u"p {color:red"));
  EXPECT_EQ(d.ClassCount(), 0u);
  d.LoadStyleSheet(std::u16string_view(u"H1 {color:red}"));
  ASSERT_NE(d.LookUpClass(u"h1"), nullptr);
  // Only the part of a selector up to the first space becomes the key, so the comma stays in it
  // and h2 gets no rule. The final p has no body and adds nothing, which leaves two.
  d.LoadStyleSheet(std::u16string_view(u"h1, h2 {color:red} a:link x y {color:blue} p"));
  EXPECT_NE(d.LookUpClass(u"h1,"), nullptr);
  EXPECT_EQ(*d.LookUpClass(u"a:link"), u"color:blue");
  EXPECT_EQ(d.ClassCount(), 2u);

  d.StoreClass(u"P", u"one");
  d.StoreClass(u"p", u"two");
  EXPECT_EQ(*d.LookUpClass(u"p"), u"two");
  d.DropClass(u"P");
  EXPECT_EQ(d.LookUpClass(u"p"), nullptr);

  d.LoadStyleSheet(nullptr);  // the built-in sheet
  EXPECT_NE(d.LookUpClass(u".cpp-comment"), nullptr);
  EXPECT_EQ(d.ClassCount(), 17u);
}

TEST(HtmlStyleSheet, BuiltInSheet) {
  // An empty face and size 0 select the defaults. The colour is a COLORREF, so 0x0000FF is written
  // as #ff0000, and the flags value 3 gives both bold and italic.
  const std::u16string sheet = CPPHtmlDrawer::DefaultStyleSheetText(u"", 0, 0x0000FF, 3);
  EXPECT_EQ(sheet.substr(0, sheet.find(u'\n') + 1),
            u"body {font-size: 10pt; color:#ff0000; font-family:\"MS UI GOTHIC\"; font-weight:bold; "
            u"font-style:italic}\r\n");
  EXPECT_NE(sheet.find(u"h6 {font-size: 7pt;"), std::u16string::npos);

  struct Case {
    int size;
    int heads[6];
  };
  // Size 0 gives the headings of a 10-point body. At 11 the first five grow by one point, while h6
  // stays at 7.
  const Case cases[] = {{0, {14, 13, 12, 10, 9, 7}}, {11, {15, 14, 13, 11, 10, 7}}};
  for (const Case& c : cases) {
    CPPHtmlDrawer d;
    d.SetDefaultStyleSheet(u"Arial", c.size, 0, 0);
    for (int h = 0; h < 6; ++h) {
      const std::u16string name = u"h" + std::u16string(1, char16_t(u'1' + h));
      const std::u16string* rule = d.LookUpClass(name);
      ASSERT_NE(rule, nullptr);
      const std::u16string expect = u"font-size: " + std::u16string(1, u'0' + c.heads[h] / 10 % 10);
      std::string want = "font-size: " + std::to_string(c.heads[h]) + "pt;";
      EXPECT_NE(rule->find(std::u16string(want.begin(), want.end())), std::u16string::npos) << h;
    }
    const std::u16string* body = d.LookUpClass(u"body");
    const std::u16string* p = d.LookUpClass(u"p");
    ASSERT_TRUE(body && p);
    std::string size = "font-size: " + std::to_string(c.size ? c.size : 10) + "pt;";
    EXPECT_NE(body->find(std::u16string(size.begin(), size.end())), std::u16string::npos);
    // Paragraphs are bold even though the flags passed are 0.
    EXPECT_NE(p->find(u"font-weight:bold"), std::u16string::npos);
  }
}

TEST(HtmlStyleSheet, ShadowGrey) {
  CPPHtmlDrawer d;
  EXPECT_EQ(d.m_crShadow, 0x808080u);
  // The darkening of 200 is held at 100, and the black passed replaces the grey default.
  d.SetImageShadow(1, 1, 200, 0, 0, 0);
  EXPECT_EQ(d.m_nShadowDarken, 100);
  EXPECT_EQ(d.m_crShadow, 0u);
}

}  // namespace
}  // namespace html
