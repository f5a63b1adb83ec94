#include "util/HxOsPath.h"

#include <dirent.h>
#include <unistd.h>
#include <strings.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

std::mutex g_mapLock;
std::map<std::u16string, std::string>& DriveMap() {
  static std::map<std::u16string, std::string> map;
  return map;
}

std::u16string UpperKey(std::u16string_view s) {
  std::u16string k(s);
  for (auto& c : k) {
    if (c == u'/') c = u'\\';
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  while (k.size() > 1 && k.back() == u'\\') k.pop_back();
  if (k.size() == 2 && k[1] == u':') k.resize(1);
  return k;
}

bool IsDriveLetter(std::u16string_view p) {
  return p.size() >= 2 && p[1] == u':' && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'));
}

bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Joins the folder of a mapping with the rest of a path (backslashes already slashes).
std::string Join(const std::string& root, std::string rest) {
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  if (root.empty()) return "/" + rest;
  if (root.back() == '/') return root + rest;
  return rest.empty() ? root : root + "/" + rest;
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

std::string HxOsPathAsWritten(std::u16string_view path) {
  std::u16string p(path);
  // The long-path prefixes \\?\ and \\?\UNC\ carry no meaning here.
  if (p.rfind(u"\\\\?\\UNC\\", 0) == 0)
    p = u"\\\\" + p.substr(8);
  else if (p.rfind(u"\\\\?\\", 0) == 0)
    p = p.substr(4);
  std::string root;
  std::u16string rest;
  bool mapped = false;
  if (IsDriveLetter(p)) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = DriveMap().find(UpperKey(p.substr(0, 1)));
    if (it == DriveMap().end()) return {};
    root = it->second;
    rest = p.substr(2);
    mapped = true;
  } else if (p.size() > 2 && (p[0] == u'\\' || p[0] == u'/') && (p[1] == u'\\' || p[1] == u'/')) {
    size_t server = p.find_first_of(u"\\/", 2);
    size_t share = server == std::u16string::npos ? server : p.find_first_of(u"\\/", server + 1);
    std::u16string key = UpperKey(p.substr(0, share));
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = DriveMap().find(key);
    if (it == DriveMap().end()) return {};
    root = it->second;
    rest = share == std::u16string::npos ? u"" : p.substr(share);
    mapped = true;
  }
  std::string r = HxUtf8FromU16(mapped ? rest : p);
  for (auto& c : r)
    if (c == '\\') c = '/';
  return mapped ? Join(root, r) : r;
}

std::string HxOsPath(std::u16string_view path) {
  std::string p = HxOsPathAsWritten(path);
  if (p.empty() || Exists(p)) return p;
  // Walk the components, replacing each one that does not exist as written by
  // an entry of the same name in another case.
  std::string done = p[0] == '/' ? "/" : "";
  size_t pos = p[0] == '/' ? 1 : 0;
  while (pos <= p.size()) {
    size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    std::string name = p.substr(pos, end - pos);
    pos = end + 1;
    if (name.empty()) continue;
    std::string candidate = done + (done.empty() || done.back() == '/' ? "" : "/") + name;
    if (!Exists(candidate) && name != "." && name != "..") {
      if (DIR* d = ::opendir(done.empty() ? "." : done.c_str())) {
        while (dirent* e = ::readdir(d)) {
          if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            candidate = done + (done.empty() || done.back() == '/' ? "" : "/") + e->d_name;
            break;
          }
        }
        ::closedir(d);
      }
    }
    done = candidate;
  }
  if (!p.empty() && p.back() == '/' && (done.empty() || done.back() != '/')) done += '/';
  return done;
}

int HxOsDriveMapped(std::u16string_view path) {
  if (!IsDriveLetter(path)) return 1;
  std::string root;
  {
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = DriveMap().find(UpperKey(path.substr(0, 1)));
    if (it == DriveMap().end()) return 0;
    root = it->second;
  }
  struct stat st;
  return ::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

