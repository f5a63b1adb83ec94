// KvtDb: reading table images of the version-1538 form (read only). Images
// not in this form go on to the legacy reader.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldBlockLayout.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbStoredSettings.h"
#include "db/edit/KvtDbRecords.h"
#include "db/io/KvtDbOldLegacy.h"
#include "db/io/KvtDbOldV6.h"
#include "db/io/KvtDbFileCircle.h"
#include "db/io/KvtDbFileParts.h"
#include "db/io/KvtDbOldValues.h"
#include "doc/BlockFile.h"
#include "doc/DocKeys.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtScript.h"
#include "doc/KvtValueStores.h"
#include "doc/ObjectFileHeaderV6.h"
#include "util/HxFileBase.h"
#include "util/HxNotify.h"
#include "util/HxProgress.h"

namespace {

#pragma pack(push, 4)
// The nine integers of the front take 36 bytes, the zero block 568 and the 64 entries of 16 bytes
// 1024, which gives 1628.
struct V6Head {
  int32_t nSize;  // 1628
  int32_t zero1[3];
  int32_t nLockField;
  int32_t nDispMode;
  int32_t nLockFlags;
  int32_t nLinkActive;
  int32_t nOptionValue;
  uint8_t zero2[568];
  _FILEPTR_S entries[64];
};
#pragma pack(pop)
static_assert(sizeof(V6Head) == 1628, "the version-1538 table head is 1628 bytes");

// Sixteen entries of 16 bytes each.
constexpr int kV6LinkBlockSize = 256;
constexpr int kV6CircleSize = 452;

// The link entries of a 256-byte block; false when the entry is not one.
bool ReadV6LinkEntries(CFile* file, const _FILEPTR_S& head, uint64_t base, _FILEPTR_S (&le)[16]) {
  // The length must match exactly, because the block is read straight into the sixteen entries.
  if (head.count <= 0 || head.length != kV6LinkBlockSize) return false;
  return DocSeekBlock(file, base, head.offset, kV6LinkBlockSize) && DocReadExact(file, le, sizeof le);
}

int ReadV6Int(CFile* file, const _FILEPTR_S& e, uint64_t base) {
  // Starts at 0, which is the result when the entry yields no value.
  int32_t v = 0;
  ReadBlock(file, &e, &v, 4, 1, base, 0);
  return v;
}

// The DAO and ADO blocks are read independently, and either one marks the link as defined and
// active. In both, entry 0 holds the mode and entries 1 to 6 the texts.
void ReadV6Links(KvtDb& t, CFile* file, const V6Head& head, uint64_t base) {
  _FILEPTR_S le[16];
  if (ReadV6LinkEntries(file, head.entries[kNdvDao], base, le)) {
    KvtDbDaoLink& l = t.GetDaoLink();
    l.Mode = ReadV6Int(file, le[0], base);
    // The order of this array is the order of the entries in the file. Positions 2 and 3, Connect
    // and SQL, are stored scrambled, so moving a text means changing the condition below as well.
    std::u16string* texts[] = {&l.Title, &l.Path, &l.Connect, &l.SQL, &l.TableName, &l.QueryName};
    for (int i = 0; i < 6; ++i)
      ReadFilePtrSStringV6(file, &le[i + 1], *texts[i], base, i == 2 || i == 3 ? kBlockScrambled : 0);
    t.SetLinkDefined(1);
    t.PutLinkActive(1);
  }
  if (ReadV6LinkEntries(file, head.entries[kNdvAdo], base, le)) {
    KvtDbAdoLink& l = t.GetAdoLink();
    l.Mode = ReadV6Int(file, le[0], base);
    // The order differs from the DAO block: here positions 0, 1, 2 and 4 are scrambled, which are
    // Connect, User, Password and SQL.
    std::u16string* texts[] = {&l.Connect, &l.User, &l.Password, &l.TableName, &l.SQL, &l.ProcName};
    for (int i = 0; i < 6; ++i)
      ReadFilePtrSStringV6(file, &le[i + 1], *texts[i], base, i <= 2 || i == 4 ? kBlockScrambled : 0);
    t.SetLinkDefined(1);
    t.PutLinkActive(1);
  }
}

// Definitions one after the other from entry 1, or at the offsets of entry 17.
bool ReadV6Fields(KvtDb& t, CFile* file, const V6Head& head, uint64_t base) {
  const _FILEPTR_S& e = head.entries[kNdvFields];
  if (e.count <= 0) return true;
  // This is the one case that fails the image: more definitions than the file could hold. Other
  // trouble below ends the loop and keeps the fields read so far.
  if (static_cast<uint64_t>(e.count) * sizeof(KvtDbFieldBlockV6) > file->GetLength()) return false;
  std::vector<int64_t> offsets;
  const _FILEPTR_S& at = head.entries[17];
  // The offset table is used only if it has one offset per field. If it can't be read it is
  // emptied, and the definitions are read one after the other instead.
  if (at.count == e.count && at.offset != 0) {
    offsets.resize(static_cast<size_t>(at.count));
    if (!DocSeekBlock(file, base, at.offset, offsets.size() * 8) || !DocReadExact(file, offsets.data(), offsets.size() * 8))
      offsets.clear();
  }
  if (!DocSeekBlock(file, base, e.offset, 0)) return true;
  for (int i = 0; i < e.count; ++i) {
    if (!offsets.empty() && !DocSeekBlock(file, base, offsets[static_cast<size_t>(i)], 0)) break;
    auto f = std::make_unique<KvtDbField>();
    if (!f->ReadVersion6Block(file)) break;
    if (f->Type == 13) f->RenderSubKey = 0;
    // The table is handed a raw pointer, so this loop no longer owns the field once the call is
    // made.
    if (!t.InsertField(f.release())) break;
  }
  return true;
}

// Needs the fields and the record count in place, as they give the number of entries and the
// length of each cache.
void ReadV6Caches(KvtDb& t, CFile* file, const _FILEPTR_S& e, uint64_t base) {
  const int fields = t.GetFieldCount();
  if (e.count <= 0 || fields <= 0) return;
  std::vector<_FILEPTR_S> table(static_cast<size_t>(fields));
  if (!DocSeekBlock(file, base, e.offset, table.size() * sizeof(_FILEPTR_S)) ||
      !DocReadExact(file, table.data(), table.size() * sizeof(_FILEPTR_S)))
    return;
  const uint64_t rows = static_cast<uint64_t>(t.GetRecordCount()) + 1;
  for (int i = 0; i < fields; ++i) {
    const _FILEPTR_S& c = table[static_cast<size_t>(i)];
    // Each cache has its own offset, so one that can't be read is skipped and the next field goes
    // on. The length comes from the record count; the entry's count just tells whether there is a
    // cache.
    if (c.count <= 0 || !DocSeekBlock(file, base, c.offset, rows * 4)) continue;
    auto index = std::make_unique<KvtDbLinkIndexArray>();
    index->entries.assign(std::max<size_t>(static_cast<size_t>(t.GetCapacity()), rows), 0);
    if (!DocReadExact(file, index->entries.data(), rows * 4)) continue;
    KvtDbField* f = t.GetField(i);
    f->SetLinkIndex(std::move(index));
  }
}

// One fixed-width text of s bytes, up to its first NUL.
std::u16string FixedText(const uint8_t* p, int s) {
  // Copying into the string's own buffer avoids reading 16-bit units from an address that may be
  // odd. A cell of 8 bytes gives 4 units: "ab", NUL, "x" becomes "ab", while four letters without
  // a NUL are kept whole.
  std::u16string text(static_cast<size_t>(s / 2), u'\0');
  std::memcpy(text.data(), p, text.size() * 2);
  text.resize(static_cast<size_t>(std::find(text.begin(), text.end(), u'\0') - text.begin()));
  return text;
}

// Reads n cells of s bytes; each is stored into row(i).
template <typename Row>
BOOL ReadV6Cells(CFile* file, KvtDbField* f, int n, int s, Row row) {
  // A field without stored cells succeeds with nothing read. This test comes before the one for n,
  // so such a field passes even with no rows.
  if (s <= 0) return TRUE;
  if (n <= 0) return FALSE;
  // The product is made in 64 bits and checked against the rest of the file before the buffer is
  // allocated. 70000 cells of 70000 bytes are 4900000000 bytes, too many for 32 bits.
  const uint64_t bytes = static_cast<uint64_t>(n) * static_cast<uint64_t>(s);
  if (bytes > DocRemaining(file)) return FALSE;
  std::vector<uint8_t> data(bytes);
  if (!DocReadExact(file, data.data(), bytes)) return FALSE;
  for (int i = 0; i < n; ++i) {
    const uint8_t* p = data.data() + static_cast<size_t>(i) * static_cast<size_t>(s);
    const int r = row(i);
    if (f->Type == kFtString) {
      f->SetStringValue(r, FixedText(p, s).c_str());
      continue;
    }
    void* cell = f->GetSlot(r);
    if (!cell) return FALSE;
    // Circle cells of the stored size have another layout than the cell in memory and are
    // converted. Other values are copied up to the shorter of the two sizes: 12 stored bytes for
    // an 8-byte value copy 8, so the slot is not overrun.
    if (f->Type == kFtCircle && s == kV6CircleSize)
      CircleV6ToCell(p, static_cast<uint8_t*>(cell));
    else
      std::memcpy(cell, p, static_cast<size_t>(std::min(s, f->GetValueSize())));
  }
  return TRUE;
}

}  // namespace

// Fills rows first to first + count - 1. The file must already stand at the first of these cells,
// since the function does not seek.
BOOL ReadV6Column(KvtDb& table, CFile* file, int field, int first, int count) {
  KvtDbField* f = table.GetField(field);
  if (!f || !file || first < 0) return FALSE;
  return ReadV6Cells(file, f, count, f->GetVersion6ValueSize(), [&](int i) { return first + i; });
}

// Maps special row numbers to the negative rows: first 1 and count 2 fill rows -2 and -3. The
// range must stay within kNdvSpecialRows.
BOOL ReadV6SpecialColumn(KvtDb& table, CFile* file, int field, int first, int count) {
  KvtDbField* f = table.GetField(field);
  if (!f || !file || first < 0 || first + count > kNdvSpecialRows) return FALSE;
  return ReadV6Cells(file, f, count, f->GetVersion6ValueSize(), [&](int i) { return -1 - first - i; });
}

// Without the version-6 prologue the image goes to ReadLegacy. Otherwise the fields come first,
// because the cells, special rows and caches are read by them. Damage to the head, the field count
// or the record columns fails the call, while most later sections are optional and are passed over
// if they can't be read.
BOOL ReadSections(KvtDb& table, CFile* file, int* error, HxProgress* progress, int flags) {
  NotifyLevelGuard quiet(0);
  auto fail = [&](int code) {
    if (error) *error = code;
    return FALSE;
  };
  if (!file) return fail(KvtErrRead);
  const uint64_t base = file->GetPosition();
  if (!ReadSectionPrologueV6OrRewind(file, base, kObjectKindDb)) {
    // The older reader gets its own error variable, so the caller sees 0 after a success there,
    // and not a code left from before.
    int older = 0;
    const BOOL ok = ReadLegacy(table, file, &older, progress, flags);
    if (error) *error = older;  // 0, or what the older reader reports
    return ok;
  }
  V6Head head{};
  if (!DocReadExact(file, &head, sizeof head)) return fail(KvtErrRead);
  // With the prologue accepted, the image is known to be of this form, so a wrong head size is an
  // error and not a reason to try the older readers.
  if (head.nSize != static_cast<int32_t>(sizeof head)) return fail(KvtErrBadBlock);
  const _FILEPTR_S* e = head.entries;
  ReadFilePtrSStringV6(file, &e[kNdvTitle], DbStoredSettings(table).title, base, 0);
  if (!ReadV6Fields(table, file, head, base)) return fail(KvtErrBadBlock);

  const _FILEPTR_S& rec = e[kNdvRecordsEntry];
  if ((flags & kNdvFlagRecords) && rec.count >= 0 && rec.offset > 0) {
    int largest = 0;
    for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields)
      largest = std::max(largest, f->GetVersion6ValueSize());
    if (!OldRowCountFits(static_cast<int64_t>(rec.count) + 1, static_cast<uint64_t>(largest), file->GetLength()))
      return fail(KvtErrBadBlock);
    if (!Reserve(table, rec.count + 1)) return fail(KvtErrRowsReserve);
    RecordStore(table).records = rec.count;
    std::vector<int64_t> columns;
    // A table without fields has no offset table to read, and the column loop below does not run
    // either.
    if (!RecordStore(table).fields.empty() &&
        !NdvReadOffsetTable(file, base, rec.offset, table.GetFieldCount(), columns))
      return fail(KvtErrRead);
    for (int i = 0; i < table.GetFieldCount(); ++i) {
      // Here a column that can't be found or read in full fails the whole image; the legacy reader
      // goes on in that case.
      if (!DocSeekBlock(file, base, columns[static_cast<size_t>(i)], 0) ||
          !ReadV6Column(table, file, i, 0, rec.count + 1))
        return fail(KvtErrRead);
      if (progress && progress->Step(i + 1, table.GetFieldCount())) return fail(KvtErrStopped);
    }
  }
  // The entry's count just tells that the section exists. Each column holds kNdvSpecialRows cells,
  // and the columns follow each other from this one position.
  if ((flags & kNdvFlagSpecialRows) && e[kNdvSpecial].count > 0 && DocSeekBlock(file, base, e[kNdvSpecial].offset, 0))
    for (int i = 0; i < table.GetFieldCount(); ++i)
      ReadV6SpecialColumn(table, file, i, 0, kNdvSpecialRows);
  ReadV6Links(table, file, head, base);
  if ((flags & kNdvFlagRecords) && (flags & kNdvFlagLinkCaches)) ReadV6Caches(table, file, e[kNdvCaches], base);
  const _FILEPTR_S& sel = e[kNdvSelect];
  // The size is checked against the file length before the vector is made, so a huge count can't
  // ask for that much memory.
  if ((flags & kNdvFlagSelection) && sel.count > 0 && static_cast<uint64_t>(sel.count) * 4 <= file->GetLength()) {
    std::vector<int> records(static_cast<size_t>(sel.count));
    if (ReadBlock(file, &sel, records.data(), 4, sel.count, base, 0)) table.SetSelection(records);
  }
  if (flags & kNdvFlagStores) {
    if (e[kNdvBlobs].count > 0) table.ValueStores().Blobs().ReadBlobSectionV6(file, &e[kNdvBlobs], base);
    if (e[kNdvNamedBlobs].count > 0)
      table.ValueStores().NamedBlobs().ReadNamedBlobSectionV6(file, &e[kNdvNamedBlobs], base);
  }
  // A font record of another length is passed over, and the table keeps the font it has.
  if (e[kNdvFont].length == static_cast<int32_t>(sizeof(KvtDbFontRecord))) {
    KvtDbFontRecord font{};
    if (DocSeekBlock(file, base, e[kNdvFont].offset, sizeof font) && DocReadExact(file, &font, sizeof font))
      NdvTakeFontRecord(table, font, false);
  }
  if ((flags & kNdvFlagScript) && e[kNdvScriptEntry].count > 0 && DocSeekBlock(file, base, e[kNdvScriptEntry].offset, 0))
    table.Script().ReadScriptSection(file, nullptr, nullptr);
  if (e[kNdvKeyList].count > 0) table.KeyList().ReadKeyListSectionV6(file, &e[kNdvKeyList], base);
  if (e[kNdvKeyText].count > 0) {
    std::u16string text;
    if (ReadFilePtrSStringV6(file, &e[kNdvKeyText], text, base, 0)) table.KeyList().SetKeyTextAll(text);
  }
  if (e[kNdvXml].count > 0) {
    _FILEPTR xml{};
    // The XML reader takes the other entry form, so the entry is converted first.
    ConvertFilePtrS(&e[kNdvXml], &xml);
    table.XmlStore().ReadXmlObjectSection(file, &xml, base);
  }
  if ((flags & kNdvFlagStores) && e[kNdvStringMap].count > 0)
    table.ValueStores().Strings().ReadStringMapSectionV6(file, &e[kNdvStringMap], base);

  DbStoredSettings(table).lockField = head.nLockField;
  DbStoredSettings(table).lockFlags = head.nLockFlags;
  DbStoredSettings(table).linkActive = head.nLinkActive;
  DbStoredSettings(table).dispMode = head.nDispMode;
  // Values below 1 are replaced: 0 becomes 100, while 75 stays 75.
  DbStoredSettings(table).optionValue = head.nOptionValue < 1 ? 100 : head.nOptionValue;
  const int refreshed = NdvRefreshLinksOld(table, error);
  table.SetModified(FALSE);
  if (!refreshed) return FALSE;
  // Reached only for images of this form; those handed to ReadLegacy have returned with that
  // reader's own result.
  table.SetFormatVersion(600);
  return TRUE;
}
