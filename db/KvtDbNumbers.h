// A stored value of a field read as a number, by the rules of the table's
// number getters (`KvtDb::GetInt`, `KvtDb::GetInt64`).
#pragma once

#include <cstdint>

class KvtDbField;

// The value read as `KvtDb::GetInt64` reads it, or as `KvtDb::GetInt` (its
// low 32 bits, sign-extended) when asInt is set; 0 without a field or value.
int64_t DbCellAsInt64(const KvtDbField* field, const void* value, int asInt);
