/*
 * Checks a buffer that gathers stamped messages in memory until saved, and a log that writes to a
 * file named after the local date. Both stamps have a fixed length, so the text is found by
 * offset.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "HxTestDir.h"
#include "util/HxLogBuffer.h"

TEST(HxLogBuffer, MessagesWithoutLineEndsStayOnOneLine) {
  HxLogBuffer b;
  EXPECT_EQ(b.IsEmpty(), 1);
  b.Print(u"one");
  b.Print(u"%s", u"two \u5730");
  std::u16string text;
  b.GetText(text);
  // Each message carries a 21-character stamp: 21 + 3 + 21 = 45 is where the second text starts.
  ASSERT_EQ(text.size(), 21u + 3 + 21 + 5);
  EXPECT_EQ(text.substr(21, 3), u"one");
  EXPECT_EQ(text.substr(45), u"two \u5730");
  EXPECT_EQ(text.find(u'\n'), std::u16string::npos);
  HxTestDir dir;
  EXPECT_TRUE(b.SaveToFile(dir.WPath("buf.log").c_str(), u"wb"));
  // Offset 45 holds in bytes too, as only the last character takes two.
  EXPECT_EQ(dir.Read("buf.log").substr(45), "two \x92\x6E");  // the OEM code page (932)
  HxLogBuffer c;
  c.SetTimeStamp(0);
  c.Print(u"x");
  b.Append(c);
  b.GetText(text);
  EXPECT_EQ(text.back(), u'x');
  b.Clear();
  EXPECT_EQ(b.IsEmpty(), 1);
  EXPECT_FALSE(b.SaveToFile(u"", u"wb"));
}

TEST(HxDailyLog, WritesToTheFileOfTheDay) {
  HxTestDir dir;
  HxDailyLog log(dir.WPath().c_str(), u"app-");
  log.SetTag(u"TAG");
  log.Print(u"value %d", 5);
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char name[64];
  std::snprintf(name, sizeof name, "app-%04d-%02d-%02d.log", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  std::string text = dir.Read(name);
  ASSERT_GE(text.size(), 20u);
  // The stamp fills 19 characters, and this log ends the line itself.
  EXPECT_EQ(text.substr(19), " TAG value 5\r\n");
  HxDailyLog none(u"", u"x");
  none.Print(u"nothing");
  EXPECT_EQ(none.Unwritten().GetSize(), 0);
}
