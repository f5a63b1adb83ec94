#include "net/http/HxCacheFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <set>

#include "util/HxFileTemp.h"
#include "util/HxLog.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "util/HxRoad.h"

namespace {

constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;  // 1970-01-01 in 100-ns units since 1601

// Logs a refused folder once per process.
void RefuseOnce(const std::string& folder, const char* why) {
  static std::mutex lock;
  static std::set<std::string> logged;
  std::lock_guard<std::mutex> guard(lock);
  if (logged.insert(folder).second)
    HxLogPrintNarrow("cache folder <%s> not used: %s; caching is off", folder.c_str(), why);
}

}  // namespace

std::string HxCacheFolderPrepare(const std::u16string& configured) {
  if (configured.empty()) return {};
  std::string folder = HxOsPath(configured);
  if (folder.empty()) return {};
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    RefuseOnce(folder, "it cannot be made");
    return {};
  }
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    RefuseOnce(folder, "not a folder");
    return {};
  }
  if (st.st_uid != ::geteuid()) {
    RefuseOnce(folder, "it belongs to another user");
    return {};
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    RefuseOnce(folder, "others may write to it");
    return {};
  }
  return folder + "/";
}

std::vector<HxCacheEntry> HxCacheList(const std::string& folder, const std::string& prefix,
                                      const std::string& suffix) {
  std::vector<HxCacheEntry> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return entries;
  const int dfd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name.size() < prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    struct stat st;
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    entries.push_back({name, static_cast<uint64_t>(st.st_size), st.st_atim, st.st_mtim});
  }
  ::closedir(dir);
  return entries;
}

uint32_t HxCacheKiB(uint64_t size) { return (static_cast<uint32_t>(size & 0xFFFFFFFFu) + 1023u) >> 10; }

bool HxCacheOlderAccess(const HxCacheEntry& a, const HxCacheEntry& b) {
  if (a.accessTime.tv_sec != b.accessTime.tv_sec) return a.accessTime.tv_sec < b.accessTime.tv_sec;
  return a.accessTime.tv_nsec < b.accessTime.tv_nsec;
}

uint32_t HxCachePrune(const std::string& folder, uint32_t budget) {
  std::vector<HxCacheEntry> entries = HxCacheList(folder);
  uint64_t used = 0;
  for (const HxCacheEntry& e : entries) used += HxCacheKiB(e.size);
  if (used > budget) {
    std::stable_sort(entries.begin(), entries.end(), HxCacheOlderAccess);
    for (const HxCacheEntry& e : entries) {
      if (used <= budget) break;
      if (::unlink((folder + e.name).c_str()) == 0 || errno == ENOENT) used -= HxCacheKiB(e.size);
    }
  }
  return static_cast<uint32_t>(std::min<uint64_t>(used, UINT32_MAX));
}

std::string HxCacheStem(const char16_t* path, int withFolder) {
  HxPathParts parts(path ? path : u"");
  std::u16string stem;
  if (withFolder) {
    for (const char16_t* c = parts.Folder(); *c; ++c)
      stem += (*c == u'\\' || *c == u'/') ? u'Y' : (*c == u'.' ? u'_' : *c);
    stem += u'-';
  }
  stem += parts.Name();
  stem += u'-';
  const char16_t* ext = parts.Extension();
  stem += *ext == u'.' ? ext + 1 : ext;
  return HxUtf8FromU16(stem);
}

std::string HxCacheFindFirst(const std::string& folder, const std::string& stem,
                             const std::function<bool(const std::string&)>& matches) {
  if (folder.empty()) return {};
  std::vector<HxCacheEntry> entries = HxCacheList(folder, stem, ".kvtcp7");
  std::sort(entries.begin(), entries.end(), [](const HxCacheEntry& a, const HxCacheEntry& b) { return a.name < b.name; });
  for (const HxCacheEntry& e : entries)
    if (matches(folder + e.name)) return folder + e.name;
  return {};
}

bool HxCachePieceInside(int64_t size, int64_t headerSize, int64_t length, int64_t offset) {
  return length == 0 || (length > 0 && offset >= headerSize && offset <= size && length <= size - offset);
}

std::string HxCacheReserveName(const std::string& folder, const std::string& stem) {
  for (int n = 1; n <= 99999; ++n) {
    const std::string path = folder + stem + std::to_string(n) + ".kvtcp7";
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

HxCacheWriter::HxCacheWriter(const std::string& folder) {
  const std::u16string path = HxMakeTempFile(u".kvtcp7-", u".part", HxU16FromUtf8(folder));
  if (path.empty()) return;
  m_path = HxOsPath(path);
  auto file = std::make_unique<HxFile>(HxFile::typeBuffered);
  if (file->Open(HxU16FromUtf8(m_path).c_str(), CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate |
                                                    CFile::osNoFollow | CFile::shareExclusive))
    m_file = std::move(file);
}

HxCacheWriter::~HxCacheWriter() {
  m_file.reset();
  if (!m_path.empty()) ::unlink(m_path.c_str());
}

bool HxCacheWriter::Commit(const std::string& target) {
  if (!m_file) return false;
  try {
    m_file->Close();
  } catch (const CFileException&) {
    return false;
  }
  m_file.reset();
  if (HxRoadRenameName(m_path, target) != 0) return false;
  m_path.clear();
  return true;
}

std::unique_ptr<HxFile> HxCacheOpenRead(const std::string& path) {
  auto file = std::make_unique<HxFile>(HxFile::typeBuffered);
  if (!file->Open(HxU16FromUtf8(path).c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::osNoFollow))
    return nullptr;
  return file;
}

uint64_t HxCacheFileTime(const timespec& t) {
  return kUnixEpochFileTime + static_cast<uint64_t>(t.tv_sec) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
}

uint64_t HxCacheNowFileTime() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return HxCacheFileTime(now);
}

bool HxCacheSetAccessTime(const std::string& path, uint64_t fileTime) {
  timespec times[2];
  const uint64_t since = fileTime > kUnixEpochFileTime ? fileTime - kUnixEpochFileTime : 0;
  times[0].tv_sec = static_cast<time_t>(since / 10000000ull);
  times[0].tv_nsec = static_cast<long>((since % 10000000ull) * 100);
  times[1].tv_sec = 0;
  times[1].tv_nsec = UTIME_OMIT;
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
