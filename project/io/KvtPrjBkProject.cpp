// Nested background projects: the record that stores one in its parent's
// project file, by its network source, by a path relative to the parent or
// embedded as a complete project block, with its visibility, scale-display block and display modes.
// At most three nested reads run inside one another on a thread, and a
// nested project's own background projects are never read.
#include <memory>
#include <vector>

#include "doc/BlockFile.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/dispmode/ProjectDispModes.h"
#include "project/io/KvtPrjBkProject.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjMember.h"
#include "project/io/ProjectFile.h"
#include "net/filesvc/NetConnectParams.h"
#include "util/HxFileBase.h"
#include "util/HxFileSearch.h"
#include "util/HxPath.h"

namespace {

#pragma pack(push, 4)
struct _BKMGRHEADER {
  int32_t nSize;  // 352
  uint8_t reserved1[12];
  int32_t nVisible;
  uint8_t reserved2[76];
  _FILEPTR_S fp[16];
};
#pragma pack(pop)
static_assert(sizeof(_BKMGRHEADER) == 352, "_BKMGRHEADER is stored as 352 bytes");

enum : int { kBkNet = 0, kBkPath = 1, kBkScale = 2, kBkDispModes = 3, kBkEmbedded = 4 };
constexpr int kMaxBkReads = 3;
thread_local int t_bkReads = 0;

std::u16string ParentPath(const KvtMgr& parent) {
  const std::u16string io = parent.GetLastIoPath();
  return io.empty() ? parent.GetPathName() : io;
}

// Reads the display-mode table of a record into the nested project: every
// display mode it held is replaced; item 0 is applied to its layers and
// becomes its default display mode (per-layer records included), the others
// join its display-mode tree. An item that cannot be read is left out.
void ReadDispModes(CFile* file, uint64_t base, const _FILEPTR_S& entry, KvtMgr& project) {
  if (entry.count <= 0 || entry.offset <= 0 ||
      !DocSeekBlock(file, base, entry.offset, static_cast<uint64_t>(entry.count) * sizeof(_FILEPTR_S)))
    return;
  std::vector<_FILEPTR_S> table(static_cast<size_t>(entry.count));
  if (!DocReadExact(file, table.data(), table.size() * sizeof(_FILEPTR_S))) return;
  project.ClearDispModes(1);
  for (size_t i = 0; i < table.size(); ++i) {
    const _FILEPTR_S& item = table[i];
    if (item.offset <= 0 || !DocSeekBlock(file, base, item.offset, 0)) continue;
    auto mode = std::make_unique<KvtDispMode>();
    if (!mode->ReadBinary(file, nullptr, nullptr)) continue;
    if (i == 0) {
      mode->Apply(&project, 1);
      project.GetDispMode()->CopyFrom(mode.get());
    } else {
      project.AddDispMode(mode.release(), 0);
    }
  }
  project.GetDispModeFolder()->SetModified(0, 1, 9999);
  project.GetDispMode()->SetModified(FALSE);
}

// Writes the display-mode table at the position and fills the entry: item 0
// the nested project's default display mode, captured from its layers now,
// then its display modes in tree order, all embedded.
void WriteDispModes(CFile* file, uint64_t base, _FILEPTR_S& entry, KvtMgr& project) {
  std::vector<KvtDispMode*> modes;
  project.GetDispModeFolder()->CollectAll(modes);
  KvtPrjCaptureDefaultDispMode(project);
  modes.insert(modes.begin(), project.GetDispMode());
  const uint64_t tableAt = file->GetPosition();
  std::vector<_FILEPTR_S> table(modes.size());
  entry.count = static_cast<int32_t>(table.size());
  entry.offset = static_cast<int64_t>(tableAt - base);
  file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR_S)));
  for (size_t i = 0; i < modes.size(); ++i) {
    const uint64_t at = file->GetPosition();
    modes[i]->WriteBinary(file, nullptr, nullptr);
    table[i] = _FILEPTR_S{static_cast<int32_t>(file->GetPosition() - at), 1, static_cast<int64_t>(at - base)};
  }
  const uint64_t end = file->GetPosition();
  entry.length = static_cast<int32_t>(end - tableAt);
  file->Seek(static_cast<int64_t>(tableAt), CFile::begin);
  file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR_S)));
  file->Seek(static_cast<int64_t>(end), CFile::begin);
  project.GetDispModeFolder()->SetModified(0, 0, 9999);
  project.GetDispMode()->SetModified(FALSE);
}

}  // namespace

int KvtPrjWriteBkProject(KvtMgr& owner, CFile* file, KvtMgr* project) {
  const uint64_t base = file->GetPosition();
  _BKMGRHEADER head{};
  head.nSize = sizeof head;
  file->Write(&head, sizeof head);
  head.nVisible = project->IsVisible();
  const std::u16string path = project->GetPathName();
  if (NetConnectParams* source = project->GetNetConnectParams(0)) {
    const uint64_t at = file->GetPosition();
    source->Write(file);
    head.fp[kBkNet] = _FILEPTR_S{static_cast<int32_t>(file->GetPosition() - at), 1, static_cast<int64_t>(at - base)};
  } else if (path.empty()) {
    head.fp[kBkEmbedded].count = 1;
    head.fp[kBkEmbedded].offset = static_cast<int64_t>(file->GetPosition() - base);
    project->WriteBinary(file, nullptr, nullptr);
    head.fp[kBkEmbedded].length =
        static_cast<int32_t>(static_cast<int64_t>(file->GetPosition() - base) - head.fp[kBkEmbedded].offset);
  } else {
    const std::u16string parent = ParentPath(owner);
    const std::u16string stored = parent.empty() ? path : HxRelativePath(parent.c_str(), 0, path.c_str(), 0);
    WriteFilePtrSString(file, &head.fp[kBkPath], stored, base, 0);
  }
  head.fp[kBkScale] = _FILEPTR_S{12, 1, static_cast<int64_t>(file->GetPosition() - base)};
  file->Write(project->GetBkStatus(), 12);
  WriteDispModes(file, base, head.fp[kBkDispModes], *project);
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(base), CFile::begin);
  file->Write(&head, sizeof head);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
  project->SetModified(0);
  return 1;
}

KvtMgr* KvtPrjReadBkProject(KvtMgr& owner, CFile* file, KvtFileStatus& status) {
  status.nKind = 1;
  if (t_bkReads >= kMaxBkReads) return nullptr;
  const uint64_t base = file->GetPosition();
  _BKMGRHEADER head;
  if (!DocReadExact(file, &head, sizeof head) || head.nSize != static_cast<int32_t>(sizeof head)) return nullptr;
  ++t_bkReads;
  std::unique_ptr<KvtMgr> result;
  if (head.fp[kBkNet].count >= 1) {
    // By its network source: nothing is placed when the remote data cannot be had.
    auto remote = std::make_unique<KvtMgr>(nullptr, 1);
    if (head.fp[kBkNet].offset > 0 && DocSeekBlock(file, base, head.fp[kBkNet].offset, 0) &&
        remote->GetNetConnectParams(1)->Read(file, head.fp[kBkNet].length)) {
      remote->KvtBase::SetMgr(&owner);
      if (CFile* opened = remote->OpenNetFile(nullptr, 0, nullptr)) {
        KvtPrjReadNested(*remote, opened);
        status.bLoaded = 1;
        result = std::move(remote);
      }
    }
  } else if (head.fp[kBkPath].count > 0) {
    std::u16string stored;
    if (ReadFilePtrSString(file, &head.fp[kBkPath], stored, base, 0) > 0) {
      result = std::make_unique<KvtMgr>(nullptr, 1);
      result->KvtBase::SetMgr(&owner);
      const KvtResolvedPath resolved = KvtPrjResolveReference(owner, stored, false, status);
      if (const NetConnectParams* source = owner.GetNetConnectParams(0)) {
        // A parent behind a network source has its nested files there too.
        if (CFile* opened = owner.OpenNetFile(status.strRealPath.c_str(), 0, nullptr)) {
          result->GetNetConnectParams(1)->CopyFrom(*source);
          KvtPrjReadNested(*result, opened);
          result->SetPathName(status.strRealPath);
          status.bLoaded = 1;
        } else {
          result.reset();
        }
      } else {
        int error = 0;
        if (KvtPrjMayOpen(resolved, &error) && KvtPrjLoadResolved(*result, resolved, &error)) {
          status.bLoaded = 1;
          status.nLockResult = 1;
        }
        status.nError = error;
        result->SetPathName(status.strRealPath);
      }
    }
  } else if (head.fp[kBkEmbedded].count > 0 && head.fp[kBkEmbedded].offset > 0 &&
             DocSeekBlock(file, base, head.fp[kBkEmbedded].offset, 0)) {
    result = std::make_unique<KvtMgr>(nullptr, 1);
    result->ReadBinary(file, &status.nError, nullptr);
  }
  --t_bkReads;
  if (!result) return nullptr;
  uint8_t scale[12];
  if (head.fp[kBkScale].count > 0 && DocSeekBlock(file, base, head.fp[kBkScale].offset, sizeof scale) &&
      DocReadExact(file, scale, sizeof scale))
    result->SetBkStatus(scale);
  ReadDispModes(file, base, head.fp[kBkDispModes], *result);
  result->KvtBase::SetMgr(&owner);
  result->GetDbFolder()->SetKind(1);
  result->SetVisible(head.nVisible);
  result->SetModified(0);
  return result.release();  // the caller owns the project
}
