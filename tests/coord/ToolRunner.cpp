/*
 * Runs command-line geodesy tools as references for the coordinate tests. RunTool does the process
 * work; the two helpers built on it write points as text, latitude first, and parse the printed
 * numbers, clearing ok when the output falls short. Callers must look at ok before using a result,
 * since a failed run still returns a value.
 */
#include "ToolRunner.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool ToolAvailable(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string RunTool(const std::vector<std::string>& argv, const std::string& input, bool& ok, bool errorsToo) {
  ok = false;
  int in[2], out[2];
  if (pipe(in) != 0) return {};
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (errorsToo) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  // The child must not hold the write end of its own input, or it would never see end of file
  // there.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends; while it held out[1] open, the read loop below could not
  // reach end of file.
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    return {};
  }
  // The inputs are a few kilobytes: they fit the pipe, so write all, then read.
  ssize_t done = 0;
  while (done < static_cast<ssize_t>(input.size())) {
    const ssize_t n = write(in[1], input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += n;
  }
  close(in[1]);
  std::string result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof(buffer))) > 0) result.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  // Waiting comes after the output is drained, since a child blocked on a full pipe would never
  // exit. Death by a signal leaves ok false, as a non-zero exit does.
  waitpid(pid, &status, 0);
  ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// Splits on commas alone: quotes have no meaning, and an empty last field is lost, so "a,b," gives
// two fields. A file that cannot be opened gives no rows.
std::vector<std::vector<std::string>> ReadCsv(const std::string& relativePath) {
  const char* root = std::getenv("KVT_TEST_DATA");
  std::ifstream file(std::string(root ? root : ".") + "/" + relativePath);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  bool header = true;
  while (std::getline(file, line)) {
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, ',')) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

double PlanimeterRhumbArea(const std::vector<std::pair<double, double>>& lonLat, bool& ok) {
  std::ostringstream in;
  in.precision(17);
  size_t n = lonLat.size();
  // The closing corner is dropped only when exactly equal to the first; testing n first keeps
  // front() off an empty ring.
  if (n > 1 && lonLat.front() == lonLat.back()) --n;
  for (size_t i = 0; i < n; ++i) in << lonLat[i].second << " " << lonLat[i].first << "\n";
  const std::string out = RunTool({"Planimeter", "-R", "-e", "6378137", "1/298.257222101"}, in.str(), ok);
  std::istringstream fields(out);
  double count = 0, perimeter = 0, area = 0;
  ok = ok && static_cast<bool>(fields >> count >> perimeter >> area);
  return area;
}

std::vector<std::pair<double, double>> Cs2csFromLonLat(const std::string& from, const std::string& to,
                                                       const std::vector<std::pair<double, double>>& lonLat,
                                                       bool& ok) {
  std::ostringstream in;
  // Twelve significant digits leave nine decimals on 139.7, about 0.1 mm on the ground.
  in.precision(12);
  for (const auto& [lon, lat] : lonLat) in << lat << " " << lon << "\n";
  const std::string out = RunTool({"cs2cs", "-f", "%.4f", from, to}, in.str(), ok);
  std::vector<std::pair<double, double>> result;
  std::istringstream lines(out);
  std::string line;
  while (ok && result.size() < lonLat.size() && std::getline(lines, line)) {
    double a = 0, b = 0;
    // cs2cs prints * for a point it cannot convert. That does not parse, so the list stays short
    // and ok turns false below.
    if (!(std::istringstream(line) >> a >> b)) break;
    result.emplace_back(a, b);
  }
  ok = ok && result.size() == lonLat.size();
  return result;
}
