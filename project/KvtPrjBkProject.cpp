// Nested background projects: the record that stores one in its parent's
// project file, by a path relative to the parent or embedded as a complete
// project block, with its visibility, scale-display block and display modes.
// At most three nested reads run inside one another on a thread, and a
// nested project's own background projects are never read.
#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "project/KvtMgr.h"
#include "project/KvtPrjFile.h"
#include "project/KvtPrjMember.h"
#include "project/KvtPrjStore.h"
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

// The display-mode table of a record with its images, kept as bytes in the
// nested project's store (under this pseudo entry) until display modes are
// read by their class.
constexpr int kKeptBkDispModes = -29;

std::u16string ParentPath(const KvtMgr& parent) {
  const std::u16string io = parent.GetLastIoPath();
  return io.empty() ? parent.GetPathName() : io;
}

void KeepDispModes(CFile* file, uint64_t base, const _FILEPTR_S& entry, KvtMgr& project) {
  if (entry.count <= 0 || entry.length <= 0 || entry.offset <= 0 ||
      !DocSeekBlock(file, base, entry.offset, static_cast<uint64_t>(entry.length)))
    return;
  KvtPrjKeptSection kept;
  kept.nEntry = kKeptBkDispModes;
  kept.nCount = entry.count;
  kept.nOffset = entry.offset;
  kept.bytes.resize(static_cast<size_t>(entry.length));
  if (DocReadExact(file, kept.bytes.data(), kept.bytes.size())) project.PrjStore().Keep(std::move(kept));
}

// Writes the kept display-mode table at the position (its member offsets
// moved with it) and fills the entry.
void WriteDispModes(CFile* file, uint64_t base, _FILEPTR_S& entry, const KvtMgr& project,
                    const KvtPrjStore* store) {
  const KvtPrjKeptSection* kept = store ? store->FindKept(kKeptBkDispModes) : nullptr;
  if (!kept) return;
  entry.count = kept->nCount;
  entry.offset = static_cast<int64_t>(file->GetPosition() - base);
  entry.length = static_cast<int32_t>(kept->bytes.size());
  std::vector<uint8_t> bytes = kept->bytes;
  const int64_t shift = entry.offset - kept->nOffset;
  const size_t members = std::min(static_cast<size_t>(kept->nCount), bytes.size() / sizeof(_FILEPTR_S));
  for (size_t i = 0; shift && i < members; ++i) {
    _FILEPTR_S member;
    std::memcpy(&member, bytes.data() + i * sizeof member, sizeof member);
    if (member.offset > 0) member.offset += shift;
    std::memcpy(bytes.data() + i * sizeof member, &member, sizeof member);
  }
  (void)project;
  file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

}  // namespace

int KvtMgr::WriteBkProject(CFile* file, KvtMgr* project) {
  const uint64_t base = file->GetPosition();
  _BKMGRHEADER head{};
  head.nSize = sizeof head;
  file->Write(&head, sizeof head);
  head.nVisible = project->IsVisible();
  const std::u16string path = project->GetPathName();
  if (path.empty()) {
    head.fp[kBkEmbedded].count = 1;
    head.fp[kBkEmbedded].offset = static_cast<int64_t>(file->GetPosition() - base);
    project->WriteBinary(file, nullptr, nullptr);
    head.fp[kBkEmbedded].length =
        static_cast<int32_t>(static_cast<int64_t>(file->GetPosition() - base) - head.fp[kBkEmbedded].offset);
  } else {
    const std::u16string parent = ParentPath(*this);
    const std::u16string stored = parent.empty() ? path : HxRelativePath(parent.c_str(), 0, path.c_str(), 0);
    WriteFilePtrSString(file, &head.fp[kBkPath], stored, base, 0);
  }
  head.fp[kBkScale] = _FILEPTR_S{12, 1, static_cast<int64_t>(file->GetPosition() - base)};
  file->Write(project->GetBkStatus(), 12);
  WriteDispModes(file, base, head.fp[kBkDispModes], *project, project->m_pPrjStore.get());
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(base), CFile::begin);
  file->Write(&head, sizeof head);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
  project->SetModified(0);
  return 1;
}

KvtMgr* KvtMgr::ReadBkProject(CFile* file, KvtFileStatus& status) {
  status.nKind = 1;
  if (t_bkReads >= kMaxBkReads) return nullptr;
  const uint64_t base = file->GetPosition();
  _BKMGRHEADER head;
  if (!DocReadExact(file, &head, sizeof head) || head.nSize != static_cast<int32_t>(sizeof head)) return nullptr;
  ++t_bkReads;
  KvtMgr* result = nullptr;
  if (head.fp[kBkNet].count >= 1) {
    // The network form needs the project's network source, which this
    // build does not fetch: nothing is placed.
  } else if (head.fp[kBkPath].count > 0) {
    std::u16string stored;
    if (ReadFilePtrSString(file, &head.fp[kBkPath], stored, base, 0) > 0) {
      result = new KvtMgr(nullptr, 1);
      result->KvtBase::SetMgr(this);
      KvtPrjResolveReference(*this, stored, false, status);
      int error = 0;
      if (KvtPrjMayOpen(status.strRealPath, &error) && result->LoadFile(status.strRealPath, &error, nullptr)) {
        status.bLoaded = 1;
        status.nLockResult = 1;
      }
      status.nError = error;
      result->SetPathName(status.strRealPath);
    }
  } else if (head.fp[kBkEmbedded].count > 0 && head.fp[kBkEmbedded].offset > 0 &&
             DocSeekBlock(file, base, head.fp[kBkEmbedded].offset, 0)) {
    result = new KvtMgr(nullptr, 1);
    result->ReadBinary(file, &status.nError, nullptr);
  }
  --t_bkReads;
  if (!result) return nullptr;
  uint8_t scale[12];
  if (head.fp[kBkScale].count > 0 && DocSeekBlock(file, base, head.fp[kBkScale].offset, sizeof scale) &&
      DocReadExact(file, scale, sizeof scale))
    result->SetBkStatus(scale);
  KeepDispModes(file, base, head.fp[kBkDispModes], *result);
  result->KvtBase::SetMgr(this);
  result->GetDbFolder()->SetKind(1);
  result->SetVisible(head.nVisible);
  result->SetModified(0);
  return result;
}
