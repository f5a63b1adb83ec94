// The row copies of the layer merge: side records that carry polygon
// attributes through the arcs that bounded them, and element rows copied
// without touching the element's time stamp.
#include <cstring>

#include "db/KvtDb.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbRecordStore.h"
#include "db/edit/KvtDbChangeMarks.h"
#include "db/edit/KvtDbRecords.h"
#include "db/edit/KvtDbSetValue.h"
#include "db/exchange/KvtDbSideRecord.h"

namespace {

// The 8-byte time value of a DateTime or Real column; 0 for none.
double TimeValue(KvtDb& table, int column, int row) {
  const void* cell = table.GetRawValue(column, row, 0);
  if (!cell) return 0;
  double t = 0;
  std::memcpy(&t, cell, sizeof t);
  return t;
}

}  // namespace

int CopySideRecord(KvtDb& table, int row, KvtDb* source, int sourceRow, const std::vector<int>& map,
                                       int timeColumn, int sourceTimeColumn, int status, int oldId) {
  if (!source || !table.IsRowValid(row) || !source->IsRowValid(sourceRow)) return 0;
  if (timeColumn >= 0 && sourceTimeColumn >= 0 && RecordStore(table).IsFieldIndex(timeColumn) &&
      RecordStore(*source).IsFieldIndex(sourceTimeColumn) &&
      TimeValue(table, timeColumn, row) > TimeValue(*source, sourceTimeColumn, sourceRow))
    return 0;
  const int silenced = SuppressChangeMarks(table, 1);
  CopyRecordMapped(table, row, sourceRow, source, map);
  const int n = table.GetFieldCount();
  if (status >= 0 && n >= 1) SetInt(table, n - 1, row, status);
  if (oldId >= 0 && n >= 2) SetInt(table, n - 2, row, oldId);
  SuppressChangeMarks(table, silenced);
  return 1;
}

int CopyRecordKeepStamp(KvtDb& table, int row, int sourceRow, KvtDb* source,
                                            const std::vector<int>& map, int32_t* stamp) {
  const int32_t kept = stamp ? *stamp : 0;
  const int copied = map.empty() ? CopyRecord(table, row, sourceRow, source)
                                 : CopyRecordMapped(table, row, sourceRow, source, map);
  if (stamp) *stamp = kept;
  return copied;
}
