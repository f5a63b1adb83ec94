// The row copies of the layer merge: side records that carry polygon
// attributes through the arcs that bounded them, and element rows copied
// without touching the element's time stamp.
#pragma once

#include <cstdint>
#include <vector>

#include "db/KvtDb.h"

// Row `row` of this side table from the source row through the field map,
// change marks silenced; skipped when both time columns are 0 or above and
// this table's time is the later. Then the last field takes the status and
// the one before it the old ID, each only when 0 or above. 1 copied.
int CopySideRecord(KvtDb& table, int row, KvtDb* source, int sourceRow, const std::vector<int>& map,
                          int timeColumn, int sourceTimeColumn, int status, int oldId);
// CopyRecord through the field map, then *stamp (the element's TM word,
// which the copy's change marks rewrite) restored to its value before.
int CopyRecordKeepStamp(KvtDb& table, int row, int sourceRow, KvtDb* source, const std::vector<int>& map,
                               int32_t* stamp);
