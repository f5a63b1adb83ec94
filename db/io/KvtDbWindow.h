// KvtDb: the record window over a table file. The file stays open; the
// first field's column is read whole (the key column of table links and of
// the finders), every other value is fetched into row 0 on demand.
#pragma once

#include <cstdint>

#include "db/KvtDb.h"

// Loads the first record whose first field equals the key (0: none).
int FindWindowRecordByInt64(KvtDb& table, int64_t key);
// Opens the table file at `path` as a record window: fields, special rows,
// sections and the first field's column are read, the other values on demand.
int OpenRecordWindow(KvtDb& table, const std::u16string& path, int* error);
// Load the first record whose first field equals the key (0: none).
int FindWindowRecordByInt(KvtDb& table, int key);
int FindWindowRecordByText(KvtDb& table, const char16_t* text);
