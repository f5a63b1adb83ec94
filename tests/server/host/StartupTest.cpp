// What the page host opens before a page's first line: a page that draws
// nothing runs without the outside libraries only some operations need.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// Runs argv with LD_LIBRARY_PATH set to `libraries`; its exit status and
// standard output (in `out`).
int RunWithLibraries(std::vector<std::string> args, const std::string& libraries, const fs::path& out) {
  std::vector<std::string> env = {"LD_LIBRARY_PATH=" + libraries};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("LD_LIBRARY_PATH=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Each library stands in a folder as an empty file, which the loader refuses:
// a program that needs one at its start does not start (curl shows it), and
// `kvtsv run` of a page writing "ok" still writes it.
TEST(Startup, APageThatDrawsNothingOpensNoRarelyUsedLibrary) {
  const char* tmp = getenv("KVT_TEST_TMP");
  const fs::path dir = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("startup-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "libs");
  for (const char* file : {"libcurl.so.4", "libodbc.so.2", "libodbcinst.so.2", "libopenjp2.so.7", "libtiff.so.6",
                           "libminizip.so.1", "libxml2.so.2", "libcrypto.so.3"})
    std::ofstream(dir / "libs" / file);
  std::ofstream(dir / "ok.js") << "Response.Write('ok');\n";
  const std::string libs = (dir / "libs").string();
  EXPECT_NE(RunWithLibraries({"curl", "--version"}, libs, dir / "curl.txt"), 0)
      << "the stand-ins did not stop a program that needs libcurl";
  EXPECT_EQ(RunWithLibraries({kKvtsvPath, "run", (dir / "ok.js").string()}, libs, dir / "ok.txt"), 0);
  EXPECT_EQ(ReadFile(dir / "ok.txt"), "ok");
  fs::remove_all(dir);
}
