/*
 * Fixes the order of a project block's sections and carries some of them through a load and save
 * as raw bytes. Reading copies a section into the store with its count and its offset from the
 * block start. Writing puts those bytes at the file's current position, fills the header entry and
 * moves the offsets in the section's member table by the distance the section travelled. The store
 * holds at most one section per entry, so a later read replaces an earlier one.
 */
#include "project/io/KvtPrjSections.h"

#include <algorithm>
#include <cstring>

#include "doc/BlockFile.h"
#include "project/io/KvtPrjFile.h"
#include "project/KvtPrjStore.h"
#include "util/HxFileBase.h"
#include "util/HxLog.h"

namespace {

// Entries that share a mask bit are chosen together, such as a list and its tree.
constexpr KvtPrjSectionInfo kOrder[] = {
    {kPrjTitle, 0, false},
    {kPrjLayers, kPrjMaskLayers, false},
    {kPrjLayerTree, kPrjMaskLayers, false},
    {kPrjRenderParams, kPrjMaskRenderParams, false},
    {kPrjRenderParamsTree, kPrjMaskRenderParams, false},
    {kPrjDispModes, kPrjMaskDispModes, false},
    {kPrjPalette, kPrjMaskPalette, false},
    {kPrjSysEnv, kPrjMaskSysEnv, false},
    {kPrjDbs, kPrjMaskDbs, false},
    {kPrjDbTree, kPrjMaskDbs, false},
    {kPrjIndexMap, kPrjMaskIndexMap, true},
    {kPrjWai, kPrjMaskWai, false},
    {kPrjWaLine, kPrjMaskWaLine, true},
    {kPrjMemo, kPrjMaskMemo, false},
    {kPrjHMesh, kPrjMaskHMesh, false},
    {kPrjPictures, kPrjMaskPictures, false},
    {kPrjPictureTree, kPrjMaskPictures, false},
    {kPrjTin, kPrjMaskTin, false},
    {kPrjThumbnail, kPrjMaskThumbnail, true},
    {kPrjExtraRenderParams, kPrjMaskExtraRenderParams, true},
    {kPrjAliases, 0, false},
    {kPrjPrintInfos, kPrjMaskPrintInfos, false},
    {kPrjPrintInfoTree, kPrjMaskPrintInfos, false},
    {kPrjScript, kPrjMaskScript, false},
    {kPrjAreaMap, kPrjMaskAreaMap, false},
    {kPrjBlobs, kPrjMaskMaps, false},
    {kPrjNamedBlobs, kPrjMaskMaps, false},
    {kPrjQShape, kPrjMaskQShape, false},
    {kPrjBkProjects, kPrjMaskBkProjects, false},
    {kPrjBkProjectTree, kPrjMaskBkProjects, false},
    {kPrjNet, 0, false},
    {kPrjKeyList, kPrjMaskMemo, false},
    {kPrjStringMap, kPrjMaskMaps, false},
    {kPrjXmlObject, kPrjMaskMemo, false},
    {kPrjBookMarks, kPrjMaskBookMarks, false},
    {kPrjLink, kPrjMaskLink, false},
    {kPrjEShape, kPrjMaskEShape, false},
    {kPrjWms, kPrjMaskClients, false},
    {kPrjDbs2, kPrjMaskDbs, false},
    {kPrjAccess, 0, false},
    {kPrjWmts, kPrjMaskClients, false},
    {kPrjCjbk, kPrjMaskClients, false},
    {kPrjCjShapes, kPrjMaskClients, false},
    {kPrjDkShapes, kPrjMaskClients, false},
    {kPrjOverlays, kPrjMaskMaps, true},
};

// The end of a section whose entry gives no usable length: the next section
// that begins after it, else the end of the block's data.
int64_t NextSectionStart(const _MGRHEADER& header, int64_t offset, int64_t dataEnd) {
  int64_t end = dataEnd;
  // Entries need not be in file order, so all are scanned. With starts at 200, 500 and 900, the
  // section at 500 ends at 900; the strict comparison skips the section itself.
  for (const _FILEPTR& fp : header.fp)
    if (fp.offset > offset && fp.offset < end) end = fp.offset;
  return end;
}

}  // namespace

std::span<const KvtPrjSectionInfo> KvtPrjSectionOrder() { return kOrder; }

// An entry listed here has its leading _FILEPTR records adjusted when its kept bytes move; one
// left out is written unchanged.
bool KvtPrjEntryHasMemberTable(int entry) {
  switch (entry) {
    case kPrjDispModes: case kPrjPictures: case kPrjExtraRenderParams: case kPrjPrintInfos: case kPrjBkProjects:
    case kPrjWms: case kPrjWmts: case kPrjCjShapes: case kPrjDkShapes: case kPrjOverlays:
      return true;
    default:
      return false;
  }
}

int KvtPrjReadKept(CFile* file, uint64_t base, const _MGRHEADER& header, int entry, KvtPrjStore& store) {
  const _FILEPTR& fp = header.fp[entry];
  const uint64_t fileEnd = file->GetLength();
  if (fp.offset <= 0 || base + static_cast<uint64_t>(fp.offset) > fileEnd) {
    HxLogPrint(u"KvtMgr::_Read: section %d lies outside the file", entry);
    return 0;
  }
  const int64_t dataEnd = static_cast<int64_t>(fileEnd - base);
  int64_t length = fp.length;
  // A length that is missing or runs past the data is replaced, not refused: with data ending at
  // 2000, an offset of 1500 and a length of 800 fall back to the next start or 2000.
  if (length <= 0 || length > dataEnd - fp.offset) length = NextSectionStart(header, fp.offset, dataEnd) - fp.offset;
  KvtPrjKeptSection kept;
  kept.nEntry = entry;
  kept.nCount = fp.count;
  kept.nOffset = fp.offset;
  kept.bytes.resize(static_cast<size_t>(length));
  if (!DocSeekBlock(file, base, fp.offset, static_cast<uint64_t>(length)) ||
      !DocReadExact(file, kept.bytes.data(), kept.bytes.size())) {
    HxLogPrint(u"KvtMgr::_Read: section %d could not be read", entry);
    return 0;
  }
  // Reached only after a full read, so a failure leaves a section already in the store untouched.
  store.Keep(std::move(kept));
  return 1;
}

int KvtPrjWriteKept(CFile* file, uint64_t base, _MGRHEADER& header, int entry, const KvtPrjStore& store) {
  const KvtPrjKeptSection* kept = store.FindKept(entry);
  if (!kept) return 0;
  _FILEPTR& fp = header.fp[entry];
  fp = _FILEPTR{};
  fp.count = kept->nCount;
  fp.offset = static_cast<int64_t>(file->GetPosition() - base);
  fp.length = static_cast<int64_t>(kept->bytes.size());
  // The shift is applied to a copy: the stored bytes must keep matching nOffset, from which the
  // next save measures again.
  std::vector<uint8_t> bytes = kept->bytes;
  // A section read at 1000 and written at 1400 has a shift of 400, so a member at 1040 becomes
  // 1440.
  const int64_t shift = fp.offset - kept->nOffset;
  if (shift != 0 && KvtPrjEntryHasMemberTable(entry) && kept->nCount > 0) {
    // A count larger than the bytes can hold is cut to the whole records present.
    const size_t members = std::min(static_cast<size_t>(kept->nCount), bytes.size() / sizeof(_FILEPTR));
    for (size_t i = 0; i < members; ++i) {
      _FILEPTR member;
      std::memcpy(&member, bytes.data() + i * sizeof member, sizeof member);
      // Records without a positive offset point at nothing and stay as they are.
      if (member.offset <= 0) continue;
      member.offset += shift;
      std::memcpy(bytes.data() + i * sizeof member, &member, sizeof member);
    }
  }
  if (!bytes.empty()) file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  return 1;
}

// ---- the store -----------------------------------------------------------------------

const KvtPrjKeptSection* KvtPrjStore::FindKept(int entry) const {
  // The pointer returned refers into m_Kept, so don't hold it across Keep or DropKept.
  for (const KvtPrjKeptSection& s : m_Kept)
    if (s.nEntry == entry) return &s;
  return nullptr;
}

void KvtPrjStore::Keep(KvtPrjKeptSection section) {
  // Dropping first keeps entries unique, which FindKept relies on as it stops at the first match.
  DropKept(section.nEntry);
  m_Kept.push_back(std::move(section));
}

void KvtPrjStore::DropKept(int entry) {
  std::erase_if(m_Kept, [entry](const KvtPrjKeptSection& s) { return s.nEntry == entry; });
}
