/*
 * Checks which characters count as written variants of one another, by sample pairs and by walking
 * the whole group table. The table is one string of groups separated by spaces, and a group's
 * first character represents it.
 */
#include "util/HxVariant.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

TEST(HxVariant, PairsOfTheTable) {
  struct Case { char16_t a, b; int same; };
  const Case cases[] = {
    {u'剣', u'劔', 1}, {u'劔', u'剱', 1}, {u'劒', u'釼', 1}, {u'剣', u'検', 0},
    {u'韻', u'韵', 1}, {u'麸', u'麩', 1}, {u'体', u'體', 1}, {u'躰', u'軆', 1},
    {u'学', u'斈', 1}, {u'畳', u'疂', 1}, {u'辺', u'邉', 1}, {u'弁', u'辯', 1},
    {u'崎', u'嵜', 1}, {u'桜', u'櫻', 1}, {u'国', u'國', 1}, {u'高', u'髙', 0},
    {u'東', u'東', 1}, {u'東', u'京', 0}, {u'a', u'A', 0}, {u'亜', u'悪', 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HxSameVariant(c.a, c.b), c.same) << static_cast<int>(c.a) << " " << static_cast<int>(c.b);
    // The relation must hold in both orders.
    EXPECT_EQ(HxSameVariant(c.b, c.a), c.same);
  }
}

TEST(HxVariant, RememberedPairDoesNotLeakIntoOtherPairs) {
  // The two calls share their first character, so an answer remembered from the first must not be
  // reused for the second.
  EXPECT_EQ(HxSameVariant(u'剣', u'劔'), 1);
  EXPECT_EQ(HxSameVariant(u'剣', u'検'), 0);
  EXPECT_EQ(HxSameVariant(0, u'剣'), 0);
}

TEST(HxVariant, TableHolds557GroupsOf1155Characters) {
  std::map<size_t, int> sizes;
  std::set<char16_t> members;
  std::u16string group;
  for (const char16_t* p = kHxVariantGroups;; ++p) {
    // The terminator closes a group just as a space does, so the last group is checked before the
    // loop ends.
    if (*p == u' ' || *p == 0) {
      if (!group.empty()) ++sizes[group.size()];
      for (char16_t c : group) {
        // A failed insert means that the character is already in a group; groups must not overlap,
        // or its representative would be ambiguous.
        EXPECT_TRUE(members.insert(c).second) << "twice: " << static_cast<int>(c);
        EXPECT_EQ(HxVariantRepresentative(c), group[0]);
      }
      group.clear();
      if (*p == 0) break;
    } else {
      group.push_back(*p);
    }
  }
  EXPECT_EQ(members.size(), 1155u);
  // The sizes agree with the totals: 523 + 30 + 2 + 1 + 1 is 557 groups, and 1046 + 90 + 8 + 5 + 6
  // is 1155 characters.
  const std::map<size_t, int> expected{{2, 523}, {3, 30}, {4, 2}, {5, 1}, {6, 1}};
  EXPECT_EQ(sizes, expected);
}

TEST(HxVariant, TextsCompareTheirFirstCharacters) {
  EXPECT_EQ(HxSameVariantText(u"國立", u"国土"), 1);
  EXPECT_EQ(HxSameVariantText(u"國", nullptr), 0);
  EXPECT_EQ(HxSameVariantText(u"", u""), 1);
}
