/*
 * Decides which files a name may reach for a given purpose, and opens or replaces them through
 * folder descriptors so that the file used is the one that was checked. A name becomes a system
 * path, then a canonical one, and is matched against the folders the purpose allows; HxRoadOpen
 * goes from that folder's descriptor down to the file without following links. Writers hold a
 * folder and a last name, and WriteBeneath renames a finished temporary file over that name. Open
 * reads are listed in a locked table shared by the process, through which a later open of their
 * "/proc/self/fd" name finds the same file.
 */
#include "util/HxRoad.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/fs/FsCopyFile.h"
#include "util/HxConf.h"
#include "util/HxFileSearch.h"
#include "util/HxFileTemp.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxPathOs.h"
#include "util/HxWideText.h"

namespace fs = std::filesystem;

namespace {

void Refuse(int* refusal, int reason) {
  if (refusal) *refusal = reason;
}

// The folder comparisons below expect no trailing slash: "/data//" becomes "/data", while "/"
// itself stays.
std::string Trimmed(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The canonical folder of a stored file's folder; empty when there is none.
// The anchor is the system's own (the file a project was read from), so a
// relative one is taken as it was opened.
std::string FolderOfFile(std::u16string_view file) {
  if (file.empty()) return {};
  const std::string os = HxOsPath(file);
  if (os.empty()) return {};
  return HxRoadCanonical(fs::absolute(fs::path(os)).parent_path().string());
}

// A folder from a setting or a page must be absolute, since a relative one would depend on the
// process's current folder. This is stricter than FolderOfFile, which accepts a relative anchor.
std::string FolderCanonical(std::u16string_view folder) {
  if (folder.empty()) return {};
  const std::string os = HxOsPath(folder);
  if (os.empty() || os.front() != '/') return {};
  return HxRoadCanonical(os);
}

// Takes empty results of the canonical functions as "no such folder" and drops them, so callers
// can pass those on unchecked. Duplicates are dropped and the order of first appearance is kept,
// which is the order of the checks.
void AddFolder(std::vector<std::string>& out, std::string folder) {
  if (folder.empty()) return;
  folder = Trimmed(folder);
  for (const std::string& f : out)
    if (f == folder) return;
  out.push_back(std::move(folder));
}

// The administrator's data folders: search folders and "SvApp" "DataFolders"
// (the drive map's folders are found from the path itself).
void AddDataFolders(std::vector<std::string>& out) {
  CStringArray search;
  HxGetSearchFolders(search);
  for (int64_t i = 0; i < search.GetSize(); ++i) AddFolder(out, FolderCanonical(search[i]));
  const std::u16string list = HxConfGetString(u"SvApp", u"DataFolders", u"");
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(u';', at);
    if (end == std::u16string::npos) end = list.size();
    // Empty items are skipped, so "/a;;/b" gives two folders; an item that isn't absolute comes
    // back empty and AddFolder drops it.
    if (end > at) AddFolder(out, FolderCanonical(std::u16string_view(list).substr(at, end - at)));
    at = end + 1;
  }
}

bool ReadsData(HxRoadPurpose purpose) {
  return purpose == HxRoadPurpose::kReadMember || purpose == HxRoadPurpose::kReadPicture;
}

}  // namespace

// Empty means failure, which callers must treat as a refusal.
std::string HxRoadCanonical(const std::string& systemPath) {
  if (systemPath.empty()) return {};
  // An existing path resolves in one call; a missing tail is kept as written below.
  char resolved[PATH_MAX];
  if (::realpath(systemPath.c_str(), resolved)) return Trimmed(resolved);
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(systemPath), ec);
  if (ec) return {};
  // Resolves the part that exists and appends the rest: if /data/link leads to /mnt/d and "new" is
  // missing, /data/link/new/x.png becomes /mnt/d/new/x.png. Names about to be created can thus be
  // checked too.
  const fs::path canonical = fs::weakly_canonical(absolute, ec);
  if (ec) return {};
  return Trimmed(canonical.lexically_normal().string());
}

// Both sides are resolved here, so links are judged by where they lead. The folder doesn't count
// as inside itself, and the slash test keeps names that merely share a beginning apart: for folder
// /data, the path /data2/x has '2' at index 5 and fails.
bool HxRoadInside(const std::string& systemPath, const std::string& systemFolder) {
  const std::string path = HxRoadCanonical(systemPath), folder = HxRoadCanonical(systemFolder);
  if (path.empty() || folder.empty()) return false;
  if (folder == "/") return path.size() > 1;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool HxRoadInsideTree(std::u16string_view file, std::u16string_view anchor) {
  const std::string os = HxOsPath(file), folder = FolderOfFile(anchor);
  return !os.empty() && !folder.empty() && HxRoadInside(os, folder);
}

namespace {

// The folders of the place the purpose allows, cheapest first; the data
// folders (settings) only when `data` is set.
std::vector<std::string> Folders(HxRoadPurpose purpose, const HxRoadPlace& place, bool data) {
  std::vector<std::string> folders;
  // Module files are looked for beside the module alone; the anchor, which names a project's file,
  // gives them no folder.
  if (purpose != HxRoadPurpose::kModuleFile) AddFolder(folders, FolderOfFile(place.anchor));
  if (purpose == HxRoadPurpose::kReadPicture || purpose == HxRoadPurpose::kWritePicture ||
      purpose == HxRoadPurpose::kWritePrint)
    AddFolder(folders, HxRoadTempFolder(place.tempFolder));
  if (purpose == HxRoadPurpose::kReadPicture || purpose == HxRoadPurpose::kModuleFile)
    AddFolder(folders, FolderOfFile(HxModulePath(u"KvtSv1", u".so", 0)));
  if (data && ReadsData(purpose)) AddDataFolders(folders);
  return folders;
}

bool InsideAny(const std::string& canonical, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    if (HxRoadInside(canonical, folder)) return true;
  return false;
}

}  // namespace

std::vector<std::string> HxRoadFolders(HxRoadPurpose purpose, const HxRoadPlace& place) {
  return Folders(purpose, place, true);
}

bool HxRoadAllows(const std::string& systemPath, HxRoadPurpose purpose, const HxRoadPlace& place) {
  const std::string path = HxRoadCanonical(systemPath);
  if (path.empty()) return false;
  // The folders that need no settings are tried first, so the configuration and the drive map are
  // consulted just for data reads these folders don't cover.
  if (InsideAny(path, Folders(purpose, place, false))) return true;
  if (!ReadsData(purpose)) return false;
  // A folder a drive or share is mapped to is a data folder: its names stay inside it.
  for (const std::string& p : {systemPath, path}) {
    // The map is asked for the path as written and as resolved, because a mapped folder may itself
    // be reached through a link. The inside test uses the resolved path both times.
    const std::u16string mapped = HxOsMappedFolderOf(HxU16FromUtf8(p));
    if (!mapped.empty() && HxRoadInside(path, HxUtf8FromU16(mapped))) return true;
  }
  std::vector<std::string> data;
  AddDataFolders(data);
  return InsideAny(path, data);
}

namespace {
std::string SystemName(std::u16string_view name, const HxRoadPlace& place, int* refusal);
}  // namespace

// Gives a path, not a descriptor, so the file may change between this check and a later open;
// HxRoadOpen closes that gap by holding the folder. On failure the result is empty and the reason
// tells a bad name from one outside the folders.
std::string HxRoadResolve(std::u16string_view name, HxRoadPurpose purpose, const HxRoadPlace& place, int* refusal) {
  Refuse(refusal, kHxRoadOk);
  const std::string os = SystemName(name, place, refusal);
  if (os.empty()) return {};
  const std::string canonical = HxRoadCanonical(os);
  if (canonical.empty() || !HxRoadAllows(os, purpose, place)) {
    Refuse(refusal, kHxRoadOutside);
    return {};
  }
  return canonical;
}

std::u16string HxRoadCallerName(std::u16string_view name) {
  // Empty names, rooted names and URLs pass unchanged, so just a plain relative name is completed.
  // A scheme result of 1 is also what SystemName takes as "not a URL".
  if (name.empty() || HxPathRootLength(name) != 0 || HxUrlScheme(std::u16string(name).c_str()) != 1) return std::u16string(name);
  return HxFullPathName(name);
}

uint64_t HxRoadReadCap() {
  const int64_t mb = HxConfGetInt64(u"Road", u"MaxReadMB", 4096);
  // Zero and negative settings fall back to 4096 MB, and the shift by 20 turns megabytes into
  // bytes: 4096 becomes 4,294,967,296.
  return static_cast<uint64_t>(mb > 0 ? mb : 4096) << 20;
}

// Checks the kind and size of the file but not whether a purpose allows it; that is the caller's
// part. A maxBytes of 0 means the configured cap. A missing file is reported as not regular too,
// since each failed open gets that reason. The caller closes the descriptor.
int HxRoadOpenRead(const std::string& systemPath, uint64_t maxBytes, int* refusal) {
  Refuse(refusal, kHxRoadOk);
  if (systemPath.empty()) {
    Refuse(refusal, kHxRoadEmpty);
    return -1;
  }
  // The path as checked (links resolved), opened from the root without
  // following a link: one swapped in since the check fails the open.
  // O_NONBLOCK: opening a FIFO never waits for a writer; it is refused below.
  const std::string canonical = HxRoadCanonical(systemPath);
  const int root = canonical.size() > 1 ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
  const int fd = root < 0 ? -1 : HxRoadOpenBeneath(root, canonical.substr(1), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (root >= 0) ::close(root);
  if (fd < 0) {
    Refuse(refusal, kHxRoadNotRegular);
    return -1;
  }
  struct stat st {};
  // The open descriptor is examined rather than the name, so the answer is about the very file
  // that will be read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Refuse(refusal, kHxRoadNotRegular);
    return -1;
  }
  if (static_cast<uint64_t>(st.st_size) > (maxBytes ? maxBytes : HxRoadReadCap())) {
    ::close(fd);
    Refuse(refusal, kHxRoadTooLarge);
    return -1;
  }
  // The flag was needed for the open alone; callers get a descriptor in ordinary blocking mode.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// ---- The descriptor road ----

namespace {

constexpr char kFdPrefix[] = "/proc/self/fd/";

// The folders no page's TempFolder may be or lie in.
constexpr std::array<const char*, 16> kSystemFolders = {"/etc", "/usr", "/bin",  "/sbin", "/lib", "/lib32",
                                                        "/lib64", "/libx32", "/proc", "/sys", "/dev", "/boot",
                                                        "/var", "/root", "/run", "/snap"};

// Compares text alone and accepts the folder itself, unlike HxRoadInside. Both arguments must
// already be canonical.
bool IsOrInside(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

// Why a canonical folder can never be a temporary folder; empty when it can
// be. A page's folder is not the module's own folder nor one holding it
// (`page`); a listed one may hold it (the administrator keeps pages out of
// the module's folder by the page's rule).
std::u16string UnfitTempFolder(const std::string& canonical, bool page) {
  if (canonical == "/") return u"it is the root folder";
  for (const char* system : kSystemFolders)
    if (IsOrInside(canonical, system)) return u"it lies in the system folder " + HxU16FromUtf8(system);
  // The module's folder is the first argument on purpose: with the module in /opt/kv/bin, both
  // /opt/kv/bin and /opt/kv are unfit.
  const std::string module = page ? FolderOfFile(HxModulePath(u"KvtSv1", u".so", 0)) : std::string();
  if (!module.empty() && IsOrInside(module, canonical)) return u"it is or holds the module's own folder";
  return {};
}

// The administrator's temporary folders, canonical.
std::vector<std::string> ListedTempFolders() {
  std::vector<std::string> out;
  std::u16string list = HxConfGetString(u"SvApp", u"TempFolders", u"");
  // Without a setting, the one system temporary folder stands in for the list.
  if (list.empty()) list = HxTempFolder();
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(u';', at);
    if (end == std::u16string::npos) end = list.size();
    if (end > at) {
      const std::string folder = FolderCanonical(std::u16string_view(list).substr(at, end - at));
      // An unfit entry is left out silently, so listing a system folder in the setting doesn't
      // open it to pages.
      if (!folder.empty() && UnfitTempFolder(folder, false).empty()) AddFolder(out, folder);
    }
    at = end + 1;
  }
  return out;
}

// The folder of `folders` that holds the canonical path; empty when none does.
std::string HoldingFolder(const std::string& canonical, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    if (HxRoadInside(canonical, folder)) return folder;
  return {};
}

// Whatever isn't a read purpose by this test is handled as a write in HxRoadOpenInside and
// HxRoadWriteWith, so a new read purpose must be added here.
bool ReadPurpose(HxRoadPurpose purpose) { return ReadsData(purpose) || purpose == HxRoadPurpose::kModuleFile; }

// Open read files by their folder descriptor, for the file layer's reopen.
struct OpenReads {
  std::mutex lock;
  // The descriptors belong to the HxRoadFile that entered them, which removes the entry before
  // closing them; the map itself closes nothing.
  std::map<int, std::pair<std::string, int>> byFolder;  // folder fd: (name, file fd)
};
OpenReads& Reads() {
  static OpenReads reads;
  return reads;
}

int Fail(int err) {
  errno = err;
  return -1;
}

// The names of a relative path; empty when one is ".", ".." or empty.
std::vector<std::string> Names(const std::string& relative) {
  std::vector<std::string> names;
  size_t at = 0;
  // The bound includes the end of the string so that a trailing slash is seen: "a/" gives "a" and
  // then an empty name, and the whole path is refused. "a/b" gives two names.
  while (at <= relative.size()) {
    size_t end = relative.find('/', at);
    if (end == std::string::npos) end = relative.size();
    const std::string name = relative.substr(at, end - at);
    if (name.empty() || name == "." || name == "..") return {};
    names.push_back(name);
    at = end + 1;
  }
  return names;
}

// Does step by step what openat2 does in one call, for kernels that lack it. Each folder is opened
// relative to the one before without following links. The caller's folder stays open; the
// descriptors in between are closed as the walk moves on.
int OpenByWalk(int folder, const std::vector<std::string>& names, int flags, unsigned mode) {
  int at = folder;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    const int next = ::openat(at, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved because the close that follows may change errno.
    const int err = errno;
    if (at != folder) ::close(at);
    // A link opened with O_DIRECTORY and O_NOFOLLOW fails with ENOTDIR; it becomes ELOOP, the
    // error openat2 gives for a link, so RaceOrMissing needs no second rule.
    if (next < 0) return Fail(err == ENOTDIR ? ELOOP : err);
    at = next;
  }
  const int fd = ::openat(at, names.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  const int err = errno;
  if (at != folder) ::close(at);
  if (fd < 0) return Fail(err);
  // O_PATH with O_NOFOLLOW opens a link itself: that is refused as well.
  struct stat st {};
  if ((flags & O_PATH) && (::fstat(fd, &st) != 0 || S_ISLNK(st.st_mode))) {
    ::close(fd);
    return Fail(ELOOP);
  }
  return fd;
}

// The allowed folder itself, opened from "/" without following a link.
int OpenFolder(const std::string& canonical) {
  const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  // The root needs no further step, and a failed open is passed on with its errno. The result is
  // an O_PATH descriptor: good as a base for calls beneath it, but not for reading or syncing.
  if (root < 0 || canonical == "/") return root;
  const int fd = HxRoadOpenBeneath(root, canonical.substr(1), O_PATH | O_DIRECTORY);
  const int err = errno;
  ::close(root);
  errno = err;
  return fd;
}

std::string ProcFdPath(int fd) { return kFdPrefix + std::to_string(fd); }

// The path was already canonical when it was checked, so meeting a link or a changed folder on the
// way means that something moved since. EAGAIN arrives here when openat2 kept being disturbed
// through its retries.
int RaceOrMissing(int err) {
  if (err == ENOENT) return kHxRoadMissing;
  if (err == ELOOP || err == EXDEV || err == ENOTDIR || err == EAGAIN) return kHxRoadRaced;
  return kHxRoadNotRegular;
}

std::u16string ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::u16string() : HxU16FromUtf8(name.substr(dot));
}

// Whether the file that stands under `name` in the folder may be replaced by
// a writer of the kind; kHxRoadOk when there is none.
int ReplaceRefusal(int folder, const std::string& name, HxRoadKind kind) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? kHxRoadOk : kHxRoadNotRegular;
  // A link in the name's place is replaced itself, never followed.
  if (S_ISLNK(st.st_mode)) return kind == HxRoadKind::kPicture ? kHxRoadNotOurs : kHxRoadOk;
  if (!S_ISREG(st.st_mode)) return kHxRoadNotRegular;
  if (kind == HxRoadKind::kAny) return kHxRoadOk;
  // The present content decides for the other kinds. An empty file has no matching beginning, so
  // even an empty "a.png" is refused.
  const int fd = HxRoadOpenBeneath(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return kHxRoadNotOurs;
  char head[512];
  ssize_t n;
  do n = ::pread(fd, head, sizeof head, 0);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  return n >= 0 && HxRoadIsOwnKind(std::string_view(head, static_cast<size_t>(n)), ExtensionOf(name))
             ? kHxRoadOk
             : kHxRoadNotOurs;
}

bool StartsWith(std::string_view head, std::string_view magic) { return head.substr(0, magic.size()) == magic; }

}  // namespace

const char16_t* HxRoadRefusalText(int refusal) {
  switch (refusal) {
    case kHxRoadOk: return u"allowed";
    case kHxRoadEmpty: return u"no name";
    case kHxRoadUnanchored: return u"a relative name with no folder to take it from";
    case kHxRoadScheme: return u"a URL where a file was meant";
    case kHxRoadUnmapped: return u"an unmapped drive or a device name";
    case kHxRoadOutside: return u"outside the folders allowed for it";
    case kHxRoadNotRegular: return u"not a regular file";
    case kHxRoadTooLarge: return u"over the size cap";
    case kHxRoadMissing: return u"not there";
    case kHxRoadLinked: return u"a file with more than one hard link";
    case kHxRoadRaced: return u"a link appeared on the way";
    case kHxRoadNotOurs: return u"the file there is not a picture or PDF of the kind written";
    case kHxRoadTempFolder: return u"the TempFolder is not one of \"SvApp\" \"TempFolders\"";
    default: return u"refused";
  }
}

// An empty result has two meanings: with no folder given the refusal stays kHxRoadOk, and
// otherwise it is kHxRoadTempFolder. Callers that must tell them apart have to look at the
// refusal.
std::string HxRoadTempFolder(std::u16string_view folder, int* refusal, std::u16string* why) {
  Refuse(refusal, kHxRoadOk);
  if (why) why->clear();
  if (folder.empty()) return {};
  auto refuse = [&](std::u16string reason) {
    Refuse(refusal, kHxRoadTempFolder);
    if (why) *why = u"TempFolder " + std::u16string(folder) + u" refused: " + reason;
    return std::string();
  };
  const std::string canonical = FolderCanonical(folder);
  if (canonical.empty()) return refuse(u"it is not an absolute folder");
  // The page's rule comes before the list, so a folder that holds the module is refused even when
  // the administrator lists it.
  if (std::u16string unfit = UnfitTempFolder(canonical, true); !unfit.empty()) return refuse(std::move(unfit));
  for (const std::string& listed : ListedTempFolders())
    if (IsOrInside(canonical, listed)) return canonical;
  return refuse(u"it is not inside a folder of \"SvApp\" \"TempFolders\"");
}

// Judges by the first bytes and the extension together, so a JPEG stored as "a.png" doesn't count.
// Letter case of the extension is ignored for A to Z. An extension not handled here gives false,
// which keeps such files from being replaced by picture writers.
bool HxRoadIsOwnKind(std::string_view head, std::u16string_view extension) {
  std::u16string ext(extension);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  if (ext == u".png") return StartsWith(head, "\x89PNG\r\n\x1a\n");
  if (ext == u".jpg" || ext == u".jpeg") return StartsWith(head, "\xff\xd8\xff");
  if (ext == u".gif") return StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a");
  if (ext == u".bmp" || ext == u".dib") return StartsWith(head, "BM");
  // Both byte orders are accepted, in classic ("*") and BigTIFF ("+") form. The lengths are
  // spelled out because the zero byte would end a plain literal early.
  if (ext == u".tif" || ext == u".tiff")
    return StartsWith(head, std::string_view("II*\0", 4)) || StartsWith(head, std::string_view("MM\0*", 4)) ||
           StartsWith(head, std::string_view("II+\0", 4)) || StartsWith(head, std::string_view("MM\0+", 4));
  if (ext == u".pdf") return StartsWith(head, "%PDF-");
  if (ext == u".pcx") return !head.empty() && head[0] == '\x0a';
  if (ext == u".svg") {
    // An SVG file of ours: an optional XML declaration, then the svg element.
    size_t at = 0;
    // After "<?xml ... ?>" the position moves just past "?>", then over blanks, and must stand on
    // "<svg". A comment or DOCTYPE in between makes the file count as foreign.
    if (StartsWith(head, "<?xml")) {
      at = head.find("?>");
      if (at == std::string_view::npos) return false;
      at += 2;
    }
    while (at < head.size() && (head[at] == ' ' || head[at] == '\n' || head[at] == '\r' || head[at] == '\t')) ++at;
    return head.substr(at, 4) == "<svg";
  }
  return false;
}

int HxRoadOpenBeneath(int folder, const std::string& relative, int flags, unsigned mode, bool walk) {
  if (folder < 0) return Fail(EBADF);
  // The names are checked before either way of opening, so "..", ".", an empty name or a leading
  // slash fails with EINVAL in both.
  const std::vector<std::string> names = Names(relative);
  if (names.empty()) return Fail(EINVAL);
  // openat2 rejects a mode that comes without a creating flag, where openat would ignore it.
  if (!(flags & (O_CREAT | O_TMPFILE))) mode = 0;
  if (!walk) {
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = mode;
    // Beneath means the path can't leave the starting folder, and the other two flags refuse links
    // in any component, including the kernel's own links under /proc.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 16; ++attempt) {
      const long fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      // EAGAIN means the kernel couldn't rule out a concurrent move, and EINTR a signal; both are
      // worth another try, up to 16 in all. Other errors are final.
      if (errno != EAGAIN && errno != EINTR) break;
    }
    // A kernel without the call leads to the walk. Any other error must not, as it is the real
    // answer and errno carries it to the caller.
    if (errno != ENOSYS) return -1;
  }
  return OpenByWalk(folder, names, flags, mode);
}

HxRoadFile::~HxRoadFile() { Reset(); }

HxRoadFile::HxRoadFile(HxRoadFile&& other) noexcept { *this = std::move(other); }

HxRoadFile& HxRoadFile::operator=(HxRoadFile&& other) noexcept {
  // Resetting first would close the very descriptors being moved, so self-assignment must leave
  // here.
  if (this == &other) return *this;
  Reset();
  {
    // The open-reads entry stays keyed by the same folder descriptor.
    m_folder = std::exchange(other.m_folder, -1);
    m_fd = std::exchange(other.m_fd, -1);
  }
  m_name = std::move(other.m_name);
  m_checked = std::move(other.m_checked);
  m_purpose = other.m_purpose;
  m_kind = other.m_kind;
  return *this;
}

void HxRoadFile::Reset() {
  if (m_fd >= 0) {
    // The entry goes before the descriptors are closed. Closed first, the folder's number could be
    // reused at once by another thread's file, and the erase would then remove that file's new
    // entry.
    std::lock_guard<std::mutex> hold(Reads().lock);
    Reads().byFolder.erase(m_folder);
  }
  if (m_fd >= 0) ::close(m_fd);
  if (m_folder >= 0) ::close(m_folder);
  m_fd = m_folder = -1;
  m_name.clear();
  m_checked.clear();
}

// Builds a name such as "/proc/self/fd/7/a.png", which HxRoadOpenRoadName understands. It leads to
// the held folder even if that is renamed, but holds just within this process and while this
// object is open. A held folder without a file name gives "/proc/self/fd/7".
std::string HxRoadFile::Path() const {
  if (!IsOpen()) return {};
  return m_name.empty() ? ProcFdPath(m_folder) : ProcFdPath(m_folder) + "/" + m_name;
}

std::u16string HxRoadFile::WidePath() const { return HxU16FromUtf8(Path()); }

std::string HxRoadFdPath(int fd) { return fd >= 0 ? ProcFdPath(fd) : std::string(); }

std::string HxRoadFile::FdPath() const { return m_fd >= 0 ? ProcFdPath(m_fd) : std::string(); }

namespace {

// The system path a name stands for, as HxRoadResolve takes it; empty (and
// *refusal) when refused.
std::string SystemName(std::u16string_view name, const HxRoadPlace& place, int* refusal) {
  if (name.empty()) {
    Refuse(refusal, kHxRoadEmpty);
    return {};
  }
  const std::u16string text(name);
  // The search for "://" also catches names that HxUrlScheme doesn't report as a URL.
  if (HxUrlScheme(text.c_str()) != 1 || text.find(u"://") != std::u16string::npos) {
    Refuse(refusal, kHxRoadScheme);
    return {};
  }
  std::u16string full = text;
  if (HxPathRootLength(text) == 0) {
    // Relative: only against the anchor's folder, never the current folder.
    const std::string folder = FolderOfFile(place.anchor);
    if (folder.empty()) {
      Refuse(refusal, kHxRoadUnanchored);
      return {};
    }
    // "img/a.png" with the anchor "/data/p/x.prj" is taken from "/data/p/".
    full = HxCombinePath(text.c_str(), HxU16FromUtf8(folder + "/").c_str());
  }
  const std::string os = HxOsPath(full);
  if (os.empty() || os.front() != '/') {
    Refuse(refusal, os.empty() ? kHxRoadUnmapped : kHxRoadUnanchored);
    return {};
  }
  return os;
}

// The allowed folder (canonical) that holds the canonical path; empty when none.
std::string AllowingFolder(const std::string& os, const std::string& canonical, HxRoadPurpose purpose,
                           const HxRoadPlace& place) {
  // Follows the same order as HxRoadAllows and must be kept in step with it. It returns the folder
  // rather than a yes because the open has to start from that folder's descriptor.
  if (std::string f = HoldingFolder(canonical, Folders(purpose, place, false)); !f.empty()) return f;
  if (!ReadsData(purpose)) return {};
  for (const std::string& p : {os, canonical}) {
    const std::u16string mapped = HxOsMappedFolderOf(HxU16FromUtf8(p));
    if (mapped.empty()) continue;
    // Made canonical because HxRoadOpenInside refuses a folder that differs from its canonical
    // form.
    const std::string folder = HxRoadCanonical(HxUtf8FromU16(mapped));
    if (HxRoadInside(canonical, folder)) return folder;
  }
  std::vector<std::string> data;
  AddDataFolders(data);
  return HoldingFolder(canonical, data);
}

// The name checked as the road takes it: its folder resolved (links and
// ".."), its last name kept, so that the file itself is opened, or replaced,
// where it stands; a read follows a link that stays inside, as the checked
// name did. Empty (and *refusal) when it has no last name or no folder.
std::string CheckedName(const std::string& os, HxRoadPurpose purpose, int* refusal) {
  const fs::path lexical = fs::path(os).lexically_normal();
  const std::string last = lexical.filename().string();
  // A path that ends in a slash has an empty last name and so can't stand for a file.
  if (last.empty() || last == "." || last == "..") {
    Refuse(refusal, kHxRoadOutside);
    return {};
  }
  const std::string parent = HxRoadCanonical(lexical.parent_path().string());
  std::string canonical = parent.empty() ? std::string() : (parent == "/" ? "/" : parent + "/") + last;
  // For a read, a link in the last place is resolved so that its target is what gets checked. For
  // a write the name stays as it is, because the rename puts the new file in the link's own place.
  if (ReadPurpose(purpose) && !canonical.empty()) canonical = HxRoadCanonical(canonical);
  if (canonical.empty()) Refuse(refusal, kHxRoadOutside);
  return canonical;
}

}  // namespace

HxRoadFile HxRoadOpen(std::u16string_view name, HxRoadPurpose purpose, const HxRoadPlace& place, int* refusal,
                      HxRoadKind kind) {
  Refuse(refusal, kHxRoadOk);
  HxRoadFile out;
  const std::string os = SystemName(name, place, refusal);
  if (os.empty()) return out;
  const std::string canonical = CheckedName(os, purpose, refusal);
  if (canonical.empty()) return out;
  const std::string folder = AllowingFolder(os, canonical, purpose, place);
  if (folder.empty()) {
    // When a TempFolder was given, was itself refused and could have served this purpose, that is
    // the more useful reason to report than "outside".
    Refuse(refusal, !place.tempFolder.empty() && HxRoadTempFolder(place.tempFolder).empty() &&
                            (purpose == HxRoadPurpose::kWritePicture || purpose == HxRoadPurpose::kWritePrint ||
                             purpose == HxRoadPurpose::kReadPicture)
                        ? kHxRoadTempFolder
                        : kHxRoadOutside);
    return out;
  }
  return HxRoadOpenInside(canonical, folder, purpose, refusal, kind);
}

HxRoadFile HxRoadOpenInside(const std::string& systemPath, const std::string& folder, HxRoadPurpose purpose,
                            int* refusal, HxRoadKind kind) {
  Refuse(refusal, kHxRoadOk);
  HxRoadFile out;
  const std::string canonical = CheckedName(systemPath, purpose, refusal);
  if (canonical.empty()) return out;
  // Repeats the check for callers that come here directly with a folder of their own choice.
  if (folder.empty() || folder != HxRoadCanonical(folder) || !HxRoadInside(canonical, folder)) {
    Refuse(refusal, kHxRoadOutside);
    return out;
  }
  // For /data/p/img/a.png in /data/p this leaves "img/a.png"; the cut at 3 makes "img" the folder
  // to open and "a.png" the name. Under "/" there is one slash to drop and no folder name before
  // it.
  const std::string relative = canonical.substr(folder == "/" ? 1 : folder.size() + 1);
  const size_t cut = relative.rfind('/');
  const int top = OpenFolder(folder);
  if (top < 0) {
    Refuse(refusal, RaceOrMissing(errno));
    return out;
  }
  int own = top;
  if (cut != std::string::npos) {
    own = HxRoadOpenBeneath(top, relative.substr(0, cut), O_PATH | O_DIRECTORY);
    const int err = errno;
    ::close(top);
    if (own < 0) {
      Refuse(refusal, RaceOrMissing(err));
      return out;
    }
  }
  // From here the descriptor belongs to the result, so the failures below clean up through Reset.
  out.m_folder = own;
  out.m_name = cut == std::string::npos ? relative : relative.substr(cut + 1);
  out.m_checked = canonical;
  out.m_purpose = purpose;
  out.m_kind = kind;
  // A writer gets the held folder and the name but no file descriptor; the file is made later by
  // HxRoadWriteWith. What stands there now is checked early so that a refusal comes before the
  // work of producing the content.
  if (!ReadPurpose(purpose)) {
    if (const int why = ReplaceRefusal(own, out.m_name, kind); why != kHxRoadOk) {
      Refuse(refusal, why);
      out.Reset();
    }
    return out;
  }
  // O_NONBLOCK: a FIFO planted under the name never holds the reader.
  const int fd = HxRoadOpenBeneath(own, out.m_name, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    Refuse(refusal, RaceOrMissing(errno));
    out.Reset();
    return out;
  }
  struct stat st {};
  // A hard link gives a file a second name that may lie outside the allowed folders and that no
  // path check can see, so data reads refuse a link count above 1. Module files are exempt from
  // that test but not from the size cap.
  int why = kHxRoadOk;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    why = kHxRoadNotRegular;
  else if (ReadsData(purpose) && st.st_nlink > 1)
    why = kHxRoadLinked;
  else if (static_cast<uint64_t>(st.st_size) > HxRoadReadCap())
    why = kHxRoadTooLarge;
  if (why != kHxRoadOk) {
    ::close(fd);
    Refuse(refusal, why);
    out.Reset();
    return out;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  out.m_fd = fd;
  std::lock_guard<std::mutex> hold(Reads().lock);
  // Keyed by the folder because that number is what the name from Path() contains.
  Reads().byFolder[own] = {out.m_name, fd};
  return out;
}

// Holds a folder without checking that it is allowed; HxRoadOpenTempFolder makes that check first.
// The name stays empty, which is how Path() knows to give the folder itself.
HxRoadFile HxRoadHoldFolder(std::u16string_view folder, int* refusal) {
  Refuse(refusal, kHxRoadOk);
  HxRoadFile out;
  const std::string canonical = FolderCanonical(folder);
  if (canonical.empty()) {
    Refuse(refusal, kHxRoadUnanchored);
    return out;
  }
  out.m_folder = OpenFolder(canonical);
  if (out.m_folder < 0) {
    Refuse(refusal, RaceOrMissing(errno));
    return out;
  }
  out.m_checked = canonical;
  out.m_purpose = HxRoadPurpose::kWritePicture;
  out.m_kind = HxRoadKind::kPicture;
  return out;
}

HxRoadFile HxRoadOpenTempFolder(std::u16string_view folder, int* refusal, std::u16string* why) {
  if (HxRoadTempFolder(folder, refusal, why).empty()) return {};
  // A local reason is needed because the caller may pass no refusal pointer and still want the
  // text.
  int reason = kHxRoadOk;
  HxRoadFile out = HxRoadHoldFolder(folder, &reason);
  Refuse(refusal, reason);
  if (!out && why) *why = u"TempFolder " + std::u16string(folder) + u": " + HxRoadRefusalText(reason);
  return out;
}

namespace {

// The write of a new file under `name` beneath the folder descriptor: a
// temporary file made with O_EXCL there, written, given the replaced file's
// mode (or `mode` when it is not negative), synced and renamed over the name
// after the replaced file's kind is checked again; then the folder is synced.
bool WriteBeneath(int folder, const std::string& name, HxRoadKind kind, const std::function<bool(int fd)>& write,
                  int mode, int* refusal) {
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    uint64_t random = 0;
    // Without random bytes, the process ID in the upper half and the attempt number in the lower
    // still give a different name on each try.
    if (::getrandom(&random, sizeof random, 0) != sizeof random) random ^= static_cast<uint64_t>(::getpid()) << 32 | attempt;
    char tail[24];
    std::snprintf(tail, sizeof tail, "%016llx", static_cast<unsigned long long>(random));
    temp = kHxSaveTempPrefix + std::string(tail) + kHxSaveTempSuffix;
    fd = ::openat(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // EEXIST means the name is taken and another one may work; other errors would come back for
    // any name.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    Refuse(refusal, RaceOrMissing(errno));
    return false;
  }
  struct stat old {};
  const bool replacing = ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  // The callback must leave the descriptor open, as the mode change and the sync below still use
  // it.
  bool ok = write(fd);
  if (ok && mode >= 0) (void)::fchmod(fd, static_cast<mode_t>(mode) & 07777);
  else if (ok && replacing) (void)::fchmod(fd, old.st_mode & 07777);
  // Synced before the rename, so that after a crash the name doesn't stand for content that had
  // not yet reached the disk.
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  // The callback may have run for a long time, so what stands under the name is judged again just
  // before it is replaced.
  int why = ok ? ReplaceRefusal(folder, name, kind) : kHxRoadNotRegular;
  // Both names are beneath the same descriptor, so the rename stays in one folder and readers see
  // either the old file or the new one.
  if (why == kHxRoadOk && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) why = kHxRoadNotRegular;
  if (why != kHxRoadOk) {
    ::unlinkat(folder, temp.c_str(), 0);
    Refuse(refusal, why);
    return false;
  }
  // The held folder may be an O_PATH descriptor, which can't be synced, so the folder is opened
  // again for reading. A failure here doesn't undo the write: the new file is already in place.
  const int sync = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sync >= 0) {
    ::fsync(sync);
    ::close(sync);
  }
  return true;
}

}  // namespace

bool HxRoadWriteWith(const HxRoadFile& target, const std::function<bool(int fd)>& write, int* refusal) {
  Refuse(refusal, kHxRoadOk);
  if (!target.IsOpen() || ReadPurpose(target.Purpose())) {
    Refuse(refusal, kHxRoadEmpty);
    return false;
  }
  // The mode of -1 keeps the permissions of a file that is replaced.
  return WriteBeneath(target.Folder(), target.Name(), target.Kind(), write, -1, refusal);
}

bool HxRoadWrite(const HxRoadFile& target, std::string_view bytes, int* refusal) {
  return HxRoadWriteWith(
      target,
      [bytes](int fd) {
        size_t done = 0;
        while (done < bytes.size()) {
          // A write may take fewer bytes than asked: if 4 of 10 are taken, the next call starts at
          // byte 4 with 6 left.
          const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return false;
          done += static_cast<size_t>(n);
        }
        return true;
      },
      refusal);
}

// Returns -2 when the name is not of the road's form, which callers must tell from -1, an open
// that failed with errno set.
int HxRoadOpenRoadName(const std::string& osPath, int flags, unsigned mode) {
  constexpr size_t prefix = sizeof kFdPrefix - 1;
  if (osPath.compare(0, prefix, kFdPrefix) != 0) return -2;
  size_t at = prefix, end = at;
  while (end < osPath.size() && osPath[end] >= '0' && osPath[end] <= '9') ++end;
  // At most 9 digits are accepted, which keeps the number within an int for stoi.
  if (end == at || end - at > 9 || end >= osPath.size() || osPath[end] != '/') return -2;
  const int folder = std::stoi(osPath.substr(at, end - at));
  const std::string name = osPath.substr(end + 1);
  if (name.empty() || name.find('/') != std::string::npos) return -2;
  if ((flags & O_ACCMODE) == O_RDONLY && !(flags & (O_CREAT | O_TRUNC))) {
    // The lock is held across the open: Reset removes the entry under the same lock before it
    // closes the file, so the number found here still stands for the checked file.
    std::lock_guard<std::mutex> hold(Reads().lock);
    const auto it = Reads().byFolder.find(folder);
    // The very file the road checked, opened anew (its own position).
    if (it != Reads().byFolder.end() && it->second.first == name)
      return ::open(ProcFdPath(it->second.second).c_str(), flags | O_CLOEXEC);
  }
  return HxRoadOpenBeneath(folder, name, flags, mode);
}

int HxRoadOpenName(const std::string& osPath, int flags, unsigned mode) {
  const int fd = HxRoadOpenRoadName(osPath, flags, mode);
  return fd != -2 ? fd : ::open(osPath.c_str(), flags | O_CLOEXEC, mode);
}

namespace {

// The folder descriptor a road folder name ("/proc/self/fd/<folder>") stands for; -1 for any other name.
int RoadFolderFd(const std::string& at) {
  constexpr size_t prefix = sizeof kFdPrefix - 1;
  if (at.size() > prefix && at.compare(0, prefix, kFdPrefix) == 0 &&
      at.find_first_not_of("0123456789", prefix) == std::string::npos && at.size() - prefix <= 9)
    return std::stoi(at.substr(prefix));
  return -1;
}

}  // namespace

int HxRoadOpenFolderName(const std::string& osFolder) {
  // The descriptor is duplicated so that the caller can close the result in either case without
  // closing the one a HxRoadFile holds.
  if (const int road = RoadFolderFd(osFolder); road >= 0) return ::fcntl(road, F_DUPFD_CLOEXEC, 0);
  const std::string canonical = HxRoadCanonical(osFolder);
  if (canonical.empty()) return Fail(ENOENT);
  return OpenFolder(canonical);
}

namespace {

// The folder of a system name held for a call beneath it, and its last name.
struct NameAt {
  int folder = -1;
  // Set when the folder was opened here and must be closed here; a folder taken from a road name
  // belongs to its HxRoadFile.
  bool own = false;
  std::string name;
  explicit NameAt(const std::string& osPath) {
    const size_t cut = osPath.rfind('/');
    if (cut == std::string::npos || cut + 1 >= osPath.size()) return;
    name = osPath.substr(cut + 1);
    if (name == "." || name == "..") return;
    const std::string at = osPath.substr(0, cut);
    folder = RoadFolderFd(at);
    if (folder >= 0) return;
    // For "/a.txt" the part before the last slash is empty and stands for the root.
    folder = HxRoadOpenFolderName(at.empty() ? "/" : at);
    own = folder >= 0;
  }
  ~NameAt() {
    if (own) ::close(folder);
  }
};

}  // namespace

int HxRoadRenameName(const std::string& from, const std::string& to) {
  const NameAt a(from), b(to);
  // An empty name means a path without a usable last part and gives EINVAL; otherwise the error of
  // opening the folder is passed on.
  if (a.folder < 0 || b.folder < 0) return Fail(a.name.empty() || b.name.empty() ? EINVAL : errno ? errno : ENOENT);
  return ::renameat(a.folder, a.name.c_str(), b.folder, b.name.c_str());
}

bool HxRoadWriteName(const std::string& osPath, const std::function<bool(int fd)>& write, int mode) {
  const NameAt at(osPath);
  if (at.folder < 0) {
    if (at.name.empty()) errno = EINVAL;
    return false;
  }
  int refusal = kHxRoadOk;
  if (WriteBeneath(at.folder, at.name, HxRoadKind::kAny, write, mode, &refusal)) return true;
  // Some refusals come from a check rather than a failed call and may leave errno at 0, so callers
  // get a general error instead of a failure that reads as success.
  if (errno == 0) errno = EIO;
  return false;
}

bool HxRoadCopyName(const std::string& from, const std::string& to,
                    const std::function<bool(uint64_t copied, uint64_t size)>& step) {
  int in = HxRoadOpenRoadName(from, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  // UINT64_MAX lifts the size cap, since a copy doesn't hold the whole file in memory.
  if (in == -2) in = HxRoadOpenRead(from, UINT64_MAX);
  struct stat st {};
  if (in >= 0 && (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(in);
    in = Fail(EINVAL);
  }
  if (in < 0) return false;
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
  const bool ok = HxRoadWriteName(
      to, [&](int out) { return FsCopyBytes(in, out, static_cast<uint64_t>(st.st_size), step); },
      static_cast<int>(st.st_mode & 0777));
  // The error of the write is what the caller needs, and the close could overwrite it.
  const int err = errno;
  ::close(in);
  errno = err;
  return ok;
}

bool HxRoadReadName(const std::string& osPath, std::string& bytes, uint64_t cap) {
  bytes.clear();
  // O_NONBLOCK: a pipe under the name never holds the reader (it is refused below).
  const int fd = HxRoadOpenName(osPath, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<uint64_t>(st.st_size) <= (cap ? cap : HxRoadReadCap());
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // A file that shrank after fstat gives fewer bytes than its size promised, so the string is
    // cut to what was read; bytes appended since then are not read.
    bytes.resize(done);
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}

std::vector<std::string> HxRoadTempFolders() { return ListedTempFolders(); }
