// KvtDb: reading a dBASE file into an empty table. Field i of the file
// becomes field i of the table; 'N' fields without decimals start as Integer
// and are widened while the records are read. Names and values are in the
// legacy code page, or UTF-8 when the ".cpg" companion says so.
#pragma once

#include <string>

#include "db/KvtDb.h"

// Field lists are field indexes in output order; null takes every field.
// dBASE files (value flags: 0x1 follow links, 0x10 values in UTF-8; flags:
// 0x1 selected records, 0x2 leave out fields hidden in the window).
int ImportDbf(KvtDb& table, const std::u16string& path, int* error, HxProgress* progress);
