// KvtDb: reading the table file (".ndv"). Every count, length and offset
// from the file is checked against the file before rows are made or bytes
// are read; images of the older forms go to their readers.
#pragma once

#include "db/KvtDb.h"

struct KvtDbNdvHead;

// Takes the fixed part of a table head: lock field and flags, link active,
// display mode, option value (below 1: 100) and display option.
void TakeNdvHead(KvtDb& table, const KvtDbNdvHead& head);
// Puts the same settings of the table into a head (what TakeNdvHead takes).
void PutNdvHead(const KvtDb& table, KvtDbNdvHead& head);
BOOL ReadColumn(KvtDb& table, CFile* file, int field, int first, int count);
BOOL ReadSpecialColumn(KvtDb& table, CFile* file, int field, int first, int count);
BOOL ReadNullColumn(KvtDb& table, CFile* file, int field, int first, int count);
BOOL ReadSpecialNullColumn(KvtDb& table, CFile* file, int field, int first, int count);
BOOL ReadNdv(KvtDb& table, CFile* file, int* error, HxProgress* progress, int flags);
BOOL ReadBinary(KvtDb& table, CFile* file, int* error, HxProgress* progress);
