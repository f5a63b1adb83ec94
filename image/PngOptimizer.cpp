/*
 * Runs optipng on private copies of PNG files and moves good results back over the originals. Each
 * run first reaps finished children, then joins its own file with some queued ones in one command.
 * A waiting run puts its copies back itself; one that does not wait hands its call and copy list
 * to m_Children, for a later run or the destructor to finish. Runs hold m_Lock only while they
 * touch the queue or the children, not while the tool works.
 */
#include "image/PngOptimizer.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "util/HxConf.h"
#include "util/HxOsPath.h"
#include "util/HxRoad.h"
#include "util/HxRoadProgram.h"

namespace {

std::string Utf8(const std::u16string& s) { return std::filesystem::path(s).string(); }

// A directory can pass X_OK too, so the regular-file test is what rules out a folder of that name.
bool Executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(path); }

std::string FindOnPath(const std::string& name) { return HxRoadFindProgram(name); }

// Gives a name even when no tool is found, so m_strToolPath has something to hold; whether it can
// run is decided by Executable in the constructor.
std::string DefaultTool() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = self.parent_path() / "optipng";
    if (Executable(beside.string())) return beside.string();
  }
  const std::string found = FindOnPath("optipng");
  return found.empty() ? (ec ? std::string("optipng") : (self.parent_path() / "optipng").string()) : found;
}

// Puts the optimised copies back over their files (each replaced safely, or
// left as it was), once the tool ended well.
void PlaceBack(const std::vector<std::pair<std::string, std::string>>& copies, int exitCode) {
  if (exitCode != 0) return;
  for (const auto& [copy, original] : copies) HxRoadCopyName(copy, original);
}

}  // namespace

PngOptimizer::PngOptimizer() {
  const std::string fallback = DefaultTool();
  const std::u16string defaultPath = std::filesystem::path(fallback).u16string();
  m_strToolPath = HxConfGetString(u"PngOpt", u"Path", defaultPath.c_str());
  // An empty setting stands for the default.
  if (m_strToolPath.empty()) m_strToolPath = defaultPath;
  std::string tool = Utf8(m_strToolPath);
  // Only a bare name is looked up on PATH; one with a slash is taken as it stands. When the lookup
  // finds nothing, m_strToolPath keeps the bare name and m_bAvailable becomes 0.
  if (tool.find('/') == std::string::npos) tool = FindOnPath(tool);
  if (!tool.empty()) m_strToolPath = std::filesystem::path(tool).u16string();
  m_bAvailable = Executable(tool) ? 1 : 0;
  m_nTimeoutSeconds = HxConfGetInt(u"PngOpt", u"TimeoutSeconds", 60);
}

PngOptimizer::PngOptimizer(const std::u16string& toolPath) : m_strToolPath(toolPath) {
  m_bAvailable = Executable(Utf8(toolPath)) ? 1 : 0;
}

// A run that did not wait: the call (its private folder and process) and the
// copies to put back.
struct PngOptimizer::Child {
  std::unique_ptr<HxRoadCall> call;
  std::vector<std::pair<std::string, std::string>> copies;
};

PngOptimizer::~PngOptimizer() {
  // Children still running are given their time-out, then their group is ended.
  for (auto& child : m_Children) PlaceBack(child->copies, child->call->Wait());
}

// Call with m_Lock held, since it changes m_Children.
void PngOptimizer::ReapFinished() {
  for (size_t i = 0; i < m_Children.size();) {
    int code = -1;
    if (!m_Children[i]->call->Poll(&code)) {
      ++i;
      continue;
    }
    PlaceBack(m_Children[i]->copies, code);
    // The next child slides into place i, so i must not advance here.
    m_Children.erase(m_Children.begin() + static_cast<ptrdiff_t>(i));
  }
}

int PngOptimizer::CountRunningTools() {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only the all-digit entries of /proc are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
    // A process whose exe link cannot be read, such as another user's, is not counted.
    if (!linkError && exe.filename().string().find("optipng") != std::string::npos) ++count;
  }
  return count;
}

void PngOptimizer::Enqueue(const std::u16string& path) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Queue.push_back(path);
}

int PngOptimizer::GetQueueSize() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return static_cast<int>(m_Queue.size());
}

int PngOptimizer::PngOptimizerRun(const std::u16string& path, int flags) {
  if (!m_bAvailable || path.empty()) return 0;
  std::vector<std::u16string> files{path};
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    ReapFinished();
    if (!(flags & 1) && CountRunningTools() > 8) {
      if (m_bQueue) {
        m_Queue.push_back(path);
        return 1;
      }
      flags |= 1;
    }
    // With the caller's own file, one command takes at most nine files.
    for (int i = 0; i < 8 && !m_Queue.empty(); ++i) {
      files.push_back(m_Queue.front());
      m_Queue.erase(m_Queue.begin());
    }
  }
  // Flags 0x580 have bit 7 set and give (0x580 >> 8) & 7 = 5; 0x500 lacks bit 7 and gives 2.
  int level = flags & 0x80 ? (flags >> 8) & 7 : 2;
  if (m_bLevel5) level = 5;
  const std::string tool = HxRoadFindProgram(Utf8(m_strToolPath));
  auto call = std::make_unique<HxRoadCall>();
  if (tool.empty() || !call->Ready()) return 0;
  std::vector<std::string> args = {tool, "-o" + std::to_string(level)};
  if (!m_bLevel5) {
    if (!m_bNxOnly)
      for (const char* a : {"-nb", "-nc", "-np"}) args.push_back(a);
    args.push_back("-nx");
  }
  // The tool sees only private copies, absolute and after "--": a name never
  // reads as an option, and the files themselves are replaced only after it
  // ended well. A relative name (no folder to take it from) or a file that
  // cannot be copied is left out.
  args.push_back("--");
  std::vector<std::pair<std::string, std::string>> copies;
  for (const std::u16string& f : files) {
    const std::string os = HxOsPath(f);
    if (os.empty() || os.front() != '/') continue;
    // Numbering by the copies made so far keeps names distinct even when two folders hold files of
    // the same name.
    const std::string copy = call->CopyIn(os, "in" + std::to_string(copies.size()) + ".png");
    if (copy.empty()) continue;
    args.push_back(copy);
    copies.emplace_back(copy, os);
  }
  if (copies.empty()) return 0;
  HxRoadRunOptions options;
  options.timeoutMilliseconds = std::max(m_nTimeoutSeconds, 1) * 1000;
  if (!call->Start(args, options)) return 0;
  if (!(flags & 1)) {
    std::lock_guard<std::mutex> lock(m_Lock);
    // From here the child owns the folder and the process; the 1 returned says only that the tool
    // started.
    m_Children.push_back(std::make_unique<Child>(Child{std::move(call), std::move(copies)}));
    return 1;
  }
  PlaceBack(copies, call->Wait());
  // A tool that ends by itself with an error still gives 1, though PlaceBack then leaves the
  // originals alone.
  return call->Stopped() ? 0 : 1;
}

int PngOptimizer::RunQueued(int flags) {
  for (;;) {
    std::u16string path;
    {
      // The lock ends with this block because PngOptimizerRun takes the same mutex, which is not
      // recursive.
      std::lock_guard<std::mutex> lock(m_Lock);
      if (m_Queue.empty()) return 0;
      path = m_Queue.front();
      m_Queue.erase(m_Queue.begin());
    }
    if (!PngOptimizerRun(path, flags)) {
      std::lock_guard<std::mutex> lock(m_Lock);
      return static_cast<int>(m_Queue.size());
    }
  }
}
