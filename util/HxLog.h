// The library's process-wide log: one text file of time-stamped lines
// "YYYY/MM/DD hh:mm:ss  message" ending in CR LF, messages in UTF-8, every
// line written under one lock. Control characters inside a message are
// escaped (\r, \n, \t, \xHH), so a message cannot forge a line.
// Never pass a password, key or connection string with a password to it.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"
#include "util/HxFormat.h"

// Opens (appending) the log; a null or empty path gives the module's name with
// ".log" beside it. The level is kept whether or not the file opened.
BOOL HxLogOpen(const char16_t* path, int level);
BOOL HxLogClose();
void HxLogSetLevel(int configuredLevel, int flushSwitch);
void HxLogGetLevel(int* configuredLevel, int* flushSwitch);
BOOL HxLogFlush();
BOOL HxLogIsOpen();

namespace hx_log {
// HxLogPrint's body, reading C variadic arguments.
BOOL PrintArgs(const char16_t* format, ...);
}  // namespace hx_log

// Formatted with the library's wide printf-style formatting, the arguments
// checked against the format as HxFormat checks them.
template <class... Args>
BOOL HxLogPrint(HxFormatString<Args...> format, Args... args) {
  return hx_log::PrintArgs(format.Text(), args...);
}
// The text itself as the message.
BOOL HxLogPrintA(const char16_t* text);
// Narrow printf-style formatting; the bytes are written unconverted.
BOOL HxLogPrintNarrow(const char* format, ...) __attribute__((format(printf, 1, 2)));
BOOL HxLogWriteNarrow(const char* text);
// The bytes of a message with control characters escaped (\r, \n, \t, \xHH).
std::string HxLogEscape(const std::string& bytes);

// "%s:%04d" of the text and the number.
BOOL HxLogPrintTextNumber(const char16_t* text, int number);
