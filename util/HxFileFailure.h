// The last failure of the file layer on this thread, as its exception was
// thrown (the cause, the system's error and the file): for a caller that
// says why a save or a load failed after the code that caught the exception
// turned it into an error code.
#pragma once

#include <string>

struct HxFileFailure {
  int cause = 0;      // CFileException's cause; 0: none recorded
  long osError = -1;  // the Windows-style error, -1: none
  int systemError = 0;  // errno of the failed call, when the error came from one; 0: none
  std::u16string fileName;
};

void HxClearFileFailure();
HxFileFailure HxLastFileFailure();
// The reason of the last failure in words ("No space left on device"); empty when none was recorded.
std::u16string HxFileFailureText();

// Watches the writes to one descriptor on this thread while it lives: a
// writer whose steps may have swallowed the file layer's exception (a
// document's block writer that answers 0 to a caller that goes on) asks at
// the end whether every write went through before it puts the file in place.
class HxWriteWatch {
public:
  explicit HxWriteWatch(int fd);
  ~HxWriteWatch();
  HxWriteWatch(const HxWriteWatch&) = delete;
  HxWriteWatch& operator=(const HxWriteWatch&) = delete;
  // A write to the descriptor failed since the watch began.
  bool Failed() const { return m_failed; }

private:
  friend void HxNoteWriteFailure(int fd);
  int m_fd;
  bool m_failed = false;
  HxWriteWatch* m_outer;
};

// Called by the file layer when a write to `fd` fails.
void HxNoteWriteFailure(int fd);
