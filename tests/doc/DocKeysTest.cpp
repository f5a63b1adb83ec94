#include "doc/DocKeys.h"

#include <gtest/gtest.h>

#include "util/HxConf.h"
#include "util/HxTestDir.h"

TEST(DocKeys, BuiltInKeysHaveTheirLengthsAndDiffer) {
  EXPECT_EQ(DocKeyBlock1792().size(), 11u);
  EXPECT_EQ(DocKeyBlock1538().size(), 11u);
  EXPECT_EQ(DocKeyLegacy().size(), 6u);
  EXPECT_NE(DocKeyBlock1792(), DocKeyBlock1538());
}

TEST(DocKeys, SettingReplacesTheDefaultOnlyWithAKeyOfTheRightLength) {
  HxTestDir dir;
  std::u16string before = HxConfGetTarget();
  HxConfSetTarget(dir.WPath("keys.ini").c_str());
  struct Case {
    const char16_t* stored;
    const char* expected;
  } cases[] = {
      {u"Abcdefghijk", "Abcdefghijk"},
      {u"short", "Default-Key"},
      {u"Abcdefghijkl", "Default-Key"},
      {u"Abcdefghij\u00e9", "Default-Key"},
      {nullptr, "Default-Key"},
  };
  for (const Case& c : cases) {
    if (c.stored)
      HxConfWriteString(u"DocKeys", u"TestKey", c.stored);
    else
      HxConfWriteString(u"DocKeys", u"TestKey", u"");
    EXPECT_EQ(DocKeyFromSettings(u"TestKey", "Default-Key", 11), c.expected);
  }
  HxConfSetTarget(before.c_str());
}
