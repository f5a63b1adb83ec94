// KvtDb: nested tables. A table stored in a cell is opened as a table of
// its own that remembers its cell and the digest of the cell's bytes; it is
// written back only while the cell still holds what it was opened from.
#pragma once

#include <cstdint>

#include "db/KvtDb.h"

// Nested tables.
void InitParentCell(KvtDbParentCell& cell, int parentId, int field, int record, const uint8_t* digest);
KvtDb* OpenNestedTable(KvtDb& dbTable, int field, int record, int depth);
int WriteBackToParent(KvtDb& table);
