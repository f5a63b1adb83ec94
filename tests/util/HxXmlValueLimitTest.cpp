// The parser's bound on one value or text run: past it the parse stops with
// error 103 instead of holding the value whole. The bound is a setting; a
// stream of a huge attribute is parsed in a child whose memory may grow only
// by a bounded budget.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "HxChildLimit.h"
#include "HxTestDir.h"
#include "HxXmlTestUtil.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"
#include "util/HxXmlObject.h"
#include "util/HxXmlParser.h"

namespace {

// A file that is never stored: `head`, then `fill` repeated to `bodyBytes`
// bytes, then `tail`.
class GeneratedXmlFile : public CFile {
public:
  GeneratedXmlFile(std::string head, char fill, uint64_t bodyBytes, std::string tail)
      : m_head(std::move(head)), m_tail(std::move(tail)), m_fill(fill), m_body(bodyBytes) {}
  uint64_t GetLength() const override { return m_head.size() + m_body + m_tail.size(); }
  uint64_t GetPosition() const override { return m_pos; }
  uint64_t Seek(int64_t offset, unsigned from) override {
    const int64_t base = from == begin ? 0 : from == current ? static_cast<int64_t>(m_pos)
                                                             : static_cast<int64_t>(GetLength());
    m_pos = static_cast<uint64_t>(std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(GetLength())));
    return m_pos;
  }
  unsigned Read(void* buffer, unsigned count) override {
    auto* out = static_cast<char*>(buffer);
    unsigned n = 0;
    while (n < count && m_pos < GetLength()) {
      if (m_pos < m_head.size()) out[n] = m_head[m_pos];
      else if (m_pos < m_head.size() + m_body) out[n] = m_fill;
      else out[n] = m_tail[m_pos - m_head.size() - m_body];
      ++n;
      ++m_pos;
    }
    return n;
  }

private:
  std::string m_head, m_tail;
  char m_fill;
  uint64_t m_body;
  uint64_t m_pos = 0;
};

class HxXmlValueLimit : public ::testing::Test {
protected:
  void SetUp() override {
    m_dir.Write("limit.ini", "[Xml]\r\nMaxValueUnits=1000\r\n");
    HxConfSetTarget(m_dir.WPath("limit.ini").c_str());
  }
  void TearDown() override { HxConfSetTarget(u"@None"); }
  HxTestDir m_dir;
};

TEST_F(HxXmlValueLimit, EveryKindOfValueStopsTheParseJustPastTheLimit) {
  EXPECT_EQ(HxXmlMaxValueUnits(), 1000u);
  const std::u16string at(1000, u'x'), past(1001, u'x');
  struct Case {
    const char* name;
    std::u16string before, after;
  } cases[] = {
      {"attribute", u"<a v=\"", u"\"/>"},
      {"text", u"<a>", u"</a>"},
      {"text with references", u"<a>&amp;", u"</a>"},
      {"CDATA", u"<a><![CDATA[", u"]]></a>"},
      {"comment", u"<a><!--", u"--></a>"},
      {"processing instruction", u"<a><?pi ", u"?></a>"},
      {"declaration", u"<!DOCTYPE a [", u"]><a/>"},
  };
  for (const Case& c : cases) {
    // Well under the limit with what the value holds besides the run.
    HxXmlParser ok;
    EXPECT_EQ(ok.ParseText((c.before + at.substr(20) + c.after).c_str()), 1) << c.name;
    HxMemFile errors;
    HxXmlParser p;
    p.SetErrorFile(&errors);
    EXPECT_EQ(p.ParseText((c.before + past + c.after).c_str()), 0) << c.name;
    EXPECT_NE(N(MemUnits(errors)).find("(103)"), std::string::npos) << c.name << ": " << N(MemUnits(errors));
  }
}

TEST_F(HxXmlValueLimit, ValueOfExactlyTheLimitIsKept) {
  HxXmlParser p;
  const std::u16string text = u"<a v=\"" + std::u16string(1000, u'y') + u"\">" + std::u16string(1000, u'z') + u"</a>";
  ASSERT_EQ(p.ParseText(text.c_str()), 1);
  const auto* a = static_cast<const COXParserElement*>(p.GetRoot()->GetObject(0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->FindAttribute(u"v")->GetStringValue().size(), 1000u);
  EXPECT_EQ(a->GetObject(0)->GetName().size(), 1000u);
}

TEST(HxXmlValueLimitDefault, HugeStreamedAttributeIsRefusedWithinMemory) {
  HxConfSetTarget(u"@None");
  EXPECT_EQ(HxXmlMaxValueUnits(), COXParser::kDefaultMaxValue);
  // 400 million units held whole would take 800 MB and more while growing.
  const HxChildOutcome run = HxRunWithMemoryBudget([] {
    GeneratedXmlFile file("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a v=\"", 'x', 400000000ull, "\"/>\r\n");
    HxMemFile errors;
    HxXmlParserEx p;
    p.SetErrorFile(&errors);
    const int parsed = p.ParseFile(&file);
    return parsed == 0 && N(MemUnits(errors)).find("(103)") != std::string::npos ? 1 : 0;
  });
  ASSERT_TRUE(run.finished) << run.how;
  EXPECT_EQ(run.answer, 1);
}

}  // namespace

namespace {

// A 500 MB document read whole is refused before it is read: the check costs
// no memory (the file is sparse, so it costs no disk either).
TEST(HxXmlBufferLimit, LargeFilesAreRefusedBeforeTheyAreRead) {
  HxConfSetTarget(u"@None");
  EXPECT_EQ(HxXmlMaxBufferBytes(), 256ull << 20);
  HxTestDir dir;
  dir.Write("big.xml", "<?xml version=\"1.0\"?><a>");
  ASSERT_EQ(::truncate(dir.Path("big.xml").c_str(), 500ll << 20), 0);
  const std::u16string path = dir.WPath("big.xml");
  const HxChildOutcome run = HxRunWithMemoryBudget(
      [&] {
        HxXmlParser parser;
        HxXmlObject object;
        return HxXmlLoadPath(&parser, path) == 0 && object.LoadFromPath(path) == 0 ? 1 : 0;
      },
      64ull << 20);
  ASSERT_TRUE(run.finished) << run.how;
  EXPECT_EQ(run.answer, 1);
  // The setting lowers the limit; a small document still reads.
  dir.Write("limit.ini", "[Xml]\r\nMaxBufferMB=1\r\n");
  HxConfSetTarget(dir.WPath("limit.ini").c_str());
  EXPECT_EQ(HxXmlMaxBufferBytes(), 1ull << 20);
  dir.Write("small.xml", "<?xml version=\"1.0\"?><a/>");
  HxXmlParser small;
  EXPECT_EQ(HxXmlLoadPath(&small, dir.WPath("small.xml")), 1);
  HxConfSetTarget(u"@None");
}

}  // namespace
