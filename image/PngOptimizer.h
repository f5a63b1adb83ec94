// PngOptimizer: shrinks PNG files the system has written by running the
// outside tool optipng on them, with a queue so that a burst of files does
// not start more than a handful of tool processes at once.
//
// The tool runs on the road for outside programs (util/HxRoadProgram.h): an
// argument vector (never a shell), a private working and temporary folder,
// an environment of PATH, LANG=C and the private folders only, and private
// copies of the files as its only input; a copy replaces its file (safely)
// only when the tool ended well. Its process group is stopped after the
// time-out, for runs that do not wait too; those are reaped by later runs
// and by the destructor, so none is left a zombie.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class PngOptimizer {
public:
  // The tool: "PngOpt" "Path", by default optipng beside the host program,
  // else optipng found on PATH. "PngOpt" "TimeoutSeconds" (default 60)
  // bounds a waiting run.
  PngOptimizer();
  // A given tool (tests).
  explicit PngOptimizer(const std::u16string& toolPath);
  ~PngOptimizer();
  PngOptimizer(const PngOptimizer&) = delete;
  PngOptimizer& operator=(const PngOptimizer&) = delete;

  // Starts the tool on the file and up to 8 queued files (absolute names;
  // relative or missing files are left out, and with none left the call fails). Bit 0 waits for it
  // (0 when it had to be killed at the time-out); bit 7 takes the level from
  // bits 8-10, else level 2. Without bit 0 and with more than 8 tools
  // running, the file is queued (1) when queueing is on, else the call waits.
  // 1 when started (or queued), 0 when the tool is missing or did not start.
  int PngOptimizerRun(const std::u16string& path, int flags);
  // Runs the queued files until the queue is empty; the final queue size.
  int RunQueued(int flags);
  void Enqueue(const std::u16string& path);
  int GetQueueSize();

  // Optipng processes running on this machine (their executable's name holds "optipng").
  static int CountRunningTools();

  int m_bNxOnly = 0;
  int m_bQueue = 0;
  int m_bLevel5 = 0;
  int m_bAvailable = 0;
  std::u16string m_strToolPath;
  std::vector<std::u16string> m_Queue;
  int m_nTimeoutSeconds = 60;

private:
  struct Child;
  void ReapFinished();
  std::mutex m_Lock;
  // Started and not yet reaped.
  std::vector<std::unique_ptr<Child>> m_Children;
};
