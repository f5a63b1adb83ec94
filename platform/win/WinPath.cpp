/*
 * Translates between Windows-style UTF-16 paths and native UTF-8 ones. WinPathToNative is the
 * centre: it takes a drive or share root through the drive map, turns backslashes into slashes
 * and, when the result does not exist as written, searches folder by folder for names that differ
 * only in case. WinGetFullPathName works on the text alone, apart from reading the current folder.
 * The drive map is shared state under g_driveMapLock, and drive and share paths fail until
 * WinSetDriveMap has supplied an entry for their root.
 */
#include "platform/win/WinPath.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

extern char** environ;

namespace {

std::mutex g_driveMapLock;
WinDriveMap g_driveMap;

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

std::string ToUtf8(std::u16string_view s) {
  if (s.empty()) return {};
  // Three bytes per unit always suffice: a lone unit, or U+FFFD in place of a broken one, takes at
  // most three, and a surrogate pair takes four for two units.
  std::string out(s.size() * 3, '\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len, reinterpret_cast<const UChar*>(s.data()),
                     static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<size_t>(len));
  return out;
}

std::u16string FromUtf8(std::string_view s) {
  if (s.empty()) return {};
  // No UTF-8 byte yields more than one unit, so this size is enough. Plain ASCII fills it exactly,
  // leaving no room for a terminator; ICU reports that as a warning, which U_FAILURE lets through.
  std::u16string out(s.size(), u'\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &len, s.data(),
                       static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<size_t>(len));
  return out;
}

// Position of the next separator at or after pos, stepping over surrogate pairs.
size_t NextSep(std::u16string_view s, size_t pos) {
  while (pos < s.size() && !IsSep(s[pos])) {
    bool pair = U16_IS_LEAD(s[pos]) && pos + 1 < s.size() && U16_IS_TRAIL(s[pos + 1]);
    pos += pair ? 2 : 1;
  }
  return pos;
}

// Runs of separators and those at either end give no empty parts: "\a\\b/" yields "a" and "b". The
// parts are views into s, which must outlive them.
std::vector<std::u16string_view> Components(std::u16string_view s) {
  std::vector<std::u16string_view> parts;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = NextSep(s, pos);
    if (end > pos) parts.push_back(s.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

// Folder of the drive map for the root of a path ("C:" or "\\srv\share"); false when unknown.
bool LookUpDrive(std::u16string_view root, std::u16string& folder) {
  std::lock_guard<std::mutex> lock(g_driveMapLock);
  for (const auto& [key, value] : g_driveMap) {
    // Keys are normalized on a copy, so the map may hold "C:\" or "//srv/share/" and still match
    // "C:" or "\\srv\share". The size test stops the trimming at two characters.
    std::u16string k = key;
    for (auto& c : k)
      if (c == u'/') c = u'\\';
    while (!k.empty() && k.back() == u'\\' && k.size() > 2) k.pop_back();
    std::u16string r(root);
    for (auto& c : r)
      if (c == u'/') c = u'\\';
    if (WinPathEqualNoCase(k, r)) {
      folder = value;
      return true;
    }
  }
  return false;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow a link, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to case; empty when none.
std::string FindNoCase(const std::string& folder, const std::string& name) {
  // Costs a scan of the folder, so ResolveCase comes here only after the exact name has failed.
  // Where several entries differ only in case, the first one readdir delivers wins.
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::u16string wanted = FromUtf8(name);
  std::string found;
  while (dirent* e = readdir(dir)) {
    if (WinPathEqualNoCase(FromUtf8(e->d_name), wanted)) {
      found = e->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Walks the components after the root, replacing each one that does not exist
// as written by an entry that matches it without regard to case.
std::string ResolveCase(const std::string& root, const std::string& rest) {
  std::string path = root;
  size_t pos = 0;
  // Cleared at the first component without a match; the rest is then appended as written, so a
  // file yet to be created still gets a path. With only "models" in /data, "Models/New.txt"
  // becomes "/data/models/New.txt".
  bool resolving = true;
  while (pos <= rest.size()) {
    size_t end = rest.find('/', pos);
    if (end == std::string::npos) end = rest.size();
    std::string comp = rest.substr(pos, end - pos);
    if (!comp.empty()) {
      if (!path.empty() && path.back() != '/') path += '/';
      if (resolving && comp != "." && comp != ".." && !Exists(path + comp)) {
        std::string match = FindNoCase(path.empty() ? "." : path, comp);
        if (match.empty()) resolving = false;
        else comp = match;
      }
      path += comp;
    }
    if (end == rest.size()) break;
    pos = end + 1;
  }
  // Empty components are skipped above, so a trailing slash has to be put back here.
  if (!rest.empty() && rest.back() == '/' && (path.empty() || path.back() != '/')) path += '/';
  return path;
}

}  // namespace

void WinSetDriveMap(WinDriveMap map) {
  std::lock_guard<std::mutex> lock(g_driveMapLock);
  g_driveMap = std::move(map);
}

WinDriveMap WinGetDriveMap() {
  std::lock_guard<std::mutex> lock(g_driveMapLock);
  // Returns a copy made under the lock, so the caller can read it while another thread sets a new
  // map.
  return g_driveMap;
}

char16_t WinPathUpper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  // Half of a surrogate pair has no case of its own, so characters beyond U+FFFF match only when
  // identical.
  if (U16_IS_SURROGATE(c)) return c;
  UChar32 u = u_toupper(c);
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

bool WinPathEqualNoCase(std::u16string_view a, std::u16string_view b) {
  // Folding maps one unit to one unit, so names of different length can never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && WinPathUpper(a[i]) != WinPathUpper(b[i])) return false;
  return true;
}

// The length includes the separator after the root: "C:\x" gives 3, "C:x" 2, "\\srv\share\x" 12,
// "/x" 1 and "x" 0. A share root with nothing after it is the whole string.
size_t WinPathRootLength(std::u16string_view p) {
  if (p.size() >= 2 && p[1] == u':') return (p.size() > 2 && IsSep(p[2])) ? 3 : 2;
  if (p.size() > 2 && IsSep(p[0]) && IsSep(p[1])) {
    size_t server = NextSep(p, 2);
    if (server >= p.size()) return p.size();
    size_t share = NextSep(p, server + 1);
    return share >= p.size() ? p.size() : share + 1;
  }
  if (!p.empty() && IsSep(p[0])) return 1;
  return 0;
}

std::u16string WinGetFullPathName(std::u16string_view path) {
  if (path.empty()) return {};
  size_t rootLen = WinPathRootLength(path);
  std::u16string root(path.substr(0, rootLen));
  // Declared outside the block because stack keeps views into it until the result is built.
  std::u16string cwd;
  if (rootLen == 0) {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return std::u16string(path);
    cwd = FromUtf8(buf);
    root = u"/";
  }
  // Separator of the result: a Linux root keeps "/", a Windows root "\".
  char16_t sep = (root == u"/") ? u'/' : u'\\';
  for (auto& c : root)
    if (IsSep(c)) c = sep;
  // "C:x" becomes "C:\x": the path is taken from the drive's root, as no current folder is kept
  // per drive.
  if (root.size() == 2 && root[1] == u':') root += sep;
  if (root.size() > 2 && root[0] == sep && root[1] == sep && root.back() != sep) root += sep;

  std::vector<std::u16string_view> stack;
  auto push = [&stack](std::u16string_view all) {
    for (auto comp : Components(all)) {
      if (comp == u".") continue;
      if (comp == u"..") {
        // A ".." at the root is dropped, so the result never climbs above it: "C:\a\..\..\b" gives
        // "C:\b".
        if (!stack.empty()) stack.pop_back();
        continue;
      }
      stack.push_back(comp);
    }
  };
  if (!cwd.empty()) push(cwd);
  push(path.substr(rootLen));

  std::u16string out = root;
  for (size_t i = 0; i < stack.size(); ++i) {
    if (i) out += sep;
    out += stack[i];
  }
  // With an empty stack the result is the bare root, which already ends in a separator.
  if (IsSep(path.back()) && !stack.empty()) out += sep;
  return out;
}

int WinPathToNative(std::u16string_view path, std::string& native) {
  native.clear();
  // The long form "\\?\UNC\srv\share\x" is rewritten to "\\srv\share\x" and run through again; the
  // plain "\\?\" prefix is just cut off below.
  if (path.size() >= 8 && path.substr(0, 4) == u"\\\\?\\" && WinPathEqualNoCase(path.substr(4, 4), u"UNC\\")) {
    std::u16string unc = u"\\\\";
    unc += path.substr(8);
    return WinPathToNative(unc, native);
  }
  if (path.size() >= 4 && path.substr(0, 4) == u"\\\\?\\") path = path.substr(4);
  if (path.empty()) return 0;

  std::u16string rest;
  std::string root;
  bool drive = path.size() >= 2 && path[1] == u':';
  bool unc = path.size() > 2 && IsSep(path[0]) && IsSep(path[1]);
  if (drive || unc) {
    size_t rootLen = WinPathRootLength(path);
    // The key loses its trailing separator to suit LookUpDrive, and rest starts right after the
    // key: "C:\dir" splits into "C:" and "\dir".
    std::u16string_view key = path.substr(0, rootLen);
    while (!key.empty() && key.size() > 2 && IsSep(key.back())) key.remove_suffix(1);
    std::u16string folder;
    if (!LookUpDrive(key, folder)) return 0;
    root = ToUtf8(folder);
    if (root.empty()) return 0;
    rest = path.substr(key.size());
  } else {
    if (IsSep(path[0])) {
      root = "/";
      rest = path.substr(1);
    } else {
      rest = path;
    }
  }
  for (auto& c : rest)
    if (c == u'\\') c = u'/';
  while (!rest.empty() && rest[0] == u'/') rest.erase(0, 1);

  std::string tail = ToUtf8(rest);
  std::string written = root;
  if (!written.empty() && written.back() != '/' && !tail.empty()) written += '/';
  written += tail;
  // The path as written wins and costs one lstat; the folder scans run only when that fails. A
  // result of 1 means the path could be translated, not that the file exists.
  native = Exists(written) ? written : ResolveCase(root, tail);
  return native.empty() ? 0 : 1;
}

std::string WinNativePath(std::u16string_view path) {
  std::string native;
  // The status can be ignored because native is cleared first and stays empty on failure.
  WinPathToNative(path, native);
  return native;
}

std::u16string WinPathFromNative(std::string_view native) { return FromUtf8(native); }

std::u16string WinGetTempPath() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which also keeps folder.back() valid.
  std::string folder = (dir && *dir) ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return FromUtf8(folder);
}

int WinCreateTempFile(std::u16string_view folder, std::u16string_view prefix, std::u16string_view extension,
                      std::u16string& path) {
  path.clear();
  std::string dir;
  if (!WinPathToNative(folder, dir)) return 0;
  if (dir.back() != '/') dir += '/';
  std::string ext = ToUtf8(extension);
  std::string templ = dir + ToUtf8(prefix) + "XXXXXX" + ext;
  // mkstemps fills in the six X's before the extension and creates the file, so the name is
  // reserved. The empty file stays on disk for the caller to use or delete.
  int fd = mkstemps(templ.data(), static_cast<int>(ext.size()));
  if (fd < 0) return 0;
  close(fd);
  // The engine path: the folder as given, then the new name.
  std::string name = templ.substr(dir.size());
  path.assign(folder);
  if (!path.empty() && !IsSep(path.back())) path += (path.find(u'\\') != std::u16string::npos) ? u'\\' : u'/';
  path += FromUtf8(name);
  return 1;
}

std::u16string WinGetModuleFileName() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminator, so the length comes from its result.
  return FromUtf8(std::string_view(buf, static_cast<size_t>(n)));
}

namespace {

bool LookUpEnv(std::u16string_view name, std::u16string& value) {
  std::string n = ToUtf8(name);
  if (n.empty()) return false;
  if (const char* v = std::getenv(n.c_str())) {
    value = FromUtf8(v);
    return true;
  }
  // Windows names ignore case while getenv does not: "%Path%" finds PATH here, but an exact match
  // above takes precedence.
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    if (WinPathEqualNoCase(FromUtf8(entry.substr(0, eq)), name)) {
      value = FromUtf8(entry.substr(eq + 1));
      return true;
    }
  }
  return false;
}

}  // namespace

int WinExpandEnvironmentStrings(std::u16string_view text, std::u16string& out, size_t maxUnits) {
  out.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find(u'%', pos);
    if (open == std::u16string_view::npos) {
      out += text.substr(pos);
      break;
    }
    out += text.substr(pos, open - pos);
    size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      out += text.substr(open);
      break;
    }
    std::u16string value;
    if (close > open + 1 && LookUpEnv(text.substr(open + 1, close - open - 1), value)) {
      out += value;
      pos = close + 1;
    } else {
      // Unknown name: kept as written.
      out += text.substr(open, close - open + 1);
      // The closing percent sign is used up even for an unknown name, so it cannot open the next
      // one. "%%" is likewise kept as two signs.
      pos = close + 1;
    }
    if (out.size() >= maxUnits) break;
  }
  // The result must be shorter than maxUnits: with 5, "abcd" passes and "abcde" gives 0 and an
  // empty string, never a cut one.
  if (out.size() >= maxUnits) {
    out.clear();
    return 0;
  }
  return 1;
}
