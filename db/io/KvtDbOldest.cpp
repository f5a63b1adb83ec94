// KvtDb: reading table images of the oldest form (496-byte header, 1376-byte
// head, field records of 1432 or 1832 bytes, offsets that are file
// positions; read only). The end of the reader chain.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldBlockLayout.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbStoredSettings.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbRecords.h"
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
// A block of the oldest head: its length (or count) and its file position.
struct OldestSpan {
  int32_t Length;
  int32_t At;
};

// The head of an oldest image (1376 bytes).
struct OldestHead {
  int32_t Size;
  uint8_t Reserved4[260];
  int32_t FieldCount;
  int32_t LockField;
  // Decides both how many bytes each field record takes in the file and whether CalcOn and
  // CalcText are present.
  int32_t RecordSize;  // of a field record: 1432, or 1832 with a calculation
  int32_t RecordCount;
  int32_t EditLock;
  int32_t LinkActive;
  int32_t DispMode;
  uint8_t Reserved292[512];
  OldestSpan Title;
  // A length of 0 also means that the image carries its own cells, which follow the field records
  // directly and have no span here.
  OldestSpan Dao;
  uint8_t Reserved820[56];
  OldestSpan Path;
  OldestSpan Selection;  // a count of record numbers
  uint8_t Reserved892[424];
  uint8_t Font[HX_NAME_RECORD_NARROW];  // a LOGFONTA
};

// A field record of an oldest image (narrow texts), and the longer form
// that adds a calculation.
struct OldestFieldRecord {
  char Name[256];
  char Head[32];
  char Tail[32];
  KvtDbFieldTypeRecord Kind;
  uint8_t DispKeyF;
  uint8_t DispKeyB;
  uint8_t RenderMainKey;
  uint8_t AttachKey;
  uint8_t Bytes356[8];  // the Lock byte: [2] in the short form, [4] in the long one
  uint8_t Reserved364[4];
  int32_t LinkStatus;
  uint32_t LinkMode;
  char RefField[256];
  char DbName[256];
  char KeyField[256];
  char MapField[256];
  uint8_t Reserved1400[32];
};
// The short form is an exact prefix of this struct, so one buffer of this type can take either
// record size.
struct OldestCalcFieldRecord {
  OldestFieldRecord Field;
  int32_t CalcOn;
  uint8_t Reserved1436[12];
  char CalcText[384];
};
#pragma pack(pop)
// The structs are filled with raw file bytes, so a member added or resized shifts everything
// behind it. For instance, 4 + 260 puts FieldCount at 264, and seven int32 values plus the 512
// reserved bytes put Title at 804.
static_assert(sizeof(OldestHead) == 1376, "the oldest head is 1376 bytes");
static_assert(offsetof(OldestHead, FieldCount) == 264 && offsetof(OldestHead, DispMode) == 288);
static_assert(offsetof(OldestHead, Title) == 804 && offsetof(OldestHead, Dao) == 812);
static_assert(offsetof(OldestHead, Path) == 876 && offsetof(OldestHead, Selection) == 884);
static_assert(offsetof(OldestHead, Font) == 1316);
static_assert(sizeof(OldestFieldRecord) == 1432, "an oldest field record is 1432 bytes");
static_assert(offsetof(OldestFieldRecord, Kind) == 320 && offsetof(OldestFieldRecord, DispKeyF) == 352);
static_assert(offsetof(OldestFieldRecord, LinkStatus) == 368 && offsetof(OldestFieldRecord, RefField) == 376);
static_assert(sizeof(OldestCalcFieldRecord) == 1832 && offsetof(OldestCalcFieldRecord, CalcText) == 1448);

// The field template of an oldest field record (texts kept alive by `texts`).
KvtDbFieldTemplate FieldFromRecord(const OldestCalcFieldRecord& record, bool withCalc, std::u16string (&texts)[8]) {
  const OldestFieldRecord& r = record.Field;
  // The size is passed because a text may fill its whole array and have no NUL.
  texts[0] = OldNarrowText(r.Name, sizeof r.Name);
  texts[1] = OldNarrowText(r.Head, sizeof r.Head);
  texts[2] = OldNarrowText(r.Tail, sizeof r.Tail);
  texts[3] = OldNarrowText(r.RefField, sizeof r.RefField);
  texts[4] = OldNarrowText(r.DbName, sizeof r.DbName);
  texts[5] = OldNarrowText(r.KeyField, sizeof r.KeyField);
  texts[6] = OldNarrowText(r.MapField, sizeof r.MapField);
  texts[7] = withCalc ? OldNarrowText(record.CalcText, sizeof record.CalcText) : std::u16string();
  KvtDbFieldTemplate t;
  // The template only points into `texts`, so the strings are all assigned before the first
  // c_str(), and the caller must leave them unchanged until the template has been used.
  t.Name = texts[0].c_str();
  t.Head = texts[1].c_str();
  t.Tail = texts[2].c_str();
  const KvtDbFieldTypeRecord& k = r.Kind;
  // Three stored type codes are folded into others: 19 and 20 become 1, 21 becomes 3. Any other
  // code passes through unchanged.
  t.Type = k.Type == 19 || k.Type == 20 ? 1 : k.Type == 21 ? 3 : k.Type;
  t.Align = k.Align;
  t.Flags = k.Flags;
  t.ModeEx = k.ModeEx;
  t.CharSize = k.CharSize;
  t.FieldSize = k.FieldSize;
  t.Disp1 = k.Disp1;
  t.Disp2 = k.Disp2;
  t.DispKeyF = r.DispKeyF;
  t.DispKeyB = r.DispKeyB;
  t.RenderMainKey = r.RenderMainKey;
  t.AttachKey = r.AttachKey;
  t.Lock = r.Bytes356[withCalc ? 4 : 2];
  t.LinkStatus = r.LinkStatus;
  t.LinkMode = r.LinkMode;
  t.RefField = texts[3].c_str();
  t.DbName = texts[4].c_str();
  t.KeyField = texts[5].c_str();
  t.MapField = texts[6].c_str();
  // Without a calculation text the template keeps its default here instead of pointing to an empty
  // string.
  if (!texts[7].empty()) t.CalcText = texts[7].c_str();
  return t;
}

}  // namespace

// Header, head, field records and cells are read in sequence from the current position; the title,
// DAO, path and selection blocks are then reached by absolute position. Fields and rows made
// before a failure stay in the table.
BOOL ReadOldest(KvtDb& table, CFile* file, int* error, HxProgress* progress) {
  NotifyLevelGuard quiet(0);
  auto fail = [&](int code) {
    if (error) *error = code;
    return FALSE;
  };
  if (!file) return fail(KvtErrRead);
  LegacyFileHeader header;
  if (!DocReadExact(file, &header, sizeof header)) return fail(KvtErrRead);
  int checkError = 0;
  if (!CheckFileHeader(&header, &checkError, nullptr) || header.nClass != 2) return fail(KvtErrUnsupported);
  OldestHead head{};
  if (!DocReadExact(file, &head, sizeof head)) return fail(KvtErrRead);
  const int recordSize = head.RecordSize;
  const bool withCalc = recordSize == static_cast<int>(sizeof(OldestCalcFieldRecord));
  const bool shortForm = recordSize == static_cast<int>(sizeof(OldestFieldRecord));
  // Admitting just the two known record sizes also protects the field loop, which reads
  // `recordSize` bytes into a fixed 1832-byte buffer.
  if (head.Size != static_cast<int32_t>(sizeof head) || (!shortForm && !withCalc)) return fail(KvtErrBadBlock);
  const int fields = head.FieldCount;
  // The negative test comes first, so the casts see only valid counts, and the 64-bit product
  // cannot overflow. Ten short records need 14320 bytes still ahead in the file.
  if (fields < 0 || static_cast<uint64_t>(fields) * static_cast<uint64_t>(recordSize) > DocRemaining(file))
    return fail(fields < 0 ? KvtErrBadBlock : KvtErrRead);

  // Zeroed once, outside the loop: short records overwrite the first 1432 bytes, so the
  // calculation part stays zero.
  OldestCalcFieldRecord record{};
  for (int i = 0; i < fields; ++i) {
    if (!DocReadExact(file, &record, static_cast<size_t>(recordSize))) return fail(KvtErrRead);
    std::u16string texts[8];
    if (!AddFieldFromLegacy(table, FieldFromRecord(record, withCalc, texts))) continue;
    if (withCalc && record.CalcOn != 0) {
      // Relies on AddFieldFromLegacy having appended the new field at the end of the list.
      KvtDbField* f = RecordStore(table).fields.back().get();
      f->CalcKind = 1;
      f->CalcTrigger = 0;
    }
  }

  const int records = head.RecordCount;
  uint64_t furthest = file->GetPosition();
  // A table with a DAO block gets no rows here, and a negative record count skips the cells as
  // well.
  if (records >= 0 && head.Dao.Length == 0) {
    int largest = 0;
    for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields)
      largest = std::max(largest, f->Type == kFtCircle ? kOldestCircleSize : f->GetLegacyValueSize());
    // Tested before Reserve, so that a damaged count does not lead to a huge allocation. Rows run
    // from 0 to `records`, hence the + 1, done in 64 bits: 999 records with a largest cell of 320
    // bytes need a column of 320000 bytes.
    if (!OldRowCountFits(static_cast<int64_t>(records) + 1, static_cast<uint64_t>(largest), file->GetLength()))
      return fail(KvtErrBadBlock);
    if (!Reserve(table, records + 1)) return fail(KvtErrRowsReserve);
    RecordStore(table).records = records;
    for (int i = 0; i < table.GetFieldCount(); ++i) {
      KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(i)].get();
      // This is the width in the file, which can differ from the size of the slot in memory.
      const int w = f->Type == kFtCircle ? kOldestCircleSize : f->GetLegacyValueSize();
      const int storage = f->GetStorageType();
      std::vector<uint8_t> cell(static_cast<size_t>(std::max(w, 0)));
      // Cells are stored column by column. A short read ends the column early without failing the
      // whole read.
      for (int r = 0; w > 0 && r <= records && DocReadExact(file, cell.data(), cell.size()); ++r) {
        if (storage == kFtString)
          f->SetStringValue(r, OldNarrowText(cell.data(), cell.size()).c_str());
        else if (void* slot = f->GetSlot(r))
          {
          // ConvertOldestValue leaves the bytes it does not set, so the slot is cleared over its
          // full current size first.
          std::memset(slot, 0, static_cast<size_t>(f->GetValueSize()));
          ConvertOldestValue(storage, slot, cell.data());
        }
      }
      // A text column stored in 40-byte cells gets a CharSize of 40, whatever its field record
      // said.
      if (w > 0 && storage == kFtString) f->CharSize = w;
      if (progress && progress->Step(i + 1, table.GetFieldCount())) return fail(KvtErrStopped);
    }
    furthest = file->GetPosition();
  }

  // Tracks the end of the furthest block: one at 5000 with length 40 raises it to 5040, unless a
  // later end is already known. Empty blocks do not count.
  auto seen = [&](int64_t position, int64_t length) {
    if (length > 0) furthest = std::max<uint64_t>(furthest, static_cast<uint64_t>(position + length));
  };
  DbStoredSettings(table).title = OldReadNarrowText(file, head.Title.At, head.Title.Length);
  seen(head.Title.At, head.Title.Length);
  if (head.Dao.Length > 0 && OldReadDaoBlock(file, table, head.Dao.At, head.Dao.Length))
    seen(head.Dao.At, head.Dao.Length);
  const std::u16string path = OldReadNarrowText(file, head.Path.At, head.Path.Length);
  // An empty path leaves the present one alone, whereas the title above is replaced even by an
  // empty text.
  if (!path.empty()) DbStoredSettings(table).pathName = path;
  seen(head.Path.At, head.Path.Length);
  const int selected = head.Selection.Length;
  // Length counts int32 record numbers here, so 25 selected records take 100 bytes. The list is
  // allocated only after the seek has accepted that size.
  if (selected > 0 && DocSeekBlock(file, 0, head.Selection.At, static_cast<uint64_t>(selected) * 4)) {
    std::vector<int> list(static_cast<size_t>(selected));
    if (DocReadExact(file, list.data(), list.size() * 4)) table.SetSelection(list);
    seen(head.Selection.At, static_cast<int64_t>(selected) * 4);
  }

  DbStoredSettings(table).lockField = head.LockField;
  table.SetEditLock(255, head.EditLock);
  LOGFONTW lf{};
  HxWidenNameRecord(head.Font, &lf);
  table.SetFont(lf);
  DbStoredSettings(table).linkActive = head.LinkActive;
  DbStoredSettings(table).dispMode = head.DispMode;
  // Runs once fields, rows and link settings are in place. Its error is dropped, so a link that
  // cannot be refreshed does not fail the read.
  int ignored = 0;
  NdvRefreshLinksOld(table, &ignored);
  // The blocks may lie in any order, so the file is left behind the furthest one, limited to the
  // file's length because positions and lengths come from the image.
  file->Seek(static_cast<int64_t>(std::min<uint64_t>(furthest, file->GetLength())), CFile::begin);
  // Comes after the setters above, so that loading does not leave the table marked as changed.
  table.SetModified(FALSE);
  table.SetFormatVersion(400);
  if (error) *error = 0;
  return TRUE;
}
