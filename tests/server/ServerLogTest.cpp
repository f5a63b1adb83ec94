#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "ServerTestKit.h"

using servertest::ScopedLog;

namespace {

std::atomic<int> g_logOpenCalls{0};
std::atomic<int> g_logFailuresLeft{0};

int FailingThenOpen(const char* path) {
  ++g_logOpenCalls;
  if (g_logFailuresLeft.fetch_sub(1) > 0) return -1;
  return ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

std::tm g_logNow;
std::tm LogTestClock() { return g_logNow; }

}  // namespace

TEST(ServerLog, NothingBeforeThePrefixIsSet) {
  HxTestDir dir;
  ServerLogSetPrefix(u"");
  WriteLog(u"lost");
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(ServerLog, LineShapeFileNameAndUtf8) {
  HxTestDir dir;
  ScopedLog log(dir);
  WriteLog(u"%s <%d>", u"\u5730\u56F3 100%", 7);
  const std::string text = dir.Read(ScopedLog::FileName());
  const std::string message = " \xE5\x9C\xB0\xE5\x9B\xB3 100% <7>\r\n";
  ASSERT_GT(text.size(), 20 + message.size()) << text;
  EXPECT_EQ(text.substr(0, 20), "2026/03/14 10:20:30 ");
  const std::string user = text.substr(20, text.size() - 20 - message.size());
  EXPECT_EQ(user.find_first_of(" \r\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - message.size()), message);
}

TEST(ServerLog, ControlCharactersBecomeVisibleEscapes) {
  HxTestDir dir;
  ScopedLog log(dir);
  WriteLog(u"%s", u"a\r\nforged line\tb\x01");
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"a\\r\\nforged line\\tb\\x01"}));
  WriteLog(nullptr);  // writes nothing
  EXPECT_EQ(log.Messages().size(), 1u);
}

TEST(ServerLog, OneAtSignPerFailedOpen) {
  HxTestDir dir;
  ScopedLog log(dir);
  ServerLogSetOpener(&FailingThenOpen);
  g_logOpenCalls = 0;
  g_logFailuresLeft = 2;
  WriteLog(u"retried");
  EXPECT_EQ(g_logOpenCalls.load(), 3);
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"retried@@"}));
}

TEST(ServerLog, LineDroppedAfterTwentyFailures) {
  HxTestDir dir;
  ScopedLog log(dir);
  ServerLogSetOpener(&FailingThenOpen);
  g_logOpenCalls = 0;
  g_logFailuresLeft = 20;
  WriteLog(u"dropped");
  EXPECT_EQ(g_logOpenCalls.load(), kServerLogOpenAttempts);
  EXPECT_FALSE(dir.Exists(ScopedLog::FileName()));
  g_logFailuresLeft = 19;  // the twentieth attempt succeeds
  WriteLog(u"late");
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"late" + std::string(19, '@')}));
}

namespace {
std::vector<int> g_logPauses;
void LogTestRecordPause(int milliseconds) { g_logPauses.push_back(milliseconds); }
}  // namespace

// Between two attempts at opening the writer waits 1 to 64 ms, a time that
// varies so that colliding writers spread out; after the last none.
TEST(ServerLog, PausesBetweenAttemptsStayWithinOneTo64Milliseconds) {
  HxTestDir dir;
  ScopedLog log(dir);
  ServerLogSetOpener(&FailingThenOpen);
  ServerLogSetSleeper(&LogTestRecordPause);
  g_logPauses.clear();
  g_logFailuresLeft = 1000;  // every attempt of both lines fails
  WriteLog(u"first");
  WriteLog(u"second");
  ASSERT_EQ(g_logPauses.size(), 2u * (kServerLogOpenAttempts - 1));
  std::set<int> distinct;
  for (int pause : g_logPauses) {
    EXPECT_GE(pause, 1);
    EXPECT_LE(pause, 64);
    distinct.insert(pause);
  }
  EXPECT_GT(distinct.size(), 1u) << "the pauses do not vary";
  g_logFailuresLeft = 0;
}

TEST(ServerLog, MissingFolderDropsTheLineAndReturns) {
  HxTestDir dir;
  ScopedLog log(dir);
  ServerLogSetPrefix(dir.WPath() + u"/no-such-folder/");
  WriteLog(u"nowhere");
  EXPECT_FALSE(dir.Exists("no-such-folder"));
}

// At start the log's folder is made when it is missing, or the fallback in
// the temporary folder is named; each case gives the operator one line.
TEST(ServerLog, AMissingLogFolderIsMadeOrTheFallbackNamed) {
  HxTestDir dir;
  std::string note;
  EXPECT_EQ(ServerLogUsablePrefix(dir.WPath() + u"/", &note), dir.WPath() + u"/");
  EXPECT_EQ(note, "");

  EXPECT_EQ(ServerLogUsablePrefix(dir.WPath() + u"/log/day-", &note), dir.WPath() + u"/log/day-");
  EXPECT_EQ(note, "the log folder " + dir.Path("log") + " was missing: made it");
  EXPECT_TRUE(dir.Exists("log"));

  // A folder under a plain file can never be made.
  dir.Write("plain", "x");
  const std::u16string fallback = ServerLogUsablePrefix(dir.WPath() + u"/plain/log/", &note);
  const std::string temp = std::filesystem::temp_directory_path().string();
  EXPECT_EQ(HxUtf8FromU16(fallback).rfind(temp, 0), 0u) << HxUtf8FromU16(fallback);
  EXPECT_EQ(note.rfind("the log folder " + dir.Path("plain/log") + " is missing and cannot be made (", 0), 0u) << note;
  EXPECT_NE(note.find("): logging to " + HxUtf8FromU16(fallback) + "KvtSv1-<date>.log instead"), std::string::npos)
      << note;
}

TEST(ServerLog, MidnightSplitsFilesByTheTimeOfTheCall) {
  HxTestDir dir;
  ScopedLog log(dir);
  ServerLogSetClock(&LogTestClock);
  g_logNow = servertest::FixedNow();
  g_logNow.tm_hour = 23, g_logNow.tm_min = 59, g_logNow.tm_sec = 59;
  WriteLog(u"before");
  g_logNow.tm_mday = 15, g_logNow.tm_hour = 0, g_logNow.tm_min = 0, g_logNow.tm_sec = 0;
  WriteLog(u"after");
  const std::string first = dir.Read("KvtSv1-2026-03-14.log");
  const std::string second = dir.Read("KvtSv1-2026-03-15.log");
  EXPECT_EQ(first.substr(0, 19), "2026/03/14 23:59:59");
  EXPECT_EQ(second.substr(0, 19), "2026/03/15 00:00:00");
  EXPECT_EQ(ScopedLog::MessagesOf(first), (std::vector<std::string>{"before"}));
  EXPECT_EQ(ScopedLog::MessagesOf(second), (std::vector<std::string>{"after"}));
}

TEST(ServerLog, ThreadsNeverSplitALine) {
  HxTestDir dir;
  ScopedLog log(dir);
  const std::u16string filler(300, u'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &filler] {
      for (int i = 0; i < 200; ++i) WriteLog(u"T%d-%03d %s", t, i, filler.c_str());
    });
  for (std::thread& th : threads) th.join();
  const std::vector<std::string> messages = log.Messages();
  ASSERT_EQ(messages.size(), 1600u);
  std::set<std::string> distinct;
  for (const std::string& m : messages) {
    ASSERT_EQ(m.size(), 307u) << m;
    ASSERT_EQ(m.substr(7), std::string(300, 'x')) << m;
    distinct.insert(m.substr(0, 7));
  }
  EXPECT_EQ(distinct.size(), 1600u);  // every line once, none cut or merged
}

// The day's file stays open between lines, yet a file moved away or removed
// (a rotation) gets the next lines in a new file of the day's name.
TEST(ServerLog, AFileMovedOrRemovedIsMadeAgain) {
  HxTestDir dir;
  ScopedLog log(dir);
  WriteLog(u"one");
  WriteLog(u"two");
  std::filesystem::rename(dir.Path(ScopedLog::FileName()), dir.Path("rotated.log"));
  WriteLog(u"three");
  EXPECT_EQ(ScopedLog::MessagesOf(dir.Read("rotated.log")), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"three"}));
  std::filesystem::remove(dir.Path(ScopedLog::FileName()));
  WriteLog(u"four");
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"four"}));
  // A file of the same name put in its place is written to, not the one it replaced.
  dir.Write("fresh.log", "");
  std::filesystem::rename(dir.Path("fresh.log"), dir.Path(ScopedLog::FileName()));
  WriteLog(u"five");
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"five"}));
}
