// KvtDb: reading table images of the legacy form (496-byte header, 1116-byte
// head, narrow texts; read only). Images not in this form go on to the
// oldest reader.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbStoredSettings.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbRecords.h"
#include "db/io/KvtDbOldLegacy.h"
#include "db/io/KvtDbOldest.h"
#include "db/io/KvtDbFileParts.h"
#include "db/io/KvtDbOldValues.h"
#include "doc/BlockFile.h"
#include "doc/LegacyFileHeader.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "util/HxNotify.h"
#include "util/HxProgress.h"

namespace {

#pragma pack(push, 4)
// The unit of count depends on the entry: definitions for the fields, bytes for the title and the
// DAO block, 4-byte record numbers for the selection.
struct LegacyEntry {
  int32_t count;   // or a length
  int32_t offset;  // from the base
};
// The eight integers take 32 bytes, the font 60, the zero block 512 and the 64 entries of 8 bytes
// another 512, which gives 1116.
struct LegacyHead {
  int32_t nSize;  // 1116
  int32_t zero1[3];
  int32_t nLockField;
  int32_t nEditable;
  int32_t nLinkActive;
  int32_t nDispMode;
  uint8_t font[60];  // narrow LOGFONT
  uint8_t zero2[512];
  LegacyEntry entries[64];
};
#pragma pack(pop)
static_assert(sizeof(LegacyHead) == 1116, "the legacy table head is 1116 bytes");

// Reads `rows` legacy cells of w bytes from the file's position into rows
// row(0), row(1), ...; stops at the first incomplete cell.
template <typename Row>
void ReadLegacyCells(CFile* file, KvtDbField* f, int rows, int w, Row row) {
  const bool text = f->GetStorageType() == kFtString;
  const int storage = f->GetStorageType();
  // One buffer serves each cell in turn, so w must be positive; both callers pass over fields
  // without a width.
  std::vector<uint8_t> cell(static_cast<size_t>(w));
  for (int i = 0; i < rows && DocReadExact(file, cell.data(), cell.size()); ++i) {
    if (text) {
      f->SetStringValue(row(i), OldNarrowText(cell.data(), cell.size()).c_str());
    } else if (void* slot = f->GetSlot(row(i))) {
      // The slot is cleared first because the converters may write just part of it. A font face
      // record, for example, gets its head, color and font from the legacy cell, and any other
      // byte would keep what the slot held before.
      std::memset(slot, 0, static_cast<size_t>(f->GetValueSize()));
      ConvertLegacyValue(storage, slot, cell.data());
    }
  }
}

// Fixed offsets in the legacy DAO entry are from the base, like every entry.
int64_t At(uint64_t base, int32_t offset) { return static_cast<int64_t>(base) + offset; }

}  // namespace

// Reads the image in stages: header and head, fields, cells, links and caches, then settings.
// Later stages lean on earlier ones, since cell widths come from the fields and cache lengths from
// the record count. A failure after the head is accepted can leave the table partly filled.
BOOL ReadLegacy(KvtDb& table, CFile* file, int* error, HxProgress* progress, int flags) {
  NotifyLevelGuard quiet(0);
  if (!file) {
    if (error) *error = KvtErrRead;
    return FALSE;
  }
  const uint64_t base = file->GetPosition();
  // Goes back to the start and gives the oldest reader a try; the code passed in is reported only
  // if that reader declines too. It serves just the header and head checks, before anything is put
  // into the table.
  auto older = [&](int code) {
    file->Seek(static_cast<int64_t>(base), CFile::begin);
    int oldest = 0;
    if (ReadOldest(table, file, &oldest, progress)) {
      if (error) *error = 0;
      return TRUE;
    }
    if (error) *error = code;
    return FALSE;
  };
  LegacyFileHeader header;
  if (!DocReadExact(file, &header, sizeof header)) return older(KvtErrRead);
  int checkError = 0;
  if (!CheckFileHeader(&header, &checkError, nullptr) || header.nClass != 2 ||
      static_cast<int8_t>(header.nLevel) < 5)
    return older(KvtErrUnsupported);
  LegacyHead head{};
  if (!DocReadExact(file, &head, sizeof head) || head.nSize != static_cast<int32_t>(sizeof head))
    return older(KvtErrRead);
  const bool oldWriter = header.CompareVersion(LegacyVersionStamp{{5, 2, 2, 7}, 0}) < 0;
  const LegacyEntry* e = head.entries;

  if (e[kNdvTitle].count > 0)
    DbStoredSettings(table).title = OldReadNarrowText(file, At(base, e[kNdvTitle].offset), e[kNdvTitle].count);

  // Fields that have a link cache, in file order. The caches lie one after the other without
  // offsets of their own, so this order decides which field gets which cache.
  std::vector<int> cached;
  if (e[kNdvFields].count > 0 && DocSeekBlock(file, base, e[kNdvFields].offset, 0)) {
    for (int i = 0; i < e[kNdvFields].count; ++i) {
      auto f = std::make_unique<KvtDbField>();
      // A definition that can't be read ends the loop but not the reading; the fields before it
      // stay in the table.
      if (!f->ReadLegacyBlock(file)) break;
      if (f->Link.LinkIndexMarker == kDbLinkIndexMarker) cached.push_back(table.GetFieldCount());
      if (oldWriter) f->Qdisp = f->DispKeyF;
      if (!InsertField(table, std::move(f))) break;
    }
  }

  std::vector<int> widths(RecordStore(table).fields.size(), 0);  // noted text widths
  const LegacyEntry& rec = e[kNdvRecordsEntry];
  // A count of 0 still goes through, because row 0 is stored besides the records. With a count of
  // 3, four cells per column are read, for rows 0 to 3.
  if ((flags & kNdvFlagRecords) && rec.count >= 0 && rec.offset > 0 && DocSeekBlock(file, base, rec.offset, 0)) {
    int largest = 0;
    for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields)
      largest = std::max(largest, f->GetLegacyValueSize());
    // The count is checked against the file length before memory is reserved. With a largest cell
    // of 8 bytes and a count of 999, the file must have at least 8000 bytes.
    if (!OldRowCountFits(static_cast<int64_t>(rec.count) + 1, static_cast<uint64_t>(largest), file->GetLength())) {
      if (error) *error = KvtErrBadBlock;
      return FALSE;
    }
    if (!Reserve(table, rec.count + 1)) {
      if (error) *error = KvtErrRowsReserve;
      return FALSE;
    }
    RecordStore(table).records = rec.count;
    std::vector<int32_t> columns(RecordStore(table).fields.size(), 0);
    if (!columns.empty()) DocReadExact(file, columns.data(), columns.size() * 4);
    for (int i = 0; i < table.GetFieldCount(); ++i) {
      KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(i)].get();
      const int w = f->GetLegacyValueSize();
      if (w > 0) {
        if (f->GetStorageType() == kFtString)
          widths[static_cast<size_t>(i)] = w;  // texts follow the previous column
        else if (!DocSeekBlock(file, base, columns[static_cast<size_t>(i)], 0))
          continue;
        ReadLegacyCells(file, f, rec.count + 1, w, [](int r) { return r; });
      }
      if (progress && progress->Step(i + 1, table.GetFieldCount())) {
        if (error) *error = KvtErrStopped;
        return FALSE;
      }
    }
  }
  // Special rows are stored by column as well, but without an offset table, so each column starts
  // where the last one ended.
  if ((flags & kNdvFlagSpecialRows) && e[kNdvSpecial].count > 0 && DocSeekBlock(file, base, e[kNdvSpecial].offset, 0)) {
    const int k = std::min(e[kNdvSpecial].count, kNdvSpecialRows);
    for (int i = 0; i < table.GetFieldCount(); ++i) {
      KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(i)].get();
      const int w = f->GetLegacyValueSize();
      if (w <= 0) continue;
      if (f->GetStorageType() == kFtString) widths[static_cast<size_t>(i)] = w;
      // Special rows live at negative row numbers: the first cell goes to row -1, the second to
      // row -2.
      ReadLegacyCells(file, f, k, w, [](int r) { return -1 - r; });
    }
  }
  // The widths reach CharSize after both cell passes, so this function changes no CharSize while
  // cells are still to be read.
  for (size_t i = 0; i < widths.size(); ++i)
    if (widths[i] > 0) RecordStore(table).fields[i]->CharSize = widths[i];

  if (e[kNdvDao].count > 0) OldReadDaoBlock(file, table, At(base, e[kNdvDao].offset), e[kNdvDao].count);
  if ((flags & kNdvFlagRecords) && (flags & kNdvFlagLinkCaches) && !cached.empty() &&
      DocSeekBlock(file, base, e[kNdvCaches].offset, 0)) {
    // A cache has one 4-byte entry per row, row 0 included: 5 records make 6 entries and 24 bytes.
    const uint64_t rows = static_cast<uint64_t>(RecordStore(table).records) + 1;
    for (int i : cached) {
      if (rows * 4 > DocRemaining(file)) break;
      auto index = std::make_unique<KvtDbLinkIndexArray>();
      // The array covers the reserved capacity if that is larger than the stored rows; the entries
      // past the stored ones stay 0.
      index->entries.assign(std::max<size_t>(static_cast<size_t>(RecordStore(table).capacity), rows), 0);
      // A short read ends the loop, since the next cache would start at an unknown position.
      if (!DocReadExact(file, index->entries.data(), rows * 4)) break;
      KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(i)].get();
      f->SetLinkIndex(std::move(index));
    }
  }
  const LegacyEntry& sel = e[kNdvSelect];
  if ((flags & kNdvFlagSelection) && sel.count > 0 &&
      DocSeekBlock(file, base, sel.offset, static_cast<uint64_t>(sel.count) * 4)) {
    std::vector<int> records(static_cast<size_t>(sel.count));
    if (DocReadExact(file, records.data(), records.size() * 4)) table.SetSelection(records);
  }

  DbStoredSettings(table).lockField = head.nLockField;
  table.SetEditLock(255, head.nEditable);
  LOGFONTW lf{};
  HxWidenNameRecord(head.font, &lf);
  table.SetFont(lf);
  DbStoredSettings(table).linkActive = head.nLinkActive;
  DbStoredSettings(table).dispMode = head.nDispMode;
  const int refreshed = NdvRefreshLinksOld(table, error);
  // Setting the fields and cells above is loading and not editing, so the modified mark is
  // cleared, even when the refresh failed.
  table.SetModified(FALSE);
  if (!refreshed) return FALSE;
  // Reached on success only; a table taken over by the oldest reader has returned long before.
  table.SetFormatVersion(500);
  return TRUE;
}
