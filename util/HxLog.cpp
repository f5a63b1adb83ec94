/*
 * Turns messages into time-stamped lines of one process-wide file. A print function first asks
 * Passes, which reads only atomics, then prepares the text, and WriteLine escapes it and writes
 * the line under g_lock. HxLogOpen sets the level that the configured level of HxLogSetLevel must
 * reach, so the two together decide whether anything is written.
 */
#include "util/HxLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "util/HxWideText.h"
#include "util/HxFormat.h"
#include "util/HxPath.h"
#include "util/HxOsPath.h"

namespace {

// The file and the flush switch belong to the lock. The levels and the open
// flag are atomics as well, so that a message below the level costs no lock;
// WriteLine looks at the file again under the lock.
std::mutex g_lock;
FILE* g_file = nullptr;
int g_flush = 1;
std::atomic<bool> g_open{false};
std::atomic<int> g_logLevel{1};
std::atomic<int> g_configuredLevel{1};

// Both levels start at 1, so a log opened with level 1 writes at once; opened with level 3 it
// stays silent until HxLogSetLevel gives 3 or more.
bool Passes() {
  return g_open.load(std::memory_order_relaxed) &&
         g_configuredLevel.load(std::memory_order_relaxed) >= g_logLevel.load(std::memory_order_relaxed);
}

}  // namespace

std::string HxLogEscape(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Unsigned, since as signed char the bytes of multibyte UTF-8 would be negative and fall below
  // 0x20. Here 0x80 and up pass unchanged, while a NUL becomes \x00 and so cannot end the %s in
  // WriteLine early.
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

BOOL WriteLine(const std::string& message) {
  if (!Passes()) return FALSE;
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  std::string text = HxLogEscape(message);
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_file) return FALSE;
  std::fprintf(g_file, "%04d/%02d/%02d %02d:%02d:%02d  %s\r\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
               t.tm_min, t.tm_sec, text.c_str());
  // With the switch at 0, lines wait in the stdio buffer until it fills, HxLogFlush runs or the
  // file is closed.
  if (g_flush) std::fflush(g_file);
  return TRUE;
}

}  // namespace

BOOL HxLogOpen(const char16_t* path, int level) {
  // Takes g_lock itself, so it must run before the guard below: one thread cannot lock a
  // std::mutex twice. The old log is closed even if the new file then fails to open.
  HxLogClose();
  std::u16string p = path && *path ? std::u16string(path) : HxModulePath(nullptr, u".log", 0);
  FILE* f = std::fopen(HxOsPath(p).c_str(), "ab");
  std::lock_guard<std::mutex> lock(g_lock);
  g_logLevel = level;
  g_file = f;
  g_open = f != nullptr;
  return f != nullptr;
}

BOOL HxLogClose() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_file) return FALSE;
  std::fclose(g_file);
  g_file = nullptr;
  g_open = false;
  return TRUE;
}

BOOL HxLogIsOpen() { return g_open.load(); }

void HxLogSetLevel(int configuredLevel, int flushSwitch) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_configuredLevel = configuredLevel;
  g_flush = flushSwitch;
}

void HxLogGetLevel(int* configuredLevel, int* flushSwitch) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (configuredLevel) *configuredLevel = g_configuredLevel;
  if (flushSwitch) *flushSwitch = g_flush;
}

BOOL HxLogFlush() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_file) return FALSE;
  std::fflush(g_file);
  return TRUE;
}

BOOL hx_log::PrintArgs(const char16_t* format, ...) {
  if (!Passes() || !format) return FALSE;
  va_list args;
  va_start(args, format);
  std::u16string message = HxFormatV(format, args);
  va_end(args);
  return WriteLine(HxUtf8FromU16(message));
}

BOOL HxLogPrintA(const char16_t* text) {
  if (!Passes()) return FALSE;
  return WriteLine(text ? HxUtf8FromU16(text) : std::string());
}

BOOL HxLogPrintNarrow(const char* format, ...) {
  if (!Passes() || !format) return FALSE;
  va_list args;
  va_start(args, format);
  // The measuring call uses up its argument list, so it gets a copy and args stays fresh for the
  // second call.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The extra byte is the terminator, which lands on the string's own. On a formatting error (n <
  // 0) the message is empty and a line with just the time stamp is written.
  if (n > 0) std::vsnprintf(message.data(), message.size() + 1, format, args);
  va_end(args);
  return WriteLine(message);
}

BOOL HxLogWriteNarrow(const char* text) {
  if (!Passes()) return FALSE;
  return WriteLine(text ? text : "");
}

BOOL HxLogPrintTextNumber(const char16_t* text, int number) {
  if (!Passes()) return FALSE;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", number);
  return WriteLine(HxUtf8FromU16(text ? text : u"") + ":" + digits);
}
