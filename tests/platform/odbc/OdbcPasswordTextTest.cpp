// The password of a connection string, whatever the spelling of its key
// ("PWD", "Password", any letter case, a braced value holding ";"), is masked
// where a string is shown and dropped where a string is kept.
#include <gtest/gtest.h>

#include "platform/odbc/OdbcConnect.h"
#include "platform/win/WinUtf8.h"

namespace {

struct Case {
  const char16_t* connect;
  const char16_t* masked;
  const char16_t* dropped;
};

const Case kCases[] = {
    {u"Driver={X};PWD=secret;UID=u", u"Driver={X};PWD=****;UID=u", u"Driver={X};UID=u"},
    {u"Driver={X};pwd=secret", u"Driver={X};pwd=****", u"Driver={X};"},
    {u"Password=secret;Server=h", u"Password=****;Server=h", u"Server=h"},
    {u"Uid=u;pAsSwOrD=secret;Server=h", u"Uid=u;pAsSwOrD=****;Server=h", u"Uid=u;Server=h"},
    {u"Uid=u;PASSWORD={se;cr}}et};Server=h", u"Uid=u;PASSWORD=****;Server=h", u"Uid=u;Server=h"},
    {u"PwD=a;Password=b", u"PwD=****;Password=****", u""},
    {u"Driver={X};Uid=u", u"Driver={X};Uid=u", u"Driver={X};Uid=u"},
};

}  // namespace

TEST(OdbcPasswordText, EverySpellingOfThePasswordKeyIsMaskedAndDropped) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(WinUtf8FromU16(c.connect));
    EXPECT_EQ(OdbcMaskPassword(c.connect), c.masked);
    EXPECT_EQ(OdbcDropPassword(c.connect), c.dropped);
    const std::u16string masked = OdbcMaskPassword(c.connect), dropped = OdbcDropPassword(c.connect);
    for (const char16_t* secret : {u"secret", u"se;cr", u"=a", u"=b"}) {
      EXPECT_EQ(masked.find(secret), std::u16string::npos);
      EXPECT_EQ(dropped.find(secret), std::u16string::npos);
    }
  }
}
