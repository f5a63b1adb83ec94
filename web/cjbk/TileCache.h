// The tile caches of the background map: image files under a cache root
// (sub-folders "CJ3/" for second-unit tiles and "CJ4/" for zoom tiles) and a
// process-wide memory cache from file path to decoded DIB. DIBs are shared:
// one handed out stays valid for its holder while another thread evicts it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

using TileDib = std::shared_ptr<BITMAPINFOHEADER>;

// Takes a DIB allocated with malloc (null stays null).
TileDib MakeTileDib(BITMAPINFOHEADER* dib);
// Bytes of a packed DIB: header, palette, rows.
size_t TileDibBytes(const BITMAPINFOHEADER* dib);
// A new copy of the packed DIB (malloc'ed), null when it cannot be had.
BITMAPINFOHEADER* CopyTileDib(const BITMAPINFOHEADER* dib);

// Largest tile side decoded; larger files are refused before allocation.
constexpr int kMaxTileSide = 4096;
// Decodes a tile file (format bit 0: JPEG, else PNG); key gets the PNG's
// transparency word. Null for a file that does not decode.
TileDib LoadTileDib(const std::u16string& path, int format, uint32_t* key);

// Setting "CJBK" "CacheFolder" (ends in "/"); by default a folder of this
// user under the temporary folder, made 0700. A folder that cannot be
// written or belongs to another user gives way to a private folder of the
// process under the temporary folder.
std::u16string GetTileCacheRoot();
int IsFolderWritable(const std::u16string& folder);
std::u16string GetCj3CacheFolder();
std::u16string GetCj4CacheFolder();
int UsePlainTileNames();
// The cache file name of a tile path: its SHA-1 (UTF-16 bytes) in 40 hex digits.
std::u16string TileCacheName(const std::u16string& tilePath);
// A private folder "<temp><prefix>-<uid>/" made 0700 and owned by this user;
// when that cannot be had, a new private folder of the process.
std::u16string PrivateTempFolder(const std::u16string& prefix);
// Writes the bytes to a temporary name beside the path and renames it into
// place, so that no reader ever meets half a file. 1 when written.
int WriteFileWhole(const std::u16string& path, const void* bytes, size_t count);

class TileMemCache {
public:
  static constexpr int kLimit = 1000;
  TileDib Find(const std::u16string& path, int* key);
  void Store(const std::u16string& path, TileDib dib, int key);
  void Clear();
  size_t CountHeld() const;

private:
  struct Entry {
    TileDib dib;
    int32_t stamp = 0;
    int32_t key = 0;
  };
  mutable std::mutex m_lock;
  int32_t m_nextStamp = 0;
  std::map<std::u16string, Entry> m_entries;
};

TileMemCache& TheTileMemCache();
void ClearTileMemCache();

// Trimming of the disk cache (no caller in the painter).
int SumCacheFolderKB(const std::u16string& folder, int64_t& totalKB, int& count);
struct CacheFileEntry {
  std::u16string path;
  int64_t writeTime = 0;  // seconds
  uint32_t size = 0;
};
int CollectCacheFiles(const std::u16string& folder, std::vector<CacheFileEntry>& list);
int PruneTileCache(const std::u16string& folder, int64_t budgetKB);
void TrimCacheFolder(const std::u16string& folder, int64_t budgetKB);
void TrimTileCaches(int64_t budgetKB);
void ClearTileCaches();
