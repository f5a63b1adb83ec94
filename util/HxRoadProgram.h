// Outside programs, on the one road (util/HxRoad.h): the only place the
// system starts a process. Each call gets a private folder (mkdtemp, 0700,
// under the temporary folder) that is its working folder and, through
// TMPDIR, TEMP and TMP, its temporary folder; the program is started with
// an argument vector (never a shell), with standard input from /dev/null,
// under a warden of its own: a process of the call that is the child
// subreaper of everything the program starts (also what leaves the process
// group or the session). When the program ends, every descendant it left
// is killed before the call ends; after the time-out the program and every
// descendant are stopped (SIGTERM, SIGKILL two seconds later). Input reaches a
// program only as a private copy the call made (CopyIn: an absolute path
// inside the private folder); when the copy cannot be made the caller fails
// the call, so the name it was given never reaches the program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct HxRoadRunOptions {
  // Stopped after this long; 0 takes "Road" "ProgramTimeoutSeconds" (300).
  int timeoutMilliseconds = 0;
  // Polled while the program runs; false stops it at once (an output cap).
  std::function<bool()> keepGoing;
  // Keep the process's environment (TMPDIR, TEMP and TMP still point into
  // the private folder); otherwise only PATH, LANG=C and HOME (the folder).
  bool inheritEnvironment = false;
  // Idle scheduling priority.
  bool idle = false;
  // Standard output and error into this file of the private folder
  // (empty: /dev/null).
  std::string outputName;
};

class HxRoadCall {
public:
  // Makes the private folder; Ready() tells whether it could.
  HxRoadCall();
  // Stops a program still running (and its descendants) and removes the folder unless kept.
  ~HxRoadCall();
  HxRoadCall(const HxRoadCall&) = delete;
  HxRoadCall& operator=(const HxRoadCall&) = delete;

  bool Ready() const { return !m_folder.empty(); }
  // The private folder's absolute path, without a trailing "/".
  const std::string& Folder() const { return m_folder; }
  // The absolute path of a plain name inside the folder; empty for a name
  // with a "/" or one of "", ".", "..".
  std::string PathOf(std::string_view name) const;

  // Copies an existing regular file (system path, read through
  // HxRoadOpenRead) into the folder as `name`; the copy's absolute path, or
  // empty when the copy could not be made or its first bytes are not
  // `requiredStart`. maxBytes 0 takes the road's read cap.
  std::string CopyIn(const std::string& systemPath, std::string_view name, std::string_view requiredStart = {},
                     uint64_t maxBytes = 0);

  // Writes a new file of the folder (0600) with the bytes; its absolute
  // path, empty when it could not be written whole (nothing is left then).
  std::string WriteIn(std::string_view name, std::string_view bytes);

  // Starts the program (argv[0] an absolute path, see HxRoadFindProgram);
  // false when it could not be started.
  bool Start(const std::vector<std::string>& argv, const HxRoadRunOptions& options = {});
  // Whether the started program has ended (reaped); its exit code in *exitCode
  // (-1 when it did not exit by itself). Never waits.
  bool Poll(int* exitCode = nullptr);
  // Waits until the program ends or its time runs out, or the options' or
  // this call's keepGoing says no (it is then stopped with its
  // descendants); the exit code, -1 when it was stopped or never started.
  int Wait(const std::function<bool()>& keepGoing = {});
  // Start and Wait in one.
  int Run(const std::vector<std::string>& argv, const HxRoadRunOptions& options = {});
  // The warden's process id (the program runs below it).
  pid_t Pid() const { return m_pid; }
  // Whether the road stopped the program (its time ran out, or keepGoing said no).
  bool Stopped() const { return m_stopped; }
  // The folder stays when the call ends (the caller removes it).
  void Keep() { m_keep = true; }

private:
  void Stop();
  std::string m_folder;
  pid_t m_pid = 0;
  bool m_running = false, m_keep = false, m_stopped = false;
  int m_exit = -1;
  HxRoadRunOptions m_options;
  std::chrono::steady_clock::time_point m_deadline;
};

// The absolute path of a program: a path with a "/" as it is, a bare name
// looked up in PATH; empty when it is no executable regular file.
std::string HxRoadFindProgram(const std::string& program);

// Leaves a started call to a thread of its own that waits for it (with its
// time-out), runs `done` with the exit code and removes the call. The thread
// is the process's (util/HxOwnedThreads.h): a program still running when the
// process ends is stopped then, and its waiter joined.
void HxRoadForget(std::unique_ptr<HxRoadCall> call, std::function<void(HxRoadCall&, int)> done = {});
