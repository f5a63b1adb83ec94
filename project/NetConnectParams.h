// The record of where a network-linked project's data lives and how it is
// fetched: a request form (a file service with sessions), a client form (the
// download client with the record's URL and credentials) or a direct form
// (a server and port). Stored in the project file as a block whose strings
// are scrambled with the block-file scrambler. Fetching is installed by the
// network library (KvtPrjSetNetFileOpener); until then nothing is fetched.
#pragma once

#include <cstdint>
#include <string>

#include "doc/KvtBlockData.h"

class NetConnectParams : public KvtBlockData {
public:
  static constexpr int32_t kHeadSize = 304;
  enum : uint32_t { kConnectEdit = 0x10000, kConnectWriteBack = 0x20000 };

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
};

class CFile;
class HxProgress;
// What opens the remote data a record names (path: null for its OrgPath;
// flags as the project readers pass them): a new file the caller deletes,
// or null. Installed by the network library at start-up; null installs none.
using KvtNetFileOpener = CFile* (*)(const NetConnectParams& params, const char16_t* path, int flags,
                                    HxProgress* progress);
void KvtPrjSetNetFileOpener(KvtNetFileOpener opener);
KvtNetFileOpener KvtPrjGetNetFileOpener();
