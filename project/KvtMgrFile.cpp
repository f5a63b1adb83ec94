// The project's binary file operations: the block reader's entry (format
// recognition and modes), the binary image hooks of the document base, and
// the project-file state the project keeps.
#include "doc/ObjectFileHeader.h"
#include "project/KvtMgr.h"
#include "project/KvtPrjFile.h"
#include "project/KvtPrjStore.h"
#include "render/style/RenderParams.h"
#include "util/HxFileBase.h"
#include "doc/BlockFile.h"

namespace {

void SetError(int* error, int code) {
  if (error) *error = code;
}

void DeleteStore(KvtPrjStore* store) { delete store; }

}  // namespace

KvtPrjStore& KvtMgr::PrjStore() {
  if (!m_pPrjStore) m_pPrjStore = KvtPartPtr<KvtPrjStore>(new KvtPrjStore, &DeleteStore);
  return *m_pPrjStore;
}

std::vector<KvtFileStatus>& KvtMgr::GetFileStatusList() { return PrjStore().m_FileStatus; }

void KvtMgr::SetStoredRenderParams(RenderParams* params) {
  if (params == m_pRenderParams) return;
  delete m_pRenderParams;
  m_pRenderParams = params;
  if (params) params->SetMgr(this);
  SetModified(TRUE);
}

BOOL KvtMgr::ReadBinary(CFile* file, int* error, HxProgress* progress) { return ReadFile(file, error, progress); }

BOOL KvtMgr::WriteBinary(CFile* file, int* error, HxProgress* progress) { return _Write(file, error, progress, -1); }

int KvtMgr::ReadFile(CFile* file, int* error, HxProgress* progress) {
  SetError(error, 0);
  if (!file) return 0;
  try {
    const uint64_t p0 = file->GetPosition();
    ObjectFileHeader block;
    int code = 0;
    if (!block.Read(file, &code)) {
      // Older project forms are not read by this build.
      file->Seek(static_cast<int64_t>(p0), CFile::begin);
      SetError(error, code);
      return 0;
    }
    if (block.m_nKind != kObjectKindMgr || block.m_nVersion < ObjectFileHeader::kVersion) {
      file->Seek(static_cast<int64_t>(p0), CFile::begin);
      SetError(error, kPrjErrKind);
      return 0;
    }
    _MGRHEADER head;
    if (!DocReadExact(file, &head, sizeof head) || head.nSize != static_cast<int32_t>(sizeof head)) {
      file->Seek(static_cast<int64_t>(p0), CFile::begin);
      SetError(error, kPrjErrShort);
      return 0;
    }
    file->Seek(static_cast<int64_t>(p0), CFile::begin);
    if (head.nMode == 1) {
      // A network-linked stub: its remote data cannot be obtained in this build.
      SetError(error, kPrjErrShort);
      return 0;
    }
    if (head.nMode != 0) return 0;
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
