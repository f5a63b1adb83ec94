// The server's daily log: one file per local calendar day,
// "<prefix>KvtSv1-YYYY-MM-DD.log", lines "YYYY/MM/DD hh:mm:ss <user> <message>"
// ending in CR LF. Lines are UTF-8; control characters inside a message are
// written as visible escapes (\r, \n, \t, \xHH), so one call is one line.
// Each line is one write(2) on a descriptor opened with O_APPEND, so threads
// and processes sharing the file never split or overwrite each other's lines.
// The day's file stays open while its path leads to it; one moved away or
// removed is made again by the next line.
#pragma once

#include <ctime>
#include <string>

#include "util/HxFormat.h"

// The folder prefix (normally ending with a separator) and the level that
// start-up sets; before the prefix is set nothing is logged.
void ServerLogSetPrefix(const std::u16string& prefix);
std::u16string ServerLogPrefix();
void ServerLogSetLevel(int level);
int ServerLogLevel();

namespace server_log {
// WriteLog's body, reading C variadic arguments.
void WriteLogArgs(const char16_t* format, ...);
}  // namespace server_log

// Appends one formatted line (the wide formatter of util/HxFormat.h, its
// arguments checked against the format in the same way). A text holding
// outside data goes in as the argument of "%s", never as the format.
template <class... Args>
void WriteLog(HxFormatString<Args...> format, Args... args) {
  server_log::WriteLogArgs(format.Text(), args...);
}
// The finished text itself as the message.
void WriteLogText(const std::u16string& message);

// The prefix to log under: `prefix` when its folder exists or could be
// made, else one in the system's temporary folder. `note` gets one line
// for the operator when the folder was missing (made, or the fallback
// named), else stays empty.
std::u16string ServerLogUsablePrefix(const std::u16string& prefix, std::string* note);

// The file name of the day `local` falls on, for the current prefix.
std::u16string ServerLogFileName(const std::tm& local);

// Replaceable pieces for tests; a null argument puts back the real one.
// The local time of the call.
using ServerLogClock = std::tm (*)();
// Opens the system path for appending: a descriptor, or -1.
using ServerLogOpener = int (*)(const char* osPath);
// Waits between two attempts at opening.
using ServerLogSleeper = void (*)(int milliseconds);
void ServerLogSetClock(ServerLogClock clock);
void ServerLogSetOpener(ServerLogOpener opener);
void ServerLogSetSleeper(ServerLogSleeper sleeper);

// The attempts at opening a day's file before a line is dropped.
constexpr int kServerLogOpenAttempts = 20;
