// Three-way comparison of stored values by base type, the locale order of
// texts, and the record comparisons built on them.
#pragma once

#include <vector>

#include "db/KvtDb.h"

int CompareValues(const void* a, const void* b, int baseType);
int CompareRecords(KvtDb& table, int a, int b);
int CompareRecordsByFields(KvtDb& table, int a, int b, const std::vector<int>& fields);
int CompareRecordsWith(KvtDb& table, int a, int b, KvtDb* other);
int CompareRecordsMapped(KvtDb& table, int a, int b, KvtDb* other, const std::vector<int>& map);
