// How much the resident memory of a process grows at its peak while it does
// one piece of work: the work runs in a forked child, which reports the rise
// of its own peak (getrusage's ru_maxrss) over the peak after a warm-up (what
// the first use of a library costs once, such as loading its tables) and
// the work's answer through a pipe. Threads of the test program (a test
// server) keep running in the parent.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

namespace testproc {

struct PeakGrowth {
  bool ran = false;       // the child reported
  bool answer = false;    // what the work answered
  int64_t bytes = 0;      // the rise of the peak resident size
};

inline PeakGrowth PeakGrowthOf(const std::function<bool()>& work, const std::function<void()>& warmUp = {}) {
  PeakGrowth out;
  int fds[2];
  if (::pipe(fds) != 0) return out;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (warmUp) warmUp();
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const bool answer = work();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const int64_t report[2] = {answer ? 1 : 0, (static_cast<int64_t>(after.ru_maxrss) - before.ru_maxrss) * 1024};
    const bool written = ::write(fds[1], report, sizeof report) == static_cast<ssize_t>(sizeof report);
    ::_exit(written ? 0 : 1);  // no exit handlers of the test program in the child
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return out;
  }
  int64_t report[2] = {0, 0};
  out.ran = ::read(fds[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  out.answer = report[0] != 0;
  out.bytes = report[1];
  return out;
}

}  // namespace testproc
