// The client of a remote file service: a session, a log-in with enciphered
// credentials, file information, files fetched through a local enciphered
// cache, locks, log-out, keep-alive and uploads. Every request is one form
// POST of an HttpReader on the calling thread (the keep-alive on its own).
//
// The ciphers (an RC4 key from the SHA-1 of the session key, the program's
// scrambler) only keep the service's formats; they protect nothing. So the
// client speaks https only, unless section "HxHttpRequest" key AllowHttp is 1,
// and user, password, session id and session key never reach a log line.
// The session constant ("SessionConst", 47 characters) and the cache
// constant ("CacheConst", 29 characters) are settings of that section; a
// real service needs its own values on both sides.
//
// One client belongs to one network source record (shared by its copies) and
// is used by one thread at a time; the cache's process-wide state is locked.
#pragma once

#include <cstdint>
#include <string>

#include "net/http/HttpReader.h"
#include "util/HxFileBase.h"

class HxFile;
class HxProgress;
struct HxCacheEntry;

class HxHttpRequest {
public:
  // Statuses of GetFile beyond the HTTP and internet numbers.
  enum : int { kStatusRefused = 910, kStatusLockRefused = 912 };

  HxHttpRequest();
  ~HxHttpRequest();
  HxHttpRequest(const HxHttpRequest&) = delete;
  HxHttpRequest& operator=(const HxHttpRequest&) = delete;

  void SetOffline(int on);
  void SetCacheFlags(int noLookup, int noStore);
  void SetAgent(const char16_t* agent);
  void SetHttpAuth(const char16_t* user, const char16_t* password);
  void SetUser(const char16_t* user, const char16_t* password);
  int HasSession() const { return m_strSessionId.empty() ? 0 : 1; }
  int IsLoggedIn() const { return m_bLoggedIn; }
  int IsOffline() const { return m_bOffline; }

  int GetSession(const char16_t* url);
  // 1 "OK", -1 "NG" or "UserNotFound", -2 "PasswordNG", -3 "ServiceInvalidity",
  // -9999 any other answer, 0 no answer.
  int Login(const char16_t* url, const char16_t* user, const char16_t* password);
  int LockFile(const char16_t* url, const char16_t* path, const char16_t* ref);
  int UnlockFile(const char16_t* url, const char16_t* path, const char16_t* ref);
  int Logout(const char16_t* url, uint32_t flags);
  int GetFileInfo(const char16_t* url, const char16_t* path, const char16_t* ref, FileInfoReply& reply);
  // A file positioned at its start (the caller's), or null with *status set.
  CFile* GetFile(const char16_t* url, const char16_t* path, const char16_t* ref, int crypt, int compress,
                 int foreground, HxProgress* progress, int* status);
  int Alive(const char16_t* url);
  int UploadFile(const char16_t* url, const char16_t* path, const char16_t* ref, CFile* source, HxProgress* progress,
                 uint32_t* status);
  int UploadFileCompressed(const char16_t* url, const char16_t* path, const char16_t* ref, CFile* source,
                           HxProgress* progress, uint32_t* status);

  // ---- the enciphered cache ----
  // 1 found, 2 a new name reserved, 0 none.
  int _GetLocalPath(const std::u16string& url, const std::u16string& path, const std::string& folder,
                    std::string& local, int lookupOnly);
  int __WriteCache(const std::string& local, const std::u16string& url, const std::u16string& path, int flags,
                   CFile* source, int cipherMode, uint64_t fileTime);
  // The content length (0 on failure); the texts, flags and the service's
  // file time of the copy (0: none), the content into target when given.
  int64_t __ReadCache(const std::string& local, std::u16string* url, std::u16string* path, std::u16string* user,
                      std::u16string* password, int* flags, CFile* target, int cipherMode, uint64_t* fileTime);
  CFile* ReadCache(const std::string& local, int cipherMode);
  int AddCacheFile(const std::u16string& url, const std::u16string& path, CFile* source, int foreground,
                   int cipherMode, const uint64_t* fileTime, std::string* localOut);
  int DeleteCacheFile(const std::u16string& url, const std::u16string& path);
  int SetCacheFileTime(const std::u16string& url, const std::u16string& path, uint64_t fileTime);
  int FindCacheFile(const std::u16string& url, const std::u16string& path, std::string& local, HxCacheEntry* entry);
  static uint32_t MeasureCache(uint32_t* totalKiB, uint32_t* count);
  static void PruneCache();
  static void SetCacheSettings(int size, int mode, const char16_t* folder, int span, int time);
  // The cache folder in use (OS form, "/" at the end); empty when caching is off.
  static std::string CacheFolder();
  // Forgets the process-wide cache state so the next client reads the settings again.
  static void ResetCacheState();

  std::u16string m_strAgent = u"KvtHxHttpRequest.7";
  std::u16string m_strUser;
  std::u16string m_strPasswd;
  std::u16string m_strSessionId;
  std::u16string m_strSessionKey;
  std::u16string m_strAuthUser;
  std::u16string m_strAuthPasswd;
  int m_bLoggedIn = 0;
  int m_bNoCacheLookup = 0;
  int m_bNoCacheStore = 0;
  int m_bOffline = 0;

private:
  // A reader for the URL with the client's agent and HTTP credentials, or
  // false when the URL is refused (plain http without AllowHttp).
  bool Prepare(HttpReader& reader, const char16_t* url, std::u16string body);
  std::u16string Form(const char16_t* first, const char16_t* path, const char16_t* ref) const;
  int StatusRequest(const char16_t* url, std::u16string body);
  std::u16string CachePassPhrase() const;
  bool m_httpRefusalLogged = false;
};

// The service's replies as the client reads them: the log-in answer (at
// most 998 bytes, to a NUL) as Login's result; the session id (the reply as
// narrow text, 1 to 1,024 characters) or false; the object path of an
// upload's second step (a path of the same host: "/...", no "//", no
// control character or blank) or false.
int HxLoginResult(const std::string& reply);
bool HxSessionIdOfReply(const std::string& reply, std::u16string& id);
bool HxUploadObjectOfReply(const std::string& reply, std::string& object);

// The form body as it may be logged: the values of sid, user and passwd as "***".
std::u16string HxMaskFormSecrets(const std::u16string& body);
// A URL as it may be logged: user and password before the host as "***".
std::u16string HxMaskUrlSecrets(const std::u16string& url);
// The session constant and the cache constant in use.
std::u16string HxSessionConstant();
std::u16string HxCacheConstant();
