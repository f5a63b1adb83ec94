// Runs a piece of test code in a forked child whose address space may grow
// only by a budget over what it already holds, so that a reader that does not
// bound its memory fails its test instead of exhausting the machine. The
// limit counts from the child's own size, so the address-sanitizer shadow
// (reserved at start-up, never touched in full) does not count against it.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

struct HxChildOutcome {
  bool finished = false;  // the function returned in the child (no crash, no kill, no memory abort)
  int answer = 0;         // what it returned
  std::string how;        // how the child ended, for messages
};

// The child's address-space size in bytes (VmSize), 0 when unknown.
inline uint64_t HxChildVmSize() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  unsigned long long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmSize: %llu kB", &kb) == 1) break;
  std::fclose(f);
  return static_cast<uint64_t>(kb) * 1024;
}

// Runs fn in a child limited to its current size plus budgetBytes. A child
// still busy after `stopSeconds` is ended (a safety net against a hang; a
// test never relies on it for its verdict).
inline HxChildOutcome HxRunWithMemoryBudget(const std::function<int()>& fn, uint64_t budgetBytes = 512ull << 20,
                                            unsigned stopSeconds = 120) {
  HxChildOutcome outcome;
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    outcome.how = "no pipe";
    return outcome;
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    outcome.how = "no fork";
    return outcome;
  }
  if (pid == 0) {
    ::close(pipeEnds[0]);
    const uint64_t base = HxChildVmSize();
    if (base == 0) ::_exit(3);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = base + budgetBytes;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(4);
    ::alarm(stopSeconds);
    const int answer = fn();
    const ssize_t n = ::write(pipeEnds[1], &answer, sizeof answer);
    ::_exit(n == static_cast<ssize_t>(sizeof answer) ? 0 : 5);  // no exit handlers, no leak report
  }
  ::close(pipeEnds[1]);
  int answer = 0;
  const ssize_t got = ::read(pipeEnds[0], &answer, sizeof answer);
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == static_cast<ssize_t>(sizeof answer)) {
    outcome.finished = true;
    outcome.answer = answer;
    outcome.how = "finished";
  } else if (WIFSIGNALED(status)) {
    outcome.how = std::string("killed by signal ") + std::to_string(WTERMSIG(status));
  } else {
    outcome.how = "exited with " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return outcome;
}
