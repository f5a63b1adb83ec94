// KvtDb: auto-number fields. A new record gets the largest number of its
// column plus one; the renumbering pass gives records whose number is 0 or
// repeats an earlier record's number fresh numbers above every existing one.
#pragma once

#include <cstdint>

#include "db/KvtDb.h"

// Columns hold rows 0 .. n + 1.
void RenumberIntColumn(int32_t* column, int n);
void RenumberInt64Column(int64_t* column, int n);
void RenumberRealColumn(double* column, int n);
void NumberRecord(KvtDb& table, int row);
void RenumberAutoFields(KvtDb& table);
