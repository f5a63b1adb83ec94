// KvtDb: writing chosen fields and records as a dBASE III file, and the
// narrow text of one value in that file. The file is written beside the
// target with "~" appended and moved into place when complete.
#pragma once

#include <string>
#include <vector>

#include "db/KvtDb.h"

int ExportDbf(KvtDb& table, const std::u16string& path, unsigned valueFlags, unsigned flags,
                     const std::vector<int>* fields, int* error, HxProgress* progress);
int FormatDbfValue(KvtDb& table, int field, int record, char* buffer, int size, unsigned valueFlags);
