// The download client: fetches a network data source's files from an HTTP
// file service by form POST requests, inflates compressed replies (never
// beyond the "Inet" settings' MaxDownloadKB) and sends the service's small
// requests (lock, unlock, log-in, keep-alive). One process-wide instance,
// theHttpClient. Fetched files are kept in the download cache
// (net/http/HxHttpCache.h) in the folder CacheDir.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "util/HxFileBase.h"
#include "util/HxProgress.h"

class HttpClientCatalogue;

class HxHttpClient {
public:
  // Request flags: the form pairs each adds are BuildParams's.
  enum : uint32_t {
    kCompress = 0x1, kNoCacheLookup = 0x2, kNoCacheStore = 0x4, kApplyWindow = 0x8, kReportCachePath = 0x10,
    kCompress16 = 0x20, kCryptEx = 0x40, kQueryDefaultFile = 0x100, kQueryFileInfo = 0x200, kLogin = 0x400,
    kKvtType = 0x1000, kForeground = 0x10000, kLockFile = 0x20000, kUnlockFile = 0x40000
  };
  // Bits ORed into a Download's status word.
  enum : int { kStatusInflateFailed = 0x1000, kStatusNoBody = 0x2000 };

  HxHttpClient();
  HxHttpClient(const HxHttpClient&) = delete;
  HxHttpClient& operator=(const HxHttpClient&) = delete;

  // Reads the "HxHttpClient" settings the first time; returns the client.
  HxHttpClient& LoadSettings();
  // Test hook: the largest reply Download keeps in memory (0: 256 MiB again).
  static void SetReplyInMemoryForTest(uint64_t bytes);
  int IsLoaded() const;

  // A file of the service, positioned at its start (the caller releases it
  // with HxReleaseFile), or null. An empty filePath asks the service for its
  // default file first; outPath gets the path fetched.
  CFile* GetFile(const char16_t* url, const char16_t* user, const char16_t* password, uint32_t flags,
                 const char16_t* filePath, const char16_t* refPath, const char16_t* comment, HxProgress* progress,
                 std::u16string* outPath, int* outStatus);
  // One request; the reply file or null, with the status word in *outStatus.
  // A reply up to 256 MiB is kept in memory, a larger one (or one announced
  // as larger) in a temporary reply file.
  CFile* Download(const char16_t* url, const char16_t* user, const char16_t* password, uint32_t flags,
                  const char16_t* filePath, const char16_t* refPath, const char16_t* comment, HxProgress* progress,
                  int* outStatus);
  // 1 when the service answered 200.
  int LockFile(const char16_t* url, const char16_t* user, const char16_t* password, const char16_t* filePath,
               const char16_t* refPath);
  int UnlockFile(const char16_t* url, const char16_t* user, const char16_t* password, const char16_t* filePath,
                 const char16_t* refPath);
  int Login(const char16_t* url, const char16_t* user, const char16_t* password);
  // wait non-zero: the status of a keep-alive GET of url + "?ALIVE=1"; wait 0:
  // 1 when the request was started on a thread of its own.
  int SendAlive(const char16_t* url, int wait);

  void SetAgentName(const char16_t* name);  // empty or null: "Ondrivelia/KVT7"
  void SetSpecialAgentName(const char16_t* name);
  void SetCacheParams(int mode, int unit, int time);
  void GetCacheParams(int* mode, int* unit, int* time) const;
  void SetCacheSize(uint32_t kib);

  // The form body (pairs in the service's fixed order, values URL-encoded,
  // the three credential values scrambled first).
  static std::u16string BuildParams(const char16_t* specialAgentName, const char16_t* user, const char16_t* password,
                                    const char16_t* filePath, const char16_t* refPath, const char16_t* comment,
                                    uint32_t flags);

  // ---- the download cache ----
  void MeasureCache(uint32_t* kib, uint32_t* count) const;
  void PruneCache();
  // 1 when the key has a cache file (its path, and its directory entry when asked).
  int FindCachedFile(const std::u16string& url, const std::u16string& keyPath, std::string& cachePath,
                     struct HxCacheEntry* entry = nullptr);
  int DeleteCachedFile(const std::u16string& url, const std::u16string& keyPath);
  // Sets the cache file's last-access time (a FILETIME).
  int TouchCachedFile(const std::u16string& url, const std::u16string& keyPath, uint64_t fileTime);
  int StoreCachedFile(const std::u16string& url, const std::u16string& keyPath, CFile* file,
                      const uint64_t* serviceTime, const std::u16string& user, const std::u16string& password,
                      std::string* cachePath);
  std::u16string GetCacheDir() const;
  void ClearCache();
  // Moves the cache's own files into newFolder and makes it the cache folder; 1 or 0.
  int MoveCacheDir(const char16_t* newFolder, HxProgress* progress);

  // Sends one file as an upload package (net/http/HxUploadPackage.h); 1 when
  // the service answered 200 (*status the HTTP status, 0 after a transport
  // failure). Flags 0x1 or 0x20 deflate the data when that makes it smaller.
  int Upload(const char16_t* url, const char16_t* user, const char16_t* password, uint32_t flags,
             const char16_t* filePath, const char16_t* refPath, CFile* file, HxProgress* progress, int* status);

  // The service's download catalogue, or null with *result: -1 empty URL, -2
  // not a URL, -3 neither http nor https, -4 settings not loaded, else the
  // download's status word (-5 when it is 0); 0 on success.
  std::unique_ptr<HttpClientCatalogue> ReadCatalogue(const char16_t* url, const char16_t* user,
                                                     const char16_t* password, int* result);

  std::u16string GetLastError() const;
  std::u16string GetAgentName() const;

private:
  int Post(const char16_t* url, uint32_t flags, const char16_t* user, const char16_t* password,
           const char16_t* filePath, const char16_t* refPath);

  mutable std::mutex m_lock;
  std::u16string m_strLastError;
  int m_bLoaded = 0;
  int m_nCacheMode = 0;
  uint32_t m_nCacheSize = 0;
  uint32_t m_nCacheUsed = 0;
  double m_spanCache = 0;  // days
  std::u16string m_strAgentName;
  std::u16string m_strSpecialAgentName;
  std::u16string m_strCacheDir;
  std::string m_cacheFolder;  // the folder in use ("/" at the end); empty: caching off
};

extern HxHttpClient theHttpClient;

// Releases a file that a network fetch handed out; null is ignored.
void HxReleaseFile(CFile* file);
