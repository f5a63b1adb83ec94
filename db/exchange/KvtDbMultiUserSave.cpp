// KvtDb in multi-user mode: the record operations that keep the record log
// in step with the rows, the merge of a stored copy by row time stamps and
// the save under the cross-process lock of the file.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

#include "db/KvtDb.h"
#include "db/KvtDbRecordStore.h"
#include "db/edit/KvtDbRecords.h"
#include "db/exchange/KvtDbMultiUserSave.h"
#include "doc/KvtFileReplace.h"
#include "util/HxFileSem.h"
#include "util/HxFormat.h"
#include "util/HxOpenFile.h"
#include "util/HxProgress.h"

// The log is indexed by row number, with entry 0 for row 0. The pointer goes into the vector and
// is invalid once the log grows or is replaced.
TableRecordLogEntry* GetRecordLogEntry(KvtDb& table, int record) {
  std::vector<TableRecordLogEntry>& log = RecordStore(table).multiUser.Log();
  if (record < 0 || static_cast<size_t>(record) >= log.size()) return nullptr;
  return &log[static_cast<size_t>(record)];
}

int MultiUserAppend(KvtDb& table, int count, int templ) {
  if (!RecordStore(table).multiUser.IsOn() || count <= 0) return 0;
  // Kept from before the growth, so that a template number outside the old capacity does not
  // become acceptable merely because ReserveMore raised it.
  const int oldCapacity = RecordStore(table).capacity;
  if (!ReserveMore(table, count)) return 0;
  std::vector<TableRecordLogEntry>& log = RecordStore(table).multiUser.Log();
  // Entries for every existing row first, should the log have fallen short.
  while (log.size() < static_cast<size_t>(RecordStore(table).records) + 1)
    log.push_back(RecordStore(table).multiUser.NewEntry());
  // Surplus entries go as well: with 5 records the log must hold entries 0 to 5, so that the first
  // push below lands at 6, the number of the new row.
  log.resize(static_cast<size_t>(RecordStore(table).records) + 1);
  const int source = templ >= 0 && templ < oldCapacity ? templ : RecordStore(table).capacity;
  for (int i = 0; i < count; ++i) {
    log.push_back(RecordStore(table).multiUser.NewEntry());
    InitRecord(table, RecordStore(table).records + 1, source, 1);
    ++RecordStore(table).records;
  }
  table.SetModified(TRUE);
  table.RebuildValidRecords();
  return 1;
}

int MultiUserInsert(KvtDb& table, int position, int count, int templ) {
  if (!RecordStore(table).multiUser.IsOn() || count <= 0 || position < 0 || position > RecordStore(table).records + 1)
    return 0;
  if (position == RecordStore(table).records + 1) return MultiUserAppend(table, count, templ);
  if (!ReserveMore(table, count)) return 0;
  std::vector<TableRecordLogEntry>& log = RecordStore(table).multiUser.Log();
  while (log.size() < static_cast<size_t>(RecordStore(table).records) + 1)
    log.push_back(RecordStore(table).multiUser.NewEntry());
  log.resize(static_cast<size_t>(RecordStore(table).records) + 1);
  // With 5 records, position 3 and count 2, the 5 - 3 + 1 = 3 rows 3 to 5 move to 5 to 7, and the
  // two fresh entries go in at 3 to keep log and rows aligned.
  MoveRows(table, position + count, position, RecordStore(table).records - position + 1);
  std::vector<TableRecordLogEntry> fresh;
  for (int i = 0; i < count; ++i) fresh.push_back(RecordStore(table).multiUser.NewEntry());
  log.insert(log.begin() + position, fresh.begin(), fresh.end());
  // A template at or after the gap has moved with its row: row 4 is now row 6 when two rows went
  // in at 3.
  if (templ >= position) templ += count;
  const int source = templ >= 0 && templ < RecordStore(table).capacity ? templ : RecordStore(table).capacity;
  for (int i = 0; i < count; ++i) {
    InitRecord(table, position + i, source, 1);
    ++RecordStore(table).records;
  }
  RecordStore(table).selection.RecordsInserted(position, count);
  table.SetModified(TRUE);
  table.RebuildValidRecords();
  return 1;
}

// Marks rows deleted and stamps them with the current time, which lets MergeUpdate carry the
// deletion over as the newer state. Row 0 is never marked, and rows beyond the log are ignored; 0
// is returned when no row was marked.
int MultiUserDelete(KvtDb& table, int first, int count) {
  if (!RecordStore(table).multiUser.IsOn() || count <= 0) return 0;
  const uint32_t now = KvtDbRecordNow();
  int changed = 0;
  for (int r = std::max(first, 1); r < first + count; ++r) {
    TableRecordLogEntry* e = GetRecordLogEntry(table, r);
    if (!e) break;
    e->State = 0;
    e->Time = now;
    ++changed;
  }
  if (!changed) return 0;
  table.SetModified(TRUE);
  table.RebuildValidRecords();
  return 1;
}

int MultiUserDeleteSelected(KvtDb& table) {
  if (!RecordStore(table).multiUser.IsOn()) return 0;
  const uint32_t now = KvtDbRecordNow();
  std::vector<int> selected = RecordStore(table).selection.Records();
  // Row 0 is skipped here too; unlike MultiUserDelete, the result is 1 even with nothing selected.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it)
    if (TableRecordLogEntry* e = *it >= 1 ? GetRecordLogEntry(table, *it) : nullptr) {
      e->State = 0;
      e->Time = now;
    }
  table.SetModified(TRUE);
  table.ClearSelection();
  table.RebuildValidRecords();
  return 1;
}

int MultiUserMove(KvtDb& dbTable, int to, int from, int count) {
  if (!RecordStore(dbTable).multiUser.IsOn() || to == from || count <= 0 || to < 0 || from < 0) return 0;
  std::vector<TableRecordLogEntry>& log = RecordStore(dbTable).multiUser.Log();
  while (log.size() < static_cast<size_t>(RecordStore(dbTable).records) + 1)
    log.push_back(RecordStore(dbTable).multiUser.NewEntry());
  log.resize(static_cast<size_t>(RecordStore(dbTable).records) + 1);
  // Serves both as the rollback if MoveRecords fails and as the starting order for the rearranged
  // log.
  const std::vector<TableRecordLogEntry> before = log;
  const int records = RecordStore(dbTable).records;
  // The rows move as an ordinary table moves them; the entries follow the
  // same steps: room at `to`, the copies, the removal of the source rows.
  RecordStore(dbTable).multiUser.SetOn(0);
  const int moved = MoveRecords(dbTable, to, from, count);
  RecordStore(dbTable).multiUser.SetOn(1);
  if (!moved) {
    log = before;
    return 0;
  }
  std::vector<TableRecordLogEntry> after = before;
  int at = std::min(std::max(to, 0), records + 1);
  after.insert(after.begin() + at, static_cast<size_t>(count), TableRecordLogEntry{});
  // Opening the gap shifts a source at or after it. With entries 0 to 5, from 2, to 5 and count 1,
  // the gap opens at 5 and the source stays 2; copy and removal give 0, 1, 3, 4, 2, 5.
  const int source = from >= at ? from + count : from;
  for (int i = 0; i < count && static_cast<size_t>(source + i) < after.size(); ++i)
    after[static_cast<size_t>(at + i)] = after[static_cast<size_t>(source + i)];
  const int removed = std::min(count, static_cast<int>(after.size()) - source);
  if (removed > 0) after.erase(after.begin() + source, after.begin() + source + removed);
  after.resize(static_cast<size_t>(RecordStore(dbTable).records) + 1);
  log = std::move(after);
  dbTable.RebuildValidRecords();
  return 1;
}

int SetMultiUser(KvtDb& dbTable, const std::u16string& path) {
  std::vector<TableRecordLogEntry>& log = RecordStore(dbTable).multiUser.Log();
  if (!path.empty()) {
    const uint32_t now = KvtDbRecordNow();
    log.assign(static_cast<size_t>(RecordStore(dbTable).records) + 1, TableRecordLogEntry{});
    for (size_t r = 0; r < log.size(); ++r) {
      log[r].State = 1;
      log[r].Time = now;
      log[r].RecordId = static_cast<int64_t>(r);
    }
    // Switched on before the save, so that Save sees a multi-user table, and off again when the
    // save fails.
    RecordStore(dbTable).multiUser.SetOn(1);
    dbTable.SetPathName(path);
    if (!dbTable.Save(path)) {
      RecordStore(dbTable).multiUser.SetOn(0);
      return 0;
    }
    dbTable.SetPathName(path);
    dbTable.RebuildValidRecords();
    return 1;
  }
  // Back to an ordinary table: the rows marked deleted go for good.
  RecordStore(dbTable).multiUser.SetOn(0);
  dbTable.SetPathName(u"");
  dbTable.ClearSelection();
  // Entry 0 stays 0, and rows without a log entry are kept. The log is cleared only after the
  // removal flags have been taken from it.
  std::vector<uint8_t> remove(static_cast<size_t>(RecordStore(dbTable).records) + 1, 0);
  for (int r = 1; r <= RecordStore(dbTable).records; ++r)
    if (static_cast<size_t>(r) < log.size() && log[static_cast<size_t>(r)].State != 1) remove[static_cast<size_t>(r)] = 1;
  PackRecords(dbTable, remove);
  log.clear();
  dbTable.SetModified(TRUE);
  dbTable.RebuildValidRecords();
  return 1;
}

// Takes over stored rows that are newer than the target's row with the same id and appends unknown
// ids. Equal time stamps keep the target's row, so a merge repeated after a cancel does not copy
// the same rows again; a cancel leaves the rows merged so far in the target.
int MergeUpdate(KvtDb& stored, KvtDb& target, HxProgress* progress) {
  std::vector<TableRecordLogEntry>& mine = RecordStore(target).multiUser.Log();
  const std::vector<TableRecordLogEntry> theirs = RecordStore(stored).multiUser.Log();
  const unsigned total = static_cast<unsigned>(mine.size() + theirs.size());
  const unsigned mask = progress ? HxProgress::GetStepMask(total) : 0;
  unsigned counter = 0;
  auto step = [&]() {
    ++counter;
    return progress && (counter & mask) == 1 && progress->SetPosition(static_cast<int>(counter), static_cast<int>(total));
  };
  std::multimap<int64_t, int> rows;
  for (int k = static_cast<int>(mine.size()) - 1; k >= 0; --k) {
    rows.emplace(mine[static_cast<size_t>(k)].RecordId, k);
    if (step()) return 0;
  }
  for (int j = static_cast<int>(theirs.size()) - 1; j >= 0; --j) {
    const TableRecordLogEntry& s = theirs[static_cast<size_t>(j)];
    if (step()) return 0;
    // Row 0 is matched by its position and not by id.
    if (j == 0) {
      if (!mine.empty() && mine[0].Time < s.Time) {
        CopyRecord(target, 0, 0, &stored);
        mine[0] = s;  // after the copy, whose change mark stamps the row now
      }
      continue;
    }
    auto range = rows.equal_range(s.RecordId);
    if (range.first == range.second) {
      // Another user's row: appended, whatever its state.
      mine.push_back(s);
      // The log is extended first and its last index is the new row number: 6 entries become 7,
      // and the record count is set to 6. The row is not added to rows, so a second stored row
      // with the same new id is appended too.
      const int row = static_cast<int>(mine.size()) - 1;
      if (!SetRecordCount(target, row)) return 0;
      CopyRecord(target, row, j, &stored);
      mine[static_cast<size_t>(row)] = s;
      continue;
    }
    // Several rows with one id: the one nearest the stored row (the lower on a tie).
    int k = range.first->second;
    // For stored row 4 with rows 3 and 5 sharing its id, both lie one away and 3 is taken.
    for (auto it = range.first; it != range.second; ++it)
      if (std::abs(it->second - j) < std::abs(k - j) || (std::abs(it->second - j) == std::abs(k - j) && it->second < k))
        k = it->second;
    // The entry is copied along with the row, so the merged row keeps the other user's time and
    // state, a deletion included.
    if (mine[static_cast<size_t>(k)].Time < s.Time) {
      CopyRecord(target, k, j, &stored);
      mine[static_cast<size_t>(k)] = s;
    }
  }
  target.RebuildValidRecords();
  return 1;
}

int MultiUserSave(KvtDb& dbTable, const std::u16string& path, int* generations, int* error,
                                      HxProgress* progress) {
  if (error) *error = 0;
  MULog(progress, u"MUD 開始");
  // The lock object lives until the function returns, so reading, merging and writing form one
  // step for other savers of the same path.
  HxSemaphore lock(path.c_str());
  if (!lock.IsHeld()) {
    MULog(progress, u"MUD セマフォー[%s] 取得 NG", path.c_str());
    if (error) *error = 106;
    return 0;
  }
  MULog(progress, u"MUD セマフォー[%s] 取得 OK", path.c_str());
  std::unique_ptr<HxFile> file(HxOpenReadHxFile(path.c_str(), kHxOpenReadExclusive));
  if (!file) {
    MULog(progress, u"MUD OpenRead %s NG", path.c_str());
    if (error) *error = 100;
    return 0;
  }
  MULog(progress, u"MUD OpenRead %s OK", path.c_str());
  auto stored = std::make_unique<KvtDb>();
  file->SeekToBegin();
  const BOOL read = stored->ReadBinary(file.get(), error, progress);
  // Closed before the next open, which the exclusive handle would otherwise refuse.
  file.reset();
  if (!read) {
    MULog(progress, u"MUD pOld->Read %s NG", path.c_str());
    return 0;
  }
  MULog(progress, u"MUD OldRead %s OK", path.c_str());
  // An ordinary table has no log to merge by, so nothing is written.
  if (!stored->IsMultiUser()) return 0;
  // Nobody reads the file while it is merged and written again.
  CFile held;
  if (!held.Open(path.c_str(), CFile::modeRead | CFile::shareDenyRead)) {
    MULog(progress, u"MUD LockFile(2) %s NG", path.c_str());
    // Another process is reading the table: busy, as when the semaphore is
    // held, so that the caller tries again.
    if (error) *error = 106;
    return 0;
  }
  MULog(progress, u"MUD LockFile(2) %s OK", path.c_str());
  if (progress) progress->SetPosition(0, 0);
  // The merge changes dbTable itself; if it is cancelled, the file has not been touched.
  if (!MergeUpdate(*stored, dbTable, progress)) {
    MULog(progress, u"MUD _MergeUpdate %s NG", path.c_str());
    return 0;
  }
  MULog(progress, u"MUD _MergeUpdate %s OK", path.c_str());
  stored.reset();
  if (progress) progress->SetPosition(0, 0);
  // The file stays held until the merged copy has replaced it: a reader let
  // in now would keep the replacement from going through.
  BOOL saved = FALSE;
  {
    // The write mode applies to this save alone and ends with the block.
    HxOpenWriteModeScope writeMode(1);
    saved = dbTable.SaveFile(path, generations, kKvtSaveTargetHeld, error, progress);
  }
  held.Close();
  if (saved)
    MULog(progress, u"MUD _Save %s OK", path.c_str());
  else
    MULog(progress, u"MUD _Save %s NG", path.c_str());
  dbTable.RebuildValidRecords();
  return saved ? 1 : 0;
}
