/*
 * Checks that a stream parse reports byte positions and can be moved from inside a callback.
 * ParseBytes runs a Seeker over a document held in memory. Its OnStartElement notes the position
 * at elements with the watched name and may seek from there; the tests compare the notes and the
 * resulting tree with offsets found in the document text.
 */
#include "util/HxMemFile.h"
#include "util/HxXmlParser.h"

#include "HxXmlTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Records the stream position at the start of named elements and may seek there.
struct Seeker : HxXmlParserEx {
  std::string watch;
  // 0 means no seek, so offset 0 itself cannot be asked for.
  uint64_t seekTo = 0;
  // Stays -1 when no seek was tried, which keeps that case apart from a refused seek, 0.
  int seekResult = -1;
  std::vector<uint64_t> positions;
  int OnStartElement(COXParserElement* e, int) override {
    if (N(e->GetName()) == watch) {
      positions.push_back(GetStreamPos());
      if (seekTo) seekResult = SeekStream(seekTo);
    }
    return 0;
  }
};

int ParseBytes(Seeker& p, const std::string& doc) {
  HxMemFile file(reinterpret_cast<BYTE*>(const_cast<char*>(doc.data())), static_cast<unsigned>(doc.size()), 0, FALSE);
  return p.ParseFile(&file);
}

std::vector<std::string> ChildNames(const COXParserElement* e) {
  std::vector<std::string> names;
  for (int k = 0; k < e->NumObjects(); ++k)
    if (e->GetObject(k)->GetType() == 3) names.push_back(N(e->GetObject(k)->GetName()));
  return names;
}

}  // namespace

TEST(HxXmlParserExStream, PositionCountsBytesOfMultiByteTextAcrossBlocks) {
  // A filler line is 18 bytes but only 15 UTF-16 units, so a position counted in units would fall
  // about a sixth short of the tag's byte offset.
  std::string filler;
  while (filler.size() < 100000) filler += "<p>\xC3\xBC\xE6\x97\xA5 text</p>\n";
  const std::string doc = "<r>" + filler + "<w>after</w></r>";
  Seeker p;
  p.watch = "w";
  ASSERT_EQ(ParseBytes(p, doc), 1);
  ASSERT_EQ(p.positions.size(), 1u);
  size_t tag = doc.find("<w>");
  // Past the start tag, before the element's text.
  EXPECT_GE(p.positions[0], tag + 1);
  EXPECT_LE(p.positions[0], tag + 3);
  EXPECT_EQ(p.GetStreamPos(), 0u);  // no stream parse runs any more
}

TEST(HxXmlParserExStream, SeekDropsDecodedTextAndGoesOnFromTheOffset) {
  const std::string doc = "<a><skip>never seen</skip><z/></a>";
  Seeker p;
  p.watch = "a";
  p.seekTo = doc.find("<z/>");
  ASSERT_EQ(ParseBytes(p, doc), 1);
  EXPECT_EQ(p.seekResult, 1);
  const COXParserElement* a = static_cast<const COXParserElement*>(p.GetRoot()->GetObject(0));
  EXPECT_EQ(ChildNames(a), std::vector<std::string>{"z"});
}

TEST(HxXmlParserExStream, SeekOutsideAStreamParseOrPastTheEndIsRefused) {
  HxXmlParserEx idle;
  EXPECT_EQ(idle.SeekStream(1), 0);
  Seeker p;
  p.watch = "a";
  p.seekTo = 1000;
  const std::string doc = "<a><b/></a>";
  ParseBytes(p, doc);
  EXPECT_EQ(p.seekResult, 0);
}
