#include "util/HxOsPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

std::mutex g_mapLock;
std::atomic<void (*)(std::u16string_view)> g_lookupHook{nullptr};
thread_local HxOsPathScope* t_scope = nullptr;
std::map<std::u16string, std::string>& DriveMap() {
  static std::map<std::u16string, std::string> map;
  return map;
}

bool IsAnySep(char16_t c) { return c == u'\\' || c == u'/'; }

std::u16string UpperKey(std::u16string_view s) {
  std::u16string k(s);
  for (auto& c : k) {
    if (c == u'/') c = u'\\';
    c = HxToUpperAscii(c);
  }
  while (k.size() > 1 && k.back() == u'\\') k.pop_back();
  if (k.size() == 2 && k[1] == u':') k.resize(1);
  return k;
}

bool IsDriveLetter(std::u16string_view p) {
  return p.size() >= 2 && p[1] == u':' && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'));
}

bool IsUncForm(std::u16string_view p) { return p.size() > 2 && IsAnySep(p[0]) && IsAnySep(p[1]); }

std::optional<std::string> MappedFolder(std::u16string_view key) {
  std::lock_guard<std::mutex> lock(g_mapLock);
  auto it = DriveMap().find(UpperKey(key));
  if (it == DriveMap().end()) return std::nullopt;
  return it->second;
}

bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Takes the Win32 long-path prefix "\\?\" (and "\\?\UNC\", and the NT form
// "\??\") off; what follows must be a drive or a share. False for anything
// else, device paths ("\\.\") among them: they never name a file here.
bool StripLongPrefix(std::u16string& p) {
  if (p.size() < 4 || !IsAnySep(p[0]) || !IsAnySep(p[3])) return true;
  if (IsAnySep(p[1]) && p[2] == u'.') return false;  // a device
  const bool longPrefix = IsAnySep(p[1]) && p[2] == u'?';
  const bool ntPrefix = p[1] == u'?' && p[2] == u'?';
  if (!longPrefix && !ntPrefix) return true;
  std::u16string rest = p.substr(4);
  if (rest.size() >= 4 && (rest[0] == u'U' || rest[0] == u'u') && (rest[1] == u'N' || rest[1] == u'n') &&
      (rest[2] == u'C' || rest[2] == u'c') && IsAnySep(rest[3])) {
    p = u"\\\\" + rest.substr(4);
    return IsUncForm(p);
  }
  p = rest;
  return IsDriveLetter(p);
}

// Appends the components of `rest` (UTF-8, either separator) below `out`,
// which holds the mapped folder without a trailing "/". "." is dropped and
// ".." takes back the last component but never the folder itself.
void AppendConfined(std::string& out, std::string_view rest) {
  const size_t rootLen = out.size();
  std::vector<size_t> starts;
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t end = rest.find_first_of("\\/", pos);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view comp = rest.substr(pos, end - pos);
    pos = end + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (!starts.empty()) {
        out.resize(starts.back());
        starts.pop_back();
      }
      continue;
    }
    starts.push_back(out.size());
    out += '/';
    out += comp;
  }
  if (out.size() == rootLen && rootLen == 0) out = "/";
  else if (!starts.empty() && !rest.empty() && (rest.back() == '/' || rest.back() == '\\')) out += '/';
}

// The system path of a stored path; `fixed` receives the length of the part
// taken from the drive map (never looked up case-insensitively). Empty when
// the path is refused.
std::string ResolveStored(std::u16string_view path, size_t& fixed) {
  fixed = 0;
  if (path.empty() || path.size() >= PATH_MAX || path.find(u'\0') != std::u16string_view::npos) return {};
  std::u16string p(path);
  if (!StripLongPrefix(p)) return {};
  std::optional<std::string> folder;
  std::u16string_view rest;
  if (p.size() >= 2 && p[1] == u':') {
    // Any unit before ":" makes a drive of the path's grammar; only letters are ever mapped.
    if (!IsDriveLetter(p)) return {};
    folder = MappedFolder(std::u16string_view(p).substr(0, 1));
    rest = std::u16string_view(p).substr(2);
  } else if (IsUncForm(p)) {
    std::u16string_view v(p);
    size_t server = v.find_first_of(u"\\/", 2);
    if (server == std::u16string_view::npos || server == 2) return {};
    size_t share = v.find_first_of(u"\\/", server + 1);
    if (share == server + 1) return {};
    std::u16string_view name = v.substr(2, server - 2);
    if (name == u"." || name == u"?") return {};
    folder = MappedFolder(v.substr(0, share));
    rest = share == std::u16string_view::npos ? std::u16string_view() : v.substr(share);
  } else if (p[0] == u'\\') {
    return {};  // rooted without a drive: no drive to map it to here
  } else {
    std::string r = HxUtf8FromU16(p);
    for (auto& c : r)
      if (c == '\\') c = '/';
    return r.size() < PATH_MAX ? r : std::string();
  }
  if (!folder || folder->empty()) return {};
  std::string out = *folder;
  while (!out.empty() && out.back() == '/') out.pop_back();
  fixed = out.empty() ? 1 : out.size();
  AppendConfined(out, HxUtf8FromU16(rest));
  return out.size() < PATH_MAX ? out : std::string();
}

// The entry of the folder `dir` whose name equals `name` without regard to case.
std::optional<std::string> MatchNoCase(int dir, const std::string& name) {
  int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Walks `p` below its first `fixed` bytes one component at a time, each
// looked up from the descriptor of its folder, so that the walk stays linear
// in the length of the path.
std::string WalkNoCase(const std::string& p, size_t fixed) {
  std::string done = p.substr(0, fixed);
  size_t pos = fixed;
  if (fixed == 0 && p[0] == '/') {
    done = "/";
    pos = 1;
  }
  int dir = ::open(done.empty() ? "." : done.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string name;
  while (pos < p.size()) {
    size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    name.assign(p, pos, end - pos);
    pos = end + 1;
    if (name.empty()) continue;
    if (!done.empty() && done.back() != '/') done += '/';
    struct stat st;
    if (dir >= 0 && name != "." && name != ".." && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (auto match = MatchNoCase(dir, name)) name = *match;
    }
    done += name;
    if (dir >= 0) {
      // Below a missing folder the rest is kept as written.
      int next = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      ::close(dir);
      dir = next;
    }
  }
  if (dir >= 0) ::close(dir);
  if (p.back() == '/' && (done.empty() || done.back() != '/')) done += '/';
  return done;
}

}  // namespace

void HxOsSetDriveMap(std::u16string_view driveOrShare, std::u16string_view folder) {
  std::lock_guard<std::mutex> lock(g_mapLock);
  std::u16string key = UpperKey(driveOrShare);
  if (folder.empty())
    DriveMap().erase(key);
  else
    DriveMap()[key] = HxUtf8FromU16(folder);
}

void HxOsClearDriveMap() {
  std::lock_guard<std::mutex> lock(g_mapLock);
  DriveMap().clear();
}

int HxOsLoadDriveMap() {
  std::u16string section = HxConfGetSection(u"DriveMap");
  int n = 0;
  size_t pos = 0;
  while (pos < section.size()) {
    size_t end = section.find(u"\r\n", pos);
    if (end == std::u16string::npos) end = section.size();
    std::u16string line = section.substr(pos, end - pos);
    pos = end + 2;
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos || eq == 0) continue;
    HxOsSetDriveMap(line.substr(0, eq), line.substr(eq + 1));
    ++n;
  }
  return n;
}

std::u16string HxOsMappedFolderOf(std::u16string_view systemPath) {
  const std::string p = HxUtf8FromU16(systemPath);
  if (p.empty() || p[0] != '/') return {};
  std::string best;
  std::lock_guard<std::mutex> lock(g_mapLock);
  for (const auto& [key, value] : DriveMap()) {
    std::string folder = value;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || folder.size() <= best.size()) continue;
    const bool inside = p.compare(0, folder.size(), folder) == 0 &&
                        (p.size() == folder.size() || p[folder.size()] == '/' || folder == "/");
    if (inside) best = folder;
  }
  return HxU16FromUtf8(best);
}

std::string HxOsPathAsWritten(std::u16string_view path) {
  size_t fixed = 0;
  return ResolveStored(path, fixed);
}

std::string HxOsPath(std::u16string_view path) {
  if (t_scope)
    if (const std::string* known = t_scope->Find(path)) return *known;
  if (auto hook = g_lookupHook.load()) hook(path);
  size_t fixed = 0;
  std::string p = ResolveStored(path, fixed);
  if (!p.empty() && !Exists(p)) p = WalkNoCase(p, fixed);
  if (t_scope && t_scope->m_remember) t_scope->Know(path, p);
  return p;
}

HxOsPathScope::HxOsPathScope(bool remember) : m_remember(remember), m_outer(t_scope) { t_scope = this; }
HxOsPathScope::~HxOsPathScope() { t_scope = m_outer; }

void HxOsPathScope::Know(std::u16string_view path, std::string systemPath) {
  m_answers.emplace_back(std::u16string(path), std::move(systemPath));
}

const std::string* HxOsPathScope::Find(std::u16string_view path) const {
  for (const HxOsPathScope* scope = this; scope; scope = scope->m_outer)
    for (const auto& [known, system] : scope->m_answers)
      if (known == path) return &system;
  return nullptr;
}

void HxOsSetLookupHook(void (*hook)(std::u16string_view path)) { g_lookupHook.store(hook); }

int HxOsDriveMapped(std::u16string_view path) {
  if (!IsDriveLetter(path)) return 1;
  std::optional<std::string> root = MappedFolder(path.substr(0, 1));
  if (!root) return 0;
  struct stat st;
  return ::stat(root->c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
