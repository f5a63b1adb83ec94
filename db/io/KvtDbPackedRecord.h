// KvtDb: one record's values as a packed block {6221, total size, record,
// entry count, entries {field index, byte count, bytes}}, the form in which
// the undo buffer of a project, the layer server and the multi-user store
// keep or send a record.
#pragma once

#include <cstdint>

#include "db/KvtDb.h"

// A packed record block (free with std::free), null when no field has bytes.
void* PackRecord(KvtDb& table, int record, const std::vector<int>* fields);
int UnpackRecord(KvtDb& table, int record, const void* block);
// The same for a block received from outside: used only when it holds at
// least a head, carries the magic 6221 and its stated size fits `length`.
int UnpackRecord(KvtDb& table, int record, const void* block, int64_t length);
