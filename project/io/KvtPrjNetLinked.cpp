// Network-linked projects: downloading the remote data of the source, and
// writing and reading the stub form.
#include "project/io/KvtPrjNetLinked.h"

#include <memory>

#include "doc/KvtFileReplace.h"
#include "net/filesvc/NetConnectParams.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjLegacy.h"
#include "project/io/ProjectFile.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"

// The local file is removed again on each failure after its name is made, so `out` is set only
// once the whole copy is done and closed.
int64_t KvtPrjDownloadNetFile(KvtMgr& project, const char16_t* path, std::u16string& out, int flags,
                              HxProgress* progress) {
  out.clear();
  std::unique_ptr<CFile> remote(project.OpenNetFile(path, flags, progress));
  if (!remote) return 0;
  // A null path takes the file name from the source's OrgPath; a path without a name part, such as
  // one ending in a separator, gives "download".
  const std::u16string name = HxPathParts(path ? path : project.GetNetConnectParams(0)->m_strOrgPath.c_str()).GetFileName();
  const std::u16string local = KvtMakeTempFileFor(name.empty() ? std::u16string(u"download") : name, true);
  if (local.empty()) return 0;
  std::unique_ptr<CFile> copy(HxOpenWriteFile(local.c_str()));
  if (!copy) {
    KvtRemoveFile(local);
    return 0;
  }
  const uint64_t length = remote->GetLength();
  remote->SeekToBegin();
  BOOL copied = FALSE;
  try {
    copied = HxCopyFileData(remote.get(), copy.get(), length);
    // Closing belongs inside the try: an error that shows only when the file is closed still
    // counts as a failed copy.
    copy->Close();
  } catch (const CFileException&) {
    copied = FALSE;
  }
  copy.reset();
  if (!copied) {
    KvtRemoveFile(local);
    return 0;
  }
  out = local;
  return static_cast<int64_t>(length);
}

int KvtPrjWriteNetLinked(KvtMgr& project, CFile* file, int* error, HxProgress* progress, int mask) {
  KvtPrjSetError(error, 0);
  // The network source is checked before the first byte is written, so a project without one
  // leaves the file untouched.
  NetConnectParams* params = project.GetNetConnectParams(0);
  if (!file || !params) return 0;
  try {
    return KvtPrjWriteStub(project, file, error, progress, static_cast<uint32_t>(mask));
  } catch (const CFileException&) {
    KvtPrjSetError(error, kPrjErrWrite);
    return 0;
  }
}

int KvtPrjReadNetLinked(KvtMgr& project, CFile* file, int* error, HxProgress* progress) {
  KvtPrjSetError(error, 0);
  if (!file) return 0;
  const uint64_t p0 = file->GetPosition();
  // The stub is read first because it names the network source that OpenNetFile needs for its null
  // path.
  if (!KvtPrjRead(project, file, error, progress, 0, 0)) return 0;
  std::unique_ptr<CFile> remote(project.OpenNetFile(nullptr, 0, progress));
  if (!remote) {
    KvtPrjSetError(error, kPrjErrShort);
    return 0;
  }
  remote->SeekToBegin();
  const int ok = KvtPrjRead(project, remote.get(), error, progress, -1, 0);
  remote.reset();
  if (!ok) return 0;
  if (!project.IsNetSession()) {
    // The local sections can only be laid over the remote data after it has been read, so the stub
    // is read a second time from p0. Its error goes to a variable of its own and its result is
    // ignored: when this pass fails, the remote project still counts as loaded.
    file->Seek(static_cast<int64_t>(p0), CFile::begin);
    int overlay = 0;
    KvtPrjRead(project, file, &overlay, progress, kPrjStubLocalMask, 0);
  }
  return 1;
}
