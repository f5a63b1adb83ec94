/*
 * Answers millisecond tick counts from the steady clock, and keeps a last-error value that each
 * thread sets and reads for itself.
 */
#include "platform/win/WinTime.h"

#include <chrono>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

ULONGLONG GetTickCount64() {
  using namespace std::chrono;
  return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Only the low 32 bits are kept, so the count wraps to 0 after about 49.7 days; unsigned
// subtraction of two counts still gives shorter intervals correctly.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD dwError) { t_lastError = dwError; }
