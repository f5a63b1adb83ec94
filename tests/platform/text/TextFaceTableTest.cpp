#include "platform/text/TextFaceTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// A face name outside the table goes to fontconfig as UTF-8, whatever its
// script; an unpaired surrogate becomes U+FFFD.
TEST(TextFaceTable, UnknownFaceNameIsTriedAsUtf8) {
  struct Case {
    std::u16string name;
    std::string utf8;
  };
  const Case cases[] = {
      {u"Plain Face", "Plain Face"},
      {u"Caf\u00E9 Sans", "Caf\xC3\xA9 Sans"},
      {u"\u6E38\u660E\u671D Pro", "\xE6\xB8\xB8\xE6\x98\x8E\xE6\x9C\x9D Pro"},
      {u"Emoji \U0001F600", "Emoji \xF0\x9F\x98\x80"},
      {std::u16string(u"Cut ") + char16_t(0xD83D) + u"x", "Cut \xEF\xBF\xBDx"},
      {std::u16string(u"Low ") + char16_t(0xDE00), "Low \xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    const auto got = TextFaceCandidates(c.name, ANSI_CHARSET);
    EXPECT_NE(std::find(got.begin(), got.end(), c.utf8), got.end()) << c.utf8;
  }
}
