// KvtDb: making rows available (capacity growth), initialising, clearing and
// copying rows, and adding, inserting, deleting, packing and moving records.
#pragma once

#include <cstdint>
#include <vector>

#include "db/KvtDb.h"

int SetRecordCount(KvtDb& table, int n);
int Reserve(KvtDb& table, int row);
// As Reserve, for a reader that writes the cells of rows GetRecordCount() + 1
// .. row - 1 of every value column next: their new bytes are left unset.
int ReserveForReading(KvtDb& table, int row);
// Reserve, the cells of new rows up to unsetTo - 1 left unset.
int GrowRows(KvtDb& table, int row, int unsetTo);
int ReserveMore(KvtDb& table, int n);
int ClearRecord(KvtDb& table, int row);
// Copies one stored value from a row of a field of `source` (this table or
// another); nothing when the two cells are not of one kind.
int CopyRawValue(KvtDb& table, int field, int row, KvtDb& source, int sourceField, int sourceRow);
int InitRecord(KvtDb& table, int row, int source, int number);
int CopyRecordEx(KvtDb& table, int target, int source, int options);
int CopyRecord(KvtDb& table, int target, int source, KvtDb* sourceTable);
int CopyRecordMapped(KvtDb& table, int target, int source, KvtDb* sourceTable, const std::vector<int>& map);
int BuildFieldMap(const KvtDb& table, KvtDb* sourceTable, std::vector<int>& map);
int MoveRows(KvtDb& table, int target, int source, int count);
int AddRecords(KvtDb& table, int count, int templ);
int InsertRecords(KvtDb& table, int position, int count, int templ);
int DeleteRecords(KvtDb& table, int position, int count);
// Packs the records that `remove` does not flag (one byte per record, from
// index 1); the number removed.
int PackRecords(KvtDb& table, const std::vector<uint8_t>& remove);
int DeleteSelected(KvtDb& table);
// Keeps the records whose byte is 1, in order (one byte per record from record 1).
// Keeps the records r (1 <= r <= n) whose keep[r] is 1, in order (keep[0]
// is not read); the selection is renumbered with them.
int KeepRecords(KvtDb& table, const uint8_t* keep, int n);
int MoveRecords(KvtDb& table, int to, int from, int count);
int HasData(KvtDb& table, int row);
