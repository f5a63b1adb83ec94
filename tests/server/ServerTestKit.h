// Helpers of the server tests: the daily log pointed at a scratch folder with
// a fixed clock, and its lines read back.
#pragma once

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "server/ServerLog.h"
#include "server/ServerModule.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"
#include "util/HxWideText.h"

namespace servertest {

// 2026-03-14 10:20:30 local time.
inline std::tm FixedNow() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 2;
  t.tm_mday = 14;
  t.tm_hour = 10;
  t.tm_min = 20;
  t.tm_sec = 30;
  return t;
}

inline void NoSleep(int) {}

// Points the log at the folder with the fixed clock; puts everything back
// when it goes.
class ScopedLog {
public:
  explicit ScopedLog(const HxTestDir& dir) : m_dir(dir) {
    ServerLogSetPrefix(dir.WPath() + u"/");
    ServerLogSetClock(&FixedNow);
    ServerLogSetSleeper(&NoSleep);
  }
  ~ScopedLog() {
    ServerLogSetPrefix(u"");
    ServerLogSetClock(nullptr);
    ServerLogSetOpener(nullptr);
    ServerLogSetSleeper(nullptr);
  }
  static std::string FileName() { return "KvtSv1-2026-03-14.log"; }
  // The messages of the day's file (time stamp and user cut off).
  std::vector<std::string> Messages() const { return MessagesOf(m_dir.Read(FileName())); }

  static std::vector<std::string> MessagesOf(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(pos, end - pos);
      // "YYYY/MM/DD hh:mm:ss user message"
      const size_t user = line.find(' ', 20);
      out.push_back(user == std::string::npos ? line : line.substr(user + 1));
      pos = end + 2;
    }
    return out;
  }

  int Count(const std::string& message) const {
    int n = 0;
    for (const std::string& m : Messages()) n += m == message;
    return n;
  }

private:
  const HxTestDir& m_dir;
};

// A started server whose module file lies in a scratch folder (its settings
// file and daily log beside it) with the fixed clock; stopped, and the log
// and settings put back, when it goes.
class StartedModule {
public:
  explicit StartedModule(const std::string& settings) {
    folder.Write("KvtSv1.so", "module");
    folder.Write("KvtSv1.ini", settings);
    ServerLogSetClock(&FixedNow);
    ServerStartOptions options;
    options.modulePath = folder.WPath("KvtSv1.so");
    started = ServerModule::Start(options);
  }
  ~StartedModule() {
    if (ServerModule::IsStarted()) ServerModule::Stop();
    ServerLogSetPrefix(u"");
    ServerLogSetClock(nullptr);
    HxConfSetTarget(nullptr);
  }
  StartedModule(const StartedModule&) = delete;
  StartedModule& operator=(const StartedModule&) = delete;
  // The messages of the day's log.
  std::vector<std::string> Messages() const { return ScopedLog::MessagesOf(folder.Read(ScopedLog::FileName())); }
  HxTestDir folder;
  bool started = false;
};

}  // namespace servertest
