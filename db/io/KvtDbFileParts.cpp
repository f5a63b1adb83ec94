// The pieces of the table file shared by its writer, its reader and the
// record window (see KvtDbFileParts.h).
#include "db/io/KvtDbFileParts.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "db/DbErrorInfo.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/link/KvtDbAdoLink.h"
#include "db/link/KvtDbBulkLink.h"
#include "db/link/KvtDbDaoLink.h"
#include "db/search/DbSearchCore.h"
#include "doc/BlockFile.h"
#include "doc/DocKeys.h"
#include "doc/KvtAccess.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtScript.h"
#include "doc/KvtValueStores.h"
#include "platform/odbc/OdbcException.h"
#include "util/HxFileBase.h"
#include "util/HxLog.h"

// Stores and reads back the parts of a table file that surround its records: field definitions,
// font, outside-database links, multi-user states and the optional sections named by the head's
// entries. Offsets count from `base`, where the table image starts, so an image may lie inside a
// larger file. Buffers sized by a count from the file are made only after that count was checked
// against the file. Reading a link block sets the link's mode and active state, on which the
// separate refresh step then depends. The protected-column key is built on first use and kept, so
// later setting changes do not reach it.
const std::string& KvtDbProtectedColumnKey() {
  static const std::string key = DocKeyFromSettings(u"ProtectedColumn", "KvtDbColumn", 11);
  return key;
}

// ---- bounds --------------------------------------------------------------------------------

uint64_t NdvMinColumnBytes(const KvtDbField* f, uint64_t rows) {
  // A field with a value size of 0 or less has no stored column, and callers skip a result of 0.
  // For 10 rows a text field needs at least 64 + 20 = 84 bytes, an 8-byte number field 80.
  const int size = f->GetValueSize();
  if (size <= 0) return 0;
  switch (f->GetStorageType()) {
    case kFtString: return 64 + rows * 2;              // a 16-bit length per row
    case kFtBlob: case kFtDbInDb: return 64 + rows * 4;  // a 32-bit length per row
    case kFtCircle: return rows * kCircleFileSize;
    default: return rows * static_cast<uint64_t>(size);
  }
}

bool NdvRowCountFits(const KvtDb& table, int64_t rows, uint64_t fileBytes) {
  constexpr int64_t kRowsWithoutColumns = 16 * 1024 * 1024;
  // A negative count must go first: the cast to uint64_t below would turn it into a huge one.
  if (rows < 0 || rows > INT32_MAX - 1024) return false;
  // Every column lies in the file on its own, so the file holds them all: a
  // directory whose fields share one stored column must not pass for many.
  bool anyColumn = false;
  uint64_t total = 0;
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    const uint64_t need = NdvMinColumnBytes(table.GetField(i), static_cast<uint64_t>(rows));
    if (need == 0) continue;
    anyColumn = true;
    // Comparing with what is left, instead of adding first, cannot overflow, and total never
    // passes fileBytes. In a 1000-byte file with columns of 400 bytes, two fit and the third
    // fails, as 400 > 200.
    if (need > fileBytes - total) return false;
    total += need;
  }
  // With no stored column the file size says nothing about the row count, so the fixed limit alone
  // decides.
  return anyColumn || rows <= kRowsWithoutColumns;
}

// An offset of 0 or less counts as no block and fails before any seek. The length of 0 means the
// caller must check for itself how much it reads from there.
bool NdvSeek(CFile* file, uint64_t base, int64_t offset) { return offset > 0 && DocSeekBlock(file, base, offset, 0); }

bool NdvReadOffsetTable(CFile* file, uint64_t base, int64_t offset, int fields, std::vector<int64_t>& out) {
  out.clear();
  if (fields <= 0 || offset <= 0) return false;
  const uint64_t bytes = static_cast<uint64_t>(fields) * 8;
  // The extent is checked before the resize, so a wild field count fails here instead of
  // allocating memory. After a failed read below, `out` has its full size but no usable content,
  // so callers must go by the result.
  if (!DocSeekBlock(file, base, offset, bytes)) return false;
  out.resize(static_cast<size_t>(fields));
  return DocReadExact(file, out.data(), bytes);
}

// The field table and the definition blocks; a definition that does not read
// ends the list. False (fields untouched) when the table itself is malformed.
namespace {

// Whether the file holds a column of `rows` rows for every field the
// directory names, before any field is made: a definition block named by many
// fields is read once (a directory of 65,535 fields over one definition and
// one column is refused here, not after 65,535 fields were made). The
// definitions read are kept by offset, for the directory's reader to take.
using DefinitionsRead = std::map<int64_t, std::unique_ptr<KvtDbField>>;

bool ColumnsFit(CFile* file, uint64_t base, const std::vector<_FILEPTR>& table, uint64_t rows,
                DefinitionsRead& read) {
  const uint64_t fileBytes = file->GetLength();
  std::map<int64_t, uint64_t> bytesOf;  // column bytes by definition offset
  uint64_t total = 0;
  for (const _FILEPTR& d : table) {
    // An unreadable entry is no failure here: the directory's reader stops at the same entry, so
    // the fields after it are never made and need no room.
    if (d.length <= 0 || !DocSeekBlock(file, base, d.offset, static_cast<uint64_t>(d.length))) break;
    auto known = bytesOf.find(d.offset);
    if (known == bytesOf.end()) {
      auto f = std::make_unique<KvtDbField>();
      if (!f->ReadBlock(file)) break;
      known = bytesOf.emplace(d.offset, NdvMinColumnBytes(f.get(), rows)).first;
      read.emplace(d.offset, std::move(f));
    }
    // Each directory entry is charged in full, even when it repeats a definition. Two entries over
    // one definition of 600 bytes in a 1000-byte file fail at the second, as 600 > 400.
    if (known->second > fileBytes - std::min(total, fileBytes)) return false;
    total += known->second;
  }
  return true;
}

}  // namespace

bool NdvReadFieldDirectory(KvtDb& t, CFile* file, uint64_t base, const _FILEPTR& e, int64_t rows) {
  // An empty entry succeeds and leaves the fields the table already has.
  if (e.count <= 0) return true;
  const uint64_t bytes = static_cast<uint64_t>(e.count) * sizeof(_FILEPTR);
  if (!DocSeekBlock(file, base, e.offset, bytes)) return false;
  std::vector<_FILEPTR> table(static_cast<size_t>(e.count));
  if (!DocReadExact(file, table.data(), bytes)) return false;
  DefinitionsRead read;
  // A negative `rows` means the row count is not known, and the size check is skipped.
  if (rows >= 0 && !ColumnsFit(file, base, table, static_cast<uint64_t>(rows), read)) return false;
  // The old fields go only now, after every check that can return false, which is what keeps them
  // untouched on failure.
  RemoveAllFields(t);
  for (const _FILEPTR& d : table) {
    // Stopping early still returns true, so a caller learns of a shortened list only from the
    // table's field count.
    if (d.length <= 0 || !DocSeekBlock(file, base, d.offset, static_cast<uint64_t>(d.length))) break;
    // The first field over a definition takes the one the check read; any
    // other reads it again (each field owns its definition).
    std::unique_ptr<KvtDbField> f;
    // The move leaves a null pointer in the map. A second entry with the same offset therefore
    // finds null and reads its own copy, for which the seek above has already set the position.
    if (auto at = read.find(d.offset); at != read.end()) f = std::move(at->second);
    if (!f) {
      f = std::make_unique<KvtDbField>();
      if (!f->ReadBlock(file)) break;
    }
    if (!InsertField(t, std::move(f))) break;
  }
  return true;
}

// ---- font record -----------------------------------------------------------------------------

KvtDbFontRecord NdvFontRecord(const KvtDb& t) {
  // Zeroing the whole record first also clears its 128 spare bytes, so equal fonts give equal
  // bytes in the file.
  KvtDbFontRecord r{};
  r.nSize = sizeof r;
  r.nFlags = t.GetFontFlag() ? 1 : 0;
  r.nValue1 = t.GetFontValue1();
  r.nValue2 = t.GetFontValue2();
  r.lf = t.GetFont();
  return r;
}

void NdvTakeFontRecord(KvtDb& t, const KvtDbFontRecord& r, bool withValues) {
  // A record of another size or with a height of 0 is ignored as a whole, flag and values
  // included.
  if (r.nSize != sizeof r || r.lf.lfHeight == 0) return;
  LOGFONTW lf = r.lf;
  // The name comes from the file and may fill all 32 characters, so the last one is forced to be
  // the terminator.
  lf.lfFaceName[31] = 0;
  t.SetFont(lf);
  t.SetFontFlag(r.nFlags & 1);
  if (!withValues) return;
  t.SetFontValue1(r.nValue1);
  t.SetFontValue2(r.nValue2);
}

// ---- outside-database links -----------------------------------------------------------------

namespace {

// Any text makes a link worth storing even when its mode is none; the mode is tested by the
// caller.
bool DaoHasText(const KvtDbDaoLink& l) {
  return !l.Title.empty() || !l.Path.empty() || !l.Connect.empty() || !l.SQL.empty() || !l.TableName.empty() ||
         !l.QueryName.empty();
}
bool AdoHasText(const KvtDbAdoLink& l) {
  return !l.Connect.empty() || !l.User.empty() || !l.Password.empty() || !l.TableName.empty() || !l.SQL.empty() ||
         !l.ProcName.empty();
}

// One text of a link block: the slot among the 16 entries, the text and its block flags. The text
// is borrowed from the link, which must stay unchanged until the block is written.
struct LinkText {
  int entry;
  const std::u16string* text;
  int flags;
};

// The 384-byte block: a placeholder, the link entries' blocks, the block again.
void WriteLinkBlock(CFile* file, _FILEPTR* head, uint64_t base, int count, int mode, int inactiveMode,
                    const int* options, const LinkText* texts, int textCount) {
  _FILEPTR le[16] = {};
  // The count tells the reader which slots carry meaning: 8 covers slots 0 to 7, 9 adds the
  // options in slot 8.
  head->count = count;
  head->length = kNdvLinkBlockSize;
  head->offset = static_cast<int64_t>(file->GetPosition() - base);
  const uint64_t at = file->GetPosition();
  file->Write(le, sizeof le);
  // Slot 0 holds the mode, slots 1 to 6 the texts and slot 7 the mode of an inactive link. The
  // readers use the same fixed numbers, so a change of slots has to be made on both sides.
  WriteFilePtrBlock(file, &le[0], &mode, 4, 1, base, 0);
  for (int i = 0; i < textCount; ++i)
    WriteFilePtrString(file, &le[texts[i].entry], *texts[i].text, base, texts[i].flags);
  WriteFilePtrBlock(file, &le[7], &inactiveMode, 4, 1, base, 0);
  if (options) WriteFilePtrBlock(file, &le[8], options, 4, 1, base, 0);
  // The offsets in `le` are known only after the blocks are written, hence the second write of the
  // array. The position must then return to the end, or the next section would overwrite these
  // blocks.
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(at), CFile::begin);
  file->Write(le, sizeof le);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

// The array is taken by reference so that `sizeof le` is the full 384 bytes; a plain pointer
// parameter would give the size of a pointer.
bool ReadLinkEntries(CFile* file, const _FILEPTR& head, uint64_t base, _FILEPTR (&le)[16]) {
  if (head.count <= 0 || head.length != kNdvLinkBlockSize) return false;
  if (!DocSeekBlock(file, base, head.offset, kNdvLinkBlockSize)) return false;
  return DocReadExact(file, le, sizeof le);
}

int ReadInt(CFile* file, const _FILEPTR& e, uint64_t base) {
  int32_t v = 0;
  ReadFilePtrBlock(file, &e, &v, 4, 1, base, 0);
  return v;
}

}  // namespace

bool NdvDaoDefined(const KvtDb& t) {
  // The cast is needed because the link is reached through a non-const table; nothing is changed
  // here.
  auto& self = const_cast<KvtDb&>(t);
  return t.IsLinkDefined() && (self.GetDaoLink().Mode != kDbLinkNone || DaoHasText(self.GetDaoLink()));
}

bool NdvAdoDefined(const KvtDb& t) {
  auto& self = const_cast<KvtDb&>(t);
  return t.IsLinkDefined() && (self.GetAdoLink().Mode != 0 || AdoHasText(self.GetAdoLink()));
}

void NdvWriteDaoBlock(CFile* file, KvtDb& t, _FILEPTR* entry, uint64_t base) {
  const KvtDbDaoLink& l = t.GetDaoLink();
  const LinkText texts[] = {{1, &l.Title, 0},     {2, &l.Path, 0},      {3, &l.Connect, kBlockScrambled},
                            {4, &l.SQL, kBlockScrambled}, {5, &l.TableName, 0}, {6, &l.QueryName, 0}};
  // Slot 7 is 0 for an active link and repeats the mode for an inactive one. With mode 2, an
  // active link stores 2 and 0, an inactive one 2 and 2, and the reader takes any nonzero slot 7
  // as inactive.
  WriteLinkBlock(file, entry, base, 8, l.Mode, t.IsLinkActive() ? 0 : l.Mode, nullptr, texts, 6);
}

void NdvWriteAdoBlock(CFile* file, KvtDb& t, _FILEPTR* entry, uint64_t base) {
  const KvtDbAdoLink& l = t.GetAdoLink();
  const LinkText texts[] = {{1, &l.Connect, kBlockScrambled}, {2, &l.User, kBlockScrambled},
                            {3, &l.Password, kBlockScrambled}, {4, &l.TableName, 0},
                            {5, &l.SQL, kBlockScrambled},      {6, &l.ProcName, 0}};
  // The option value goes through an int because the block writer takes exactly four bytes from
  // this address.
  const int options = l.Value;
  WriteLinkBlock(file, entry, base, 9, l.Mode, t.IsLinkActive() ? 0 : l.Mode, &options, texts, 6);
}

int NdvReadDaoBlock(CFile* file, KvtDb& t, const _FILEPTR& entry, uint64_t base) {
  _FILEPTR le[16];
  // A block that fails here leaves the table's link and its active state as they were.
  if (!ReadLinkEntries(file, entry, base, le)) return 0;
  KvtDbDaoLink l;
  l.Mode = ReadInt(file, le[0], base);
  ReadFilePtrString(file, &le[1], l.Title, base, 0);
  ReadFilePtrString(file, &le[2], l.Path, base, 0);
  ReadFilePtrString(file, &le[3], l.Connect, base, kBlockScrambled);
  ReadFilePtrString(file, &le[4], l.SQL, base, kBlockScrambled);
  ReadFilePtrString(file, &le[5], l.TableName, base, 0);
  ReadFilePtrString(file, &le[6], l.QueryName, base, 0);
  // A block with a count of 7 or less has no slot 7, and its link is taken as active.
  const int inactive = entry.count > 7 ? ReadInt(file, le[7], base) : 0;
  if (inactive) l.Mode = inactive;
  // The link is replaced as a whole, so members the block does not carry return to their defaults.
  t.GetDaoLink() = l;
  t.PutLinkActive(inactive == 0);
  t.SetLinkDefined(1);
  return 1;
}

int NdvReadAdoBlock(CFile* file, KvtDb& t, const _FILEPTR& entry, uint64_t base) {
  _FILEPTR le[16];
  if (!ReadLinkEntries(file, entry, base, le)) return 0;
  KvtDbAdoLink l;
  l.Mode = ReadInt(file, le[0], base);
  ReadFilePtrString(file, &le[1], l.Connect, base, kBlockScrambled);
  ReadFilePtrString(file, &le[2], l.User, base, kBlockScrambled);
  ReadFilePtrString(file, &le[3], l.Password, base, kBlockScrambled);
  ReadFilePtrString(file, &le[4], l.TableName, base, 0);
  ReadFilePtrString(file, &le[5], l.SQL, base, kBlockScrambled);
  ReadFilePtrString(file, &le[6], l.ProcName, base, 0);
  const int inactive = entry.count > 7 ? ReadInt(file, le[7], base) : 0;
  if (inactive) l.Mode = inactive;
  // A block with a count of 8 or less has no options; the value then keeps its default.
  if (entry.count > 8) l.Value = ReadInt(file, le[8], base);
  t.GetAdoLink() = l;
  t.PutLinkActive(inactive == 0);
  t.SetLinkDefined(1);
  return 1;
}

namespace {

// One line for a link that could not refresh while its table was read: the
// table keeps the rows stored with it.
void LogStaleLink(const KvtDb& t, const DbErrorInfo& err, const std::u16string& more) {
  // The most detailed reason wins: description, then message, then the caller's text, then a fixed
  // phrase.
  std::u16string reason = err.m_strDescription.empty() ? err.m_strMessage : err.m_strDescription;
  if (reason.empty()) reason = more;
  if (reason.empty()) reason = u"no reason given";
  // Line breaks in a driver's message would split the entry, so they become spaces.
  for (char16_t& c : reason)
    if (c == u'\r' || c == u'\n') c = u' ';
  std::u16string sentence = u"the outside-database link of table " + t.GetTitle() + u" could not refresh (" + reason +
                            u"): the stored rows are used";
  // Logging comes first because the next call moves the sentence away.
  HxLogPrint(u"KvtDb: %s", sentence.c_str());
  DbNoteStaleLink(std::move(sentence));
}

}  // namespace

int NdvRefreshLinks(KvtDb& t, int* error) {
  // An inactive or undefined link has nothing to refresh, which counts as success.
  if (!t.IsLinkActive() || (!NdvDaoDefined(t) && !NdvAdoDefined(t))) return 1;
  DbErrorInfo err;
  if (t.IsDaoLinked()) {
    if (DaoRefresh(t, 0, &err)) return 1;
    if (error) *error = err.m_nCode == kOdbcErrLoginRefused ? KvtErrPassword : KvtErrDbRefresh;
    LogStaleLink(t, err, {});
    return 0;
  }
  std::u16string message;
  // A failed bulk refresh is not final: the ordinary refresh still gets its turn. The bulk message
  // is logged only when that one fails too and gives no reason of its own.
  if ((t.GetAdoLink().Value & 1) && BulkRefresh(t, &message)) return 1;
  if (AdoRefresh(t, 0, &err)) return 1;
  if (error) *error = KvtErrDbRefresh;
  LogStaleLink(t, err, message);
  return 0;
}

int NdvRefreshLinksOld(KvtDb& t, int* error) {
  if (!t.IsLinkActive() || (!NdvDaoDefined(t) && !NdvAdoDefined(t))) return 1;
  DbErrorInfo err;
  if (t.IsDaoLinked()) {
    if (DaoRefresh(t, 0, &err)) return 1;
    if (error) *error = err.m_nCode == kOdbcErrLoginRefused ? KvtErrPassword : KvtErrDbRefresh;
    LogStaleLink(t, err, {});
    // The error code may be set although the result is 1, so a caller must not take a set code
    // alone as a failed read.
    return err.m_nCode == kOdbcErrLoginRefused ? 0 : 1;
  }
  if (AdoRefresh(t, 0, &err)) return 1;
  // The bulk path is not tried in this form, and `error` stays as the caller set it.
  LogStaleLink(t, err, {});
  return 0;
}

// ---- multi-user states ------------------------------------------------------------------------

namespace {
constexpr int kStoredStateSize = 24;
}

void NdvWriteMultiUser(CFile* file, KvtDb& t, _FILEPTR* entry, uint64_t base) {
  const auto& log = t.GetMultiUserStates();
  // The zero fill matters beyond tidiness: bytes 4 to 7 stay 0, and by that the reader tells these
  // entries from the early layout.
  std::vector<uint8_t> bytes(log.size() * kStoredStateSize, 0);
  for (size_t i = 0; i < log.size(); ++i) {
    uint8_t* r = bytes.data() + i * kStoredStateSize;
    r[0] = log[i].State;
    std::memcpy(r + 8, &log[i].Time, 4);
    std::memcpy(r + 16, &log[i].RecordId, 8);
  }
  WriteFilePtrBlock(file, entry, bytes.data(), kStoredStateSize, static_cast<int>(log.size()), base, 0);
}

// Entries of the 24-byte layout: state at 0, time at 8, record id at 16.
// Files of an earlier build kept the time at 4 and no id: an entry whose
// bytes 8 to 23 are zero while 4 to 7 are not is read that way, its row
// number standing in for the id.
void NdvReadMultiUser(CFile* file, KvtDb& t, const _FILEPTR& e, uint64_t base) {
  // Dividing the length avoids a product that could overflow. A count of 3 accepts lengths from 72
  // to 95, and only the first 72 bytes are read.
  if (e.count <= 0 || e.length / kStoredStateSize != e.count) return;
  const uint64_t bytes = static_cast<uint64_t>(e.count) * kStoredStateSize;
  if (!DocSeekBlock(file, base, e.offset, bytes)) return;
  std::vector<uint8_t> raw(bytes);
  if (!DocReadExact(file, raw.data(), bytes)) return;
  auto& log = t.GetMultiUserStates();
  // The old states are replaced only once the whole block is in memory; each earlier return keeps
  // them and the current mode.
  log.assign(static_cast<size_t>(e.count), TableRecordLogEntry{});
  static const uint8_t kZero[16] = {};
  for (size_t i = 0; i < log.size(); ++i) {
    const uint8_t* r = raw.data() + i * kStoredStateSize;
    log[i].State = r[0];
    uint32_t early = 0;
    std::memcpy(&early, r + 4, 4);
    // Both conditions are needed: an entry with all of these bytes zero is read in the current
    // layout, giving time 0 and id 0.
    if (early != 0 && std::memcmp(r + 8, kZero, 16) == 0) {
      log[i].Time = early;
      log[i].RecordId = static_cast<int64_t>(i);
      continue;
    }
    std::memcpy(&log[i].Time, r + 8, 4);
    std::memcpy(&log[i].RecordId, r + 16, 8);
  }
  t.SetMultiUser(1);
}

// ---- sections after the records ---------------------------------------------------------------

void NdvReadSections(CFile* file, KvtDb& t, const KvtDbNdvHead& head, uint64_t base, int flags,
                     const char16_t* scriptBase) {
  // Each section stands alone: one that is absent or does not read is passed over without a
  // report, and the next still gets its turn. Font, key list, key text, XML object and access
  // record are read whatever the flags say. With kNdvReadStructure (-24) bits 0x01, 0x02, 0x04 and
  // 0x10 are clear, so the selection is skipped while search options, stores and script are read.
  const _FILEPTR* e = head.entries;
  const _FILEPTR& sel = e[kNdvSelect];
  // The count is held against the file length before the vector is made, as four bytes per record
  // must lie in the file.
  if ((flags & kNdvFlagSelection) && sel.count > 0 &&
      static_cast<uint64_t>(sel.count) * 4 <= file->GetLength()) {
    std::vector<int> records(static_cast<size_t>(sel.count));
    if (ReadFilePtrBlock(file, &sel, records.data(), 4, sel.count, base, 0)) t.SetSelection(records);
  }
  const _FILEPTR& search = e[kNdvSearchEntry];
  // Stored search options are loaded only into an options object the table already has; none is
  // made here.
  if ((flags & kNdvFlagSearch) && search.count > 0 && search.length > 0 && t.GetSearchOptions() &&
      DocSeekBlock(file, base, search.offset, static_cast<uint64_t>(search.length)))
    t.GetSearchOptions()->LoadFromFile(*file, search.length);
  if (flags & kNdvFlagStores) {
    if (e[kNdvBlobs].count > 0) t.ValueStores().Blobs().ReadBlobSection(file, &e[kNdvBlobs], base);
    if (e[kNdvNamedBlobs].count > 0)
      t.ValueStores().NamedBlobs().ReadNamedBlobSection(file, &e[kNdvNamedBlobs], base);
  }
  // The length must match the record exactly, so a font entry of any other size leaves the table's
  // font alone.
  if (e[kNdvFont].length == static_cast<int64_t>(sizeof(KvtDbFontRecord))) {
    KvtDbFontRecord font{};
    if (DocSeekBlock(file, base, e[kNdvFont].offset, sizeof font) && DocReadExact(file, &font, sizeof font))
      NdvTakeFontRecord(t, font, true);
  }
  if ((flags & kNdvFlagScript) && e[kNdvScriptEntry].count > 0 && DocSeekBlock(file, base, e[kNdvScriptEntry].offset, 0))
    t.Script().ReadScriptSection(file, scriptBase, nullptr);
  if (e[kNdvKeyList].count > 0) t.KeyList().ReadKeyListSection(file, &e[kNdvKeyList], base);
  // The key text goes into the same key list that the section above fills, so it is applied after
  // it.
  if (e[kNdvKeyText].count > 0) {
    std::u16string text;
    if (ReadFilePtrString(file, &e[kNdvKeyText], text, base, 0)) t.KeyList().SetKeyTextAll(text);
  }
  if (e[kNdvXml].count > 0) t.XmlStore().ReadXmlObjectSection(file, &e[kNdvXml], base);
  if ((flags & kNdvFlagStores) && e[kNdvStringMap].count > 0)
    t.ValueStores().Strings().ReadStringMapSection(file, &e[kNdvStringMap], base);
  if (e[kNdvAccess].count > 0) KvtReadAccessSection(t, file, &e[kNdvAccess], base);
}
