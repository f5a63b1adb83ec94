// Nested background projects of the version 6 project file: a 64-byte head
// and five short entries, then a project given by path (read from its own
// file) or by a network source, with its display modes and scale-display
// record. Offsets count from the record's first byte.
#include <memory>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/ObjectFileHeaderV6.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjBkProject.h"
#include "project/io/KvtPrjLegacy.h"
#include "project/io/KvtPrjMember.h"
#include "project/KvtPrjStore.h"
#include "project/io/ProjectFile.h"
#include "net/filesvc/NetConnectParams.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"

namespace {

// Mask of a nested project's read: everything but its own nested projects.
constexpr int kNestedMask = static_cast<int>(0xFF7FFFFFu);

// Fields of the record's head (_ITEMHEAD::v).
enum : int { kBkVisible = 0, kBkModeCount = 1, kBkNetForm = 3, kBkScaleOffset = 4 };
bool ReadEntryString(CFile* file, uint64_t base, const _FILEPTR_S& entry, std::u16string& text, int flags) {
  text.clear();
  return entry.count > 0 && ReadFilePtrSStringV6(file, &entry, text, base, flags) > 0;
}

// The display modes of the record: a table of `count` short entries at the
// file position; item 0 becomes the default display mode.
void ReadBkDispModes(CFile* file, uint64_t base, int32_t count, KvtMgr& project) {
  if (count <= 0 || static_cast<uint64_t>(count) * sizeof(_FILEPTR_S) > DocRemaining(file)) return;
  std::vector<_FILEPTR_S> table(static_cast<size_t>(count));
  if (!DocReadExact(file, table.data(), table.size() * sizeof(_FILEPTR_S))) return;
  project.ClearDispModes(1);
  for (size_t i = 0; i < table.size(); ++i) {
    if (!KvtPrjSeek(file, base, table[i].offset)) continue;
    auto mode = std::make_unique<KvtDispMode>();
    if (mode->ReadBinary(file, nullptr, nullptr)) KvtPrjPlaceDispMode(project, std::move(mode), i == 0);
  }
  KvtPrjDispModesRead(project);
}

}  // namespace

KvtMgr* KvtPrjReadBkProjectV6(KvtMgr& owner, CFile* file, KvtFileStatus& status) {
  if (!file) return nullptr;
  const uint64_t base = file->GetPosition();
  _ITEMHEAD head{};
  _FILEPTR_S entries[5] = {};
  if (!DocReadExact(file, &head, sizeof head) || head.nSize != static_cast<int32_t>(sizeof head) ||
      !DocReadExact(file, entries, sizeof entries))
    return nullptr;
  std::unique_ptr<KvtMgr> project;
  if (head.v[kBkNetForm] == 1) {
    project = std::make_unique<KvtMgr>(nullptr, 1);
    NetConnectParams* params = project->GetNetConnectParams(1);
    ReadEntryString(file, base, entries[0], params->m_strUrl, 0);
    ReadEntryString(file, base, entries[1], params->m_strUserName, kBlockScrambled);
    ReadEntryString(file, base, entries[2], params->m_strPasswd, kBlockScrambled);
    ReadEntryString(file, base, entries[3], params->m_strOrgPath, kBlockScrambled);
    project->KvtBase::SetMgr(&owner);
    const uint64_t back = file->GetPosition();
    CFile* remote = project->OpenNetFile(nullptr, 0, nullptr);
    if (!remote) return nullptr;
    KvtPrjReadNested(*project, remote);
    file->Seek(static_cast<int64_t>(back), CFile::begin);
  } else {
    std::u16string stored;
    if (!ReadEntryString(file, base, entries[0], stored, 0)) return nullptr;
    const KvtResolvedPath resolved = KvtPrjResolveReference(owner, stored, false, status);
    project = std::make_unique<KvtMgr>(nullptr, 1);
    project->KvtBase::SetMgr(&owner);
    const uint64_t back = file->GetPosition();
    if (const NetConnectParams* source = owner.GetNetConnectParams(0)) {
      CFile* remote = owner.OpenNetFile(status.strRealPath.c_str(), 0, nullptr);
      if (!remote) return nullptr;
      project->GetNetConnectParams(1)->CopyFrom(*source);
      KvtPrjReadNested(*project, remote);
    } else {
      int error = 0;
      if (KvtPrjMayOpen(resolved, &error))
        if (CFile* local = KvtPrjOpenResolved(resolved)) KvtPrjReadNested(*project, local);
      project->SetPathName(status.strRealPath);
    }
    file->Seek(static_cast<int64_t>(back), CFile::begin);
  }
  ReadBkDispModes(file, base, head.v[kBkModeCount], *project);
  uint8_t scale[12];
  if (head.v[kBkScaleOffset] > 0 && DocSeekBlock(file, base, head.v[kBkScaleOffset], sizeof scale) &&
      DocReadExact(file, scale, sizeof scale))
    project->SetBkStatus(scale);
  project->KvtBase::SetMgr(&owner);
  project->GetDbFolder()->SetKind(1);
  project->SetVisible(head.v[kBkVisible]);
  project->SetModified(0);
  return project.release();
}

void KvtPrjReadNested(KvtMgr& project, CFile* opened) {
  std::unique_ptr<CFile> file(opened);
  try {
    file->SeekToBegin();
    int error = 0;
    KvtPrjRead(project, file.get(), &error, nullptr, kNestedMask, 0);
  } catch (const CFileException&) {
  }
}
