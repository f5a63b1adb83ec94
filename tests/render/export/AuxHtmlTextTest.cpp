// HTML labels on the export device: the markup drawer's tags are dropped,
// its line breaks part the text into lines, and the SVG holds only the text.
#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "SvgPage.h"
#include "render/export/AuxHtmlText.h"
#include "render/export/AuxTextPainter.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"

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

TEST(AuxHtmlText, LabelsGoOutAsTextLines) {
  RecordingDev dev;
  KvtAuxPaint paint;
  paint.AttachDevice(&dev, HxRotRect(500, 250, 1000, 500), _FRECT(0, 0, 100, 50), 0.0, 72, 10000);
  LOGFONTW lf{};
  lf.lfHeight = -12;
  AuxLabelText t;
  t.lf = &lf;
  t.html = 1;
  ASSERT_EQ(paint.DrawLabelText(u"<b>Tokyo</b>", nullptr, t, 1, 0, _FPOINT(500, 250), 0), 1);
  ASSERT_EQ(dev.calls.size(), 1u);
  EXPECT_EQ(Narrow(dev.calls[0].text), "Tokyo");
  EXPECT_NEAR(dev.calls[0].pts[0].x, 50, 1e-9);

  dev.calls.clear();
  ASSERT_EQ(paint.DrawLabelText(u"<font color=blue>Tokyo</font><br>Station", nullptr, t, 1, 0, _FPOINT(500, 250), 0), 1);
  ASSERT_EQ(dev.calls.size(), 2u) << "a line break makes two lines";
  EXPECT_EQ(Narrow(dev.calls[0].text), "Tokyo");
  EXPECT_EQ(Narrow(dev.calls[1].text), "Station");
  EXPECT_LT(dev.calls[1].pts[0].y, dev.calls[0].pts[0].y) << "the second line below the first (page y upwards)";

  dev.calls.clear();
  EXPECT_EQ(paint.DrawLabelText(u"<b></b>", nullptr, t, 1, 0, _FPOINT(500, 250), 0), 0) << "no text, no label";
  EXPECT_TRUE(dev.calls.empty());

  // The same text not marked HTML keeps its characters.
  t.html = 0;
  ASSERT_EQ(paint.DrawLabelText(u"<b>Tokyo</b>", nullptr, t, 1, 0, _FPOINT(500, 250), 0), 1);
  ASSERT_EQ(dev.calls.size(), 1u);
  EXPECT_EQ(Narrow(dev.calls[0].text), "<b>Tokyo</b>");
}

TEST(AuxHtmlText, SvgHoldsTheTextAndNoMarkup) {
  HxConfSetTarget(u"@None");
  const std::string svg = DrawSvgPage(100, 50, [](SvgAuxDev& dev, const _FRECT& page) {
    KvtAuxPaint paint;
    paint.AttachDevice(&dev, HxRotRect(500, 250, 1000, 500), page, 0.0, 72, 10000);
    LOGFONTW lf{};
    lf.lfHeight = -12;
    AuxLabelText t;
    t.lf = &lf;
    t.html = 1;
    EXPECT_EQ(paint.DrawLabelText(u"<p align=\"center\"><b>R&amp;D</b> <i>lab</i><br>2F</p>", nullptr, t, 1, 0,
                                  _FPOINT(500, 250), 0),
              1);
  });
  EXPECT_NE(svg.find(">R&amp;amp;D lab</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">2F</text>"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("&lt;"), std::string::npos) << "no tag reaches the drawing";
  HxTestDir dir;
  ExpectWellFormedSvg(dir, "html.svg", svg);
}

TEST(AuxHtmlText, TextPainterLaysOutTheTextWithoutItsTags) {
  TextAuxArgs a;
  a.text = u"<b>North</b><br><i>gate</i>";
  a.font.fHeight = 3;
  a.html = 1;
  const AuxTextLayout l = LayoutAuxText(a, _FPOINT(10, 10));
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(Narrow(l.lines[0].text), "North");
  EXPECT_EQ(Narrow(l.lines[1].text), "gate");
  a.html = 0;
  EXPECT_EQ(LayoutAuxText(a, _FPOINT(10, 10)).lines.size(), 1u) << "not HTML: the tags are its characters";
}
