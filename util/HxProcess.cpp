#include "util/HxProcess.h"
#include "util/HxOsPath.h"

#include "util/HxEncoding.h"
#include "util/HxXmlFile.h"
#include "util/HxRoadProgram.h"
#include "util/HxWideText.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

std::vector<std::u16string> HxSplitCommandLine(const std::u16string& s) {
  std::vector<std::u16string> args;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    if (i >= s.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < s.size() && (quoted || (s[i] != u' ' && s[i] != u'\t'))) {
      if (s[i] == u'\\') {
        size_t n = 0;
        while (i < s.size() && s[i] == u'\\') {
          ++n;
          ++i;
        }
        if (i < s.size() && s[i] == u'"') {
          arg.append(n / 2, u'\\');
          if (n % 2) {
            arg.push_back(u'"');
            ++i;
          }
        } else {
          arg.append(n, u'\\');
        }
      } else if (s[i] == u'"') {
        if (quoted && i + 1 < s.size() && s[i + 1] == u'"') {
          arg.push_back(u'"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.push_back(s[i++]);
      }
    }
    args.push_back(arg);
  }
  return args;
}

namespace {

// Starts the program on the road for outside programs: a private working and
// temporary folder, its own process group, the road's time-out; the call is
// reaped (and its folder removed) by a thread of its own, so no zombie stays
// behind. 0 when it could not be started.
int Spawn(const char16_t* commandLine, bool idle) {
  if (!commandLine) return 0;
  std::vector<std::u16string> args = HxSplitCommandLine(commandLine);
  if (args.empty()) return 0;
  std::vector<std::string> argv;
  // A program given with a folder goes through the path translation; a bare name is looked up in PATH.
  const bool hasFolder = args[0].find_first_of(u"\\/") != std::u16string::npos;
  argv.push_back(HxRoadFindProgram(hasFolder ? HxOsPath(args[0]) : HxUtf8FromU16(args[0])));
  if (argv[0].empty()) return 0;
  for (size_t i = 1; i < args.size(); ++i) argv.push_back(HxUtf8FromU16(args[i]));
  auto call = std::make_unique<HxRoadCall>();
  HxRoadRunOptions options;
  options.idle = idle;
  options.inheritEnvironment = true;
  if (!call->Start(argv, options)) return 0;
  HxRoadForget(std::move(call));
  return 1;
}

std::u16string Lower(std::u16string s) {
  HxMakeLower(s);
  return s;
}

}  // namespace

int HxRunHidden(const char16_t* commandLine) { return Spawn(commandLine, true); }

int HxRunInTempFolder(const char16_t* commandLine, int, int) { return Spawn(commandLine, false); }

HRESULT HxActivatePackagedApp(const char16_t*, DWORD* processId) {
  if (processId) *processId = 0;
  return E_NOTIMPL;
}

std::u16string HxProcessPath(DWORD processId) {
  std::string link = "/proc/" + std::to_string(processId) + "/exe";
  char buffer[4096];
  ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::u16string path = HxU16FromUtf8(std::string_view(buffer, static_cast<size_t>(n)));
  if (path.size() > 1024) path.resize(1024);
  return path;
}

int HxCountProcesses(const char16_t* executableName) {
  if (!executableName || !*executableName) return 0;
  std::u16string name = Lower(executableName);
  DIR* d = opendir("/proc");
  if (!d) return 0;
  int count = 0;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || (end && *end)) continue;
    std::u16string path = Lower(HxProcessPath(static_cast<DWORD>(pid)));
    if (!path.empty() && path.find(name) != std::u16string::npos) ++count;
  }
  closedir(d);
  return count;
}

int HxRunProcess(const char16_t* commandLine, int, int) { return Spawn(commandLine, false); }
