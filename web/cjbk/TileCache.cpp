/*
 * Keeps map tiles on disk and in memory, and finds, stores and trims them. A lookup tries the
 * memory cache first, then reads and decodes the file, converts the picture if the flags ask for
 * it and stores it in memory under its path. Pictures travel as shared pointers, so one dropped
 * from the cache lives on while a caller still holds it. The memory cache is one object for the
 * whole process, guarded by its own lock. Trimming works on the files alone and does not touch the
 * pictures in memory.
 */
#include "web/cjbk/TileCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "image/JpegCodec.h"
#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "image/RasterHeaderSize.h"
#include "platform/crypt/CryptDigest.h"
#include "platform/win/WinTime.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxFileOps.h"
#include "util/HxFileTemp.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TilePrep.h"
#include "util/HxRoad.h"

namespace fs = std::filesystem;

namespace {

std::string Os(const std::u16string& path) { return HxUtf8FromU16(path); }

// lstat looks at the link itself, so a symbolic link to a folder is refused. The path must come
// without its trailing slash, which would make the link be followed. Mode 0755 passes, 0775 does
// not, because the group could write.
bool OwnedPrivateFolder(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == ::geteuid() && (st.st_mode & 0022) == 0;
}

}  // namespace

// The deleter is free(), so the DIB must come from malloc. Null is accepted and gives an empty
// pointer.
TileDib MakeTileDib(BITMAPINFOHEADER* dib) { return TileDib(dib, [](BITMAPINFOHEADER* p) { std::free(p); }); }

size_t TileDibBytes(const BITMAPINFOHEADER* dib) {
  if (!dib) return 0;
  // The height may be negative for a top-down DIB. It is widened before abs because the smallest
  // 32-bit value has no positive counterpart.
  const uint64_t rows = static_cast<uint64_t>(std::abs(static_cast<int64_t>(dib->biHeight)));
  const uint64_t row = DibRowBytes(static_cast<uint64_t>(std::max<int32_t>(dib->biWidth, 0)) * dib->biBitCount);
  return static_cast<size_t>(40 + 4ull * dib->biClrUsed + rows * row);
}

// Unlike the shared pictures, this copy belongs to the caller, who releases it with free(). Null
// means no source or no memory.
BITMAPINFOHEADER* CopyTileDib(const BITMAPINFOHEADER* dib) {
  if (!dib) return nullptr;
  const size_t n = TileDibBytes(dib);
  auto* copy = static_cast<BITMAPINFOHEADER*>(std::malloc(n));
  if (copy) std::memcpy(copy, dib, n);
  return copy;
}

namespace {

// The bytes of an open tile file, at most the largest tile a download takes
// ("CJBK" "MaxTileKB"); false when it cannot be read or is larger.
bool ReadTileBytes(int fd, std::string& bytes) {
  // At least 1 KB whatever the setting says; the default of 16384 KB is 16 MiB.
  const uint64_t cap = static_cast<uint64_t>(std::max(1, HxConfGetInt(u"CJBK", u"MaxTileKB", 16384))) << 10;
  bytes.clear();
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0) return false;
    if (n == 0) return true;
    // Tested before the block is added, so the buffer never grows past the cap; a file of exactly
    // that size still passes.
    if (bytes.size() + static_cast<size_t>(n) > cap) return false;
    bytes.append(block, static_cast<size_t>(n));
  }
}

// The tile in a file's bytes; the side is checked before anything is decoded.
TileDib DecodeTileBytes(const std::string& bytes, int format, uint32_t* key) {
  RASTERDESC desc{};
  int rc;
  uint32_t trns = 0;
  int w = 0, h = 0;
  if (!RasterHeaderSize(bytes.data(), bytes.size(), &w, &h) || w > kMaxTileSide || h > kMaxTileSide) return nullptr;
  // Bit 1 of the format selects JPEG, anything else is read as PNG. Only the PNG branch can change
  // trns, so a JPEG reports key 0.
  if (format & 1)
    rc = LoadJpegFromMemory(bytes.data(), bytes.size(), &desc, nullptr);
  else
    rc = LoadPngFromMemory(bytes.data(), bytes.size(), &desc, &trns, nullptr);
  if (rc != RASTER_OK || !desc.lpHeader) {
    RasterFreeImage(&desc);
    return nullptr;
  }
  if (key) *key = trns;
  return MakeTileDib(desc.lpHeader);
}

}  // namespace

// Reads straight from disk, past the memory cache, and leaves a file that does not decode where it
// is. The key is 0 on each failure.
TileDib LoadTileDib(const std::u16string& path, int format, uint32_t* key) {
  if (key) *key = 0;
  const int fd = ::open(Os(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::string bytes;
  const bool read = ReadTileBytes(fd, bytes);
  ::close(fd);
  return read ? DecodeTileBytes(bytes, format, key) : nullptr;
}

// Prefers a folder named after the user id, which stays the same between runs. If that name is
// taken by something else, a folder with a random ending is made, and if that fails too, the plain
// temp folder is returned.
std::u16string PrivateTempFolder(const std::u16string& prefix) {
  const std::u16string temp = HxTempFolder();
  const std::u16string named = temp + prefix + HxFormat(u"-%u/", static_cast<unsigned>(::geteuid()));
  const std::string os = Os(named);
  ::mkdir(os.c_str(), 0700);
  // The result of mkdir is not looked at because the folder usually exists already; this check
  // decides. The substr cuts the trailing slash for lstat.
  if (OwnedPrivateFolder(os.substr(0, os.size() - 1))) return named;
  static std::mutex lock;
  static std::map<std::u16string, std::u16string> made;
  std::lock_guard<std::mutex> guard(lock);
  // The random folder is remembered per prefix, so later calls in this process get the same one
  // and not a new folder each time.
  auto it = made.find(prefix);
  if (it != made.end()) return it->second;
  std::string pattern = Os(temp + prefix) + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) return temp;
  std::u16string folder = HxU16FromUtf8(pattern) + u"/";
  made[prefix] = folder;
  return folder;
}

// Creates the folder if it is missing, then tests it by making and removing a real file, since
// permission bits alone would not show a read-only file system.
int IsFolderWritable(const std::u16string& folder) {
  if (folder.empty()) return 0;
  std::u16string f = folder;
  if (f.back() != u'/') f += u'/';
  std::error_code ec;
  fs::create_directories(fs::path(Os(f)), ec);
  std::string probe = Os(f) + "dkcXXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return 0;
  ::close(fd);
  ::unlink(probe.c_str());
  return 1;
}

std::u16string GetTileCacheRoot() {
  const std::u16string fallback = PrivateTempFolder(u"KvtTiles");
  std::u16string root = HxConfGetString(u"CJBK", u"CacheFolder", fallback.c_str());
  if (root.empty()) root = fallback;
  if (root.back() != u'/') root += u'/';
  // A configured folder has to exist or be creatable, belong to the current user and take a file;
  // otherwise the private one is used without an error.
  if (root != fallback) {
    std::error_code ec;
    fs::create_directories(fs::path(Os(root)), ec);
    std::string os = Os(root);
    os.pop_back();
    struct stat st;
    if (::stat(os.c_str(), &st) != 0 || st.st_uid != ::geteuid() || !IsFolderWritable(root)) return fallback;
  }
  // The trailing slash is part of the result: the callers append their sub-folder directly.
  return root;
}

std::u16string GetCj3CacheFolder() { return GetTileCacheRoot() + u"CJ3/"; }
std::u16string GetCj4CacheFolder() { return GetTileCacheRoot() + u"CJ4/"; }
int UsePlainTileNames() { return 0; }

std::u16string TileCacheName(const std::u16string& tilePath) {
  // Hashes the UTF-16 bytes of the path. The 20-byte digest gives a name of 40 hex digits,
  // whatever the length of the path or the characters in it.
  const std::vector<uint8_t> digest =
      CryptDigest::Of(CryptDigest::Sha1, tilePath.data(), tilePath.size() * sizeof(char16_t));
  std::u16string out;
  for (uint8_t b : digest) out += HxFormat(u"%02x", static_cast<unsigned>(b));
  return out;
}

// The bytes go to a temporary file in the target's own folder, which is then renamed onto the
// target. A reader thus sees the old file or the complete new one, and a failure leaves the old
// one in place.
int WriteFileWhole(const std::u16string& path, const void* bytes, size_t count) {
  const std::string target = Os(path);
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return 0;
  const char* p = static_cast<const char*>(bytes);
  size_t left = count;
  while (left > 0) {
    // write may take fewer bytes than asked, so the loop continues from where it stopped.
    const ssize_t n = ::write(fd, p, left);
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return 0;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::fchmod(fd, 0600);
  // close can be the first call to report a failed write, so its result counts before the rename.
  if (::close(fd) != 0 || HxRoadRenameName(temp, target) != 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  return 1;
}

// ---- memory cache ---------------------------------------------------------------------

TileDib TileMemCache::Find(const std::u16string& path, int* key) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_entries.find(path);
  // An entry may have lost its picture to the limit in Store and then counts as a miss.
  if (it == m_entries.end() || !it->second.dib) return nullptr;
  if (key) *key = it->second.key;
  // A hit renews the stamp, which makes the order one of last use and not of storing.
  it->second.stamp = m_nextStamp++;
  return it->second.dib;
}

void TileMemCache::Store(const std::u16string& path, TileDib dib, int key) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_entries.find(path);
  if (it != m_entries.end()) {
    // Storing the very same picture again changes neither its key nor its stamp.
    if (it->second.dib == dib) return;
    it->second.dib = std::move(dib);
    it->second.key = key;
    it->second.stamp = m_nextStamp++;
    return;
  }
  const int count = static_cast<int>(m_entries.size());
  if (count > kLimit) {
    const int32_t below = m_nextStamp - (count - kLimit);
    // Only the picture is released. The entry stays in the map under its path and still counts
    // towards the size until Clear.
    for (auto& [p, e] : m_entries)
      if (e.stamp < below) e.dib.reset();
  }
  m_entries.emplace(path, Entry{std::move(dib), m_nextStamp++, key});
}

void TileMemCache::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_entries.clear();
}

size_t TileMemCache::CountHeld() const {
  std::lock_guard<std::mutex> lock(m_lock);
  size_t n = 0;
  // Entries whose picture was released are left out, so this can be less than the size of the map.
  for (const auto& [p, e] : m_entries) n += e.dib != nullptr;
  return n;
}

TileMemCache& TheTileMemCache() {
  static TileMemCache cache;
  return cache;
}

void ClearTileMemCache() { TheTileMemCache().Clear(); }

// ---- the document's cache operations ------------------------------------------------------

TileDib KvtCJBK::FindCachedTile(const std::u16string& path, int flags, int format, int* key) {
  const std::string os = Os(path);
  // The age test comes before the memory lookup, so an expired file also hides its copy in memory.
  // If there is no file, the memory copy is still used.
  if (flags & 1) {
    struct stat st;
    if (::stat(os.c_str(), &st) == 0) {
      // Age is measured against m_tCreated, not the current time, and in whole days: with a limit
      // of 30 a file is refused from 31 full days on. A file newer than m_tCreated gives a value
      // of zero or less.
      const int64_t days = (m_tCreated - static_cast<int64_t>(st.st_mtime)) / 86400;
      if (days > m_nMaxCacheDays) return nullptr;
    }
  }
  if (TileDib hit = TheTileMemCache().Find(path, key)) return hit;
  // The file is read through one descriptor held until the end: a file that
  // does not decode goes only while the name still holds it, never a whole
  // tile another paint has put in its place since.
  const int fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  uint32_t decoderKey = 0;
  std::string bytes;
  TileDib dib = ReadTileBytes(fd, bytes) ? DecodeTileBytes(bytes, format, &decoderKey) : nullptr;
  if (!dib) {
    // Device and inode together identify a file, so equal pairs mean the name still leads to the
    // file that was read.
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(os.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      ::unlink(os.c_str());
    ::close(fd);
    return nullptr;
  }
  ::close(fd);
  if (key) *key = static_cast<int>(decoderKey);
  // Flag 0x10 keeps the picture as decoded. Flag 0x20 keeps it only from 24 bits up, so an 8-bit
  // tile is still converted.
  if (!(flags & 0x10) && (!(flags & 0x20) || dib->biBitCount < 24))
    dib = ConvertTileDib(dib, nullptr, nullptr, key ? static_cast<uint32_t>(*key) : 0);
  // Stored after the conversion, so a memory hit saves both the decoding and the converting.
  StoreCachedTile(path, dib, static_cast<int>(decoderKey));
  return dib;
}

void KvtCJBK::StoreCachedTile(const std::u16string& path, TileDib dib, int key) {
  TheTileMemCache().Store(path, std::move(dib), key);
}

// ---- trimming --------------------------------------------------------------------------------

int CollectCacheFiles(const std::u16string& folder, std::vector<CacheFileEntry>& list) {
  std::error_code ec;
  // The error_code forms do not throw: a folder that cannot be opened ends the walk, and the list
  // keeps what was found so far.
  for (fs::recursive_directory_iterator it(fs::path(Os(folder)), fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') {
      // Skipping the entry is not enough for a hidden folder; without this the walk would still
      // descend into it.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    struct stat st;
    // A file can vanish between the listing and this call; it is then left out.
    if (::stat(it->path().c_str(), &st) != 0) continue;
    list.push_back({HxU16FromUtf8(it->path().string()), static_cast<int64_t>(st.st_mtime),
                    static_cast<uint32_t>(st.st_size)});
  }
  // Entries are appended, so the result also counts those the list held before the call.
  return static_cast<int>(list.size());
}

int SumCacheFolderKB(const std::u16string& folder, int64_t& totalKB, int& count) {
  std::vector<CacheFileEntry> list;
  CollectCacheFiles(folder, list);
  totalKB = 0;
  count = 0;
  for (const CacheFileEntry& e : list) {
    // Each file is rounded up to whole KB: 1 byte counts as 1, 1025 bytes as 2, an empty file as
    // 0.
    totalKB += (int64_t{e.size} + 1023) >> 10;
    ++count;
  }
  return count;
}

int PruneTileCache(const std::u16string& folder, int64_t budgetKB) {
  int64_t total = 0;
  int count = 0;
  SumCacheFolderKB(folder, total, count);
  if (budgetKB >= total) return 0;
  std::vector<CacheFileEntry> list;
  CollectCacheFiles(folder, list);
  // Oldest files come first, so the loop below deletes by age.
  std::stable_sort(list.begin(), list.end(),
                   [](const CacheFileEntry& a, const CacheFileEntry& b) { return a.writeTime < b.writeTime; });
  int64_t freed = 0;
  int deleted = 0;
  for (const CacheFileEntry& e : list) {
    // The test is strict, so deleting goes on until more than the excess is gone. Ten files of 10
    // KB with a budget of 60 have an excess of 40, and five of them are deleted.
    if (freed > total - budgetKB) break;
    if (::unlink(Os(e.path).c_str()) == 0) ++deleted;
    freed += (int64_t{e.size} + 1023) >> 10;
  }
  return deleted;
}

void TrimCacheFolder(const std::u16string& folder, int64_t budgetKB) {
  // A budget of 0 removes the whole tree below, so an empty path or a bare root must never get
  // that far.
  if (folder.empty() || folder == u"/" || folder == u"\\") return;
  if (budgetKB > 0) PruneTileCache(folder, budgetKB);
  else if (budgetKB == 0) HxDeleteFolderTree(folder.c_str());
}

void TrimTileCaches(int64_t budgetKB) {
  if (budgetKB < 0) {
    budgetKB = HxConfGetInt64(u"CJBK", u"MaxCacheKB", 0);
    // A negative setting switches trimming off.
    if (budgetKB < 0) return;
  }
  std::error_code ec;
  const fs::space_info space = fs::space(fs::path(Os(GetTileCacheRoot())), ec);
  if (!ec) budgetKB = static_cast<int64_t>(space.available / 1024 / 10);
  if (budgetKB < 0) return;
  // The budget applies to each folder separately, so the two together may hold twice as much.
  TrimCacheFolder(GetCj3CacheFolder(), budgetKB);
  TrimCacheFolder(GetCj4CacheFolder(), budgetKB);
}

void ClearTileCaches() { TrimTileCaches(0); }
