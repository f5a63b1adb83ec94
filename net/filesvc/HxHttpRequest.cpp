#include "net/filesvc/HxHttpRequest.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "net/http/HxCacheFolder.h"
#include "net/http/HxHttpClientRequest.h"
#include "net/http/HxUrlEncode.h"
#include "util/net/HxRoadFetch.h"
#include "util/HxCompress.h"
#include "util/HxConf.h"
#include "util/HxCrypt.h"
#include "util/HxEncoding.h"
#include "util/HxFile.h"
#include "util/HxFileTemp.h"
#include "util/HxLog.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

constexpr char16_t kSection[] = u"HxHttpRequest";
constexpr char16_t kDefaultSessionConst[] = u"Ondrivelia file service session constant no.7.0";
constexpr char16_t kDefaultCacheConst[] = u"Ondrivelia request cache 7.0.";
static_assert(std::char_traits<char16_t>::length(kDefaultSessionConst) == 47);
static_assert(std::char_traits<char16_t>::length(kDefaultCacheConst) == 29);

constexpr int32_t kHeadSize = 160;
constexpr uint32_t kMagic = 0x03B59CF7;
constexpr uint32_t kVersion = 10201987;
constexpr size_t kMaxSessionId = 1024;
constexpr int64_t kDay = 864000000000ll;  // 100-ns units

#pragma pack(push, 4)
struct RequestCacheHeader {
  int32_t size = kHeadSize;
  uint32_t magic = kMagic;
  uint32_t version = kVersion;
  uint32_t flags = 0;
  int64_t contentLength = 0;
  int64_t contentOffset = 0;
  int64_t text[6] = {};     // url, path and user: length and offset each
  int64_t passwd[2] = {};   // enciphered password: length, offset
  uint64_t fileTime = 0;    // the service's FileTime of the copy; 0: none
  int32_t cipherMode = 0;   // the cipher mode it was written with + 1; 0: not known
  uint8_t reserved[52] = {};
};
#pragma pack(pop)
static_assert(sizeof(RequestCacheHeader) == kHeadSize, "the session cache header is 160 bytes");

// The process-wide state of the session cache.
struct CacheState {
  std::mutex lock;
  bool loaded = false;
  std::string folder;  // empty: caching off
  uint32_t total = 0;
  uint32_t size = 0x40000;
  int mode = 1;
  int64_t span = 7 * kDay;
};

CacheState& State() {
  static CacheState state;
  return state;
}

int64_t SpanOf(int unit, int time, int* mode) {
  switch (unit) {
    case 0: return time * kDay;
    case 1: return time * 36000000000ll;
    case 2: return time * 600000000ll;
    default: *mode = 0; return 0;
  }
}

std::u16string DefaultCacheDir() { return HxTempFolder() + u"KvtNetTemp"; }

// Reads the settings into the state (its lock held).
void LoadState(CacheState& s) {
  s.folder = HxCacheFolderPrepare(HxConfGetString(kSection, u"CacheDir", DefaultCacheDir().c_str()));
  s.total = 0;
  if (!s.folder.empty())
    for (const HxCacheEntry& e : HxCacheList(s.folder)) s.total += HxCacheKiB(e.size);
  s.size = static_cast<uint32_t>(HxConfGetInt(kSection, u"CacheSize", 0x40000));
  s.mode = HxConfGetInt(kSection, u"CacheMode", 1);
  s.span = SpanOf(HxConfGetInt(kSection, u"CacheSpan", 0), HxConfGetInt(kSection, u"CacheTime", 7), &s.mode);
  s.loaded = true;
}

void EnsureLoaded() {
  CacheState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.loaded) LoadState(s);
}

bool Empty(const char16_t* text) { return !text || !*text; }

std::u16string Encoded(const char16_t* text) {
  std::u16string out;
  return HxUrlEncodeUtf8(out, text);
}

// A cipher for a mode over the UTF-16 bytes of a pass phrase: 1 the RC4 key,
// anything else the scrambler.
bool SetUpCipher(HxCryptEx& crypt, int mode, const std::u16string& phrase) {
  const int n = static_cast<int>(phrase.size() * sizeof(char16_t));
  if (mode == 1) return crypt.Init(phrase.data(), n) != 0;
  return crypt.InitScrambler(phrase.data(), n) != 0;
}

std::string BytesOf(CFile* file, size_t limit) {
  std::string bytes(static_cast<size_t>(std::min<uint64_t>(file->GetLength(), limit)), '\0');
  file->SeekToBegin();
  if (!bytes.empty()) bytes.resize(file->Read(bytes.data(), static_cast<unsigned>(bytes.size())));
  return bytes;
}

bool IsHttps(const char16_t* url) { return HxHasScheme(url, u"https:"); }

// The service's object path of an upload's second step: a path of the same
// host ("/..."), no scheme, no "//", no control character.
bool IsSameHostPath(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.find("//") != std::string::npos) return false;
  for (unsigned char c : path)
    if (c < 0x21 || c == 0x7F || c == '\\') return false;
  return true;
}

// scheme://host[:port] of a URL.
std::string Origin(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const size_t end = url.find_first_of("/?#", scheme + 3);
  return url.substr(0, end);
}

}  // namespace

std::u16string HxSessionConstant() {
  std::u16string value = HxConfGetString(kSection, u"SessionConst", kDefaultSessionConst);
  return value.empty() ? kDefaultSessionConst : value;
}

std::u16string HxCacheConstant() {
  std::u16string value = HxConfGetString(kSection, u"CacheConst", kDefaultCacheConst);
  return value.empty() ? kDefaultCacheConst : value;
}

int HxLoginResult(const std::string& reply) {
  const std::string text(reply.substr(0, 998).c_str());  // up to a NUL
  struct {
    const char* reply;
    int result;
  } const table[] = {{"OK", 1}, {"NG", -1}, {"UserNotFound", -1}, {"PasswordNG", -2}, {"ServiceInvalidity", -3}};
  for (const auto& row : table)
    if (text == row.reply) return row.result;
  return -9999;
}

bool HxSessionIdOfReply(const std::string& reply, std::u16string& id) {
  if (reply.size() > kMaxSessionId * 4) return false;
  id = HxNarrowToCString(reply.c_str());
  if (id.empty() || id.size() > kMaxSessionId) {
    id.clear();
    return false;
  }
  return true;
}

bool HxUploadObjectOfReply(const std::string& reply, std::string& object) {
  object = HxToString(HxNarrowToCString(reply.substr(0, 4096).c_str()), 65001);
  if (IsSameHostPath(object)) return true;
  object.clear();
  return false;
}

std::u16string HxMaskUrlSecrets(const std::u16string& url) {
  const size_t scheme = url.find(u"://");
  if (scheme == std::u16string::npos) return url;
  const size_t hostEnd = url.find_first_of(u"/?#", scheme + 3);
  const size_t at = url.rfind(u'@', hostEnd == std::u16string::npos ? url.size() : hostEnd);
  if (at == std::u16string::npos || at < scheme + 3) return url;
  return url.substr(0, scheme + 3) + u"***" + url.substr(at);
}

std::u16string HxMaskFormSecrets(const std::u16string& body) {
  std::u16string out;
  size_t pos = 0;
  while (pos <= body.size()) {
    size_t end = body.find(u'&', pos);
    if (end == std::u16string::npos) end = body.size();
    std::u16string pair = body.substr(pos, end - pos);
    const size_t eq = pair.find(u'=');
    const std::u16string key = pair.substr(0, eq);
    if (eq != std::u16string::npos && (key == u"sid" || key == u"user" || key == u"passwd")) pair = key + u"=***";
    if (!out.empty() || pos > 0) out += u'&';
    out += pair;
    pos = end + 1;
  }
  return out;
}

HxHttpRequest::HxHttpRequest() { EnsureLoaded(); }

HxHttpRequest::~HxHttpRequest() = default;

void HxHttpRequest::SetOffline(int on) {
  m_bOffline = on;
  if (on) {
    m_bNoCacheLookup = 0;
    m_bNoCacheStore = 1;
  }
}

void HxHttpRequest::SetCacheFlags(int noLookup, int noStore) {
  m_bNoCacheLookup = noLookup;
  m_bNoCacheStore = noStore;
}

void HxHttpRequest::SetAgent(const char16_t* agent) {
  if (agent) m_strAgent = agent;
}

void HxHttpRequest::SetHttpAuth(const char16_t* user, const char16_t* password) {
  m_strAuthUser = user ? user : u"";
  m_strAuthPasswd = password ? password : u"";
}

void HxHttpRequest::SetUser(const char16_t* user, const char16_t* password) {
  m_strUser = user ? user : u"";
  m_strPasswd = password ? password : u"";
}

bool HxHttpRequest::Prepare(HttpReader& reader, const char16_t* url, std::u16string body) {
  if (Empty(url)) return false;
  if (!IsHttps(url) && HxConfGetInt(kSection, u"AllowHttp", 0) != 1) {
    if (!m_httpRefusalLogged) {
      m_httpRefusalLogged = true;
      HxLogPrint(u"HxHttpRequest: a plain http service is refused (its credentials would travel readable); "
                 u"set [HxHttpRequest] AllowHttp=1 to allow it");
    }
    return false;
  }
  reader.m_strUrl = url;
  reader.m_strPostData = std::move(body);
  reader.m_strCryptKey = m_strSessionKey;
  return reader.CanRun() != 0;
}

std::u16string HxHttpRequest::Form(const char16_t* first, const char16_t* path, const char16_t* ref) const {
  return std::u16string(first) + u"&sid=" + Encoded(m_strSessionId.c_str()) + u"&file=" + Encoded(path) + u"&ref=" +
         Encoded(ref);
}

int HxHttpRequest::StatusRequest(const char16_t* url, std::u16string body) {
  HttpReader reader(m_strAgent.c_str(), m_strAuthUser.c_str(), m_strAuthPasswd.c_str());
  if (!Prepare(reader, url, std::move(body))) return 0;
  return reader.Request(nullptr, nullptr) && reader.m_nStatus == 200 ? 1 : 0;
}

int HxHttpRequest::GetSession(const char16_t* url) {
  if (m_bOffline) return 1;
  HttpReader reader(m_strAgent.c_str(), m_strAuthUser.c_str(), m_strAuthPasswd.c_str());
  if (!Prepare(reader, url, u"GetSession=1")) return 0;
  HxFile reply(HxFile::typeMemory);
  if (!reader.Request(&reply, nullptr) || reader.m_nStatus != 200) return 0;
  std::u16string id;
  if (!HxSessionIdOfReply(BytesOf(&reply, kMaxSessionId + 1), id)) return 0;
  m_strSessionId = id;
  m_strSessionKey = m_strSessionId + HxSessionConstant();
  return 1;
}

int HxHttpRequest::Login(const char16_t* url, const char16_t* user, const char16_t* password) {
  if (user) m_strUser = user;
  if (password) m_strPasswd = password;
  if (m_bOffline) return 1;
  // Each field from the start of the key stream.
  auto encipher = [this](const std::u16string& text) {
    HxCryptEx crypt;
    std::u16string base64;
    if (!SetUpCipher(crypt, 1, m_strSessionKey)) return base64;
    crypt.EncryptToText(text.data(), static_cast<int64_t>(text.size() * sizeof(char16_t)), base64);
    return base64;
  };
  const std::u16string body = u"login=1&sid=" + Encoded(m_strSessionId.c_str()) + u"&user=" +
                              Encoded(encipher(m_strUser).c_str()) + u"&passwd=" +
                              Encoded(encipher(m_strPasswd).c_str());
  HttpReader reader(m_strAgent.c_str(), m_strAuthUser.c_str(), m_strAuthPasswd.c_str());
  if (!Prepare(reader, url, body)) return 0;
  HxFile reply(HxFile::typeMemory);
  if (!reader.Request(&reply, nullptr)) return 0;
  const int result = HxLoginResult(BytesOf(&reply, 998));
  if (result == 1) m_bLoggedIn = 1;
  return result;
}

int HxHttpRequest::LockFile(const char16_t* url, const char16_t* path, const char16_t* ref) {
  if (m_bOffline) return 0;
  return StatusRequest(url, Form(u"lockFile=1", path, ref));
}

int HxHttpRequest::UnlockFile(const char16_t* url, const char16_t* path, const char16_t* ref) {
  if (m_bOffline) return 0;
  return StatusRequest(url, Form(u"unlockFile=1", path, ref));
}

int HxHttpRequest::Logout(const char16_t* url, uint32_t flags) {
  if (m_bOffline) return 0;
  const int result = StatusRequest(url, u"logout=1&sid=" + Encoded(m_strSessionId.c_str()) + u"&flags=" +
                                            HxU16FromAscii(std::to_string(flags)));
  m_bLoggedIn = 0;
  return result;
}

int HxHttpRequest::GetFileInfo(const char16_t* url, const char16_t* path, const char16_t* ref, FileInfoReply& reply) {
  HttpReader reader(m_strAgent.c_str(), m_strAuthUser.c_str(), m_strAuthPasswd.c_str());
  if (!Prepare(reader, url, Form(u"getFileInfo=1", path, ref))) return 0;
  std::unique_ptr<HxFile> target(HxCreateTempHxFile(1));
  if (!reader.Request(target.get(), nullptr) || reader.m_nStatus != 200) return 0;
  const std::string bytes = BytesOf(target.get(), 1 << 20);
  ParseFileInfoReply(reply, bytes.data(), bytes.size());
  return reply.bParsed;
}

CFile* HxHttpRequest::GetFile(const char16_t* url, const char16_t* path, const char16_t* ref, int crypt,
                              int compress, int foreground, HxProgress* progress, int* status) {
  if (Empty(url) || Empty(path)) return nullptr;
  const std::u16string cachePath = HxCombinePath(path, ref ? ref : u"");
  const std::u16string key = url;
  const int noCrypt = HxConfGetInt(kSection, u"NoCrypt", 0);
  if (noCrypt == 1) crypt = 0;
  if (noCrypt == 2) crypt = 2;
  HxLogPrint(u"HxHttpRequest::GetFile url=<%s> path=<%s> ref=<%s>", HxMaskUrlSecrets(url).c_str(), path,
             ref ? ref : u"");
  int cacheMode = 0;
  int64_t span = 0;
  {
    CacheState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    cacheMode = s.mode;
    span = s.span;
  }
  FileInfoReply info;
  bool haveInfo = false;
  if (!m_bNoCacheLookup || m_bOffline) {
    std::string local;
    HxCacheEntry entry;
    const int found = FindCacheFile(key, cachePath, local, &entry);
    if (!found && m_bOffline) return nullptr;
    if (found) {
      bool ask = true;
      if (m_bOffline || (cacheMode == 1 && !foreground)) {
        const int64_t age = static_cast<int64_t>(HxCacheNowFileTime() - HxCacheFileTime(entry.writeTime));
        if (m_bOffline || age < span) {
          if (CFile* copy = ReadCache(local, crypt)) {
            copy->SeekToBegin();
            return copy;
          }
          if (m_bOffline) return nullptr;
          ask = false;
        }
      }
      if (ask) {
        HttpReader reader(m_strAgent.c_str(), m_strAuthUser.c_str(), m_strAuthPasswd.c_str());
        std::unique_ptr<HxFile> reply(HxCreateTempHxFile(1));
        const bool sent = Prepare(reader, url, Form(u"getFileInfo=1", path, ref)) &&
                          reader.Request(reply.get(), nullptr) && reader.m_nStatus == 200;
        if (!sent && reader.m_nStatus == kStatusRefused) {
          if (status) *status = kStatusRefused;
          DeleteCacheFile(key, cachePath);
          return nullptr;
        }
        if (sent) {
          const std::string bytes = BytesOf(reply.get(), 1 << 20);
          haveInfo = ParseFileInfoReply(info, bytes.data(), bytes.size()) == 1;
          uint64_t stamp = 0;
          bool keep = false;
          if (haveInfo && __ReadCache(local, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1, &stamp) > 0 &&
              info.ftFile <= stamp) {
            SetCacheFileTime(key, cachePath, info.ftFile);
            if (std::unique_ptr<CFile> copy{ReadCache(local, crypt)}) {
              if (!foreground || LockFile(url, path, ref)) {
                copy->SeekToBegin();
                HxLogPrint(u" HxHttpRequest::GetFile return ByCache");
                return copy.release();
              }
              keep = true;  // the lock was refused: download, the entry stays
            }
          }
          if (!keep) DeleteCacheFile(key, cachePath);
        }
      }
    }
  }
  // The download.
  const std::u16string body = Form(u"getFileData=1", path, ref) + u"&crypt=" + HxU16FromAscii(std::to_string(crypt)) +
                              u"&compress=" + HxU16FromAscii(std::to_string(compress)) + u"&foreground=" +
                              HxU16FromAscii(std::to_string(foreground));
  HttpReader reader(m_strAgent.c_str(), m_strAuthUser.c_str(), m_strAuthPasswd.c_str());
  if (!Prepare(reader, url, body)) return nullptr;
  reader.m_nCryptMode = crypt;
  reader.m_bCompressed = compress;
  HxLogPrint(u" HxHttpRequest::HttpReader params=<%s>", HxMaskFormSecrets(body).c_str());
  std::unique_ptr<HxFile> target(crypt && !foreground ? new HxFile(HxFile::typeMemory) : HxCreateTempHxFile(1));
  const int result = reader.Request(target.get(), progress);
  HxLogPrint(u" HxHttpRequest::HttpReader Request Res=%d ReadBytes=%d %d", result, reader.m_nReadBytes,
             static_cast<int>(target->GetLength()));
  if (!result || reader.m_nReadBytes == 0 || reader.m_nStatus == kStatusRefused) {
    if (status) *status = reader.m_nStatus;
    return nullptr;
  }
  if (foreground && !LockFile(url, path, ref)) {
    if (status) *status = kStatusLockRefused;
    return nullptr;
  }
  if (!m_bNoCacheStore) {
    std::string local;
    const int added = AddCacheFile(key, cachePath, target.get(), foreground, crypt, haveInfo ? &info.ftFile : nullptr,
                                   &local);
    HxLogPrint(u" HxHttpRequest::HttpReader AddCacheFile csCachePath=<%s> res=%d", cachePath.c_str(), added);
  }
  target->SeekToBegin();
  return target.release();
}

int HxHttpRequest::Alive(const char16_t* url) {
  if (m_bOffline) return 0;
  auto reader = std::make_unique<HttpReader>(m_strAgent.c_str(), m_strAuthUser.c_str(), m_strAuthPasswd.c_str());
  if (!Prepare(*reader, url, u"alive=1")) return 0;
  reader->m_bAutoDelete = 1;
  if (!reader->Start(nullptr)) return 0;
  reader.release();  // the thread owns it now
  return 1;
}

int HxHttpRequest::UploadFile(const char16_t* url, const char16_t* path, const char16_t* ref, CFile* source,
                              HxProgress* progress, uint32_t* status) {
  if (Empty(path) || !source || Empty(url)) return 0;
  if (!HxHasScheme(url, u"http:") && !IsHttps(url)) return 0;
  HttpReader reader(m_strAgent.c_str(), m_strAuthUser.c_str(), m_strAuthPasswd.c_str());
  if (!Prepare(reader, url, Form(u"uploadFile=1", path, ref))) return 0;
  std::unique_ptr<HxFile> reply(HxCreateTempHxFile(1));
  if (!reader.Request(reply.get(), nullptr) || reply->GetLength() <= 2) {
    if (status) *status = static_cast<uint32_t>(reader.m_nStatus);
    return 0;
  }
  std::string object;
  if (!HxUploadObjectOfReply(BytesOf(reply.get(), 4096), object)) {
    HxLogPrint(u"HxHttpRequest::UploadFile the service named no path of its own host");
    if (status) *status = 0;
    return 0;
  }
  HxFetchRequest request;
  request.url = Origin(HxUtf8FromU16(url)) + object;
  request.sessionProxy = true;
  request.userAgent = HxUtf8FromU16(m_strAgent);
  request.user = HxUtf8FromU16(m_strAuthUser);
  request.password = HxUtf8FromU16(m_strAuthPasswd);
  const uint64_t total = source->GetLength();
  uint64_t sent = 0;
  bool stopped = false;
  source->SeekToBegin();
  auto feed = [&](char* buffer, size_t size) -> size_t {
    if (sent >= total) return 0;
    if (progress && HxReportTransfer(progress, sent, total)) {
      stopped = true;
      return kInetAbort;
    }
    const unsigned n = source->Read(buffer, static_cast<unsigned>(std::min<uint64_t>(size, total - sent)));
    sent += n;
    return n == 0 ? kInetAbort : n;
  };
  InetResponse response;
  const bool ok = HxRoadPostStream(request, total, feed, "application/octet-stream", response,
                                   [](const char*, size_t) { return true; });
  if (!ok || stopped) {
    if (progress && !stopped) progress->SetMessage(HxU16FromUtf8(response.errorText.substr(0, 4096)));
    if (status) *status = 0;
    return 0;
  }
  if (status) *status = static_cast<uint32_t>(response.status);
  return response.status == 200 ? 1 : 0;
}

int HxHttpRequest::UploadFileCompressed(const char16_t* url, const char16_t* path, const char16_t* ref, CFile* source,
                                        HxProgress* progress, uint32_t* status) {
  if (Empty(path) || !source) return 0;
  std::unique_ptr<HxFile> packed(HxCreateTempHxFile(1));
  source->SeekToBegin();
  int rc = -1;
  if (source->GetLength() == 0 || HxCompressFile(packed.get(), source, nullptr, &rc) == 0 || rc != 0) return 0;
  packed->SeekToBegin();
  HxCryptEx crypt;
  if (!SetUpCipher(crypt, 1, m_strSessionKey)) return 0;
  std::unique_ptr<HxFile> sealed(HxCreateTempHxFile(1));
  if (crypt.EncryptFile(packed.get(), sealed.get()) <= 0) return 0;
  sealed->SeekToBegin();
  return UploadFile(url, path, ref, sealed.get(), progress, status);
}

// ---- the enciphered cache ---------------------------------------------------------------

std::u16string HxHttpRequest::CachePassPhrase() const { return m_strUser + HxCacheConstant() + m_strPasswd; }

std::string HxHttpRequest::CacheFolder() {
  CacheState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.loaded) LoadState(s);
  return s.folder;
}

void HxHttpRequest::ResetCacheState() {
  CacheState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.loaded = false;
}

int HxHttpRequest::_GetLocalPath(const std::u16string& url, const std::u16string& path, const std::string& folder,
                                 std::string& local, int lookupOnly) {
  if (folder.empty()) return 0;
  const std::string stem = HxCacheStem(path.c_str(), HxConfGetInt(kSection, u"CacheNameFolder", 0));
  local = HxCacheFindFirst(folder, stem, [&](const std::string& candidate) {
    std::u16string storedUrl, storedPath;
    return __ReadCache(candidate, &storedUrl, &storedPath, nullptr, nullptr, nullptr, nullptr, -1, nullptr) > 0 &&
           storedUrl == url && storedPath == path;
  });
  if (!local.empty()) return 1;
  if (lookupOnly) return 0;
  local = HxCacheReserveName(folder, stem);
  return local.empty() ? 0 : 2;
}

int HxHttpRequest::__WriteCache(const std::string& local, const std::u16string& url, const std::u16string& path,
                                int flags, CFile* source, int cipherMode, uint64_t fileTime) {
  const int64_t length = static_cast<int64_t>(source ? source->GetLength() : 0);
  if (length <= 0) return 0;
  const size_t slash = local.rfind('/');
  HxCacheWriter writer(local.substr(0, slash + 1));
  HxFile* file = writer.File();
  if (!file) {
    HxLogPrint(u" HxHttpRequest::__WriteCache lpLocalPath=<%s> nLen=%d", HxU16FromUtf8(local).c_str(),
               static_cast<int>(length));
    return 0;
  }
  try {
    RequestCacheHeader head;
    head.flags = static_cast<uint32_t>(flags);
    file->Write(&head, sizeof head);
    head.fileTime = fileTime;
    head.cipherMode = cipherMode + 1;
    head.contentLength = length;
    head.contentOffset = kHeadSize;
    HxCryptEx crypt;
    SetUpCipher(crypt, cipherMode, CachePassPhrase());
    source->SeekToBegin();
    if (crypt.EncryptFile(source, file, static_cast<uint64_t>(length)) != length) {
      HxLogPrint(u" HxHttpRequest::__WriteCache pc.Encrypt faile. nLen=%d", static_cast<int>(length));
      return 0;
    }
    const std::u16string* texts[3] = {&url, &path, &m_strUser};
    for (int i = 0; i < 3; ++i) {
      const int64_t at = static_cast<int64_t>(file->GetPosition());
      const int n = WriteTextZ(file, *texts[i]);
      if (n > 0) {
        head.text[2 * i] = n;
        head.text[2 * i + 1] = at;
      }
    }
    if (!m_strPasswd.empty()) {
      std::vector<char16_t> sealed(m_strPasswd.begin(), m_strPasswd.end());
      sealed.push_back(0);
      const int64_t bytes = static_cast<int64_t>(sealed.size() * sizeof(char16_t));
      HxCryptEx passCrypt;
      SetUpCipher(passCrypt, cipherMode, CachePassPhrase());
      passCrypt._Encrypt(sealed.data(), bytes, bytes);
      head.passwd[0] = bytes;
      head.passwd[1] = static_cast<int64_t>(file->GetPosition());
      file->Write(sealed.data(), static_cast<unsigned>(bytes));
    }
    file->SeekToBegin();
    file->Write(&head, sizeof head);
  } catch (const CFileException&) {
    return 0;
  }
  return writer.Commit(local) ? 1 : 0;
}

int64_t HxHttpRequest::__ReadCache(const std::string& local, std::u16string* url, std::u16string* path,
                                   std::u16string* user, std::u16string* password, int* flags, CFile* target,
                                   int cipherMode, uint64_t* fileTime) {
  std::unique_ptr<HxFile> file = HxCacheOpenRead(local);
  if (!file) return 0;
  RequestCacheHeader head;
  if (file->Read(&head, sizeof head) != sizeof head || head.size != kHeadSize || head.magic != kMagic ||
      head.version != kVersion)
    return 0;
  // Every stored piece must lie inside the file.
  const int64_t size = static_cast<int64_t>(file->GetLength());
  auto inside = [size](int64_t length, int64_t offset) { return HxCachePieceInside(size, kHeadSize, length, offset); };
  if (!inside(head.contentLength, head.contentOffset) || !inside(head.passwd[0], head.passwd[1])) return 0;
  for (int i = 0; i < 3; ++i)
    if (!inside(head.text[2 * i], head.text[2 * i + 1])) return 0;
  if (flags) *flags = static_cast<int>(head.flags);
  if (fileTime) *fileTime = head.fileTime;
  // A copy is read with the mode it was written with, whatever the fetch asks.
  if (head.cipherMode > 0 && head.cipherMode <= 3) cipherMode = head.cipherMode - 1;
  HxCryptEx crypt;
  if ((target && head.contentLength > 0) || (password && head.passwd[0] > 0))
    SetUpCipher(crypt, cipherMode, CachePassPhrase());
  if (target && head.contentLength > 0) {
    file->Seek(head.contentOffset, CFile::begin);
    try {
      if (crypt.DecryptFile(file.get(), target, static_cast<uint64_t>(head.contentLength)) != head.contentLength)
        return 0;
    } catch (const CFileException&) {
      return 0;
    }
  }
  std::u16string* texts[3] = {url, path, user};
  for (int i = 0; i < 3; ++i)
    if (texts[i]) ReadTextAt(file.get(), static_cast<uint64_t>(head.text[2 * i + 1]),
                             static_cast<uint64_t>(head.text[2 * i]), *texts[i]);
  if (password) {
    password->clear();
    std::string bytes;
    if (ReadBytesAt(file.get(), static_cast<uint64_t>(head.passwd[1]), static_cast<uint64_t>(head.passwd[0]), bytes) >
        0) {
      HxCryptEx passCrypt;
      SetUpCipher(passCrypt, cipherMode, CachePassPhrase());
      passCrypt._Decrypt(bytes.data(), static_cast<int64_t>(bytes.size()));
      std::u16string text(bytes.size() / 2, u'\0');
      std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
      *password = std::u16string(text.c_str());
    }
  }
  return head.contentLength;
}

CFile* HxHttpRequest::ReadCache(const std::string& local, int cipherMode) {
  std::unique_ptr<HxFile> target(cipherMode ? new HxFile(HxFile::typeMemory) : HxCreateTempHxFile(1));
  std::u16string user, password;
  if (__ReadCache(local, nullptr, nullptr, &user, &password, nullptr, target.get(), cipherMode, nullptr) <= 0)
    return nullptr;
  if ((!user.empty() && user != m_strUser) || (!password.empty() && password != m_strPasswd)) return nullptr;
  return target.release();
}

int HxHttpRequest::AddCacheFile(const std::u16string& url, const std::u16string& path, CFile* source, int foreground,
                                int cipherMode, const uint64_t* fileTime, std::string* localOut) {
  const std::string folder = CacheFolder();
  if (folder.empty() || !source) return 0;
  std::string local;
  {
    HxCacheLock lock(folder);
    const int found = _GetLocalPath(url, path, folder, local, 0);
    if (found <= 0) {
      HxLogPrint(u" HxHttpRequest::_WriteCache _GetLocalPath=%d lpRoot=<%s> csLocalPath=<%s>", found,
                 HxU16FromUtf8(folder).c_str(), HxU16FromUtf8(local).c_str());
      return 0;
    }
    const int flags = foreground ? 1 : 0;
    const int written = __WriteCache(local, url, path, flags, source, cipherMode, fileTime ? *fileTime : 0);
    HxLogPrint(u" HxHttpRequest::_WriteCache lpFilePath=<%s> nFlags=%04X", path.c_str(), flags);
    if (!written) {
      if (found == 2) ::unlink(local.c_str());  // the reserved name goes again
      return 0;
    }
  }
  {
    CacheState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.total += static_cast<uint32_t>(((source->GetLength() - 1) >> 10) + 1);
  }
  PruneCache();
  if (localOut) *localOut = local;
  return 1;
}

int HxHttpRequest::DeleteCacheFile(const std::u16string& url, const std::u16string& path) {
  const std::string folder = CacheFolder();
  std::string local;
  if (_GetLocalPath(url, path, folder, local, 1) != 1) return 0;
  ::unlink(local.c_str());
  return 1;
}

int HxHttpRequest::SetCacheFileTime(const std::u16string& url, const std::u16string& path, uint64_t fileTime) {
  std::string local;
  if (_GetLocalPath(url, path, CacheFolder(), local, 1) != 1) return 0;
  return HxCacheSetAccessTime(local, fileTime) ? 1 : 0;
}

int HxHttpRequest::FindCacheFile(const std::u16string& url, const std::u16string& path, std::string& local,
                                 HxCacheEntry* entry) {
  if (_GetLocalPath(url, path, CacheFolder(), local, 1) != 1) return 0;
  struct stat st;
  if (::lstat(local.c_str(), &st) != 0) return 0;
  if (entry) *entry = {local.substr(local.rfind('/') + 1), static_cast<uint64_t>(st.st_size), st.st_atim, st.st_mtim};
  return 1;
}

uint32_t HxHttpRequest::MeasureCache(uint32_t* totalKiB, uint32_t* count) {
  uint32_t total = 0, files = 0;
  for (const HxCacheEntry& e : HxCacheList(CacheFolder())) {
    total += HxCacheKiB(e.size);
    ++files;
  }
  if (totalKiB) *totalKiB = total;
  if (count) *count = files;
  return total;
}

void HxHttpRequest::PruneCache() {
  CacheState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.folder.empty() || s.total <= s.size) return;
  s.total = HxCachePrune(s.folder, s.size);
}

void HxHttpRequest::SetCacheSettings(int size, int mode, const char16_t* folder, int span, int time) {
  CacheState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.loaded) LoadState(s);
  if (folder) {
    const std::u16string dir = *folder ? std::u16string(folder) : HxConfGetString(kSection, u"CacheDir",
                                                                                  DefaultCacheDir().c_str());
    HxConfWriteString(kSection, u"CacheDir", dir.c_str());
    s.folder = HxCacheFolderPrepare(dir);
  }
  if (size > 0) {
    s.size = static_cast<uint32_t>(size);
    HxConfWriteInt(kSection, u"CacheSize", size);
  }
  if (mode >= 0) {
    s.mode = mode;
    HxConfWriteInt(kSection, u"CacheMode", mode);
  }
  if (span >= 0) {
    HxConfWriteInt(kSection, u"CacheSpan", span);
    HxConfWriteInt(kSection, u"CacheTime", time);
    s.span = SpanOf(span, time, &s.mode);
  }
}
