// KvtDb: reading table images of the oldest form (496-byte header, 1376-byte
// head, field records of 1432 or 1832 bytes, offsets that are file
// positions; read only). The end of the reader chain.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbFileParts.h"
#include "db/KvtDbOldValues.h"
#include "doc/BlockFile.h"
#include "doc/LegacyFileHeader.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "util/HxNotify.h"
#include "util/HxProgress.h"

namespace {

constexpr int kOldestHeadSize = 1376;

// Kept as raw bytes and read by offset; `at` + 4 must not exceed the head size.
struct OldestHead {
  uint8_t b[kOldestHeadSize];
  int32_t I(int at) const { return RecGet<int32_t>(b, at); }
};

// The field template of an oldest field record (texts kept alive by `texts`).
KvtDbFieldTemplate FieldFromRecord(const uint8_t* r, int size, std::u16string (&texts)[8]) {
  texts[0] = OldNarrowText(r, 256);
  texts[1] = OldNarrowText(r + 256, 32);
  texts[2] = OldNarrowText(r + 288, 32);
  for (int i = 0; i < 4; ++i) texts[3 + i] = OldNarrowText(r + 376 + 256 * i, 256);
  // Only the longer record has this text; it takes the last 1832 - 1448 = 384 bytes.
  texts[7] = size == 1832 ? OldNarrowText(r + 1448, static_cast<size_t>(size - 1448)) : std::u16string();
  KvtDbFieldTemplate t;
  t.Name = texts[0].c_str();
  t.Head = texts[1].c_str();
  t.Tail = texts[2].c_str();
  int32_t v[8];
  std::memcpy(v, r + 320, sizeof v);
  // Type codes 19 and 20 become 1 and 21 becomes 3; other codes are kept.
  t.Type = v[0] == 19 || v[0] == 20 ? 1 : v[0] == 21 ? 3 : v[0];
  t.Align = v[1];
  t.Flags = static_cast<uint32_t>(v[2]);
  t.ModeEx = v[3];
  t.CharSize = v[4];
  t.FieldSize = v[5];
  t.Disp1 = v[6];
  t.Disp2 = v[7];
  t.DispKeyF = r[352];
  t.DispKeyB = r[353];
  t.RenderMainKey = r[354];
  t.AttachKey = r[355];
  // The lock byte is at a different offset in each of the two record sizes.
  t.Lock = r[size == 1832 ? 360 : 358];
  t.LinkStatus = RecGet<int32_t>(r, 368);
  t.LinkMode = RecGet<uint32_t>(r, 372);
  t.RefField = texts[3].c_str();
  t.DbName = texts[4].c_str();
  t.KeyField = texts[5].c_str();
  t.MapField = texts[6].c_str();
  if (!texts[7].empty()) t.CalcText = texts[7].c_str();
  return t;
}

}  // namespace

// Header, head, field records and columns are read in sequence; the title, link, path and
// selection blocks are then found through positions in the head. Fields and rows added before a
// failure stay in the table.
BOOL KvtDb::ReadOldest(CFile* file, int* error, HxProgress* progress) {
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
  if (!DocReadExact(file, head.b, sizeof head.b)) return fail(KvtErrRead);
  // The record size tells the two forms apart; offsets from 1432 on exist only in the longer one.
  const int recordSize = head.I(272);
  if (head.I(0) != kOldestHeadSize || (recordSize != 1432 && recordSize != 1832)) return fail(KvtErrBadBlock);
  const int fields = head.I(264);
  // The 64-bit product is compared with what is left of the file before a record is read. A
  // negative count is a bad block, too large a count a read error.
  if (fields < 0 || static_cast<uint64_t>(fields) * static_cast<uint64_t>(recordSize) > DocRemaining(file))
    return fail(fields < 0 ? KvtErrBadBlock : KvtErrRead);

  std::vector<uint8_t> record(static_cast<size_t>(recordSize));
  for (int i = 0; i < fields; ++i) {
    if (!DocReadExact(file, record.data(), record.size())) return fail(KvtErrRead);
    // The template holds pointers into these strings, so they must live until AddFieldFromLegacy
    // returns.
    std::u16string texts[8];
    if (!AddFieldFromLegacy(FieldFromRecord(record.data(), recordSize, texts))) continue;
    if (recordSize == 1832 && RecGet<int32_t>(record.data(), 1432) != 0) {
      // Relies on AddFieldFromLegacy having just appended the field at the end.
      KvtDbField* f = m_arrFields.back().get();
      f->CalcKind = 1;
      f->CalcTrigger = 0;
    }
  }

  const int records = head.I(276);
  uint64_t furthest = file->GetPosition();
  // 812 holds the length of the link block; rows are read only when there is none.
  if (records >= 0 && head.I(812) == 0) {
    // The widest column alone must fit the file. Circles need their own size because
    // GetLegacyValueSize speaks of the legacy form, not the oldest.
    int largest = 0;
    for (const std::unique_ptr<KvtDbField>& f : m_arrFields)
      largest = std::max(largest, f->Type == kFtCircle ? kOldestCircleSize : f->GetLegacyValueSize());
    // Rows 0 to `records` make records + 1 cells in each column; the cast comes before the
    // addition so that the largest int cannot overflow.
    if (!OldRowCountFits(static_cast<int64_t>(records) + 1, static_cast<uint64_t>(largest), file->GetLength()))
      return fail(KvtErrBadBlock);
    if (!Reserve(records + 1)) return fail(KvtErrRowsReserve);
    m_nRecords = records;
    // Cells are stored column by column: all rows of one field, then all rows of the next.
    for (int i = 0; i < GetFieldCount(); ++i) {
      KvtDbField* f = m_arrFields[static_cast<size_t>(i)].get();
      const int w = f->Type == kFtCircle ? kOldestCircleSize : f->GetLegacyValueSize();
      const int storage = f->GetStorageType();
      std::vector<uint8_t> cell(static_cast<size_t>(std::max(w, 0)));
      // A short read ends the column without failing the table.
      for (int r = 0; w > 0 && r <= records && DocReadExact(file, cell.data(), cell.size()); ++r) {
        if (storage == kFtString)
          f->SetStringValue(r, OldNarrowText(cell.data(), cell.size()).c_str());
        else if (void* slot = f->GetSlot(r))
          {
          // The conversion leaves gaps in some cells, which must read as zeros.
          std::memset(slot, 0, static_cast<size_t>(f->GetValueSize()));
          ConvertOldestValue(storage, slot, cell.data());
        }
      }
      if (w > 0 && storage == kFtString) f->CharSize = w;
      // Asked once per column; a nonzero answer ends the read with KvtErrStopped.
      if (progress && progress->SetPosition(i + 1, GetFieldCount())) return fail(KvtErrStopped);
    }
    furthest = file->GetPosition();
  }

  // Tracks the furthest end of the blocks: position 5000 with length 200 gives 5200. Empty blocks
  // do not count.
  auto seen = [&](int64_t position, int64_t length) {
    if (length > 0) furthest = std::max<uint64_t>(furthest, static_cast<uint64_t>(position + length));
  };
  // The head stores each length before its position: 804 and 808 here, 812 and 816 for the link,
  // 876 and 880 for the path.
  m_strTitle = OldReadNarrowText(file, head.I(808), head.I(804));
  seen(head.I(808), head.I(804));
  if (head.I(812) > 0 && OldReadDaoBlock(file, *this, head.I(816), head.I(812))) seen(head.I(816), head.I(812));
  const std::u16string path = OldReadNarrowText(file, head.I(880), head.I(876));
  // Without a stored path the table keeps the one it has.
  if (!path.empty()) m_strPathName = path;
  seen(head.I(880), head.I(876));
  const int selected = head.I(884);
  if (selected > 0 && DocSeekBlock(file, 0, head.I(888), static_cast<uint64_t>(selected) * 4)) {
    std::vector<int> list(static_cast<size_t>(selected));
    if (DocReadExact(file, list.data(), list.size() * 4)) SetSelection(list);
    seen(head.I(888), static_cast<int64_t>(selected) * 4);
  }

  m_nLockField = head.I(268);
  SetEditLock(255, head.I(280));
  // The narrow font record takes the last 60 bytes of the head, 1316 to 1375.
  LOGFONTW lf{};
  HxWidenNameRecord(head.b + 1316, &lf);
  SetFont(lf);
  m_bLinkActive = head.I(284);
  m_nDispMode = head.I(288);
  int ignored = 0;
  NdvRefreshLinks(*this, &ignored);
  // The blocks may lie in any order, so the file is left behind the furthest one, but never past
  // its end.
  file->Seek(static_cast<int64_t>(std::min<uint64_t>(furthest, file->GetLength())), CFile::begin);
  // Comes after the setters above, so that loading does not count as a change.
  SetModified(FALSE);
  SetFormatVersion(400);
  if (error) *error = 0;
  return TRUE;
}
