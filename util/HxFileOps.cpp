/*
 * Answers Windows-style file questions and carries out file operations on a POSIX system: names
 * arrive as UTF-16 paths, HxOsPath turns them into system paths, and failure comes back as 0 or an
 * empty result. Existence and attribute queries go through StatOf, and FromStat shapes a stat
 * result into HxFindData. HxFindEntries reads one folder against a wildcard; listing, matching and
 * tree deletion build on it and recurse. The state kept between calls is the drive cache under
 * g_driveLock and a random generator per thread.
 */
#include "util/HxFileOps.h"
#include "util/HxTextMatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>

#include "platform/win/WinTime.h"
#include "util/HxOsPath.h"
#include "util/HxFileTemp.h"
#include "util/HxWideText.h"
#include "util/HxRoad.h"

namespace {

std::mutex g_driveLock;
// The last answer per drive letter and, below, the tick it was taken at, indexed from 0 for A to
// 25 for Z. Both are guarded by g_driveLock; a stamp of 0 means never asked.
int g_driveAnswer[26];
DWORD g_driveStamp[26];

std::u16string S(const char16_t* s) { return s ? s : u""; }

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

// The separator a folder is written with: "/" for a path of this system.
std::u16string SepOf(const std::u16string& folder) {
  return folder.find(u'\\') == std::u16string::npos && folder.find(u'/') != std::u16string::npos ? u"/" : u"\\";
}

// Splits "folder\pattern" at the last separator (the folder keeps it).
void SplitPattern(const std::u16string& p, std::u16string& folder, std::u16string& name) {
  size_t cut = p.find_last_of(u"\\/");
  // A drive prefix without a separator also ends the folder: "C:*.txt" splits into "C:" and
  // "*.txt".
  if (cut == std::u16string::npos && p.size() >= 2 && p[1] == u':') cut = 1;
  folder = cut == std::u16string::npos ? u"" : p.substr(0, cut + 1);
  name = cut == std::u16string::npos ? p : p.substr(cut + 1);
}

char16_t Upper(char16_t c) { return HxToUpperAscii(c); }

HxFindData FromStat(const struct stat& st, const std::u16string& name) {
  HxFindData d;
  d.dwFileAttributes = S_ISDIR(st.st_mode) ? HxAttrDirectory : 0;
  if (!(st.st_mode & S_IWUSR)) d.dwFileAttributes |= HxAttrReadOnly;
  if (!name.empty() && name[0] == u'.') d.dwFileAttributes |= HxAttrHidden;
  if (d.dwFileAttributes == 0) d.dwFileAttributes = HxAttrNormal;
  d.ftLastWriteTime = HxUnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  d.ftLastAccessTime = HxUnixToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  // The change time stands for the creation time, which not every file system keeps.
  d.ftCreationTime = HxUnixToFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  d.nFileSize = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  d.cFileName = name;
  return d;
}

uint64_t Ticks(const FILETIME& f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

bool StatOf(const char16_t* path, struct stat& st) {
  if (!path || !*path) return false;
  std::string p = HxOsPath(path);
  return !p.empty() && ::stat(p.c_str(), &st) == 0;
}

// A symbolic link (to a folder or anything else), which the tree walks
// below never follow: its target lies outside the tree, or around it.
bool IsLink(const std::u16string& path) {
  struct stat st;
  const std::string p = HxOsPath(path);
  return !p.empty() && ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::u16string Digits(unsigned v, int width) {
  char b[16];
  std::snprintf(b, sizeof b, "%0*u", width, v);
  return HxU16FromUtf8(b);
}

unsigned Random10000() {
  thread_local std::mt19937 rng(std::random_device{}());
  return rng() % 10000;
}

// Moves a file into the user's trash folder (freedesktop.org layout).
bool MoveToTrash(const std::string& osPath) {
  const char* x = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (x && *x == '/') base = x;
  else {
    const char* h = std::getenv("HOME");
    if (!h || !*h) return false;
    base = std::string(h) + "/.local/share";
  }
  std::string trash = base + "/Trash";
  ::mkdir(base.c_str(), 0700);
  ::mkdir(trash.c_str(), 0700);
  ::mkdir((trash + "/files").c_str(), 0700);
  ::mkdir((trash + "/info").c_str(), 0700);
  char resolved[PATH_MAX];
  std::string abs = ::realpath(osPath.c_str(), resolved) ? resolved : osPath;
  std::string name = abs.substr(abs.rfind('/') + 1);
  for (int i = 0; i < 1000; ++i) {
    std::string n = i ? name + "." + std::to_string(i) : name;
    std::string info = trash + "/info/" + n + ".trashinfo";
    // O_EXCL makes creating the info file the reservation of the name: when "a.txt" is taken,
    // EEXIST leads on to "a.txt.1", up to ".999". A different error ends the attempt.
    int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &t);
    std::string text = "[Trash Info]\nPath=" + abs + "\nDeletionDate=" + stamp + "\n";
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    // The file is moved only after its info is fully written. If either step fails the info file
    // is removed again, so that no entry without a file stays behind.
    if (ok && HxRoadRenameName(osPath, trash + "/files/" + n) == 0) return true;
    ::unlink(info.c_str());
    return false;
  }
  return false;
}

}  // namespace

FILETIME HxUnixToFileTime(int64_t seconds, long nanoseconds) {
  // FILETIME counts units of 100 ns from 1601, Unix time seconds from 1970; the constant is the
  // seconds between them. Unix time 0 gives 116444736000000000, the number HxSetFileTime subtracts
  // to come back.
  uint64_t t = static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ull + static_cast<uint64_t>(nanoseconds / 100);
  return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// Gives 1 at once for a path without a drive letter. For a lettered one an answer, yes or no, is
// reused while it is under 1000 ticks old, so a burst of HxPathExists calls does not ask the drive
// map each time.
int HxDriveReady(const char16_t* path) {
  if (!path || !*path) return 0;
  char16_t c = Upper(path[0]);
  if (!(c >= u'A' && c <= u'Z') || path[1] != u':') return 1;
  int index = c - u'A';
  DWORD now = GetTickCount();
  {
    std::lock_guard<std::mutex> lock(g_driveLock);
    // Unsigned subtraction keeps the age right when the tick count wraps: a stamp of 0xFFFFFFF0
    // and a now of 0x10 give 32.
    DWORD age = now - g_driveStamp[index];
    if (g_driveStamp[index] != 0 && age < 1000) return g_driveAnswer[index];
  }
  // A drive answers when the drive map gives it an existing folder.
  int answer = HxOsDriveMapped(std::u16string_view(path, 2));
  std::lock_guard<std::mutex> lock(g_driveLock);
  g_driveAnswer[index] = answer;
  // A tick count of 0 is stored as 1, because a stamp of 0 would make the answer look never asked.
  g_driveStamp[index] = now ? now : 1;
  return answer;
}

int HxPathExists(const char16_t* path) {
  if (!HxDriveReady(path)) return 0;
  struct stat st;
  return StatOf(path, st) ? 1 : 0;
}

int HxFileExists(const char16_t* path) { return HxPathExists(path); }

int HxIsDirectory(const char16_t* path) {
  if (!path || !*path) return 0;
  std::u16string p = path;
  if (p.size() > 1 && IsSep(p.back())) p.pop_back();
  struct stat st;
  return StatOf(p.c_str(), st) && S_ISDIR(st.st_mode) ? 1 : 0;
}

int HxFindFileData(const char16_t* path, HxFindData* out) {
  struct stat st;
  if (!StatOf(path, st)) return 0;
  if (out) {
    std::u16string folder, name;
    SplitPattern(path, folder, name);
    *out = FromStat(st, name);
  }
  return 1;
}

int HxGetFileWriteTime(const char16_t* path, uint64_t* time) {
  HxFindData d;
  if (!HxFindFileData(path, &d)) return 0;
  if (time) *time = Ticks(d.ftLastWriteTime);
  return 1;
}

int HxIsFileNewer(const char16_t* path, const FILETIME* time) {
  HxFindData d;
  if (!path || !*path || !HxFindFileData(path, &d)) return 0;
  return Ticks(d.ftLastWriteTime) > (time ? Ticks(*time) : 0) ? 1 : 0;
}

int HxIsFileNewer(const char16_t* path, FILETIME time) { return HxIsFileNewer(path, &time); }

int HxGetFileTime(const char16_t* path, FILETIME* creation, FILETIME* access, FILETIME* write) {
  HxFindData d;
  if (!HxFindFileData(path, &d)) return 0;
  if (creation) *creation = d.ftCreationTime;
  if (access) *access = d.ftLastAccessTime;
  if (write) *write = d.ftLastWriteTime;
  return 1;
}

int HxSetFileTime(const char16_t* path, const FILETIME*, const FILETIME* access, const FILETIME* write) {
  if (!path || !*path) return 0;
  auto toSpec = [](const FILETIME* f) {
    // UTIME_OMIT leaves a time as it is, so a null pointer means no change.
    timespec ts{0, UTIME_OMIT};
    if (f) {
      int64_t t = static_cast<int64_t>(Ticks(*f)) - 116444736000000000LL;
      ts.tv_sec = t / 10000000;
      ts.tv_nsec = (t % 10000000) * 100;
      // Division rounds toward zero, but tv_nsec must not be negative. For t = -5 the result
      // starts as 0 s and -500 ns and becomes -1 s and 999999500 ns.
      if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000;
        --ts.tv_sec;
      }
    }
    return ts;
  };
  timespec times[2] = {toSpec(access), toSpec(write)};
  return ::utimensat(AT_FDCWD, HxOsPath(path).c_str(), times, 0) == 0 ? 1 : 0;
}

int HxMoveFile(const char16_t* from, const char16_t* to) {
  if (!from || !*from || !to || !*to) return 0;
  std::string a = HxOsPath(from), b = HxOsPath(to);
  if (a.empty() || b.empty()) return 0;
  if (HxRoadRenameName(a, b) == 0) return 1;
  // This needs the errno of the failed rename, so no other call may come between.
  if (errno != EXDEV) return 0;
  // Across file systems: copy (with the source's mode, each beneath its
  // folder), then remove the source.
  if (!HxRoadCopyName(a, b)) return 0;
  ::unlink(a.c_str());
  return 1;
}

int HxMoveFileAtReboot(const char16_t*, const char16_t*) { return 0; }

int HxDeleteFile(const char16_t* path, int flags) {
  if (!path || !*path) return 0;
  std::string p = HxOsPath(path);
  if (p.empty()) return 0;
  // The 0x1000 bit lifts the write protection before the refusal below is tested. It is then
  // removed so that the comparisons with 0 and 2 work: 0x1002 goes on as 2.
  if (flags & 0x1000) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) ::chmod(p.c_str(), st.st_mode | S_IWUSR);
    flags &= ~0x1000;
  }
  struct stat st;
  // A read-only file is refused as Windows refuses it.
  if (::stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) return 0;
  if (flags == 0) return ::unlink(p.c_str()) == 0 ? 1 : 0;
  // Flags other than 0 try the trash, for regular files only. With 2 a failed move falls back to
  // unlink, and the result 2 tells the caller that the file is not in the trash.
  if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && MoveToTrash(p)) return 1;
  if (flags == 2 && ::unlink(p.c_str()) == 0) return 2;
  return 0;
}

int HxCreateDirectory(const char16_t* path) {
  if (!path || !*path) return 0;
  std::string p = HxOsPath(path);
  return !p.empty() && ::mkdir(p.c_str(), 0777) == 0 ? 1 : 0;
}

int HxCreateFolderTree(const char16_t* path) {
  if (!path || !*path) return 0;
  if (HxIsDirectory(path)) return 1;
  std::u16string p = S(path);
  if (p.size() > 4095) return 0;
  // Makes the parents from the front: "a/b/c" tries "a", "a/b", then the whole path. Failures are
  // ignored because a parent that exists fails too; the final HxIsDirectory decides.
  for (size_t i = 1; i < p.size(); ++i)
    if (IsSep(p[i])) HxCreateDirectory(p.substr(0, i).c_str());
  HxCreateDirectory(p.c_str());
  return HxIsDirectory(path);
}

int HxDeleteFolderTree(const char16_t* folder) {
  if (!folder || !*folder) return 0;
  std::u16string f = folder;
  const std::u16string sep = SepOf(f);
  if (!IsSep(f.back())) f += sep;
  int result = 1;
  // The entries are collected before anything is deleted, so removal does not disturb the
  // directory read. After a failure the walk goes on with the other entries.
  for (const HxFindData& d : HxFindEntries(f + u"*.*")) {
    if (d.cFileName == u"." || d.cFileName == u"..") continue;
    // This must come before the directory test: HxFindEntries uses stat, which follows links, so a
    // link to a folder carries HxAttrDirectory and its target would be emptied by the recursion.
    if (IsLink(f + d.cFileName)) {
      // The link goes, what it leads to stays.
      if (::unlink(HxOsPath(f + d.cFileName).c_str()) != 0) result = 0;
    } else if (d.dwFileAttributes & HxAttrDirectory) {
      if (!HxDeleteFolderTree((f + d.cFileName + sep).c_str())) result = 0;
    } else if (!HxDeleteFile((f + d.cFileName).c_str(), 0)) {
      result = 0;
    }
  }
  f.pop_back();
  ::rmdir(HxOsPath(f).c_str());
  return result;
}

// The folder is joined to the prefix as given, so it must end with its separator. Tried in turn
// are prefix plus extension if neither is empty, the numbers 00000 to 09999 between them, then
// 10000 random numbers of ten digits; an empty string means that none was free. No file is
// created.
std::u16string HxUniqueFileName(const char16_t* folder, const char16_t* prefix, const char16_t* extension) {
  std::u16string dir = folder && *folder ? std::u16string(folder) : HxTempFolder();
  std::u16string pre = S(prefix);
  std::u16string ext = extension ? std::u16string(extension) : u".tmp";
  if (!pre.empty() && !ext.empty() && !HxPathExists((dir + pre + ext).c_str())) return dir + pre + ext;
  for (unsigned i = 0; i < 10000; ++i) {
    std::u16string n = dir + pre + Digits(i, 5) + ext;
    if (!HxPathExists(n.c_str())) return n;
  }
  for (int t = 0; t < 10000; ++t) {
    std::u16string n = dir + pre + Digits(Random10000(), 5) + Digits(Random10000(), 5) + ext;
    if (!HxPathExists(n.c_str())) return n;
  }
  return {};
}

std::u16string HxUniqueTempFileName(const char16_t* prefix, const char16_t* extension) {
  return HxUniqueFileName(nullptr, prefix, extension);
}

// Unlike HxUniqueFileName it adds a missing separator itself. The local time is followed by "-0",
// "-1" and so on until a name is free. After a result of 0, out holds a name that is taken, so the
// result must be checked.
int HxTimestampFileName(std::u16string& out, const char16_t* folder, const char16_t* extension) {
  std::u16string dir = S(folder);
  if (!dir.empty() && !IsSep(dir.back())) dir += dir.find(u'/') != std::u16string::npos ? u'/' : u'\\';
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char b[32];
  std::snprintf(b, sizeof b, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  std::u16string stamp = dir + HxU16FromUtf8(b);
  std::u16string ext = S(extension);
  for (unsigned i = 0; i < 10000; ++i) {
    out = stamp + u"-" + HxU16FromUtf8(std::to_string(i)) + ext;
    if (!HxPathExists(out.c_str())) return 1;
  }
  for (int k = 0; k < 10000; ++k) {
    out = stamp + u"-" + Digits(Random10000(), 4) + ext;
    if (!HxPathExists(out.c_str())) return 1;
  }
  return 0;
}

bool HxWildcardMatch(std::u16string_view p, std::u16string_view n) {
  // "*.*" matches every name, also one without a dot, as on Windows.
  if (p == u"*.*" || p == u"*") return true;
  // star is the last '*' met and mark the place in the name where its run ends. On a mismatch the
  // run grows by one and matching restarts after the star: for "*ab" on "aab", b fails at index 1,
  // mark becomes 1, and "ab" then matches.
  size_t pi = 0, ni = 0, star = std::u16string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == u'?' || Upper(p[pi]) == Upper(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == u'*') {
      star = pi++;
      mark = ni;
    } else if (star != std::u16string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == u'*') ++pi;
  return pi == p.size();
}

// Entries come in the order the system reads them, so callers that need an order must sort. An
// empty result can mean no match, a drive that is not ready or a folder that cannot be opened.
std::vector<HxFindData> HxFindEntries(const std::u16string& pattern) {
  std::vector<HxFindData> out;
  std::u16string folder, name;
  SplitPattern(pattern, folder, name);
  if (!HxDriveReady(pattern.c_str())) return out;
  std::string dir = folder.empty() ? "." : HxOsPath(folder);
  if (dir.empty()) return out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::u16string entry = HxU16FromUtf8(e->d_name);
    if (entry == u"." || entry == u"..") continue;
    if (!HxWildcardMatch(name, entry)) continue;
    struct stat st;
    std::string full = dir + (dir.back() == '/' ? "" : "/") + e->d_name;
    if (::stat(full.c_str(), &st) != 0) continue;
    out.push_back(FromStat(st, entry));
  }
  ::closedir(d);
  return out;
}

int HxListFiles(const char16_t* pattern, std::vector<std::u16string>& out, int includeFolders) {
  if (!pattern || !*pattern) return 0;
  std::u16string folder, name;
  SplitPattern(pattern, folder, name);
  std::vector<std::u16string> names;
  for (const HxFindData& d : HxFindEntries(pattern))
    if (includeFolders || !(d.dwFileAttributes & HxAttrDirectory)) names.push_back(folder + d.cFileName);
  std::sort(names.begin(), names.end());
  out.insert(out.end(), names.begin(), names.end());
  return static_cast<int>(names.size());
}

int HxListFilesTree(const char16_t* pattern, std::vector<std::u16string>& out, int depth) {
  if (!pattern || !*pattern) return 0;
  std::u16string folder, name;
  SplitPattern(pattern, folder, name);
  std::vector<std::u16string> names;
  for (const HxFindData& d : HxFindEntries(pattern)) {
    if (d.dwFileAttributes & HxAttrDirectory) {
      // depth counts the folder levels still allowed: with 0 folders are neither listed nor
      // entered, with 1 the direct subfolders are listed along with their files.
      if (depth <= 0) continue;
      names.push_back(folder + d.cFileName);
      // The caller's pattern chooses at the top level only; below it "*.*" takes all names. The
      // recursion appends to out at once, so a subfolder's contents come before the names of this
      // level.
      HxListFilesTree((folder + d.cFileName + SepOf(folder) + u"*.*").c_str(), out, depth - 1);
    } else {
      names.push_back(folder + d.cFileName);
    }
  }
  std::sort(names.begin(), names.end());
  out.insert(out.end(), names.begin(), names.end());
  return static_cast<int>(names.size());
}

namespace {
// Carries two spellings of the same place: folder opens and reports files, while prefix builds the
// name the pattern is tested on, with backslashes between levels. With folder "/d/" and an empty
// prefix, "/d/s/b.txt" is tested as "s\b.txt" but returned with its full path.
int FindMatching(const std::u16string& folder, const std::u16string& prefix, const HxRegExpression* regex,
                 const char16_t* pattern, std::vector<std::u16string>& out) {
  std::vector<std::u16string> kept;
  for (const HxFindData& d : HxFindEntries(folder + u"*.*")) {
    if (d.dwFileAttributes & HxAttrDirectory) {
      if (IsLink(folder + d.cFileName)) continue;  // a link to a folder around it would never end
      FindMatching(folder + d.cFileName + SepOf(folder), prefix + d.cFileName + u"\\", regex, pattern, out);
    } else if (HxMatchMode(regex, pattern, (prefix + d.cFileName).c_str(), 2)) {
      kept.push_back(folder + d.cFileName);
    }
  }
  std::sort(kept.begin(), kept.end());
  out.insert(out.end(), kept.begin(), kept.end());
  return static_cast<int>(kept.size());
}
}  // namespace

int HxFindMatchingFiles(const char16_t* folder, const char16_t* prefix, const char16_t* pattern,
                        std::vector<std::u16string>& out) {
  if (!folder || !*folder || !pattern || !*pattern) return 0;
  std::u16string f = folder, p = prefix ? prefix : u"";
  if (!IsSep(f.back())) f += SepOf(f);
  if (!p.empty() && !IsSep(p.back())) p += u'\\';
  // The pattern is compiled once for the whole walk and stays owned here; the recursion only
  // borrows it, so it is freed after FindMatching returns.
  HxRegExpression* regex = HxRegexNew(pattern);
  if (!regex) return 0;
  int n = FindMatching(f, p, regex, pattern, out);
  HxRegexFree(regex);
  return n;
}
