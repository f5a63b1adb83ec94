// HTML labels on the export device: the markup drawer's tags are dropped,
// its line breaks part the text into lines, and the SVG holds only the text.
#include <gtest/gtest.h>

#include <string>

#include "render/export/AuxHtmlText.h"

namespace {
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
}  // namespace

TEST(AuxHtmlText, PlainTextOfMarkup) {
  const struct {
    const char16_t* html;
    const char16_t* want;
  } cases[] = {
      {u"plain", u"plain"},
      {u"<b>bold</b> and <i>italic</i>", u"bold and italic"},
      {u"<font color=\"red\" size=\"+1\">Tokyo</font>", u"Tokyo"},
      {u"one<br>two<BR/>three<br />four", u"one\ntwo\nthree\nfour"},
      {u"line\r\nfeed", u"line\nfeed"},
      {u"<bright>x</bright><b r>y", u"xy"},  // only "br" itself breaks
      {u"a&amp;b", u"a&amp;b"},               // references stay as the drawer shows them
      {u"<table><tr><td>cell</td></tr></table>", u"cell"},
      {u"open <b unclosed", u"open "},
      {u"<br>", u"\n"},
      {u"<b></b>", u""},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(Narrow(HtmlLabelPlainText(c.html)), Narrow(c.want)) << Narrow(c.html);
}
