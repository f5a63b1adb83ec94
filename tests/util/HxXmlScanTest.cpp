// The tokenizer takes names, attribute values and texts in runs: the trees,
// line and column numbers and limits must be those of reading one unit at a
// time, wherever the stream parser's window boundaries fall.
#include "util/HxMemFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"

#include "HxXmlTestUtil.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Every object of the tree in document order, one line each.
void ScanDump(const COXParserElement* e, std::u16string& out) {
  out += u"<" + e->GetName();
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    out += u" " + a->GetName() + u"=[" + HxXmlAttrTextRef(a) + u"]";
  }
  out += u">\n";
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserObject* o = e->GetObject(i);
    if (o->IsElement())
      ScanDump(static_cast<const COXParserElement*>(o), out);
    else
      out += HxFormat(u"%d[", o->GetType()) + o->GetName() + u"]\n";
  }
}

// The parse of the bytes read whole and as a stream: result, tree, position.
struct ScanResult {
  int result = 0;
  std::u16string tree;
  int line = 0, column = 0;
};

ScanResult ScanBuffer(const std::string& doc) {
  HxXmlParser p;
  ScanResult r;
  r.result = HxXmlLoadBuffer(&p, doc.data(), doc.size());
  ScanDump(p.GetRoot(), r.tree);
  r.line = p.GetLine();
  r.column = p.GetColumn();
  return r;
}

ScanResult ScanStream(const std::string& doc) {
  HxXmlParserEx p;
  HxMemFile file(reinterpret_cast<BYTE*>(const_cast<char*>(doc.data())), static_cast<unsigned>(doc.size()), 0, FALSE);
  ScanResult r;
  r.result = p.ParseFile(&file);
  ScanDump(p.GetRoot(), r.tree);
  r.line = p.GetLine();
  r.column = p.GetColumn();
  return r;
}

// Filler that puts `at` at byte `offset` of the document, so that it meets a
// window boundary of the stream parser (64 KB blocks).
std::string ScanPadTo(size_t offset, const std::string& head) {
  std::string doc = head;
  while (doc.size() + 20 < offset) doc += "<f>0123456789</f>\n";
  doc += std::string(offset - doc.size(), ' ');
  return doc;
}

}  // namespace

TEST(HxXmlScan, RunsGiveTheSameTreeAndPositionInBothModesAtEveryBoundary) {
  const std::string body =
      "<Element_Name-with.many:chars Attr=\"plain value\" Lines=\"a\r\nb\rc\nd\tz\" Ent=\"x&amp;y\" "
      "Single='it \"is\" here' N=-12>Text \xC3\xBC\xE6\x97\xA5 and &lt;more&gt;\r\n  second\rline\t \n"
      "</Element_Name-with.MANY:chars>\n<e>tail</e>";
  for (size_t offset : {65536 - 7, 65536 - 1, 65536, 65536 + 3, 131072 - 40}) {
    const std::string doc = ScanPadTo(offset, "<r>\n") + body + "\n</r>";
    const ScanResult whole = ScanBuffer(doc), stream = ScanStream(doc);
    ASSERT_EQ(whole.result, 1) << offset;
    EXPECT_EQ(stream.result, 1) << offset;
    EXPECT_EQ(N(stream.tree), N(whole.tree)) << offset;
    EXPECT_EQ(stream.line, whole.line) << offset;
    EXPECT_EQ(stream.column, whole.column) << offset;
    EXPECT_NE(whole.tree.find(u"Lines=[a\nb\nc\nd\tz]"), std::u16string::npos);
    EXPECT_NE(whole.tree.find(U("5[Text \xC3\xBC\xE6\x97\xA5 and <more>\n  second\nline\t \n]")), std::u16string::npos);
  }
}

TEST(HxXmlScan, LineAndColumnCountEveryUnitOfTheRuns) {
  // CR LF and a lone CR are one line break each; the column counts from 1 on
  // the first line and from 0 after a break.
  const struct {
    const char* doc;
    int line, column;
  } cases[] = {
      {"<a x=\"1\r\n2\">\r\n  text\r\n</b>", 4, 4},
      {"<abc def=\"g\">", 1, 14},
      {"<a>\rxy</b>", 2, 6},
      {"<a>\n\n    <bb cc='d'>e f g</x>", 3, 24},
  };
  for (const auto& c : cases) {
    const ScanResult whole = ScanBuffer(c.doc), stream = ScanStream(c.doc);
    EXPECT_EQ(whole.result, 0) << c.doc;
    EXPECT_EQ(whole.line, c.line) << c.doc;
    EXPECT_EQ(whole.column, c.column) << c.doc;
    EXPECT_EQ(stream.line, c.line) << c.doc;
    EXPECT_EQ(stream.column, c.column) << c.doc;
  }
}

TEST(HxXmlScan, NamesUpTo4096UnitsAcrossTheWindow) {
  for (size_t length : {4096u, 4097u}) {
    const std::string name(length, 'n');
    const std::string doc = ScanPadTo(65536 - 2000, "<r>\n") + "<" + name + " a=\"1\"/></r>";
    const ScanResult whole = ScanBuffer(doc), stream = ScanStream(doc);
    EXPECT_EQ(whole.result, length == 4096 ? 1 : 0) << length;
    EXPECT_EQ(stream.result, whole.result) << length;
    EXPECT_EQ(stream.column, whole.column) << length;
    EXPECT_EQ(N(stream.tree), N(whole.tree)) << length;
  }
}

TEST(HxXmlScan, StreamDecodingOfUtf8MatchesTheWholeText) {
  // Well-formed and malformed sequences, some right at the block boundary: the
  // stream parser decodes in blocks and must give the text of the whole file.
  const std::string pieces[] = {"\xC3\xBC", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xC3\x41", "\xF0\x41\x42\x43",
                                "\x80", "\xED\xA0\x80", "\xE6\x97", "\xFF"};
  for (size_t offset : {65536 - 3, 65536 - 1, 65536, 65536 + 1}) {
    std::string doc = ScanPadTo(offset - 6, "<r>\n") + "<t>";
    for (int round = 0; round < 3; ++round)
      for (const std::string& p : pieces) doc += p + "x";
    doc += "</t></r>";
    const ScanResult whole = ScanBuffer(doc), stream = ScanStream(doc);
    ASSERT_EQ(whole.result, 1) << offset;
    EXPECT_EQ(stream.result, 1) << offset;
    EXPECT_EQ(stream.tree, whole.tree) << offset;
    const size_t t = doc.rfind("<t>") + 3;
    const std::u16string text = HxToWString(doc.substr(t, doc.rfind("</t>") - t), 65001);
    EXPECT_NE(stream.tree.find(u"5[" + text + u"]"), std::u16string::npos) << offset;
  }
}

TEST(HxXmlScan, AZeroByteEndsTheStreamWhereverItStands) {
  using namespace std::string_literals;
  for (const std::string& tail : {"<b>x\0y</b>"s, "<b a=\"x\0\"/>"s, "<b\0/>"s}) {
    const std::string doc = "<r>" + tail + "</r>";
    const ScanResult stream = ScanStream(doc);
    const ScanResult whole = ScanBuffer(doc);
    EXPECT_EQ(stream.result, whole.result) << tail;
    EXPECT_EQ(N(stream.tree), N(whole.tree)) << tail;
  }
}

TEST(HxXmlScan, NumbersReadInPlaceAreThoseOfTheGeneralConversion) {
  // The general conversion: leading blanks, one '+', then the run of number
  // characters (at most 400) read by from_chars; 0 when it reads nothing.
  auto general = [](const std::u16string& t) {
    size_t i = 0;
    while (i < t.size() && (t[i] == u' ' || (t[i] >= 9 && t[i] <= 13))) ++i;
    if (i < t.size() && t[i] == u'+') ++i;
    std::string run;
    for (; i < t.size() && run.size() < 400 && std::u16string_view(u"0123456789.-+eE").find(t[i]) != std::u16string_view::npos; ++i)
      run.push_back(static_cast<char>(t[i]));
    double v = 0;
    return std::from_chars(run.data(), run.data() + run.size(), v).ec == std::errc() ? v : 0.0;
  };
  std::vector<std::u16string> texts = {u"0", u"-0", u"+5", u"++5", u"+-5", u"-", u"12abc", u"1e5", u"1.5", u" \t42",
                                       u"000000000000001", u"999999999999999", u"9999999999999999",
                                       u"-123456789012345", u"12-3", u"7,8", u"1E", u"x1"};
  std::mt19937_64 rng(5);
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 17);
    std::u16string t = (rng() & 1) ? u"-" : u"";
    for (int d = 0; d < digits; ++d) t.push_back(static_cast<char16_t>(u'0' + rng() % 10));
    if (rng() % 4 == 0) t.push_back(u"., e"[rng() % 4]);
    texts.push_back(t);
  }
  for (const auto& t : texts) {
    const double want = general(t), got = HxXmlToDouble(t);
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << N(t);
    EXPECT_EQ(got, want) << N(t);
  }
  HxArray<_FPOINT> points;
  EXPECT_EQ(HxParsePoints3(u"1,2,3, -4,5.5,6e1, 7,8", points), 2);
  EXPECT_EQ(points[1].x, -4.0);
  EXPECT_EQ(points[1].y, 5.5);
  EXPECT_EQ(points[1].z, 60.0);
}
