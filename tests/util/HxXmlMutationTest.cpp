// Random mutations of valid documents fed to the tolerant parser: every input
// must give 0 or 1 without a crash, a hang or a leak (the sanitizers watch).
#include "util/HxXmlObject.h"
#include "util/HxXmlParser.h"

#include "HxXmlTestUtil.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const char16_t* const kSeeds[] = {
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<KEY NAME=\"a\" DATA=\"1\">\r\n <ATTR NAME=\"x\" DATA=\"y\"/>\r\n"
    u" <KEY COMMENT=\"c\"/>\r\n</KEY>\r\n<!-- Generated on 3/05/2024 9:07 -->\r\n",
    u"<!DOCTYPE d [<!ENTITY e \"v&#65;\"><!ENTITY f \"&e;\">]><d n=12 s='q &amp; r'>&e;&f;&lt;&#x1F600;"
    u"<![CDATA[raw ]] > text]]><?pi data?><e/><E></e></d>",
    u"<Layer Name=\"L\" Version=3><Points>1,2,3, 4,5,6</Points><Font Name=\"A\" Height=\"12.00\"/>"
    u"<Text>line one\r\nline two</Text></LAYER>",
};

const char16_t kSpecial[] = u"<>/&;=\"'![]-?#x01 \r\n\t\xFEFF\xD800\xDC00";

std::u16string Mutate(std::u16string s, std::mt19937& rng) {
  int edits = 1 + static_cast<int>(rng() % 8);
  for (int k = 0; k < edits; ++k) {
    size_t n = s.size();
    size_t at = n ? rng() % n : 0;
    switch (rng() % 6) {
      case 0:  // replace one unit by a special one
        if (n) s[at] = kSpecial[rng() % (sizeof kSpecial / sizeof kSpecial[0] - 1)];
        break;
      case 1:  // insert a special unit
        s.insert(s.begin() + static_cast<long>(at), kSpecial[rng() % (sizeof kSpecial / sizeof kSpecial[0] - 1)]);
        break;
      case 2:  // delete a run
        if (n) s.erase(at, 1 + rng() % 8);
        break;
      case 3: {  // duplicate a slice
        if (!n) break;
        size_t len = 1 + rng() % 24;
        std::u16string slice = s.substr(at, len);
        s.insert(rng() % (s.size() + 1), slice);
        break;
      }
      case 4:  // truncate
        s.resize(at);
        break;
      default:  // a random unit
        if (n) s[at] = static_cast<char16_t>(1 + rng() % 0xFFFE);
        break;
    }
  }
  return s;
}

struct Skipper : HxXmlParserEx {
  int OnStartElement(COXParserElement* e, int) override { return e->GetName().size() == 1; }
  int OnElement(COXParserElement* e, int d) override { return (d + static_cast<int>(e->GetName().size())) % 3 == 0; }
};

TEST(HxXmlParserMutation, RandomMutationsNeverCrash) {
  std::mt19937 rng(20240305u);
  int ok = 0;
  for (int i = 0; i < 2500; ++i) {
    std::u16string doc = Mutate(kSeeds[i % 3], rng);
    HxMemFile errors;
    HxXmlParser p;
    p.SetErrorFile(&errors);
    int r = p.ParseText(doc.c_str());
    ASSERT_TRUE(r == 0 || r == 1);
    ok += r;
    if (i % 5 == 0) {
      Skipper s;
      r = s.ParseText(doc.c_str());
      ASSERT_TRUE(r == 0 || r == 1);
      // Stream mode over the UTF-8 bytes of the same document.
      std::string bytes = N(doc);
      HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
      r = s.ParseFile(&file);
      ASSERT_TRUE(r == 0 || r == 1);
    }
    if (i % 7 == 0) {
      HxXmlObject tree;
      std::string bytes = N(doc);
      tree.LoadKeysFromBuffer(bytes.data(), bytes.size());
      tree.LoadFromBuffer(bytes.data(), bytes.size());
    }
  }
  EXPECT_GT(ok, 0);  // some mutations stay well-formed enough to parse
}

}  // namespace
