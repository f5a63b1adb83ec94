// The folder the download caches keep their ".kvtcp7" files in, and the safe
// handling of those files. The folder is created with mode 0700 and used
// only when it belongs to the process's user and neither group nor others
// may write to it (otherwise caching is off, logged once). A cache file is
// written under a temporary name in the folder and renamed into place, so a
// reader never sees half a file; a new numbered name is reserved by creating
// it exclusively, so two processes never pick the same one. Writers of one
// key hold the folder's lock. Last-access times order the pruning.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/FsSafeSave.h"
#include "util/HxFile.h"

// The OS form of a configured cache folder with a trailing "/"; the folder
// made when missing. Empty when it cannot be used.
std::string HxCacheFolderPrepare(const std::u16string& configured);

// The regular files of the folder whose names start with `prefix` and end
// with `suffix` (both may be empty).
struct HxCacheEntry {
  std::string name;
  uint64_t size = 0;
  timespec accessTime{};
  timespec writeTime{};
};
std::vector<HxCacheEntry> HxCacheList(const std::string& folder, const std::string& prefix = {},
                                      const std::string& suffix = {});
// A file's size in whole KiB as the caches count it (low 32 bits, a started KiB whole).
uint32_t HxCacheKiB(uint64_t size);
// Earlier last access first.
bool HxCacheOlderAccess(const HxCacheEntry& a, const HxCacheEntry& b);
// Deletes the oldest files until `used` (KiB) is within `budget`; `used`
// becomes the folder's measured total first. Returns the new total.
uint32_t HxCachePrune(const std::string& folder, uint32_t budget);

// The cache file stem of a key path: its name, "-", its extension without
// the dot ("city-kvt"); with the folder, the folder part (no drive) with
// every "\\" and "/" as "Y" and every "." as "_", and "-", in front
// ("YdataY-city-kvt"). The numbered names are stem + n + ".kvtcp7".
std::string HxCacheStem(const char16_t* path, int withFolder);

// The first file (by name) of the stem's pattern stem + "*.kvtcp7" for which
// `matches` (given its path) answers true; empty when none does.
std::string HxCacheFindFirst(const std::string& folder, const std::string& stem,
                             const std::function<bool(const std::string&)>& matches);
// Whether a stored piece (length at offset) lies within a file of `size`
// bytes after its header; an empty piece always does.
bool HxCachePieceInside(int64_t size, int64_t headerSize, int64_t length, int64_t offset);

// The first of folder + stem + n + ".kvtcp7" (n = 1 to 99,999) that did not
// exist, created empty to reserve it; empty when none is left.
std::string HxCacheReserveName(const std::string& folder, const std::string& stem);

// A cache file being written: a temporary file in the folder, renamed over
// the target by Commit; removed when dropped uncommitted.
class HxCacheWriter {
public:
  explicit HxCacheWriter(const std::string& folder);
  ~HxCacheWriter();
  HxCacheWriter(const HxCacheWriter&) = delete;
  HxCacheWriter& operator=(const HxCacheWriter&) = delete;
  HxFile* File() { return m_file.get(); }  // null when it could not be made
  bool Commit(const std::string& target);

private:
  std::string m_path;
  std::unique_ptr<HxFile> m_file;
};

// The folder's lock for the look-up and write of one key (released when it
// goes): the folder itself is locked, so no lock file sits among the entries.
// A folder that cannot be opened is used unlocked.
class HxCacheLock {
public:
  explicit HxCacheLock(const std::string& folder) : m_lock(FsChangeLock::OfFolder(folder)) {}

private:
  FsChangeLock m_lock;
};

// A cache file opened for reading (never through a symbolic link); null when missing.
std::unique_ptr<HxFile> HxCacheOpenRead(const std::string& path);
// Sets a file's last-access time to a FILETIME (100-ns units since 1601); the write time stays.
bool HxCacheSetAccessTime(const std::string& path, uint64_t fileTime);
// The FILETIME of now and of a timespec.
uint64_t HxCacheNowFileTime();
uint64_t HxCacheFileTime(const timespec& t);
