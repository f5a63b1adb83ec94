#include <gtest/gtest.h>

#include <cstdlib>

#include "HxTestDir.h"
#include "platform/reg/RegKeyTree.h"
#include "util/HxWinShell.h"

namespace {
struct UserTree {
  HxTestDir dir;
  // The tree file is chosen at first use; point it here when this test comes first.
  UserTree() { setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1); }
};
RegKeyTree& Tree() {
  static UserTree once;
  return RegKeyTree::User();
}
}  // namespace

TEST(HxOpenAppKey, ProductAndSectionPaths) {
  Tree();
  HxRegHandle product = HxOpenAppKey(u"KeyCo", u"Prod");
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(HxRegKeyPath(product), u"Software\\KeyCo\\Prod");
  HxRegCloseKey(product);
  HxRegHandle section = HxOpenAppSectionKey(u"KeyCo", u"Prod", u"Sec");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(HxRegKeyPath(section), u"Software\\KeyCo\\Prod\\Sec");
  HxRegCloseKey(section);
}

TEST(HxOpenAppKey, MissingOrEscapingPartsGiveNull) {
  struct Case {
    const char16_t *company, *product, *section;
  };
  const Case cases[] = {{nullptr, u"P", u"S"}, {u"C", u"", u"S"}, {u"C", u"P", nullptr},
                        {u"..", u"P", u"S"},   {u"C", u"P", u"..\\..\\Other"}, {u"C", u"\\P", u"S"}};
  for (const Case& c : cases) {
    HxRegHandle h = HxOpenAppSectionKey(c.company, c.product, c.section);
    EXPECT_EQ(h, nullptr);
    HxRegCloseKey(h);
  }
}

TEST(HxRegDeleteTree, RemovesNestedKeysAndAnswersOneForMissing) {
  RegKeyTree& tree = Tree();
  tree.SetValue(u"Software\\KeyCo\\Del\\A", u"v", u"1");
  tree.SetValue(u"Software\\KeyCo\\Del\\A\\B\\C", u"v", u"2");
  tree.SetValue(u"Software\\KeyCo\\Delete", u"v", u"keep");
  HxRegHandle product = HxOpenAppKey(u"KeyCo", u"Del");
  EXPECT_EQ(HxRegDeleteTree(product, u"A"), 1);
  EXPECT_FALSE(tree.GetValue(u"Software\\KeyCo\\Del\\A\\B\\C", u"v"));
  EXPECT_FALSE(tree.GetValue(u"Software\\KeyCo\\Del\\A", u"v"));
  EXPECT_EQ(HxRegDeleteTree(product, u"Missing"), 1);
  EXPECT_EQ(HxRegDeleteTree(product, u".."), 0);
  EXPECT_EQ(HxRegDeleteTree(product, nullptr), 0);
  HxRegCloseKey(product);
  EXPECT_EQ(HxRegDeleteTree(nullptr, u"Software\\KeyCo\\Del"), 1);
  EXPECT_EQ(tree.GetValue(u"Software\\KeyCo\\Delete", u"v"), std::u16string(u"keep"));
}

TEST(HxRegDeleteSubKeys, KeepsTheKeysOwnValues) {
  RegKeyTree& tree = Tree();
  tree.SetValue(u"Software\\KeyCo\\Sub\\Sec", u"own", u"1");
  tree.SetValue(u"Software\\KeyCo\\Sub\\Sec\\X", u"v", u"2");
  tree.SetValue(u"Software\\KeyCo\\Sub\\Sec\\Y\\Z", u"v", u"3");
  HxRegHandle section = HxOpenAppSectionKey(u"KeyCo", u"Sub", u"Sec");
  HxRegDeleteSubKeys(section);
  HxRegDeleteSubKeys(nullptr);
  HxRegCloseKey(section);
  EXPECT_EQ(tree.GetValue(u"Software\\KeyCo\\Sub\\Sec", u"own"), std::u16string(u"1"));
  EXPECT_FALSE(tree.GetValue(u"Software\\KeyCo\\Sub\\Sec\\X", u"v"));
  EXPECT_FALSE(tree.GetValue(u"Software\\KeyCo\\Sub\\Sec\\Y\\Z", u"v"));
}
