/*
 * Collects formatted messages in a memory file, or appends them to a file named after the day.
 * HxLogBuffer adds no line ending, and it formats before taking m_lock, so the lock covers just
 * the seek and the write. HxDailyLog keeps no file open between calls: each call builds the name
 * and the line, opens, writes and closes, and a line that finds no file goes to m_unwritten.
 */
#include "util/HxLogBuffer.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <thread>

#include "util/HxOsPath.h"
#include "platform/win/WinTime.h"
#include "util/HxEncoding.h"
#include "util/HxFormat.h"
#include "util/HxLog.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {
std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}
}  // namespace

void HxLogBuffer::PrintArgs(const char16_t* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  std::u16string message = HxFormatV(format, args);
  va_end(args);
  std::string bytes;
  if (m_bTimeStamp) {
    std::tm t = LocalNow();
    bytes = HxFormatA("%04d/%02d/%02d %02d:%02d:%02d  ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                      t.tm_min, t.tm_sec);
  }
  bytes += HxToString(message, HX_CP_OEMCP);
  std::lock_guard<std::mutex> lock(m_lock);
  m_text.SeekToEnd();
  m_text.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// Copies the other text under its lock and releases that before taking its own, so two buffers
// appended to each other cannot deadlock. Appending a buffer to itself does nothing.
void HxLogBuffer::Append(const HxLogBuffer& other) {
  if (&other == this) return;
  std::string bytes;
  {
    std::lock_guard<std::mutex> lock(other.m_lock);
    bytes.assign(reinterpret_cast<const char*>(other.m_text.GetBufferPtr()), other.m_text.GetLength());
  }
  std::lock_guard<std::mutex> lock(m_lock);
  m_text.SeekToEnd();
  m_text.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

BOOL HxLogBuffer::SaveToFile(const char16_t* path, const char16_t* mode) {
  if (!path || !*path) return FALSE;
  std::string os = HxOsPath(path);
  std::string m = HxAsciiFromU16(HxView(mode ? mode : u"wb"));
  FILE* f = nullptr;
  for (int i = 0; i < 20 && !f; ++i) {
    f = os.empty() ? nullptr : std::fopen(os.c_str(), m.c_str());
    // Also waits after the last try, so a path that never opens costs 20 * 150 ms = 3 s before
    // FALSE.
    if (!f) std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  if (!f) return FALSE;
  if (m_text.GetLength()) std::fwrite(m_text.GetBufferPtr(), 1, m_text.GetLength(), f);
  std::fclose(f);
  return TRUE;
}

void HxLogBuffer::GetText(std::u16string& out) const {
  std::lock_guard<std::mutex> lock(m_lock);
  out = HxToWString(std::string_view(reinterpret_cast<const char*>(m_text.GetBufferPtr()), m_text.GetLength()),
                    HX_CP_OEMCP);
}

HxDailyLog::HxDailyLog(const char16_t* folder, const char16_t* prefix) {
  // Without a folder m_strFolder stays empty, and PrintArgs then drops the message.
  if (folder && *folder) {
    m_strFolder = folder;
    HxAppendBackslash(m_strFolder);
  }
  if (prefix && *prefix) m_strPrefix = prefix;
}

void HxDailyLog::PrintArgs(const char16_t* format, ...) {
  if (m_strFolder.empty() || !format) return;
  va_list args;
  va_start(args, format);
  std::u16string message = HxFormatV(format, args);
  va_end(args);
  // One reading of the clock serves both the file name and the stamp, so a line written around
  // midnight lands in the file of its own date.
  std::tm t = LocalNow();
  std::u16string name = HxFormat(u"%s%s%04d-%02d-%02d.log", m_strFolder.c_str(), m_strPrefix.c_str(),
                                 t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  std::u16string line = HxFormat(u"%04d/%02d/%02d %02d:%02d:%02d %s %s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                 t.tm_hour, t.tm_min, t.tm_sec, m_strTag.c_str(), message.c_str());
  std::string os = HxOsPath(name);
  FILE* f = nullptr;
  for (int i = 0; i < 20 && !f; ++i) {
    f = os.empty() ? nullptr : std::fopen(os.c_str(), "ab");
    // Waits 1 to 64 ms, taken from the low six bits of the tick count (tick 1000 gives 40 + 1 = 41
    // ms), so competing processes are less likely to retry in step.
    if (!f) std::this_thread::sleep_for(std::chrono::milliseconds((GetTickCount() & 0x3F) + 1));
  }
  if (f) {
    // Escaped before the CR LF is added, so a line break inside the message cannot split the line.
    std::string bytes = HxLogEscape(HxToString(line, HX_CP_ACP)) + "\r\n";
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return;
  }
  m_unwritten.Add(line);
  if (m_unwritten.GetSize() > 100) m_unwritten.RemoveAt(0);
}
