// The binary image of a display mode (object kind 13): the current form is
// written; the current and the version-6 forms are read, and data without an
// object file header goes to the oldest forms.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

#include "doc/BlockFile.h"
#include "doc/DocError.h"
#include "doc/ObjectFileHeader.h"
#include "doc/ObjectFileHeaderV6.h"
#include "project/KvtDispMode.h"
#include "util/HxFileBase.h"

namespace {

#pragma pack(push, 1)
// Sixteen leading bytes and 16 pointers of 16 bytes each make the 272 bytes. The packing and the
// order of the members are the file format, so a new block has to come out of the reserved
// pointers.
struct DispModeHead {
  int32_t Size;
  uint8_t Reserved4[12];
  _FILEPTR_S Title;
  _FILEPTR_S Mode;
  _FILEPTR_S Layers;  // the descriptor table of the per-layer records
  _FILEPTR_S Order;
  _FILEPTR_S Reserved80[12];
};
#pragma pack(pop)
static_assert(sizeof(DispModeHead) == 272, "the display-mode head is 272 bytes");

constexpr int32_t kHeadSize = 272;

// The pinned time holds for the calling thread only and stays in force for each later write until
// a negative value clears it.
thread_local std::optional<int64_t> t_pinnedTime;

// Offsets in the image count from its first byte and not from the start of the file, so an image
// can be embedded anywhere.
uint64_t Here(CFile* file, uint64_t base) { return file->GetPosition() - base; }

void SetError(int* error, int code) {
  if (error) *error = code;
}

}  // namespace

void KvtDispModePinWriteTime(int64_t seconds) {
  if (seconds < 0)
    t_pinnedTime.reset();
  else
    t_pinnedTime = seconds;
}

BOOL KvtDispMode::WriteImage(CFile* file, unsigned flags) {
  // The modified state is cleared only after a complete write; a failed one leaves the mode marked
  // as changed.
  if (!WriteImageKeepingState(file, flags)) return FALSE;
  SetModified(FALSE);
  return TRUE;
}

BOOL KvtDispMode::WriteImageKeepingState(CFile* file, unsigned flags) {
  if (!file) return FALSE;
  try {
    const uint64_t base = file->GetPosition();
    ObjectFileHeader header(kObjectKindDispMode);
    if (t_pinnedTime) header.PinWriteTime(*t_pinnedTime);
    if (!header.Write(file)) return FALSE;
    const uint64_t headAt = file->GetPosition();
    // The head is written twice: here as a placeholder that reserves its 272 bytes, and at the end
    // with the lengths and offsets that are known only by then.
    DispModeHead head{};
    head.Size = kHeadSize;
    file->Write(&head, sizeof head);
    WriteFilePtrSString(file, &head.Title, m_strTitle, base, 0);
    head.Mode = {kDispModeRecordSize, kDispModeRecordSize, static_cast<int64_t>(Here(file, base))};
    file->Write(&m_Mode, sizeof m_Mode);

    if ((flags & kDispModeLayers) && !m_LayerDispModes.empty()) {
      const uint64_t tableAt = file->GetPosition();
      std::vector<_FILEPTR_S> table(m_LayerDispModes.size());
      const unsigned tableBytes = static_cast<unsigned>(table.size() * sizeof(_FILEPTR_S));
      // The table goes out empty first to reserve its place ahead of the records. Writing each
      // record fills its entry, and the finished table is then written over the same spot.
      file->Write(table.data(), tableBytes);
      for (size_t i = 0; i < table.size(); ++i) WriteFilePtrSObject(file, &table[i], &m_LayerDispModes[i], base, 0);
      const uint64_t end = file->GetPosition();
      file->Seek(static_cast<int64_t>(tableAt), CFile::begin);
      file->Write(table.data(), tableBytes);
      file->Seek(static_cast<int64_t>(end), CFile::begin);
      // The length covers the table and the records behind it, while the count is the number of
      // records. Three records have a table of 48 bytes, and the length is 48 plus their blocks.
      head.Layers = {static_cast<int32_t>(end - tableAt), static_cast<int32_t>(table.size()),
                     static_cast<int64_t>(tableAt - base)};
    }
    if ((flags & kDispModeDrawOrder) && !m_DrawOrder.empty()) {
      const int32_t n = static_cast<int32_t>(m_DrawOrder.size());
      // An entry takes 4 bytes, so five entries give length 20 and count 5. An empty order leaves
      // the pointer zero, which reads back as an empty list.
      head.Order = {4 * n, n, static_cast<int64_t>(Here(file, base))};
      file->Write(m_DrawOrder.data(), static_cast<unsigned>(4 * n));
    }
    const uint64_t end = file->GetPosition();
    file->Seek(static_cast<int64_t>(headAt), CFile::begin);
    file->Write(&head, sizeof head);
    // The file is left behind the image, so the caller can go on writing there.
    file->Seek(static_cast<int64_t>(end), CFile::begin);
  } catch (const CFileException&) {
    // File and memory exceptions end here as FALSE; other exceptions pass through to the caller.
    return FALSE;
  } catch (const CMemoryException&) {
    return FALSE;
  }
  return TRUE;
}

BOOL KvtDispMode::ReadImage(CFile* file, int* error, HxProgress* progress, unsigned flags) {
  if (!file) return SetError(error, KvtErrRead), FALSE;
  const uint64_t start = file->GetPosition();
  ObjectFileHeader header;
  int headerError = 0;
  const bool readable = header.Read(file, &headerError) != 0;
  // Data goes on to the older readers when the header cannot be read, names another object kind or
  // has a lower version. Each of them expects to begin at the first byte, hence the seek back.
  if (!readable || header.m_nKind != kObjectKindDispMode || header.m_nVersion < ObjectFileHeader::kVersion) {
    // The error is set before the fallback and cleared only if that succeeds, so a failing older
    // reader need not report one itself.
    SetError(error, KvtErrRead);
    file->Seek(static_cast<int64_t>(start), CFile::begin);
    const BOOL ok = readable ? ReadLegacy(file, error, progress) : ReadImageV6(file, error, progress, flags);
    if (ok) SetError(error, 0);
    return ok;
  }
  return ReadCurrentOrV6(file, start, error, flags, false);
}

BOOL KvtDispMode::ReadImageV6(CFile* file, int* error, HxProgress* progress, unsigned flags) {
  if (!file) return SetError(error, KvtErrRead), FALSE;
  const uint64_t start = file->GetPosition();
  // Without the version-6 prologue the data is handed to the oldest reader, again with the error
  // set in advance.
  if (!ReadSectionPrologueV6OrRewind(file, start, kObjectKindDispMode)) {
    SetError(error, KvtErrRead);
    const BOOL ok = ReadLegacy(file, error, progress);
    if (ok) SetError(error, 0);
    return ok;
  }
  return ReadCurrentOrV6(file, start, error, flags, true);
}

// Everything after the object file header; offsets count from its first byte.
BOOL KvtDispMode::ReadCurrentOrV6(CFile* file, uint64_t base, int* error, unsigned flags, bool v6) {
  DispModeHead head;
  if (!DocReadExact(file, &head, sizeof head)) return SetError(error, KvtErrRead), FALSE;
  // Up to this check no member has changed, so a bad head leaves the mode as it was. From here on
  // a damaged part is dropped while the read still succeeds.
  if (head.Size != kHeadSize) return SetError(error, KvtErrBadBlock), FALSE;

  m_strTitle.clear();
  if (head.Title.count > 0 && head.Title.length > 0) {
    if (v6)
      ReadFilePtrSStringV6(file, &head.Title, m_strTitle, base, 0);
    else
      ReadFilePtrSString(file, &head.Title, m_strTitle, base, 0);
  }
  _DISPMODE mode;
  // The record is read into a local and taken over only when complete; otherwise the mode keeps
  // its present values.
  if (head.Mode.length == kDispModeRecordSize && DocSeekBlock(file, base, head.Mode.offset, sizeof mode) &&
      DocReadExact(file, &mode, sizeof mode))
    m_Mode = mode;

  // The list is emptied even when the flags leave the layers out, so no records of the former
  // contents remain.
  m_LayerDispModes.clear();
  const _FILEPTR_S& layers = head.Layers;
  if ((flags & kDispModeLayers) && layers.count > 0 &&
      DocSeekBlock(file, base, layers.offset, static_cast<uint64_t>(layers.count) * sizeof(_FILEPTR_S))) {
    std::vector<_FILEPTR_S> table(static_cast<size_t>(layers.count));
    if (DocReadExact(file, table.data(), table.size() * sizeof(_FILEPTR_S))) {
      // Records may share bytes in a damaged image: the records read together
      // never take more bytes than the file holds.
      const uint64_t total = file->GetLength();
      // In a file of 1000 bytes with entries of 600, 600 and 300, the second would bring the sum
      // to 1200 and is skipped; the third brings it to 900 and is read.
      uint64_t taken = 0;
      // Every record block takes at least the older head.
      m_LayerDispModes.reserve(std::min<size_t>(table.size(), total / LayerDispMode::kHeadSizeV6));
      for (const _FILEPTR_S& entry : table) {
        if (entry.length <= 0 || taken + static_cast<uint64_t>(entry.length) > total) continue;
        taken += static_cast<uint64_t>(entry.length);
        LayerDispMode record;
        const int read = v6 ? ReadFilePtrSObjectV6(file, &entry, &record, base, 0)
                            : ReadFilePtrSObject(file, &entry, &record, base, 0);
        // A record that cannot be read is left out, so positions in the list may differ from those
        // in the table.
        if (read) m_LayerDispModes.push_back(std::move(record));
      }
    }
  }
  m_DrawOrder.clear();
  const _FILEPTR_S& order = head.Order;
  if ((flags & kDispModeDrawOrder) && order.count > 0 &&
      DocSeekBlock(file, base, order.offset, static_cast<uint64_t>(order.count) * sizeof(_KvtPaintDrawOrder))) {
    std::vector<_KvtPaintDrawOrder> entries(static_cast<size_t>(order.count));
    // The swap happens only after a full read; a short one leaves the order empty.
    if (DocReadExact(file, entries.data(), entries.size() * sizeof(_KvtPaintDrawOrder))) m_DrawOrder.swap(entries);
  }
  SetModified(FALSE);
  SetError(error, 0);
  return TRUE;
}
