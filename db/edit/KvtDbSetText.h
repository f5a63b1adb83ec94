// KvtDb::SetText: a cell set from text, converted by the storage class of
// its field: numbers, null Reals, flags, decimals, dates, the record types
// through their parsers, and Circle and ArcArrow records from tokens.
#pragma once

#include "db/KvtDb.h"

int SetText(KvtDb& table, int field, int record, const char16_t* text, int flags = 0);
int StoreText(KvtDb& table, int field, int record, const char16_t* text, int flags);
int StoreRecordText(KvtDb& table, int field, int record, const char16_t* text, int storage, int flags);
