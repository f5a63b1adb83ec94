// KvtDb: joining the fields of another table by key pairs (equal keys,
// address texts made uniform, or the nearest number), and whether a field
// keeps a link index.
#pragma once

#include <vector>

#include "db/KvtDb.h"

// Copies fields of `source` into new fields, matching records by key pairs
// (options per pair: bit 0 address texts, bit 1 nearest number).
int JoinTable(KvtDb& table, KvtDb* source, const std::vector<int>& keys, const std::vector<int>& sourceKeys,
                     const std::vector<int>& options, const std::vector<int>& fields, HxProgress* progress);
