#include "net/http/HxHttpClient.h"

#include <memory>
#include <thread>
#include <vector>

#include "net/http/HxHttpClientRequest.h"
#include "net/http/HxUrlEncode.h"
#include "platform/win/WinTime.h"
#include "util/HxCompress.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxFileTemp.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxSysInfo.h"
#include "util/net/HxOpenUrl.h"

HxHttpClient theHttpClient;

namespace {

constexpr char16_t kSection[] = u"HxHttpClient";
constexpr char16_t kDefaultAgent[] = u"Ondrivelia/KVT7";
constexpr uint32_t kDefaultCacheKiB = 0x80000;

bool Empty(const char16_t* text) { return !text || !*text; }

void AddPair(std::u16string& body, const char16_t* key, const std::u16string& value) {
  if (!body.empty()) body += u'&';
  body += key;
  body += u'=';
  body += value;
}

// A new temporary file that goes away when it is deleted (a memory file when
// none can be made).
CFile* NewReplyFile() { return HxCreateTempHxFile(1); }

}  // namespace

HxHttpClient::HxHttpClient() { SetAgentName(nullptr); }

HxHttpClient& HxHttpClient::LoadSettings() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bLoaded) return *this;
  }
  SetCacheParams(HxConfGetInt(kSection, u"CacheMode", 1), HxConfGetInt(kSection, u"CacheSpan", 0),
                 HxConfGetInt(kSection, u"CacheTime", 7));
  std::u16string dir = HxConfGetString(kSection, u"CacheDir", (HxTempFolder() + u"KvtNetTemp").c_str());
  while (!dir.empty() && (dir.back() == u'\\' || dir.back() == u'/')) dir.pop_back();
  HxAppendBackslash(dir);
  const auto size = static_cast<uint32_t>(HxConfGetInt(kSection, u"CacheSize", static_cast<int>(kDefaultCacheKiB)));
  std::lock_guard<std::mutex> lock(m_lock);
  m_strCacheDir = dir;  // kept for the cache, which this build does not fill
  m_nCacheSize = size;
  m_nCacheUsed = 0;
  m_bLoaded = 1;
  return *this;
}

int HxHttpClient::IsLoaded() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_bLoaded;
}

void HxHttpClient::SetAgentName(const char16_t* name) {
  std::lock_guard<std::mutex> lock(m_lock);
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

void HxHttpClient::SetCacheParams(int mode, int unit, int time) {
  HxConfWriteInt(kSection, u"CacheMode", mode);
  HxConfWriteInt(kSection, u"CacheSpan", unit);
  HxConfWriteInt(kSection, u"CacheTime", time);
  std::lock_guard<std::mutex> lock(m_lock);
  if (time <= 0) mode = 0;
  m_nCacheMode = mode;
  if (mode != 1) return;
  switch (unit) {
    case 0: m_spanCache = time; break;
    case 1: m_spanCache = time / 24.0; break;
    case 2: m_spanCache = time / 1440.0; break;
    default: m_nCacheMode = 0; break;
  }
}

void HxHttpClient::GetCacheParams(int* mode, int* unit, int* time) const {
  if (mode) *mode = HxConfGetInt(kSection, u"CacheMode", 1);
  if (unit) *unit = HxConfGetInt(kSection, u"CacheSpan", 0);
  if (time) *time = HxConfGetInt(kSection, u"CacheTime", 7);
}

void HxHttpClient::SetCacheSize(uint32_t kib) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_nCacheSize = kib;
  }
  HxConfWriteInt(kSection, u"CacheSize", static_cast<int>(kib));
}

std::u16string HxHttpClient::BuildParams(const char16_t* specialAgentName, const char16_t* user,
                                         const char16_t* password, const char16_t* filePath, const char16_t* refPath,
                                         const char16_t* comment, uint32_t flags) {
  flags &= 0xFFFFFF;
  const HxHexScrambleConst constants = HxHttpScrambleConstants();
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
  if (flags & kNoCacheLookup) AddPair(body, u"TT", std::u16string(HxU16FromAscii(std::to_string(GetTickCount()))));
  return body;
}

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
  // The download cache is not kept in this build: no lookup, no store.
  int status = 0;
  CFile* file = Download(url, user, password, flags | kNoCacheLookup | kKvtType, path.c_str(), refPath, comment,
                         progress, &status);
  if (!file) {
    if (outStatus) *outStatus = status;
    return nullptr;
  }
  file->SeekToBegin();
  return file;
}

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
  std::unique_ptr<CFile> dest(NewReplyFile());
  request.m_pDest = dest.get();
  request.m_pProgress = progress;
  request.m_nFlags = flags;
  request.Execute();
  int status = request.m_nStatus;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_strLastError = request.m_strError;
  }
  auto cancelled = [progress] { return progress && progress->IsCancelled(); };
  CFile* result = nullptr;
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
      int rc = -1;
      try {
        // A reply never inflates beyond the download limit.
        HxDecompressFile(plain.get(), dest.get(), progress, &rc, HxInetOptionsFromSettings().maxBytes);
      } catch (const CFileException&) {
        rc = -1;
      }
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
  if (outStatus) *outStatus = status;
  return result;
}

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

int HxHttpClient::SendAlive(const char16_t* url, int wait) {
  if (!IsLoaded() || Empty(url)) return 0;
  auto request = std::make_unique<HxHttpClientRequest>(GetAgentName().c_str());
  request->m_strUrl = std::u16string(url) + u"?ALIVE=1";
  if (wait) {
    request->Execute();
    return request->m_nStatus;
  }
  request->m_bAutoDelete = 1;
  try {
    std::thread(&HxHttpClientRequest::ThreadMain, request.get()).detach();
  } catch (const std::system_error&) {
    return 0;
  }
  request.release();  // the thread deletes it
  return 1;
}

void HxReleaseFile(CFile* file) { delete file; }
