// Why the last failed load of this thread failed, in words: the reader that
// refuses a file names the byte and block where it stopped, and the caller
// that reports the failure (a log line, a page's message) takes it from here.
// Loads that succeed leave the reason as it was before them.
#pragma once

#include <string>

// Records the reason of a refused load (the last one recorded wins).
void DocSetLoadReason(std::u16string reason);
// The recorded reason; empty when none was recorded since the last clear.
const std::u16string& DocLoadReason();
void DocClearLoadReason();

// A reason for a load error code when the reader gave none.
std::u16string DocLoadErrorText(int error);

// Keeps the reason of an outer load across an inner one: the inner load
// starts with no reason, and when it succeeds the outer reason comes back.
class DocLoadReasonScope {
public:
  DocLoadReasonScope();
  ~DocLoadReasonScope();
  DocLoadReasonScope(const DocLoadReasonScope&) = delete;
  DocLoadReasonScope& operator=(const DocLoadReasonScope&) = delete;
  // The inner load failed: its reason stays (or one from the code).
  void Failed(int error);

private:
  std::u16string m_outer;
  bool m_failed = false;
};
