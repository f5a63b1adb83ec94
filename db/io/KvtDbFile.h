// KvtDb: writing the table file (".ndv"): the object file header, the table
// head, the field directory, the value and null-byte columns, the link
// blocks and the document's sections, each placed through its head entry.
#pragma once

#include "db/KvtDb.h"

// Columns of one field over rows first .. first + count - 1 (side columns:
// rows -1 - first, -2 - first, ...).
BOOL WriteColumn(KvtDb& table, CFile* file, int field, int first, int count);
BOOL WriteSpecialColumn(KvtDb& table, CFile* file, int field, int first, int count);
BOOL WriteNullColumn(KvtDb& table, CFile* file, int field, int first, int count);
BOOL WriteSpecialNullColumn(KvtDb& table, CFile* file, int field, int first, int count);
BOOL WriteNdv(KvtDb& dbTable, CFile* file, int* error, HxProgress* progress, unsigned flags);
BOOL WriteBinary(KvtDb& table, CFile* file, int* error, HxProgress* progress);
