// KvtDb in multi-user mode: the record operations that keep the record log
// in step with the rows, the merge of a stored copy by row time stamps and
// the save under the cross-process lock of the file.
#pragma once

#include <string>

#include "db/KvtDb.h"

// The row's log entry; null for a negative row or one beyond the log.
TableRecordLogEntry* GetRecordLogEntry(KvtDb& table, int record);
// The record operations of multi-user mode (0 when the table is not):
// rows stay in the log; a deleted row keeps its place, marked deleted.
int MultiUserAppend(KvtDb& table, int count, int templ);
int MultiUserInsert(KvtDb& table, int position, int count, int templ);
int MultiUserDelete(KvtDb& table, int first, int count);
int MultiUserDeleteSelected(KvtDb& table);
int MultiUserMove(KvtDb& dbTable, int to, int from, int count);
// A path: the table becomes multi-user (a log entry per row, ids = row
// numbers) and is saved there; 0 when that save fails. Empty: ordinary
// again, deleted rows removed. 1 otherwise.
int SetMultiUser(KvtDb& dbTable, const std::u16string& path);
// The stored table's rows newer than the target's go into the target; 0 when cancelled.
int MergeUpdate(KvtDb& stored, KvtDb& target, HxProgress* progress);
// Merges the stored file's newer rows into this table under the
// cross-process lock of the path and saves it there; 1 when saved. Error
// 106: the lock is held elsewhere; 100: the file cannot be opened exclusively.
int MultiUserSave(KvtDb& dbTable, const std::u16string& path, int* generations, int* error,
                         HxProgress* progress);
