/*
 * Checks the pull reader's fragment mode, in which a document may have several top-level elements
 * and bare text, and checks that external entities stay out even with a resolver installed. Each
 * test calls Init, opens a memory block or file, and pulls nodes until ReadNode returns something
 * other than 0. Fragment mode may be set before or after opening, but not once reading has begun.
 * Walk flattens the nodes into a string that the tests compare.
 */
#include "util/HxXmlReader.h"

#include "HxXmlTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Element names, text values and end tags in reading order.
std::string Walk(HxXmlReader& r) {
  std::string out;
  int type = 0;
  // The loop ends at the end of input and on an error alike, so a caller that needs to know which
  // must ask GetResult. An empty tag such as <b/> yields no end node, which is why the expected
  // strings show "<b>" alone.
  while (r.ReadNode(&type) == 0) {
    if (type == HXXML_NODE_ELEMENT) out += "<" + N(r.GetQualifiedName()) + ">";
    else if (type == HXXML_NODE_END_ELEMENT) out += "</" + N(r.GetQualifiedName()) + ">";
    else if (type == HXXML_NODE_TEXT) out += N(r.GetValue());
    else if (type == HXXML_NODE_XML_DECLARATION) out += "?";
  }
  return out;
}

// Tracks its own lifetime in a counter owned by the test, which makes it visible when the reader
// destroys it.
struct CountedResolver : HxXmlResolver {
  int* alive;
  explicit CountedResolver(int* a) : alive(a) { ++*alive; }
  ~CountedResolver() override { --*alive; }
};

}  // namespace

TEST(HxXmlReaderFragment, SeveralTopLevelElementsAndText) {
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {"<a>1</a><b/>tail", "<a>1</a><b>tail"},
      {"<?xml version=\"1.0\"?><a/><a>2</a>", "?<a><a>2</a>"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p>\xC3\xBC</p><q/>", "?<p>\xC3\xBC</p><q>"},
      {"plain text only", "plain text only"},
  };
  for (const Case& c : cases) {
    HxXmlReader r;
    r.Init();
    ASSERT_EQ(r.OpenMemory(c.input.data(), c.input.size()), 1);
    // The mode is set after opening and before the first read, which is still accepted.
    EXPECT_EQ(r.SetFragmentMode(1), 1);
    // The line break after the declaration in the third case adds nothing to the output, so blanks
    // between top-level items do not arrive as text.
    EXPECT_EQ(Walk(r), c.expected) << c.input;
    EXPECT_EQ(r.GetResult(), 1) << N(r.GetErrorText());
  }
}

TEST(HxXmlReaderFragment, Utf16AndShiftJisFilesWhenSetBeforeOpen) {
  auto dir = TestFolder("reader-fragment");
  std::u16string wide = u"\xFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>x</a><b>y</b>";
  // The text is written as raw bytes with an explicit length, because its units contain zero
  // bytes.
  std::ofstream(dir / "w.xml", std::ios::binary)
      .write(reinterpret_cast<const char*>(wide.data()), static_cast<std::streamsize>(wide.size() * 2));
  std::ofstream(dir / "s.xml", std::ios::binary) << "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x93\xfa</a><b/>";
  HxXmlReader w;
  w.Init();
  w.SetFragmentMode(1);
  ASSERT_EQ(w.Open(PathU(dir / "w.xml")), 1);
  EXPECT_EQ(Walk(w), "?<a>x</a><b>y</b>");
  std::u16string bare = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>x</a><b/>";  // no mark
  std::ofstream(dir / "u.xml", std::ios::binary)
      .write(reinterpret_cast<const char*>(bare.data()), static_cast<std::streamsize>(bare.size() * 2));
  HxXmlReader u;
  u.Init();
  ASSERT_EQ(u.Open(PathU(dir / "u.xml")), 1);
  // Here the mode is set after Open, unlike for the other two files.
  u.SetFragmentMode(1);
  EXPECT_EQ(Walk(u), "?<a>x</a><b>");
  HxXmlReader s;
  s.Init();
  s.SetFragmentMode(1);
  ASSERT_EQ(s.Open(PathU(dir / "s.xml")), 1);
  EXPECT_EQ(Walk(s), "?<a>\xE6\x97\xA5</a><b>");
}

TEST(HxXmlReaderFragment, WithoutItASecondTopLevelElementIsAnErrorAndItCannotChangeMidway) {
  const std::string doc = "<a/><b/>";
  HxXmlReader r;
  r.Init();
  ASSERT_EQ(r.OpenMemory(doc.data(), doc.size()), 1);
  HRESULT first = r.ReadNode();
  // One read has happened, so the change is refused with 0.
  EXPECT_EQ(r.SetFragmentMode(1), 0);
  if (first != 0) return;  // the parser may see the second element at once
  // Reads on until the reader stops, after which the result must not be success.
  while (r.ReadNode() == 0) {
  }
  EXPECT_NE(r.GetResult(), 1);
}

TEST(HxXmlReaderFragment, ExternalEntitiesStayRefusedWithAResolver) {
  auto dir = TestFolder("reader-fragment-xxe");
  std::ofstream(dir / "secret.txt") << "SECRET";
  std::string doc = "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + (dir / "secret.txt").string() + "\">]><a>&x;</a>";
  int alive = 0;
  {
    // The block makes the reader's lifetime end before the last check. Init takes over the
    // resolver: the count is 1 while the reader lives and 0 once it is gone, so the caller must
    // not delete it.
    HxXmlReader r;
    ASSERT_EQ(r.Init(0, new CountedResolver(&alive)), 1);
    EXPECT_NE(r.GetResolver(), nullptr);
    ASSERT_EQ(r.OpenMemory(doc.data(), doc.size()), 1);
    std::u16string all;
    while (r.ReadNode() == 0)
      if (const char16_t* v = r.GetValue()) all += v;
    EXPECT_EQ(N(all).find("SECRET"), std::string::npos);
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
}
