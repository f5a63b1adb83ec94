#include "net/filesvc/NetConnectParams.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "doc/BlockFile.h"
#include "net/filesvc/HxHttpRequest.h"
#include "net/filesvc/HxTcpExchange.h"
#include "net/http/HxHttpClient.h"
#include "util/HxConf.h"
#include "util/HxCrypt.h"
#include "util/HxFile.h"
#include "util/HxFileBase.h"
#include "util/HxLog.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

constexpr int kStringEntries = 7;
constexpr char16_t kRecordKeyDefault[] = u"Lim.RouteSettings #&";
constexpr int kPasswdBytes = 8190;

#pragma pack(push, 4)
struct NetHead {
  int32_t nSize;
  uint8_t reserved1[12];
  int32_t nDirectPort;
  uint32_t nConnectionFlags;
  uint32_t nRequestFlags;
  uint8_t reserved2[20];
  _FILEPTR_S fp[16];
};
#pragma pack(pop)
static_assert(sizeof(NetHead) == NetConnectParams::kHeadSize, "the network source head is stored as 304 bytes");

}  // namespace

std::string NetConnectRecordKey() {
  std::u16string key = HxConfGetString(u"NetConnectParams", u"RecordKey", kRecordKeyDefault);
  if (key.empty()) key = kRecordKeyDefault;
  return HxAsciiFromU16(key);
}

void NetConnectParams::CopyFrom(const NetConnectParams& source) {
  const int32_t lastError = m_nLastError;
  *this = source;
  m_nLastError = lastError;
}

NetConnectParams* NetConnectParams::Clone() const {
  auto* copy = new NetConnectParams;
  copy->CopyFrom(*this);
  return copy;
}

int NetConnectParams::GetForm() const {
  if (IsHttpRequest()) return 2;
  if (IsHttpClient()) return 1;
  return IsDirect() ? 9 : 0;
}

void NetConnectParams::Write(CFile* file) {
  const uint64_t base = file->GetPosition();
  NetHead head{};
  head.nSize = kHeadSize;
  head.nDirectPort = m_nDirectPort;
  head.nConnectionFlags = m_nConnectionFlags;
  head.nRequestFlags = m_nRequestFlags;
  file->Write(&head, sizeof head);
  const std::u16string* texts[kStringEntries] = {&m_strOrgPath, &m_strDirectServer, &m_strDirectName, &m_strUrl,
                                                 &m_strUserName, &m_strPasswd,       &m_strComment};
  for (int i = 0; i < kStringEntries; ++i) WriteFilePtrSString(file, &head.fp[i], *texts[i], base, kBlockScrambled);
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(base), CFile::begin);
  file->Write(&head, sizeof head);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

int NetConnectParams::Read(CFile* file, int length) {
  if (!file || length < kHeadSize) return 0;
  const uint64_t base = file->GetPosition();
  NetHead head;
  if (!DocReadExact(file, &head, sizeof head) || head.nSize != kHeadSize) return 0;
  NetConnectParams read;
  read.m_nDirectPort = head.nDirectPort;
  read.m_nConnectionFlags = head.nConnectionFlags;
  read.m_nRequestFlags = head.nRequestFlags;
  std::u16string* texts[kStringEntries] = {&read.m_strOrgPath, &read.m_strDirectServer, &read.m_strDirectName,
                                           &read.m_strUrl,     &read.m_strUserName,     &read.m_strPasswd,
                                           &read.m_strComment};
  uint64_t end = base + sizeof head;
  for (int i = 0; i < kStringEntries; ++i) {
    const _FILEPTR_S& fp = head.fp[i];
    if (FilePtrIsEmpty(fp)) continue;
    if (fp.offset < 0 || fp.length < 0 || fp.offset + fp.length > length) return 0;
    if (ReadFilePtrSString(file, &fp, *texts[i], base, kBlockScrambled) != 1) return 0;
    end = std::max(end, base + static_cast<uint64_t>(fp.offset + fp.length));
  }
  file->Seek(static_cast<int64_t>(end), CFile::begin);
  read.m_nLastError = m_nLastError;
  *this = read;
  return 1;
}

int NetConnectParams::GetClientMode() const {
  if (IsHttpClient()) return 0;
  if (!(m_nConnectionFlags & kConnectEdit)) return 1;
  return (m_nConnectionFlags & kConnectWriteBack) ? 3 : 2;
}

void NetConnectParams::GetService(std::u16string& url, std::u16string& user, std::u16string& password,
                                  std::u16string& orgPath) const {
  url = m_strUrl;
  user = m_strUserName;
  password = m_strPasswd;
  orgPath = m_strOrgPath;
}

void NetConnectParams::SetService(const char16_t* url, const char16_t* user, const char16_t* password,
                                  const char16_t* orgPath) {
  m_strUrl = url ? url : u"";
  m_strUserName = user ? user : u"";
  m_strPasswd = password ? password : u"";
  m_strOrgPath = orgPath ? orgPath : u"";
}

int NetConnectParams::GetRequestParams(std::u16string& url, std::u16string& user, std::u16string& password,
                                       std::u16string& orgPath, std::u16string& comment, uint32_t& flags) const {
  GetService(url, user, password, orgPath);
  comment = m_strComment;
  flags = m_nRequestFlags;
  return IsHttpRequest();
}

void NetConnectParams::SetRequestParams(const char16_t* url, const char16_t* user, const char16_t* password,
                                        const char16_t* orgPath, const char16_t* comment, uint32_t flags) {
  SetService(url, user, password, orgPath);
  m_strComment = comment ? comment : u"";
  m_nRequestFlags = flags;
  m_nConnectionFlags = 0;
}

int NetConnectParams::GetClientParams(std::u16string& url, std::u16string& user, std::u16string& password,
                                      std::u16string& orgPath, uint32_t& flags) const {
  GetService(url, user, password, orgPath);
  flags = m_nConnectionFlags;
  return IsHttpClient();
}

void NetConnectParams::SetClientParams(const char16_t* url, const char16_t* user, const char16_t* password,
                                       const char16_t* orgPath, uint32_t flags) {
  SetService(url, user, password, orgPath);
  m_nConnectionFlags = flags;
  m_nRequestFlags = 0;
}

void NetConnectParams::SetDirectParams(const char16_t* server, int32_t port, const char16_t* name,
                                       const char16_t* orgPath) {
  if (!server || !name || !orgPath) return;
  m_strDirectServer = server;
  m_nDirectPort = port;
  m_strDirectName = name;
  m_strOrgPath = orgPath;
}

std::u16string NetConnectParams::CommandUrl(const std::u16string& url) {
  const size_t slash = url.rfind(u'/');
  if (slash == std::u16string::npos || slash == 0) return url;
  return url.substr(0, slash + 1) + u"command.ashx";
}

// ---- fetching ----------------------------------------------------------------------------

CFile* NetConnectParams::Open(const char16_t* path, int flags, HxProgress* progress) {
  const std::u16string target = path ? std::u16string(path) : m_strOrgPath;
  if (IsHttpRequest()) {
    GetHttp();
    return GetDataByHttpRequest(target.c_str(), flags, progress);
  }
  if (IsHttpClient()) return DownloadByHttpClient(target.c_str(), flags | 0x1, progress);
  if (IsDirect()) return OpenDirect(target.c_str(), flags, progress);
  return nullptr;
}

CFile* NetConnectParams::DownloadByHttpClient(const char16_t* path, int flags, HxProgress* progress) {
  if (!IsHttpClient() || !path || !*path) return nullptr;
  HxHttpClient& client = theHttpClient.LoadSettings();
  std::unique_ptr<CFile> file(client.GetFile(m_strUrl.c_str(), m_strUserName.c_str(), m_strPasswd.c_str(),
                                             static_cast<uint32_t>(flags), path, m_strOrgPath.c_str(),
                                             m_strComment.c_str(), progress, nullptr, nullptr));
  if (!file || file->GetLength() == 0) return nullptr;
  file->SeekToBegin();
  return file.release();
}

HxHttpRequest* NetConnectParams::GetHttp() {
  if (!m_pHttp) {
    m_pHttp = std::make_shared<HxHttpRequest>();
    m_pHttp->SetOffline(0);
  }
  return m_pHttp.get();
}

int NetConnectParams::_Login() {
  if (!m_pHttp) return 0;
  if (m_pHttp->IsLoggedIn()) return 1;
  if (!m_pHttp->GetSession(m_strUrl.c_str())) {
    m_nLastError = kErrNoSession;
    return 0;
  }
  const int r = m_pHttp->Login(CommandUrl(m_strUrl).c_str(), m_strUserName.c_str(), m_strPasswd.c_str());
  switch (r) {
    case 1: m_nLastError = 0; return 1;
    case -1: m_nLastError = kErrLoginRefused; break;
    case -2: m_nLastError = kErrPassword; break;
    case -3: m_nLastError = kErrServiceRefused; break;
    default: m_nLastError = kErrLogin; break;
  }
  return 0;
}

CFile* NetConnectParams::GetDataByHttpRequest(const char16_t* path, int flags, HxProgress* progress) {
  m_nLastError = 0;
  if (!IsHttpRequest()) {
    HxLogPrint(u"NetConnectParams::GetDataByHttpRequest lpPathName=<%s> IsHttpRequest() failed", path ? path : u"");
    return nullptr;
  }
  if (!m_pHttp || !path || !*path) {
    HxLogPrint(u"NetConnectParams::GetDataByHttpRequest lpPathName=<%s> m_pHttp == NULL", path ? path : u"");
    return nullptr;
  }
  if (!_Login()) {
    HxLogPrint(u"NetConnectParams::GetDataByHttpRequest lpPathName=<%s> _Login()  failed", path);
    return nullptr;
  }
  const int crypt = (flags & 0x20) ? 0 : 1;
  const int compress = (flags & 0x10) ? 0 : 1;
  int status = 0;
  std::unique_ptr<CFile> file(m_pHttp->GetFile(CommandUrl(m_strUrl).c_str(), path, m_strOrgPath.c_str(), crypt,
                                               compress, 0, progress, &status));
  if (!file || file->GetLength() == 0) {
    m_nLastError = kErrNoData;
    return nullptr;
  }
  file->SeekToBegin();
  return file.release();
}

CFile* NetConnectParams::OpenDirect(const char16_t* path, int flags, HxProgress* progress) {
  if (!path || !*path || !IsDirect() || std::u16string_view(path).find(u'$') != std::u16string_view::npos)
    return nullptr;
  // The path twice, at bytes 0 and 768, each with its terminator.
  std::vector<char16_t> record(kTcpLongRecord / 2, 0);
  const size_t units = std::min<size_t>(std::char_traits<char16_t>::length(path), 383);
  std::copy(path, path + units, record.begin());
  std::copy(path, path + units, record.begin() + 384);
  std::vector<uint8_t> data;
  if (!HxTcpGetFile(m_strDirectServer.c_str(), m_nDirectPort, data, m_strDirectName.c_str(), kTcpRequestLong,
                    record.data(), nullptr, progress, (flags & 0x1) ? 1 : 0, HxTcpRequestConst()))
    return nullptr;
  std::unique_ptr<HxFile> file(HxCreateTempHxFile(1));
  try {
    if (!data.empty()) file->WriteHuge(data.data(), data.size());
  } catch (const CFileException&) {
    return nullptr;
  }
  file->SeekToBegin();
  return file.release();
}

// ---- XML form ----------------------------------------------------------------------------

namespace {

std::u16string EncipherPasswd(const std::u16string& passwd) {
  if (passwd.empty()) return {};
  const std::string key = NetConnectRecordKey();
  HxCryptEx crypt(key.data(), static_cast<int>(key.size()));
  std::u16string text;
  crypt.EncryptToText(passwd.data(), static_cast<int64_t>(passwd.size() * sizeof(char16_t)), text);
  return text;
}

std::u16string DecipherPasswd(const std::u16string& text) {
  if (text.empty()) return {};
  const std::string key = NetConnectRecordKey();
  HxCryptEx crypt(key.data(), static_cast<int>(key.size()));
  std::vector<char16_t> buffer(kPasswdBytes / 2 + 1, 0);
  const int64_t n = crypt.DecryptFromText(text.c_str(), buffer.data(), kPasswdBytes);
  if (n <= 0) return {};
  buffer[static_cast<size_t>(n / 2)] = 0;
  return std::u16string(buffer.data());
}

}  // namespace

int NetConnectParams::ReadXml(const COXParserObject* object) {
  if (!object || !object->IsElement()) return 0;
  const auto* element = static_cast<const COXParserElement*>(object);
  const std::u16string& name = element->GetName();
  if (HxEqualsNoCase(name, u"[Root]") || HxEqualsNoCase(name, u"NetConnectParams")) {
    for (int i = 0; i < element->NumObjects(); ++i) {
      ReadXml(element->GetObject(i));
    }
    return 1;
  }
  struct Text {
    const char16_t* name;
    std::u16string* field;
  };
  const Text texts[] = {{u"OrgPath", &m_strOrgPath}, {u"Url", &m_strUrl}, {u"UserName", &m_strUserName},
                        {u"Comment", &m_strComment}};
  for (const Text& t : texts) {
    if (HxEqualsNoCase(name, t.name)) {
      *t.field = HxXmlElementText(element);
      return 1;
    }
  }
  if (HxEqualsNoCase(name, u"Passwd")) {
    m_strPasswd = DecipherPasswd(HxXmlElementText(element));
    return 1;
  }
  uint32_t* flags = HxEqualsNoCase(name, u"Connection") ? &m_nConnectionFlags
                    : HxEqualsNoCase(name, u"Request")  ? &m_nRequestFlags
                                                        : nullptr;
  if (!flags) return 0;
  for (int i = 0; i < element->NumAttributes(); ++i) {
    const COXAttribute* a = element->GetAttribute(i);
    if (a->GetName() == u"Flags") *flags = static_cast<uint32_t>(HxXmlAttrInt64(a));
  }
  return 1;
}

void NetConnectParams::WriteXml(HxXmlWriter* writer, int depth) const {
  if (!writer) return;
  writer->WriteLine(depth, u"<NetConnectParams>");
  writer->WriteLine(depth + 1, u"<OrgPath>%s</OrgPath>", HxXmlEscape(m_strOrgPath).c_str());
  writer->WriteLine(depth + 1, u"<Url>%s</Url>", HxXmlEscape(m_strUrl).c_str());
  writer->WriteLine(depth + 1, u"<UserName>%s</UserName>", HxXmlEscape(m_strUserName).c_str());
  writer->WriteLine(depth + 1, u"<Passwd>%s</Passwd>", EncipherPasswd(m_strPasswd).c_str());
  writer->WriteLine(depth + 1, u"<Comment>%s</Comment>", HxXmlEscape(m_strComment).c_str());
  writer->WriteLine(depth + 1, u"<Connection Flags=\"%u\"/>", m_nConnectionFlags);
  writer->WriteLine(depth + 1, u"<Request Flags=\"%u\"/>", m_nRequestFlags);
  writer->WriteLine(depth, u"</NetConnectParams>");
}

int NetConnectParams::ReadXmlFile(CFile* file, int length) {
  if (!file) return 0;
  HxXmlParser parser;
  if (!HxXmlLoadFile(&parser, file, length > 0 ? static_cast<uint64_t>(length) : 0)) return 0;
  return ReadXml(parser.GetRoot());
}

int NetConnectParams::WriteXmlFile(HxFile* file) const {
  if (!file) return 0;
  HxXmlWriter writer;
  writer.SetFile(file);
  writer.SetEncoding(2);
  writer.WriteHeader();
  WriteXml(&writer, 0);
  writer.WriteGeneratedOn();
  return 1;
}
