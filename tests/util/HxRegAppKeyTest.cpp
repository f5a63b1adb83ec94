/*
 * Checks registry helpers from two sides: keys and values are planted or inspected directly in the
 * user's RegKeyTree, while the functions under test address the same data by company, product and
 * section. The tree is shared by the whole process, so the tests that store data work under
 * different product names and do not meet each other's leftovers. Tree() fixes the configuration
 * folder before it first asks for the tree, which is why tests that plant values fetch it through
 * that function.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "HxTestDir.h"
#include "platform/reg/RegKeyTree.h"
#include "util/HxWinShell.h"

namespace {
// Its one instance is static, so the folder lasts until the process ends and outlives the tests.
// The final 1 given to setenv replaces a value that is already set.
struct UserTree {
  HxTestDir dir;
  // The tree file is chosen at first use; point it here when this test comes first.
  UserTree() { setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1); }
};
// A part of a key path for a failure message ("(null)" for a missing one).
std::string Part(const char16_t* s) {
  if (!s) return "(null)";
  std::string out;
  // A UTF-16 unit of 0x80 or more becomes one '?', so a surrogate pair shows as two.
  for (; *s; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
  return out;
}
RegKeyTree& Tree() {
  // The constructor runs on the first call only, and before User() below. Swapping the two lines
  // could let the tree choose its file before the folder is set.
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
  // Each row spoils a single part and leaves the other two usable: null, empty, a parent step, or
  // a leading backslash. A null result can therefore be put down to that part.
  const Case cases[] = {{nullptr, u"P", u"S"}, {u"C", u"", u"S"}, {u"C", u"P", nullptr},
                        {u"..", u"P", u"S"},   {u"C", u"P", u"..\\..\\Other"}, {u"C", u"\\P", u"S"}};
  for (const Case& c : cases) {
    HxRegHandle h = HxOpenAppSectionKey(c.company, c.product, c.section);
    EXPECT_EQ(h, nullptr);
    // The handle is expected to be null here, so this also exercises closing a null handle.
    HxRegCloseKey(h);
  }
}

TEST(HxRegDeleteTree, RemovesNestedKeysAndAnswersOneForMissing) {
  // Both names of the removal, the application area's and the registry helpers'.
  struct Removal {
    const char* name;
    int (*remove)(HxRegHandle, const char16_t*);
  };
  const Removal removals[] = {{"HxRegDeleteTree", HxRegDeleteTree}, {"HxRegRemoveTree", HxRegRemoveTree}};
  for (const Removal& r : removals) {
    SCOPED_TRACE(r.name);
    RegKeyTree& tree = Tree();
    // Planted anew in each round, because the previous removal has already taken these keys.
    tree.SetValue(u"Software\\KeyCo\\Del\\A", u"v", u"1");
    tree.SetValue(u"Software\\KeyCo\\Del\\A\\B\\C", u"v", u"2");
    // "Delete" starts with the letters of "Del". A removal that compared path text by prefix
    // instead of whole key names would take this key along.
    tree.SetValue(u"Software\\KeyCo\\Delete", u"v", u"keep");
    HxRegHandle product = HxOpenAppKey(u"KeyCo", u"Del");
    EXPECT_EQ(r.remove(product, u"A"), 1);
    EXPECT_FALSE(tree.GetValue(u"Software\\KeyCo\\Del\\A\\B\\C", u"v"));
    EXPECT_FALSE(tree.GetValue(u"Software\\KeyCo\\Del\\A", u"v"));
    // A key that is already absent counts as removed and gives 1, while a parent step or a null
    // name is refused with 0.
    EXPECT_EQ(r.remove(product, u"Missing"), 1);
    EXPECT_EQ(r.remove(product, u".."), 0);
    EXPECT_EQ(r.remove(product, nullptr), 0);
    HxRegCloseKey(product);
    // Without a handle to start from, the path is spelled out from "Software".
    EXPECT_EQ(r.remove(nullptr, u"Software\\KeyCo\\Del"), 1);
    EXPECT_EQ(tree.GetValue(u"Software\\KeyCo\\Delete", u"v"), std::u16string(u"keep"));
  }
}

TEST(HxRegDeleteSubKeys, KeepsTheKeysOwnValues) {
  RegKeyTree& tree = Tree();
  tree.SetValue(u"Software\\KeyCo\\Sub\\Sec", u"own", u"1");
  tree.SetValue(u"Software\\KeyCo\\Sub\\Sec\\X", u"v", u"2");
  tree.SetValue(u"Software\\KeyCo\\Sub\\Sec\\Y\\Z", u"v", u"3");
  HxRegHandle section = HxOpenAppSectionKey(u"KeyCo", u"Sub", u"Sec");
  HxRegDeleteSubKeys(section);
  HxRegDeleteSubKeys(nullptr);
  EXPECT_EQ(tree.GetValue(u"Software\\KeyCo\\Sub\\Sec", u"own"), std::u16string(u"1"));
  EXPECT_FALSE(tree.GetValue(u"Software\\KeyCo\\Sub\\Sec\\X", u"v"));
  EXPECT_FALSE(tree.GetValue(u"Software\\KeyCo\\Sub\\Sec\\Y\\Z", u"v"));
  // The registry helpers' name of the same removal.
  tree.SetValue(u"Software\\KeyCo\\Sub\\Sec\\W", u"v", u"4");
  EXPECT_EQ(HxRegRemoveSubkeys(section), 1);
  EXPECT_EQ(HxRegRemoveSubkeys(nullptr), 0);
  HxRegCloseKey(section);
  EXPECT_EQ(tree.GetValue(u"Software\\KeyCo\\Sub\\Sec", u"own"), std::u16string(u"1"));
  EXPECT_FALSE(tree.GetValue(u"Software\\KeyCo\\Sub\\Sec\\W", u"v"));
}

TEST(HxRegValues, StringsNumbersAndDeletionsOfASection) {
  RegKeyTree& tree = Tree();
  std::u16string out;
  EXPECT_EQ(HxRegReadString(u"KeyCo", u"Val", u"Sec", u"missing", out, u"fallback"), 0);
  EXPECT_EQ(out, u"fallback");
  // The previous call left "fallback" in out, so an empty result shows that a null default clears
  // the string.
  EXPECT_EQ(HxRegReadString(u"KeyCo", u"Val", u"Sec", u"missing", out, nullptr), 0);
  EXPECT_EQ(out, u"");
  ASSERT_EQ(HxRegWriteString(u"KeyCo", u"Val", u"Sec", u"name", u"東京 tower"), 1);
  ASSERT_EQ(HxRegWriteInt(u"KeyCo", u"Val", u"Sec", u"count", -42), 1);
  EXPECT_EQ(HxRegReadString(u"KeyCo", u"Val", u"Sec", u"name", out, u"x"), 1);
  EXPECT_EQ(out, u"東京 tower");
  // A stored number can be read as a string and arrives as its decimal text.
  EXPECT_EQ(HxRegReadString(u"KeyCo", u"Val", u"Sec", u"count", out, nullptr), 1);
  EXPECT_EQ(out, u"-42");
  tree.SetValue(u"Software\\KeyCo\\Val\\Sec\\Child", u"v", u"1");
  EXPECT_EQ(HxRegDeleteSubKey(u"KeyCo", u"Val", u"Sec", u"Child"), 1);
  EXPECT_FALSE(tree.GetValue(u"Software\\KeyCo\\Val\\Sec\\Child", u"v"));
  EXPECT_EQ(tree.GetValue(u"Software\\KeyCo\\Val\\Sec", u"name"), std::u16string(u"東京 tower"));
  EXPECT_EQ(HxRegDeleteSection(u"KeyCo", u"Val", u"Sec"), 1);
  EXPECT_FALSE(tree.GetValue(u"Software\\KeyCo\\Val\\Sec", u"name"));
}

// A call that names no section (or a part that climbs out of its key) must not
// reach the keys above it: the product's other sections, the company's other
// products and the registrations under "Software" stay as they were.
TEST(HxRegValues, MissingOrEscapingPartsReachNothingAbove) {
  RegKeyTree& tree = Tree();
  // One key for each level a shortened path could hit: another section of the product, another
  // product of the company, and another key directly under "Software".
  const std::u16string kept[] = {u"Software\\KeyCo\\Guard\\Other", u"Software\\KeyCo\\Sibling", u"Software\\Classes\\Kvt"};
  for (const std::u16string& key : kept) tree.SetValue(key, u"v", u"keep");
  struct Case {
    const char16_t *company, *product, *section, *subKey;
  };
  // If absent parts were merely skipped when joining, the row with three nulls would name
  // Software\Classes and delete the Kvt key below it. Likewise Guard, "..", Sibling would resolve
  // to KeyCo\Sibling.
  const Case cases[] = {{u"KeyCo", u"Guard", nullptr, u"Other"}, {u"KeyCo", u"Guard", u"", u"Other"},
                        {u"KeyCo", nullptr, nullptr, u"Sibling"}, {nullptr, nullptr, nullptr, u"Classes"},
                        {u"KeyCo", u"Guard", u"..", u"Sibling"},  {u"KeyCo", u"\\Guard", u"Other", u"x"}};
  for (const Case& c : cases) {
    // Starts with other text, so the check below proves that a refused read still stores the
    // default.
    std::u16string out = u"old";
    EXPECT_EQ(HxRegDeleteSection(c.company, c.product, c.section), 0) << Part(c.section) << Part(c.subKey);
    EXPECT_EQ(HxRegDeleteSubKey(c.company, c.product, c.section, c.subKey), 0) << Part(c.section) << Part(c.subKey);
    EXPECT_EQ(HxRegWriteString(c.company, c.product, c.section, u"v", u"written"), 0) << Part(c.section);
    EXPECT_EQ(HxRegWriteInt(c.company, c.product, c.section, u"n", 1), 0) << Part(c.section);
    EXPECT_EQ(HxRegReadString(c.company, c.product, c.section, u"v", out, u"default"), 0) << Part(c.section);
    EXPECT_EQ(out, u"default");
  }
  // The cast is needed because a bare nullptr has a type of its own, and the element type of the
  // braced list could then not be deduced.
  for (const char16_t* subKey : {u"..\\..\\Sibling", u"", static_cast<const char16_t*>(nullptr), u"a\\\\b"})
    EXPECT_EQ(HxRegDeleteSubKey(u"KeyCo", u"Guard", u"Other", subKey), 0) << Part(subKey);
  for (const std::u16string& key : kept) EXPECT_EQ(tree.GetValue(key, u"v"), std::u16string(u"keep")) << Part(key.c_str());
}
