// Change marks (MarkRecordChanged): after every written cell the table is flagged
// modified, the row's status byte marked, a multi-user row stamped, and the
// owning layer's element (and, when asked, the record's "@TimeStamp@"
// field) given the current time.
#pragma once

#include "db/KvtDb.h"

int SuppressChangeMarks(KvtDb& table, int suppress);
void MarkRecordChanged(KvtDb& dbTable, int record);
void StampRecordTime(KvtDb& table, int record);
