// Outside programs that benchmarks time beside ours: run with an argument
// vector, never through a shell.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

extern char** environ;

// The program's exit status; -1 when it could not be started or did not exit.
inline int BenchRunTool(const std::vector<std::string>& args, bool quiet = false) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // quiet: the tool's standard output goes to /dev/null, not into the report.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Peak resident memory in MB of this process so far.
inline double BenchPeakMbSelf() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// The program's own peak resident memory in MB, from one more run that is
// not timed: python3 starts it and reports its children's account into
// `scratch` (a child spawned from this process would carry this process's
// memory into it). -1 when it failed.
inline double BenchPeakMbOf(const std::vector<std::string>& args, const std::string& scratch) {
  std::vector<std::string> run{"python3", "-c",
                               "import resource,subprocess,sys\n"
                               "r=subprocess.run(sys.argv[2:]).returncode\n"
                               "open(sys.argv[1],'w').write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))\n"
                               "sys.exit(r)",
                               scratch};
  run.insert(run.end(), args.begin(), args.end());
  if (BenchRunTool(run) != 0) return -1;
  std::ifstream in(scratch);
  double kb = -1;
  in >> kb;
  return kb < 0 ? -1 : kb / 1024.0;
}
