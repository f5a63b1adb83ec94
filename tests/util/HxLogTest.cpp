/*
 * Drives the process-wide log through real files: a test opens one in its own directory, prints,
 * closes the log and then reads the bytes back. The open log and its level are shared between the
 * tests, so a test that moves the level away from 1, 1 sets it back before it ends. The close
 * comes before the read, so the comparison sees the finished file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "HxTestDir.h"
#include "util/HxLog.h"
#include "util/HxPath.h"

TEST(HxLog, NothingBeforeOpen) {
  // Closes whatever an earlier test in the same process may have left open; otherwise the print
  // below could succeed.
  HxLogClose();
  EXPECT_FALSE(HxLogPrintA(u"x"));
}

TEST(HxLog, LineFormatIsUtf8WithCrLf) {
  HxTestDir dir;
  ASSERT_TRUE(HxLogOpen(dir.WPath("a.log").c_str(), 1));
  EXPECT_TRUE(HxLogPrintA(u"\u5730\u56F3 ok"));
  EXPECT_TRUE(HxLogPrintTextNumber(u"abc", 7));
  EXPECT_TRUE(HxLogPrint(u"%s=%d %hs", u"n", 42, "narrow"));
  EXPECT_TRUE(HxLogClose());
  EXPECT_FALSE(HxLogClose());
  std::string text = dir.Read("a.log");
  // Every line: "dddd/dd/dd dd:dd:dd  message" CR LF.
  const std::string shape = "dddd/dd/dd dd:dd:dd  ";
  std::vector<std::string> messages;
  size_t pos = 0;
  // A missing final CR LF, or a bare LF at the end of the text, leaves find without a hit and
  // stops the test instead of looping on.
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(pos, end - pos);
    // Has to hold before the loop below, which indexes the line by positions of the shape.
    ASSERT_GE(line.size(), shape.size());
    for (size_t i = 0; i < shape.size(); ++i)
      EXPECT_TRUE(shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i]) << line;
    messages.push_back(line.substr(shape.size()));
    pos = end + 2;
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"\xE5\x9C\xB0\xE5\x9B\xB3 ok", "abc:0007", "n=42 narrow"}));
}

TEST(HxLog, LevelsFilterLines) {
  HxTestDir dir;
  HxLogSetLevel(1, 1);
  ASSERT_TRUE(HxLogOpen(dir.WPath("b.log").c_str(), 2));
  EXPECT_FALSE(HxLogPrintA(u"held back"));
  // The log stays open across this change, so the next line passes only if the level is looked up
  // at each print and not fixed when the log is opened.
  HxLogSetLevel(2, 1);
  EXPECT_TRUE(HxLogPrintA(u"through"));
  HxLogClose();
  HxLogSetLevel(1, 1);
  EXPECT_EQ(dir.Read("b.log").find("held back"), std::string::npos);
  EXPECT_NE(dir.Read("b.log").find("through"), std::string::npos);
}

// An empty path opens the module's own name with ".log" beside it; a log
// opened with level 0 or 1 writes under the configured level 1.
TEST(HxLog, EmptyPathOpensTheModulesLogAndLevelsUpToTheConfiguredOneWrite) {
  HxTestDir dir;
  HxSetModulePath(dir.WPath("mod.so").c_str());
  HxLogSetLevel(1, 1);
  for (const int level : {0, 1}) {
    ASSERT_TRUE(HxLogOpen(u"", level));
    EXPECT_TRUE(HxLogPrintA(u"beside the module"));
    HxLogClose();
  }
  HxSetModulePath(nullptr);
  const std::string text = dir.Read("mod.log");
  // Two rounds with one line each: a count of 2 also shows that the second open appended and did
  // not truncate.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST(HxLog, ControlCharactersCannotForgeALine) {
  HxTestDir dir;
  ASSERT_TRUE(HxLogOpen(dir.WPath("c.log").c_str(), 1));
  HxLogPrintA(u"user\r\n2024/01/01 00:00:00  forged");
  HxLogClose();
  std::string text = dir.Read("c.log");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  // The CR and LF inside the message arrive as backslash letters, so the made-up time stamp stays
  // in the middle of the one real line.
  EXPECT_NE(text.find("user\\r\\n2024"), std::string::npos);
}

TEST(HxLog, LinesFromManyThreadsStayWholeWhileTheLevelChanges) {
  HxTestDir dir;
  HxLogSetLevel(1, 1);
  ASSERT_TRUE(HxLogOpen(dir.WPath("t.log").c_str(), 1));
  const std::string message = "worker line with some length to it";
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&] {
      // The result is ignored because the main thread keeps switching the level between 0 and 1,
      // and a line may rightly be dropped. That is also why the test does not count lines.
      for (int i = 0; i < 200; ++i) HxLogWriteNarrow(message.c_str());
    });
  for (int i = 0; i < 200; ++i) {
    HxLogSetLevel(i % 2, i % 3 == 0);
    int level = 0, flush = 0;
    HxLogGetLevel(&level, &flush);
    HxLogIsOpen();
    if (i % 50 == 0) {
      EXPECT_TRUE(HxLogOpen(dir.WPath("t.log").c_str(), 1));  // appends to the same file
    }
  }
  // Joins before the close, so no worker is still printing, and the captured message outlives its
  // users.
  for (auto& w : workers) w.join();
  HxLogClose();
  HxLogSetLevel(1, 1);
  std::string text = dir.Read("t.log");
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    // 21 is the length of the stamp: 10 for the date, a space, 8 for the time and two spaces. Two
    // interleaved lines would differ from the message here.
    EXPECT_EQ(text.substr(pos + 21, end - pos - 21), message);
    pos = end + 2;
  }
}
