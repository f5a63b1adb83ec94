// The project's binary file operations: the block reader's entry (format
// recognition and modes), the binary image hooks of the document base, and
// the project-file state the project keeps.
#include "doc/BlockFile.h"
#include "doc/KvtFileReplace.h"
#include "doc/ObjectFileHeader.h"
#include "net/filesvc/NetConnectParams.h"
#include "net/http/HxHttpClient.h"
#include "project/KvtMgr.h"
#include "project/KvtPartMake.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjNetLinked.h"
#include "project/KvtPrjStore.h"
#include "style/RenderParams.h"
#include "util/HxFileBase.h"
#include "util/HxLog.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

void SetError(int* error, int code) {
  if (error) *error = code;
}

}  // namespace

KvtPrjStore& KvtMgr::PrjStore() {
  if (!m_pPrjStore) m_pPrjStore = KvtMakePart<KvtPrjStore>();
  return *m_pPrjStore;
}

std::vector<KvtFileStatus>& KvtMgr::GetFileStatusList() { return PrjStore().m_FileStatus; }

void KvtMgr::SetStoredRenderParams(RenderParams* params) {
  if (params == m_pRenderParams.get()) return;
  m_pRenderParams.reset(params);
  if (params) params->SetMgr(this);
  SetModified(TRUE);
}

BOOL KvtMgr::HasNetSource() const { return m_pPrjStore && m_pPrjStore->m_pNet ? TRUE : FALSE; }

// ---- network source and stubs ------------------------------------------------------------

NetConnectParams* KvtMgr::GetNetConnectParams(int create) {
  if (create) PrjStore().m_pNet = std::make_unique<NetConnectParams>();
  return m_pPrjStore ? m_pPrjStore->m_pNet.get() : nullptr;
}

BOOL KvtMgr::IsNetLinked() const {
  const NetConnectParams* params = m_pPrjStore ? m_pPrjStore->m_pNet.get() : nullptr;
  return params && params->IsValid();
}

BOOL KvtMgr::IsNetSession() const {
  const NetConnectParams* params = m_pPrjStore ? m_pPrjStore->m_pNet.get() : nullptr;
  return params && params->IsComplete();
}

CFile* KvtMgr::OpenNetFile(const char16_t* path, int flags, HxProgress* progress) {
  if (!IsNetLinked()) return nullptr;
  return m_pPrjStore->m_pNet->Open(path, flags, progress);
}

// Forwards to the network-linked operations of io/KvtPrjNetLinked.h.
int64_t KvtMgr::DownloadNetFile(const char16_t* path, std::u16string& out, int flags, HxProgress* progress) {
  return KvtPrjDownloadNetFile(*this, path, out, flags, progress);
}

int KvtMgr::ReadFile(CFile* file, int* error, HxProgress* progress) {
  SetError(error, 0);
  if (!file) return 0;
  try {
    const uint64_t p0 = file->GetPosition();
    ObjectFileHeader block;
    int code = 0;
    if (!block.Read(file, &code) || block.m_nKind != kObjectKindMgr ||
        block.m_nVersion < ObjectFileHeader::kVersion) {
      // Protected files and the older project forms.
      file->Seek(static_cast<int64_t>(p0), CFile::begin);
      return ReadLegacy(file, error, progress);
    }
    _MGRHEADER head;
    if (!DocReadExact(file, &head, sizeof head) || head.nSize != static_cast<int32_t>(sizeof head)) {
      file->Seek(static_cast<int64_t>(p0), CFile::begin);
      SetError(error, kPrjErrShort);
      return 0;
    }
    file->Seek(static_cast<int64_t>(p0), CFile::begin);
    if (head.nMode == kPrjModeNetLinked) {
      theHttpClient.LoadSettings();
      if (!KvtPrjReadNetLinked(*this, file, error, progress)) {
        file->Seek(static_cast<int64_t>(p0), CFile::begin);
        return 0;
      }
      SetLoadTime(NowAsOleDate());
      return 1;
    }
    if (head.nMode != kPrjModeFull) return 0;
    if (!_Read(file, error, progress, -1, 0)) {
      file->Seek(static_cast<int64_t>(p0), CFile::begin);
      return 0;
    }
    SetLoadTime(NowAsOleDate());
    SetLockModeValue(head.nLockMode);
    return 1;
  } catch (const CFileException&) {
    SetError(error, kPrjErrShort);
    return 0;
  }
}

int KvtMgr::ReadWithInfo(CFile* file, int* error) {
  if (!file) return 0;
  const int ok = _Read(file, error, nullptr, -1, 1);
  SetKeyInt(u"@ReadInfo", 1);
  return ok;
}
