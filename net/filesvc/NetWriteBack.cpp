// The write-back of a network-linked project: its edited documents sent to
// the source, its locks released, the connection kept alive, the log-out.
#include <memory>

#include "doc/KvtBase.h"
#include "net/filesvc/HxHttpRequest.h"
#include "net/filesvc/NetConnectParams.h"
#include "net/http/HxHttpClient.h"
#include "util/HxFile.h"
#include "util/HxFormat.h"
#include "util/HxOpenFile.h"
#include "util/HxProgress.h"

namespace {

constexpr char16_t kSendProperty[] = u"SendDataByHttp";

const char16_t* KindName(int kind) {
  switch (kind) {
    case NetProjectDocuments::kLayer: return u"レイヤー";
    case NetProjectDocuments::kDb: return u"DB";
    case NetProjectDocuments::kRender: return u"Render";
    default: return u"プロジェクト";
  }
}

}  // namespace

bool NetConnectParams::RequestReady() {
  if (!IsHttpRequest() || m_nRequestFlags < 2 || !m_pHttp) return false;
  return _Login() == 1;
}

int NetConnectParams::SendDocument(KvtBase* document, const std::u16string& path, const std::u16string& ref,
                                   bool request, HxProgress* progress, int* status) {
  *status = 0;
  std::unique_ptr<HxFile> file(HxCreateTempHxFile(1));
  if (progress) progress->SetCaption(document->GetTitle());
  int error = 0;
  try {
    if (!document->WriteBinary(file.get(), &error, progress)) return 0;
  } catch (const CFileException&) {
    return 0;
  }
  file->SeekToBegin();
  if (request) {
    uint32_t code = 0;
    const int ok = m_pHttp->UploadFileCompressed(CommandUrl(m_strUrl).c_str(), path.c_str(), ref.c_str(), file.get(),
                                                 progress, &code);
    *status = static_cast<int>(code);
    return ok;
  }
  return theHttpClient.LoadSettings().Upload(m_strUrl.c_str(), m_strUserName.c_str(), m_strPasswd.c_str(), 0,
                                             path.c_str(), ref.c_str(), file.get(), progress, status);
}

namespace {

// The walk shared by both forms: members modified and with a path, then the
// project; `send` uploads one document.
template <class Send>
int SendProject(const NetProjectDocuments& project, HxProgress* progress, const std::u16string& orgPath, Send send) {
  int successes = 0, failures = 0;
  auto one = [&](int kind, KvtBase* document, const std::u16string& path, const std::u16string& ref) {
    int status = 0;
    const bool ok = send(document, path, ref, &status) != 0;
    std::u16string message;
    if (ok) {
      ++successes;
      document->SetModified(FALSE);
      message = HxFormat(u"%s(%s)[%s] 更新されました", KindName(kind), document->GetTitle().c_str(), path.c_str());
    } else {
      ++failures;
      document->SetStringProperty(kSendProperty, HxFormat(u"%u", static_cast<unsigned>(status)).c_str());
      message = HxFormat(u"%s(%s)[%s] 更新できません コード[%d]", KindName(kind), document->GetTitle().c_str(),
                         path.c_str(), status);
    }
    if (progress) progress->SetMessage(message);
  };
  for (const auto& [kind, document] : project.members) {
    if (!document) continue;
    document->SetStringProperty(kSendProperty, nullptr);
    const std::u16string path = document->GetPathName();
    if (!document->IsModified() || path.empty()) continue;
    one(kind, document, path, orgPath);
  }
  if (project.project) {
    project.project->SetStringProperty(kSendProperty, nullptr);
    one(-1, project.project, orgPath, orgPath);
  }
  return (failures << 16) | successes;
}

}  // namespace

int NetConnectParams::SendDataByHttp(const NetProjectDocuments& project, HxProgress* progress) {
  if (IsHttpRequest()) return SendDataByHttpRequest(project, progress);
  if (IsHttpClient()) return SendDataByHttpClient(project, progress);
  return 0;
}

int NetConnectParams::SendDataByHttpRequest(const NetProjectDocuments& project, HxProgress* progress) {
  if (!RequestReady()) return 0;
  return SendProject(project, progress, m_strOrgPath,
                     [&](KvtBase* d, const std::u16string& path, const std::u16string& ref, int* status) {
                       return SendDocument(d, path, ref, true, progress, status);
                     });
}

int NetConnectParams::SendDataByHttpClient(const NetProjectDocuments& project, HxProgress* progress) {
  if (!ClientReady()) return 0;
  theHttpClient.LoadSettings().Login(m_strUrl.c_str(), m_strUserName.c_str(), m_strPasswd.c_str());
  return SendProject(project, progress, m_strOrgPath,
                     [&](KvtBase* d, const std::u16string& path, const std::u16string& ref, int* status) {
                       return SendDocument(d, path, ref, false, progress, status);
                     });
}

int NetConnectParams::SendObjectByHttp(KvtBase* document, HxProgress* progress) {
  if (IsHttpRequest()) return SendObjectByHttpRequest(document, progress);
  if (IsHttpClient()) return SendObjectByHttpClient(document, progress);
  return 0;
}

int NetConnectParams::SendObjectByHttpRequest(KvtBase* document, HxProgress* progress) {
  if (!document || document->GetPathName().empty() || !RequestReady()) return 0;
  document->SetStringProperty(kSendProperty, nullptr);
  int status = 0;
  return SendDocument(document, document->GetPathName(), m_strOrgPath, true, progress, &status);
}

int NetConnectParams::SendObjectByHttpClient(KvtBase* document, HxProgress* progress) {
  if (!document || document->GetPathName().empty() || !ClientReady()) return 0;
  theHttpClient.LoadSettings().Login(m_strUrl.c_str(), m_strUserName.c_str(), m_strPasswd.c_str());
  document->SetStringProperty(kSendProperty, nullptr);
  int status = 0;
  return SendDocument(document, document->GetPathName(), m_strOrgPath, false, progress, &status);
}

int NetConnectParams::Unlock(const char16_t* path) {
  if (IsHttpRequest()) return UnlockByHttpRequest(path);
  if (IsHttpClient()) return UnlockByHttpClient(path);
  return 0;
}

int NetConnectParams::UnlockByHttpRequest(const char16_t* path) {
  if (!RequestReady()) return 0;
  const std::u16string page = CommandUrl(m_strUrl);
  if (path && *path) return m_pHttp->UnlockFile(page.c_str(), path, m_strOrgPath.c_str());
  return m_pHttp->UnlockFile(page.c_str(), m_strOrgPath.c_str(), nullptr);
}

int NetConnectParams::UnlockByHttpClient(const char16_t* path) {
  if (!ClientReady()) return 0;
  const bool given = path && *path;
  theHttpClient.LoadSettings().UnlockFile(m_strUrl.c_str(), m_strUserName.c_str(), m_strPasswd.c_str(),
                                          given ? path : m_strOrgPath.c_str(), given ? m_strOrgPath.c_str() : nullptr);
  return 1;
}

int NetConnectParams::UnlockAll(const NetProjectDocuments& project) {
  if (IsHttpRequest()) return UnlockAllByHttpRequest(project);
  if (IsHttpClient()) return UnlockAllByHttpClient(project);
  return 0;
}

int NetConnectParams::UnlockAllByHttpRequest(const NetProjectDocuments& project) {
  if (!RequestReady()) return 0;
  const std::u16string page = CommandUrl(m_strUrl);
  int sent = 0;
  for (const auto& member : project.members) {
    if (!member.second || member.second->GetPathName().empty()) continue;
    m_pHttp->UnlockFile(page.c_str(), member.second->GetPathName().c_str(), m_strOrgPath.c_str());
    ++sent;
  }
  m_pHttp->UnlockFile(page.c_str(), m_strOrgPath.c_str(), nullptr);
  return sent + 1;
}

int NetConnectParams::UnlockAllByHttpClient(const NetProjectDocuments& project) {
  if (!ClientReady()) return 0;
  HxHttpClient& client = theHttpClient.LoadSettings();
  int sent = 0;
  for (const auto& member : project.members) {
    if (!member.second || member.second->GetPathName().empty()) continue;
    client.UnlockFile(m_strUrl.c_str(), m_strUserName.c_str(), m_strPasswd.c_str(),
                      member.second->GetPathName().c_str(), m_strOrgPath.c_str());
    ++sent;
  }
  client.UnlockFile(m_strUrl.c_str(), m_strUserName.c_str(), m_strPasswd.c_str(), m_strOrgPath.c_str(), nullptr);
  return sent + 1;
}

int NetConnectParams::SendAlive() {
  if (IsHttpRequest()) return AliveByHttpRequest();
  if (IsHttpClient()) return AliveByHttpClient();
  return 0;
}

int NetConnectParams::AliveByHttpRequest() {
  if (!IsHttpRequest() || !m_pHttp) return 0;
  return m_pHttp->Alive(CommandUrl(m_strUrl).c_str()) ? 1 : 0;
}

int NetConnectParams::AliveByHttpClient() {
  if (!IsHttpClient()) return 0;
  theHttpClient.LoadSettings().SendAlive(m_strUrl.c_str(), 0);
  return 1;
}

int NetConnectParams::Logout(uint32_t flags) { return IsHttpRequest() ? LogoutByHttpRequest(flags) : 0; }

int NetConnectParams::LogoutByHttpRequest(uint32_t flags) {
  if (!m_pHttp) return 0;
  if (!m_pHttp->IsLoggedIn()) return 1;
  if (m_pHttp->Logout(CommandUrl(m_strUrl).c_str(), flags) == 1) return 1;
  m_nLastError = kErrLogout;
  return 0;
}
