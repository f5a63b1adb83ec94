// The record of where a network-linked project's data lives and how it is
// fetched: a request form (a file service with sessions), a client form (the
// download client with the record's URL and credentials) or a direct form
// (a server and port). Stored in the project file as a block whose strings
// are scrambled with the block-file scrambler, or as XML with the password
// enciphered. The request form fetches through the file-service session
// client (net/filesvc/HxHttpRequest.h), the client form through the download
// client and the direct form through the direct TCP exchange
// (net/filesvc/HxTcpExchange.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "doc/KvtBlockData.h"

class CFile;
class COXParserObject;
class KvtBase;
class HxFile;
class HxHttpRequest;
class HxProgress;
class HxXmlWriter;

// The documents of a project as the write-back walks them: layers, tables,
// render parameters (in that order, each kind in the project's order), then
// the project itself. The project manager fills it.
struct NetProjectDocuments {
  enum Kind : int { kLayer = 0, kDb = 1, kRender = 2 };
  std::vector<std::pair<Kind, KvtBase*>> members;
  KvtBase* project = nullptr;
};

class NetConnectParams : public KvtBlockData {
public:
  static constexpr int32_t kHeadSize = 304;
  enum : uint32_t { kConnectEdit = 0x10000, kConnectWriteBack = 0x20000 };
  // Codes of m_nLastError.
  enum : int32_t {
    kErrNoSession = 4096, kErrLoginRefused = 4097, kErrNoData = 4098, kErrLogout = 4099,
    kErrPassword = 4113, kErrServiceRefused = 4114, kErrLogin = 4116
  };

  NetConnectParams() = default;
  // The whole record but the last error.
  void CopyFrom(const NetConnectParams& source);
  NetConnectParams* Clone() const;

  // The 304-byte head and its seven strings, from at most `length` bytes;
  // 0 (record unchanged) for a head of another size or a string outside them.
  int Read(CFile* file, int length) override;
  void Write(CFile* file) override;

  int IsHttpRequest() const { return !m_strUrl.empty() && m_nRequestFlags != 0; }
  int IsHttpClient() const { return !m_strUrl.empty() && m_nRequestFlags == 0; }
  int IsDirect() const { return m_nDirectPort != 0 && !m_strDirectServer.empty(); }
  int IsValid() const { return IsHttpRequest() || IsHttpClient() || IsDirect(); }
  // 2 request form, 1 client form, 9 direct form, 0 none.
  int GetForm() const;
  int IsLockRequest() const { return IsHttpRequest() && m_nRequestFlags > 1; }
  int IsClientLockMode() const { return IsHttpClient() && (m_nConnectionFlags & kConnectEdit) != 0; }
  int IsLockMode() const { return IsLockRequest() || IsClientLockMode(); }
  // A session form: the project's data is the server's, not the stub's.
  int IsComplete() const { return IsLockMode(); }
  // 0 for the request form, else the request flags.
  uint32_t GetRequestMode() const { return IsHttpRequest() ? 0 : m_nRequestFlags; }
  // 0 for the client form; else 1, 2 with the editing flag, 3 with editing and write-back.
  int GetClientMode() const;

  int GetRequestParams(std::u16string& url, std::u16string& user, std::u16string& password, std::u16string& orgPath,
                       std::u16string& comment, uint32_t& flags) const;
  void SetRequestParams(const char16_t* url, const char16_t* user, const char16_t* password, const char16_t* orgPath,
                        const char16_t* comment, uint32_t flags);
  int GetClientParams(std::u16string& url, std::u16string& user, std::u16string& password, std::u16string& orgPath,
                      uint32_t& flags) const;
  void SetClientParams(const char16_t* url, const char16_t* user, const char16_t* password, const char16_t* orgPath,
                       uint32_t flags);
  // Sets the four fields only when server, name and path are all given.
  void SetDirectParams(const char16_t* server, int32_t port, const char16_t* name, const char16_t* orgPath);

  // The command page of a service URL: the URL up to its last "/" (at an
  // index above 0) followed by "command.ashx"; else the URL unchanged.
  static std::u16string CommandUrl(const std::u16string& url);

  // The remote file (null path: the record's OrgPath) through the record's
  // form, positioned at its start; the caller releases it (HxReleaseFile).
  // Flags: 0x1 compressed transfer (always for the client form).
  CFile* Open(const char16_t* path, int flags, HxProgress* progress);
  CFile* DownloadByHttpClient(const char16_t* path, int flags, HxProgress* progress);
  CFile* GetDataByHttpRequest(const char16_t* path, int flags, HxProgress* progress);
  CFile* OpenDirect(const char16_t* path, int flags, HxProgress* progress);
  // The session client of the request form, made on first use (copies of the
  // record share it).
  HxHttpRequest* GetHttp();
  // A session and a log-in unless the client is logged in already; 1 or 0
  // with the reason in m_nLastError.
  int _Login();

  // ---- write-back (net/filesvc/NetWriteBack.cpp) ----
  // Every modified member with a path and then the project go to the source;
  // (failures << 16) | successes. A failed document keeps its modified flag
  // and the status in its string property "SendDataByHttp".
  int SendDataByHttp(const NetProjectDocuments& project, HxProgress* progress);
  int SendDataByHttpRequest(const NetProjectDocuments& project, HxProgress* progress);
  int SendDataByHttpClient(const NetProjectDocuments& project, HxProgress* progress);
  int SendObjectByHttp(KvtBase* document, HxProgress* progress);
  int SendObjectByHttpRequest(KvtBase* document, HxProgress* progress);
  int SendObjectByHttpClient(KvtBase* document, HxProgress* progress);
  int Unlock(const char16_t* path);
  int UnlockByHttpRequest(const char16_t* path);
  int UnlockByHttpClient(const char16_t* path);
  // The number of unlock requests sent.
  int UnlockAll(const NetProjectDocuments& project);
  int UnlockAllByHttpRequest(const NetProjectDocuments& project);
  int UnlockAllByHttpClient(const NetProjectDocuments& project);
  int SendAlive();
  int AliveByHttpRequest();
  int AliveByHttpClient();
  int Logout(uint32_t flags);
  int LogoutByHttpRequest(uint32_t flags);

  // The XML form: element NetConnectParams with OrgPath, Url, UserName,
  // Passwd (enciphered under the record key, base64), Comment, Connection and
  // Request. ReadXml answers 1 for the element (or a document root) and for
  // the known children, 0 for anything else.
  int ReadXml(const COXParserObject* object);
  void WriteXml(HxXmlWriter* writer, int depth) const;
  int ReadXmlFile(CFile* file, int length);
  int WriteXmlFile(HxFile* file) const;

  std::u16string m_strOrgPath;
  std::u16string m_strDirectServer;
  std::u16string m_strDirectName;
  int32_t m_nDirectPort = 0;
  std::u16string m_strUrl;
  std::u16string m_strUserName;
  std::u16string m_strPasswd;
  std::u16string m_strComment;
  uint32_t m_nConnectionFlags = 0;
  uint32_t m_nRequestFlags = 0;
  int32_t m_nLastError = 0;
  std::shared_ptr<HxHttpRequest> m_pHttp;

private:
  // The request form's preconditions of the write-back: lock flags, a client, a log-in.
  bool RequestReady();
  bool ClientReady() const { return IsHttpClient() && (m_nConnectionFlags & kConnectWriteBack) != 0; }
  // One document written into a temporary file and uploaded; *status the reply's status.
  int SendDocument(KvtBase* document, const std::u16string& path, const std::u16string& ref, bool request,
                   HxProgress* progress, int* status);
  // The URL, credentials and OrgPath that the request and client forms share.
  void GetService(std::u16string& url, std::u16string& user, std::u16string& password, std::u16string& orgPath) const;
  void SetService(const char16_t* url, const char16_t* user, const char16_t* password, const char16_t* orgPath);
};

// The pass phrase of the XML password: setting "NetConnectParams" /
// "RecordKey" (20 ASCII characters by default).
std::string NetConnectRecordKey();
