/*
 * Fetches files from a service by HTTP and keeps copies in a local cache. LoadSettings has to run
 * first, as GetFile, Download, SendAlive and ReadCatalogue refuse to work before it. GetFile looks
 * for a cached copy, serves it while it is young enough or the service confirms it, and otherwise
 * downloads and stores anew. Download sends the request, collects the reply in a ReplyBuffer and
 * inflates it if asked; the lock, unlock and login calls go through Post instead. One mutex guards
 * settings, names and cache totals, and it is not recursive, so methods release it before calling
 * others that take it.
 */
#include "net/http/HxHttpClient.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "net/http/HttpClientCatalogue.h"
#include "util/HxOwnedThreads.h"
#include "net/http/HxCacheFolder.h"
#include "net/http/HxHttpCache.h"
#include "net/http/HxHttpClientRequest.h"
#include "net/http/HxUrlEncode.h"
#include "platform/win/WinTime.h"
#include "util/HxCompress.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxFileTemp.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxSysInfo.h"
#include "util/HxWideText.h"
#include "util/net/HxRoadFetch.h"
#include "util/HxRoad.h"

// Constructed at program start, which sets only the agent name. The default name is a constexpr
// array and so is ready by then, although it is defined further down.
HxHttpClient theHttpClient;

namespace {

constexpr char16_t kSection[] = u"HxHttpClient";
constexpr char16_t kDefaultAgent[] = u"Ondrivelia/KVT7";
// 524,288 KiB, which is 512 MiB.
constexpr uint32_t kDefaultCacheKiB = 0x80000;

bool Empty(const char16_t* text) { return !text || !*text; }

// Joins pairs with "&" but encodes nothing, so a value must come in already URL-encoded.
void AddPair(std::u16string& body, const char16_t* key, const std::u16string& value) {
  if (!body.empty()) body += u'&';
  body += key;
  body += u'=';
  body += value;
}

// A new temporary file that goes away when it is deleted (a memory file when
// none can be made).
CFile* NewReplyFile() { return HxCreateTempHxFile(1); }

// A reply up to this size stays in memory; a larger one goes into a
// temporary reply file (the test hook may set a smaller size).
constexpr uint64_t kReplyInMemory = uint64_t{256} << 20;
std::atomic<uint64_t> g_replyInMemory{kReplyInMemory};

// The reply while it arrives. One announced as larger than the in-memory
// size goes straight into a temporary reply file; a smaller one fills a
// memory file that gets the announced length at once (reserved, never
// zero-filled). Without a length the memory file grows geometrically, and
// a reply that outgrows the in-memory size, or memory, goes on into a reply
// file that takes over what memory held. Take hands over the one that holds it.
class ReplyBuffer : public CFile {
public:
  // The limit is read once, so a change through the test hook does not affect a reply that is
  // already arriving.
  ReplyBuffer() : m_limit(g_replyInMemory.load()) {}

  // Before the first byte: the announced length (0: none). Without one, the
  // memory file gets room up to the in-memory size (and the download cap) at
  // once: address space that fills as bytes arrive, never grown and copied.
  void Expect(uint64_t length) {
    // Once bytes have arrived, a length is ignored, since the switch to a file below would drop
    // what memory holds.
    if (m_file || m_memory->GetLength() > 0) return;
    if (length == 0) length = std::min(m_limit, HxRoadFetchCap());
    else if (length > m_limit) {
      m_memory.reset();
      m_file.reset(NewReplyFile());
      return;
    }
    try {
      m_memory->Reserve(length);
    } catch (const CMemoryException&) {
      // no memory for it at once: it grows as it arrives
    }
  }
  // A reply of exactly the limit stays in memory; the first write that would pass it moves
  // everything to the file. With 256 MiB held, one more byte copies the 256 MiB over and then
  // appends that byte. From then on m_file is set and memory is no longer used.
  void Write(const void* data, unsigned count) override {
    if (!m_file) {
      if (m_memory->GetLength() + count <= m_limit) {
        try {
          return m_memory->Write(data, count);
        } catch (const CMemoryException&) {
          // no memory for more: on into the file
        }
      }
      // The held bytes go into the file before the memory file is released, and the new data is
      // appended last, so the order of the reply is kept.
      m_file.reset(NewReplyFile());
      if (const uint64_t held = m_memory->GetLength())
        m_file->Write(m_memory->GetBufferPtr(), static_cast<unsigned>(held));
      m_memory.reset();
    }
    m_file->Write(data, count);
  }
  // Until Take, exactly one of m_file and m_memory is set; these calls rely on that and go to
  // whichever it is.
  uint64_t GetLength() const override { return m_file ? m_file->GetLength() : m_memory->GetLength(); }
  uint64_t GetPosition() const override { return m_file ? m_file->GetPosition() : m_memory->GetPosition(); }
  uint64_t Seek(int64_t offset, unsigned from) override {
    return m_file ? m_file->Seek(offset, from) : m_memory->Seek(offset, from);
  }
  unsigned Read(void* buffer, unsigned count) override {
    return m_file ? m_file->Read(buffer, count) : m_memory->Read(buffer, count);
  }
  void SetLength(uint64_t length) override {
    if (m_file) m_file->SetLength(length);
    else m_memory->SetLength(length);
  }
  // Leaves the buffer without the file it used, so nothing may be read from or written to it
  // afterwards.
  std::unique_ptr<CFile> Take() { return m_file ? std::move(m_file) : std::unique_ptr<CFile>(std::move(m_memory)); }

private:
  const uint64_t m_limit;
  std::unique_ptr<HxMemFile> m_memory = std::make_unique<HxMemFile>(TRUE);
  std::unique_ptr<CFile> m_file;
};

}  // namespace

HxHttpClient::HxHttpClient() { SetAgentName(nullptr); }

// 0 brings the default limit back.
void HxHttpClient::SetReplyInMemoryForTest(uint64_t bytes) { g_replyInMemory = bytes ? bytes : kReplyInMemory; }

// Does its work once; later calls return at the first check. The mutex is let go in between
// because SetCacheParams takes it too, and because listing the folder can take time. The results
// are then stored together, with m_bLoaded last.
HxHttpClient& HxHttpClient::LoadSettings() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bLoaded) return *this;
  }
  // SetCacheParams also writes the values back, so defaults used here become stored settings.
  SetCacheParams(HxConfGetInt(kSection, u"CacheMode", 1), HxConfGetInt(kSection, u"CacheSpan", 0),
                 HxConfGetInt(kSection, u"CacheTime", 7));
  std::u16string dir = HxConfGetString(kSection, u"CacheDir", (HxTempFolder() + u"KvtNetTemp").c_str());
  while (!dir.empty() && (dir.back() == u'\\' || dir.back() == u'/')) dir.pop_back();
  // The folder is prepared from the name without trailing separators; the one that GetCacheDir
  // reports gets its backslash back afterwards.
  const std::string folder = HxCacheFolderPrepare(dir);
  HxAppendBackslash(dir);
  const auto size = static_cast<uint32_t>(HxConfGetInt(kSection, u"CacheSize", static_cast<int>(kDefaultCacheKiB)));
  uint32_t used = 0;
  for (const HxCacheEntry& e : HxCacheList(folder)) used += HxCacheKiB(e.size);
  std::lock_guard<std::mutex> lock(m_lock);
  m_strCacheDir = dir;
  m_cacheFolder = folder;
  m_nCacheSize = size;
  m_nCacheUsed = folder.empty() ? 0 : used;
  m_bLoaded = 1;
  return *this;
}

int HxHttpClient::IsLoaded() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_bLoaded;
}

void HxHttpClient::SetAgentName(const char16_t* name) {
  std::lock_guard<std::mutex> lock(m_lock);
  // An empty name means the default agent here, while an empty special name means that none is
  // sent.
  m_strAgentName = Empty(name) ? kDefaultAgent : name;
}

void HxHttpClient::SetSpecialAgentName(const char16_t* name) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_strSpecialAgentName = Empty(name) ? u"" : name;
}

std::u16string HxHttpClient::GetAgentName() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_strAgentName;
}

std::u16string HxHttpClient::GetLastError() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_strLastError;
}

// Stores the three values as given, then works out what applies now. A time of 0 or less, or an
// unknown unit, turns the mode to 0 in memory only; the stored settings keep the caller's values.
void HxHttpClient::SetCacheParams(int mode, int unit, int time) {
  HxConfWriteInt(kSection, u"CacheMode", mode);
  HxConfWriteInt(kSection, u"CacheSpan", unit);
  HxConfWriteInt(kSection, u"CacheTime", time);
  std::lock_guard<std::mutex> lock(m_lock);
  if (time <= 0) mode = 0;
  m_nCacheMode = mode;
  if (mode != 1) return;
  // The span is kept in days whatever the unit: 36 with unit 1 gives 36 / 24 = 1.5 days, and 90
  // with unit 2 gives 90 / 1440 = 0.0625 days.
  switch (unit) {
    case 0: m_spanCache = time; break;
    case 1: m_spanCache = time / 24.0; break;
    case 2: m_spanCache = time / 1440.0; break;
    default: m_nCacheMode = 0; break;
  }
}

void HxHttpClient::GetCacheParams(int* mode, int* unit, int* time) const {
  // Reads the stored settings and not the members, so a mode that SetCacheParams turned off in
  // memory is still reported as it was set.
  if (mode) *mode = HxConfGetInt(kSection, u"CacheMode", 1);
  if (unit) *unit = HxConfGetInt(kSection, u"CacheSpan", 0);
  if (time) *time = HxConfGetInt(kSection, u"CacheTime", 7);
}

// Deletes nothing by itself; a smaller size takes effect at the next PruneCache, which
// StoreCachedFile calls.
void HxHttpClient::SetCacheSize(uint32_t kib) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_nCacheSize = kib;
  }
  HxConfWriteInt(kSection, u"CacheSize", static_cast<int>(kib));
}

// Builds the form body from the arguments that are not empty and the flags that are set. A path
// "a" with kCompress gives "FilePath=a&Compress=1"; with kForeground as well it gives
// "FilePathFG=a&Compress=1&ForeGround=1".
std::u16string HxHttpClient::BuildParams(const char16_t* specialAgentName, const char16_t* user,
                                         const char16_t* password, const char16_t* filePath, const char16_t* refPath,
                                         const char16_t* comment, uint32_t flags) {
  // Bits 24 and up are cut off, so a flag that is to reach the body must lie below them.
  flags &= 0xFFFFFF;
  const HxHexScrambleConst constants = HxHttpScrambleConstants();
  // The special agent name, user and password are scrambled first and URL-encoded second; the
  // paths and the comment are only encoded.
  auto scrambled = [&](const char16_t* value) {
    const std::u16string text = HxHexScrambleText(value, constants);
    return HxUrlEncodeString(text.c_str());
  };
  std::u16string body;
  if (!Empty(specialAgentName)) AddPair(body, u"SpecialAgentName", scrambled(specialAgentName));
  if (!Empty(user)) AddPair(body, u"User", scrambled(user));
  if (!Empty(password)) AddPair(body, u"Passwd", scrambled(password));
  if (!Empty(filePath)) AddPair(body, (flags & kForeground) ? u"FilePathFG" : u"FilePath", HxUrlEncodeString(filePath));
  if (!Empty(refPath)) AddPair(body, u"RefPath", HxUrlEncodeString(refPath));
  if (!Empty(comment)) AddPair(body, u"Comment", HxUrlEncodeString(comment));
  // The two compression flags share one key: 1 and 16 alone, and their sum 17 for both.
  switch (flags & (kCompress | kCompress16)) {
    case kCompress | kCompress16: AddPair(body, u"Compress", u"17"); break;
    case kCompress16: AddPair(body, u"Compress", u"16"); break;
    case kCompress: AddPair(body, u"Compress", u"1"); break;
    default: break;
  }
  if (flags & kCryptEx) AddPair(body, u"CryptEx", u"1");
  if (flags & kQueryFileInfo) AddPair(body, u"QueryFileInfo", u"1");
  if (flags & kQueryDefaultFile) AddPair(body, u"QueryDefaultFile", u"1");
  if (flags & kLogin) AddPair(body, u"Login", u"1");
  if (flags & kKvtType) AddPair(body, u"KVTTYPE", u"KVT");
  if (flags & kForeground) AddPair(body, u"ForeGround", u"1");
  if (flags & kLockFile) AddPair(body, u"LockFile", u"1");
  if (flags & kUnlockFile) AddPair(body, u"UnlockFile", u"1");
  // The tick count makes bodies sent at different moments differ, even when everything else is the
  // same.
  if (flags & kNoCacheLookup) AddPair(body, u"TT", std::u16string(HxU16FromAscii(std::to_string(GetTickCount()))));
  return body;
}

// The returned file belongs to the caller and is rewound. outStatus is 0 unless the final download
// fails; a failed query for the default file's name returns null with it still 0.
CFile* HxHttpClient::GetFile(const char16_t* url, const char16_t* user, const char16_t* password, uint32_t flags,
                             const char16_t* filePath, const char16_t* refPath, const char16_t* comment,
                             HxProgress* progress, std::u16string* outPath, int* outStatus) {
  if (!IsLoaded() || Empty(url)) return nullptr;
  if (outStatus) *outStatus = 0;
  std::u16string path = filePath ? filePath : u"";
  if (path.empty()) {
    // The service names its default file.
    std::unique_ptr<CFile> reply(
        Download(url, user, password, kQueryDefaultFile | kKvtType | kNoCacheLookup | kNoCacheStore, nullptr, nullptr,
                 nullptr, nullptr, nullptr));
    if (!reply) return nullptr;
    const uint64_t length = reply->GetLength();
    if (length > (1u << 20)) return nullptr;  // a path, not a file
    // One byte more than the reply, set to 0, so that the text is terminated whatever the service
    // sends.
    std::vector<char> text(static_cast<size_t>(length) + 1, 0);
    reply->SeekToBegin();
    try {
      reply->Read(text.data(), static_cast<unsigned>(length));
    } catch (const CFileException&) {
      return nullptr;
    }
    path = HxNarrowToCString(text.data());
    if (path.empty()) return nullptr;
  }
  if (outPath) *outPath = path;
  // Together with the URL this identifies the entry, so the same path under another refPath is
  // cached separately.
  const std::u16string keyPath = HxCombinePath(path.c_str(), refPath ? refPath : u"");
  const std::u16string key = url;
  const std::u16string userText = user ? user : u"";
  const std::u16string passwordText = password ? password : u"";
  uint64_t serviceTime = 0;
  bool haveServiceTime = false;
  std::string cachePath;
  HxCacheEntry entry;
  if (!(flags & kNoCacheLookup) && FindCachedFile(key, keyPath, cachePath, &entry)) {
    int mode = 0;
    double span = 0;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      mode = m_nCacheMode;
      span = m_spanCache;
    }
    // A copy served: locked first when asked; a refused lock downloads (the entry stays).
    auto serve = [&](std::unique_ptr<CFile> copy, bool reportPath) -> CFile* {
      // Null means that there is nothing to serve, either because the copy could not be opened for
      // these credentials or because the lock was refused. The caller then goes on to the
      // download.
      if (!copy) return nullptr;
      if ((flags & kLockFile) && !LockFile(url, user, password, path.c_str(), refPath)) return nullptr;
      if (reportPath && (flags & kReportCachePath) && outPath) *outPath = HxU16FromUtf8(cachePath);
      copy->SeekToBegin();
      return copy.release();
    };
    bool checked = false;
    if (mode == 1 || (flags & kApplyWindow)) {
      // File times count 100 ns, and a day has 86,400 x 10,000,000 = 864,000,000,000 of them. A
      // copy written three days ago gives 3, which is below a span of 7 and is served without
      // asking the service. The subtraction is unsigned, so a write time ahead of now wraps to a
      // huge age and counts as too old.
      const double ageDays =
          static_cast<double>(HxCacheNowFileTime() - HxCacheFileTime(entry.writeTime)) / 864000000000.0;
      if (ageDays < span) {
        // Set before serving: a young copy that cannot be served leads straight to the download,
        // without a query in between.
        checked = true;
        if (CFile* copy = serve(std::unique_ptr<CFile>(HxHttpCacheOpen(cachePath, userText, passwordText)), true))
          return copy;
      }
    }
    if (!checked) {
      // Asks for information about the file and not for its content. When no reply comes, the
      // entry is left alone and the download below is tried.
      std::unique_ptr<CFile> reply(Download(url, user, password, kQueryFileInfo | kKvtType | kNoCacheLookup, path.c_str(),
                                            refPath, comment, nullptr, nullptr));
      if (reply) {
        const uint64_t length = reply->GetLength();
        std::string record(static_cast<size_t>(std::min<uint64_t>(length, 4096)), '\0');
        reply->SeekToBegin();
        record.resize(reply->Read(record.data(), static_cast<unsigned>(record.size())));
        reply.reset();
        int32_t kind = 0;
        // The record starts with a 4-byte kind followed by an 8-byte time at offset 4, so a reply
        // under 12 bytes has no time to offer.
        if (record.size() >= 12) {
          std::memcpy(&kind, record.data(), 4);
          std::memcpy(&serviceTime, record.data() + 4, 8);
        }
        haveServiceTime = record.size() >= 12 && (kind == 84 || kind == 4096);
        uint64_t stamp = 0;
        bool kept = false;
        // The copy is current when the service's time is not later than the one stored with it. A
        // first download is stored with 0, so a later query with time T finds T > 0, deletes the
        // entry and downloads again. That copy is stored with T, and the next query finds T <= T
        // and serves it.
        if (haveServiceTime && HxHttpCacheRead(cachePath, nullptr, nullptr, nullptr, nullptr, nullptr, &stamp) > 0 &&
            serviceTime <= stamp) {
          TouchCachedFile(key, keyPath, serviceTime);
          std::unique_ptr<CFile> copy(HxHttpCacheOpen(cachePath, userText, passwordText));
          // Taken before serve gets the copy, so that a refused lock does not count as a bad entry
          // and delete it.
          kept = copy != nullptr;
          if (CFile* served = serve(std::move(copy), false)) return served;
        }
        if (!kept) DeleteCachedFile(key, keyPath);
      }
    }
  }
  int status = 0;
  // kLockFile, when set, travels in this request itself, so no separate LockFile call is made
  // here. kNoCacheLookup is added for the "TT" pair.
  CFile* file = Download(url, user, password, flags | kNoCacheLookup | kKvtType, path.c_str(), refPath, comment,
                         progress, &status);
  if (!file) {
    if (outStatus) *outStatus = status;
    return nullptr;
  }
  // The file is already inflated at this point, so the cache holds plain content. A failed store
  // is ignored, and the caller still gets the download.
  if (!(flags & kNoCacheStore)) {
    std::string stored;
    StoreCachedFile(key, keyPath, file, haveServiceTime ? &serviceTime : nullptr, userText, passwordText,
                    (flags & kReportCachePath) ? &stored : nullptr);
    if ((flags & kReportCachePath) && outPath && !stored.empty()) *outPath = HxU16FromUtf8(stored);
  }
  // Storing reads the file to its end, so it has to be rewound for the caller.
  file->SeekToBegin();
  return file;
}

// ---- the download cache ------------------------------------------------------------------

void HxHttpClient::MeasureCache(uint32_t* kib, uint32_t* count) const {
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // The name is copied under the mutex and the folder listed without it, so a long listing does
    // not hold up other calls.
    folder = m_cacheFolder;
  }
  uint32_t total = 0, files = 0;
  for (const HxCacheEntry& e : HxCacheList(folder)) {
    total += HxCacheKiB(e.size);
    ++files;
  }
  if (kib) *kib = total;
  if (count) *count = files;
}

// Takes the mutex, so it must not be called while holding it. With a size of 524,288 KiB, nothing
// happens at a use of 524,288; at 524,289 the folder is measured and cut back.
void HxHttpClient::PruneCache() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_cacheFolder.empty() || m_nCacheSize >= m_nCacheUsed) return;
  m_nCacheUsed = HxCachePrune(m_cacheFolder, m_nCacheSize);
}

// Only looks up and never reserves a name. On success cachePath is the entry's full path.
int HxHttpClient::FindCachedFile(const std::u16string& url, const std::u16string& keyPath, std::string& cachePath,
                                 HxCacheEntry* entry) {
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    folder = m_cacheFolder;
  }
  if (HxHttpCacheResolve(url, keyPath, folder, cachePath, 1) != 1) return 0;
  if (entry) {
    const std::string name = cachePath.substr(cachePath.rfind('/') + 1);
    // The name is passed as a prefix, which longer names could match too, hence the exact
    // comparison. If the file has gone in the meantime, *entry stays as the caller set it.
    for (const HxCacheEntry& e : HxCacheList(folder, name, ""))
      if (e.name == name) *entry = e;
  }
  return 1;
}

int HxHttpClient::DeleteCachedFile(const std::u16string& url, const std::u16string& keyPath) {
  std::string cachePath;
  if (!FindCachedFile(url, keyPath, cachePath)) return 0;
  ::unlink(cachePath.c_str());
  return 1;
}

int HxHttpClient::TouchCachedFile(const std::u16string& url, const std::u16string& keyPath, uint64_t fileTime) {
  std::string cachePath;
  if (!FindCachedFile(url, keyPath, cachePath)) return 0;
  return HxCacheSetAccessTime(cachePath, fileTime) ? 1 : 0;
}

// Writes or replaces the key's entry, then prunes. Without a service time it stores 0, which
// stands for none.
int HxHttpClient::StoreCachedFile(const std::u16string& url, const std::u16string& keyPath, CFile* file,
                                  const uint64_t* serviceTime, const std::u16string& user,
                                  const std::u16string& password, std::string* cachePath) {
  if (!file) return 0;
  std::string stored;
  {
    // Fetches of one key in this process write one after the other.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_cacheFolder.empty() ||
        !HxHttpCachePut(url, keyPath, m_cacheFolder, stored, file, user, password, serviceTime ? *serviceTime : 0))
      return 0;
    // A running figure rather than a measured one: it leaves out the header and counts a replaced
    // entry again. PruneCache sets it to the folder's real total once it passes the limit.
    m_nCacheUsed += HxCacheKiB(file->GetLength());
  }
  // Comes after the block above because PruneCache locks the same mutex.
  PruneCache();
  if (cachePath) *cachePath = stored;
  return 1;
}

std::u16string HxHttpClient::GetCacheDir() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_strCacheDir;
}

void HxHttpClient::ClearCache() {
  // Has to come before the lock below, as it takes the mutex itself.
  LoadSettings();
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_cacheFolder.empty()) return;
  // Lists without a prefix or suffix, so every regular file in the folder is deleted, not just
  // those ending in ".kvtcp7".
  for (const HxCacheEntry& e : HxCacheList(m_cacheFolder)) ::unlink((m_cacheFolder + e.name).c_str());
}

int HxHttpClient::MoveCacheDir(const char16_t* newFolder, HxProgress* progress) {
  if (Empty(newFolder)) return 0;
  LoadSettings();
  std::u16string dir = newFolder;
  while (!dir.empty() && (dir.back() == u'\\' || dir.back() == u'/')) dir.pop_back();
  // The new folder is prepared first; if it cannot be used, the old one stays in force and no file
  // is moved.
  const std::string target = HxCacheFolderPrepare(dir);
  if (target.empty()) return 0;
  // Held for the whole move, so no entry is stored in the old folder meanwhile. The progress
  // object is called under it and must not call back into this client's locking methods.
  std::lock_guard<std::mutex> lock(m_lock);
  const std::string old = m_cacheFolder;
  if (!old.empty() && old != target) {
    // The cache's own files: every other file of the old folder stays there.
    const std::vector<HxCacheEntry> files = HxCacheList(old, "", ".kvtcp7");
    for (size_t i = 0; i < files.size(); ++i) {
      if (progress) progress->Step(static_cast<int>(i), static_cast<int>(files.size()));
      if (HxRoadRenameName(old + files[i].name, target + files[i].name) != 0) return 0;
    }
    ::rmdir(old.c_str());  // only when nothing else is left in it
  }
  m_cacheFolder = target;
  HxAppendBackslash(dir);
  m_strCacheDir = dir;
  HxConfWriteString(kSection, u"CacheDir", dir.c_str());
  return 1;
}

// Makes one request without looking at the cache. It returns the reply, inflated if a compression
// flag was set, or null with the reason in outStatus. The caller owns the file.
CFile* HxHttpClient::Download(const char16_t* url, const char16_t* user, const char16_t* password, uint32_t flags,
                              const char16_t* filePath, const char16_t* refPath, const char16_t* comment,
                              HxProgress* progress, int* outStatus) {
  if (!IsLoaded() || Empty(url)) return nullptr;
  std::u16string special;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    special = m_strSpecialAgentName;
  }
  HxHttpClientRequest request(GetAgentName().c_str());
  request.m_strUrl = url;
  request.m_strParams = BuildParams(special.c_str(), user, password, filePath, refPath, comment, flags);
  ReplyBuffer reply;
  request.m_pDest = &reply;
  // Passes the announced length on to the buffer, which then picks memory or file before the first
  // byte.
  request.m_onLength = [&reply](uint64_t length) { reply.Expect(length); };
  request.m_pProgress = progress;
  request.m_nFlags = flags;
  request.Execute();
  // The request has finished by now, which matters because its m_pDest still points at the emptied
  // buffer.
  std::unique_ptr<CFile> dest = reply.Take();
  int status = request.m_nStatus;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_strLastError = request.m_strError;
  }
  auto cancelled = [progress] { return progress && progress->IsCancelled(); };
  CFile* result = nullptr;
  // A finished request with an empty reply counts as a failure too, so a returned file always has
  // content before inflating.
  if (!cancelled() && request.m_bDone && dest->GetLength() > 0) {
    if (!(flags & (kCompress | kCompress16))) {
      result = dest.release();
    } else {
      std::unique_ptr<CFile> plain(NewReplyFile());
      dest->SeekToBegin();
      if (progress) {
        progress->SetCaption(HxIsJapanese() ? u"ダウンロードファイルを解凍中．．．" : u"Decompressing...");
        progress->Step(0, 1);
      }
      // Starts as a failure, so that only an explicit 0 from the inflating counts as success.
      int rc = -1;
      try {
        // A reply never inflates beyond the download limit.
        HxDecompressFile(plain.get(), dest.get(), progress, &rc, HxRoadFetchCap());
      } catch (const CFileException&) {
        rc = -1;
      }
      // Frees the compressed reply as soon as it is no longer needed, whether or not the inflating
      // worked.
      dest.reset();
      if (!cancelled() && rc == 0) {
        plain->SeekToBegin();
        result = plain.release();
      } else {
        status |= kStatusInflateFailed;
      }
    }
  } else {
    status |= kStatusNoBody;
  }
  // The failure bits are added to the HTTP status, so on failure this value need not equal a plain
  // status code.
  if (outStatus) *outStatus = status;
  return result;
}

// Sends the parameters as a form and drops the reply. Only status 200 counts as success; any other
// answer gives 0. Unlike Download, it does not need the settings to be loaded.
int HxHttpClient::Post(const char16_t* url, uint32_t flags, const char16_t* user, const char16_t* password,
                       const char16_t* filePath, const char16_t* refPath) {
  if (Empty(url)) return 0;
  std::u16string special;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    special = m_strSpecialAgentName;
  }
  const std::u16string body = BuildParams(special.c_str(), user, password, filePath, refPath, nullptr, flags);
  int status = 0;
  HxHttpPost(url, body.c_str(), GetAgentName().c_str(), nullptr, &status, nullptr);
  return status == 200 ? 1 : 0;
}

int HxHttpClient::LockFile(const char16_t* url, const char16_t* user, const char16_t* password,
                           const char16_t* filePath, const char16_t* refPath) {
  return Post(url, kLockFile, user, password, filePath, refPath);
}

int HxHttpClient::UnlockFile(const char16_t* url, const char16_t* user, const char16_t* password,
                             const char16_t* filePath, const char16_t* refPath) {
  return Post(url, kUnlockFile, user, password, filePath, refPath);
}

int HxHttpClient::Login(const char16_t* url, const char16_t* user, const char16_t* password) {
  return Post(url, kLogin, user, password, nullptr, nullptr);
}

// With wait the result is the HTTP status; without it, 1 only says that the thread was started and
// tells nothing about the answer.
int HxHttpClient::SendAlive(const char16_t* url, int wait) {
  if (!IsLoaded() || Empty(url)) return 0;
  auto request = std::make_unique<HxHttpClientRequest>(GetAgentName().c_str());
  // The query is appended as it is, so the URL must come without one of its own.
  request->m_strUrl = std::u16string(url) + u"?ALIVE=1";
  if (wait) {
    request->Execute();
    return request->m_nStatus;
  }
  // Sent without waiting for it, on a thread the process owns.
  std::shared_ptr<HxHttpClientRequest> check(std::move(request));
  // The lambda's share of the request keeps it alive until Execute returns, long after this method
  // has ended.
  return HxStartOwnedThread([check] { check->Execute(); }) ? 1 : 0;
}

// On failure the result is null and *result tells why: -1 no URL, -2 no scheme or nothing after
// it, -3 neither http nor https, -4 settings not loaded, otherwise the download's status.
std::unique_ptr<HttpClientCatalogue> HxHttpClient::ReadCatalogue(const char16_t* url, const char16_t* user,
                                                                 const char16_t* password, int* result) {
  auto fail = [result](int code) {
    if (result) *result = code;
    return nullptr;
  };
  if (Empty(url)) return fail(-1);
  const std::u16string text = url;
  const size_t scheme = text.find(u"://");
  if (scheme == std::u16string::npos || scheme == 0 || scheme + 3 >= text.size()) return fail(-2);
  if (!HxHasScheme(url, u"http:") && !HxHasScheme(url, u"https:")) return fail(-3);
  if (!IsLoaded()) return fail(-4);
  // A server page gets a POST (only "TT="), a plain file a GET.
  std::u16string object = text.substr(std::min(text.size(), text.find(u'/', scheme + 3)));
  const size_t query = object.find(u'?');
  const std::u16string path = object.substr(0, query);
  auto endsWith = [&path](const char16_t* tail) {
    const size_t n = std::char_traits<char16_t>::length(tail);
    return path.size() >= n && HxEqualsNoCase(path.substr(path.size() - n), tail);
  };
  // kNoCacheLookup is what puts "TT" into the body. With 0, and without credentials or a special
  // agent name, the body stays empty.
  const uint32_t flags = endsWith(u".asp") || endsWith(u".aspx") ? static_cast<uint32_t>(kNoCacheLookup) : 0u;
  int status = 0;
  std::unique_ptr<CFile> file(Download(url, user, password, flags, nullptr, nullptr, nullptr, nullptr, &status));
  if (!file) return fail(status ? status : -5);
  // At most 256 MiB are parsed; anything beyond that is cut off.
  const uint64_t length = std::min<uint64_t>(file->GetLength(), 256u << 20);
  // A reply held in memory is parsed where it lies; one in a reply file is read once.
  std::string bytes;
  const char* data = nullptr;
  size_t size = 0;
  if (const auto* memory = dynamic_cast<const CMemFile*>(file.get())) {
    data = reinterpret_cast<const char*>(memory->GetBufferPtr());
    size = static_cast<size_t>(length);
  } else {
    bytes.resize(static_cast<size_t>(length));
    file->SeekToBegin();
    // Shrunk to what was really read, so the parser never sees the zero bytes of a short read.
    bytes.resize(file->Read(bytes.data(), static_cast<unsigned>(bytes.size())));
    data = bytes.data();
    size = bytes.size();
  }
  auto root = HttpClientCatalogueParse(data, size, url);
  // Released only after the parsing, because data may point into this file's memory.
  file.reset();
  if (result) *result = 0;
  return root;
}

// For files that GetFile and Download hand out as plain pointers; null is allowed.
void HxReleaseFile(CFile* file) { delete file; }
