// The parser hands out the storage of dropped elements again, scans text and
// values eight units at a time, reads ASCII runs of a stream by words and
// whole-number coordinates on the way: each must read exactly what the plain
// one-at-a-time reading gives.
#include "util/HxXmlKit.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"

#include "HxXmlTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// One line per object of an element's subtree: names, attributes with their
// kinds and values, texts and other objects.
void DescribeTree(const COXParserObject* o, int depth, std::string& out) {
  out += std::string(static_cast<size_t>(depth), ' ');
  if (!o->IsElement()) {
    out += "obj" + std::to_string(o->GetType()) + " [" + N(o->GetName()) + "]\n";
    return;
  }
  const auto* e = static_cast<const COXParserElement*>(o);
  out += "<" + N(e->GetName());
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    out += " " + N(a->GetName()) + (a->GetType() == COXAttribute::ATTR_INTEGER ? "#" : "=");
    out += a->GetType() == COXAttribute::ATTR_INTEGER ? std::to_string(a->GetIntValue()) : N(a->GetStringValue());
  }
  out += ">\n";
  for (int i = 0; i < e->NumObjects(); ++i) DescribeTree(e->GetObject(i), depth + 1, out);
}

// Describes every completed element named `record`, and drops it when asked
// (its storage then serves the next elements).
struct ReuseProbe : HxXmlParser {
  std::string record;
  bool drop = false;
  std::string seen;
  int OnElement(COXParserElement* e, int) override {
    if (N(e->GetName()) != record) return 0;
    DescribeTree(e, 0, seen);
    return drop ? 1 : 0;
  }
};

TEST(HxXmlReuse, DroppedRecordsReadAsFreshOnes) {
  const char16_t* docs[] = {
      u"<d><r a=\"1\" b=\"2\" c=\"3\">x</r><r b=5/><r><s q=\"w\" n=7>t</s>u</r><r/>"
      u"<r c=\"&amp;\">y<!--c--><![CDATA[z]]></r><r n=-4 s='v'><s/><s><s k=\"1\">deep</s></s></r></d>",
      // Many records with different attribute counts and texts of all lengths.
      u"<d><r a=\"\">0</r><r a=\"1\" b=\"22\">11</r><r a=\"1\" b=\"22\" c=\"333\" d=\"4444\">222 222</r>"
      u"<r>3333333333333333333333333333333333</r><r a=9 b=\"x\"/><r b=\"x\" a=9></r></d>",
  };
  for (const char16_t* doc : docs) {
    ReuseProbe kept, dropped;
    kept.record = dropped.record = "r";
    dropped.drop = true;
    ASSERT_EQ(kept.ParseText(doc), 1);
    ASSERT_EQ(dropped.ParseText(doc), 1);
    EXPECT_EQ(dropped.seen, kept.seen);
    EXPECT_FALSE(kept.seen.empty());
    // A second parse with the same parser reuses what the first one dropped.
    dropped.seen.clear();
    ASSERT_EQ(dropped.ParseText(doc), 1);
    EXPECT_EQ(dropped.seen, kept.seen);
  }
}

TEST(HxXmlReuse, ElementsAfterABadTagStartClean) {
  // A tag that fails half-way hands its element back; the parse has ended,
  // and the next parse with the parser reads its elements whole.
  ReuseProbe p;
  p.record = "r";
  p.drop = true;
  EXPECT_EQ(p.ParseText(u"<d><r a=\"1\" b=\"2\"/><r a=\"1\" b c=\"3\"/></d>"), 0);
  p.seen.clear();
  ASSERT_EQ(p.ParseText(u"<d><r x=\"9\"/></d>"), 1);
  EXPECT_EQ(p.seen, "<r x=9>\n");
}

TEST(HxXmlReuse, RunBeforeFindsTheFirstStop) {
  // Stops: units at most 13, '<' and '&'; 14, 0x8000 and 0xFFFF are none
  // (a comparison with sign would take the last two for small ones).
  const char16_t stops[] = {u'<', u'&', 13, 10, 1, 0};
  const char16_t others[] = {u'a', 14, 0x8000, 0xFFFF, 0x3042};
  for (size_t n = 0; n <= 20; ++n) {
    for (char16_t other : others) {
      std::u16string plain(n, other);
      EXPECT_EQ(HxRunBefore(plain.data(), n, 13, u'<', u'&'), n) << n << " " << int(other);
      for (size_t at = 0; at < n; ++at)
        for (char16_t stop : stops) {
          std::u16string text = plain;
          text[at] = stop;
          if (at + 1 < n) text[n - 1] = u'<';  // a later stop does not count
          EXPECT_EQ(HxRunBefore(text.data(), n, 13, u'<', u'&'), at) << n << " " << at << " " << int(stop);
        }
    }
  }
}

TEST(HxXmlReuse, StreamReadsAsciiRunsAroundOtherCharactersLikeTheBuffer) {
  auto dir = TestFolder("reuse-ascii-runs");
  // A two-byte and a three-byte character at every offset of a word.
  for (int at = 0; at < 18; ++at) {
    std::string text = std::string(static_cast<size_t>(at), 'a') + "\xC3\xA9" + std::string(9, 'b') +
                       "\xE6\x97\xA5" + std::string(static_cast<size_t>(17 - at), 'c');
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r v=\"" + text + "\">" + text + "</r>\n";
    std::ofstream(dir / "a.xml", std::ios::binary) << doc;
    HxXmlParserEx stream;
    HxXmlParser buffer;
    ASSERT_EQ(stream.ParsePath(PathU(dir / "a.xml")), 1) << at;
    ASSERT_EQ(HxXmlLoadBuffer(&buffer, doc.data(), doc.size()), 1) << at;
    std::string a, b;
    DescribeTree(stream.GetRoot(), 0, a);
    DescribeTree(buffer.GetRoot(), 0, b);
    EXPECT_EQ(a, b) << at;
    EXPECT_NE(a.find(N(U(text))), std::string::npos) << a;
  }
}

TEST(HxXmlReuse, CoordinatesReadOnTheWayMatchTheGeneralConversion) {
  // Whole numbers of up to 15 digits are taken on the way; everything else
  // (16 digits, fractions, exponents, a plus sign, trailing letters, other
  // blanks) goes through the conversion of single values.
  const char16_t* texts[] = {
      u"1,2,3 -0,4,123456789012345",
      u"1234567890123456,1e3,+5 12abc,-7,0x1",
      u"99999999999,-99999999999,5\t7\r\n8,9",
      u"-,-1.5,\v6 \f7,8,9",
      u"000000000000001,-000000000000002,3",
  };
  for (const char16_t* text : texts) {
    std::vector<std::u16string> pieces;
    std::u16string piece;
    for (const char16_t* c = text;; ++c) {
      if (*c == 0 || *c == u' ' || *c == u',' || *c == u'\r' || *c == u'\n' || *c == u'\t') {
        if (!piece.empty()) pieces.push_back(piece);
        piece.clear();
        if (*c == 0) break;
      } else {
        piece.push_back(*c);
      }
    }
    HxArray<_FPOINT> points;
    HxArray<_LPOINT> lpoints;
    ASSERT_EQ(HxParsePoints3(text, points), static_cast<int>(pieces.size() / 3)) << N(text);
    ASSERT_EQ(HxParseLPoints3(text, lpoints), static_cast<int>(pieces.size() / 3)) << N(text);
    for (int i = 0; i < points.GetSize(); ++i) {
      const double d[3] = {points[i].x, points[i].y, points[i].z};
      const double l[3] = {static_cast<double>(lpoints[i].x), static_cast<double>(lpoints[i].y),
                           static_cast<double>(lpoints[i].z)};
      for (int k = 0; k < 3; ++k) {
        const std::u16string& p = pieces[static_cast<size_t>(3 * i + k)];
        const double want = HxXmlToDouble(p);
        EXPECT_EQ(d[k], want) << N(p);
        EXPECT_EQ(std::signbit(d[k]), std::signbit(want)) << N(p);
        EXPECT_EQ(l[k], static_cast<double>(HxXmlToInt(p))) << N(p);
      }
    }
  }
}

}  // namespace
