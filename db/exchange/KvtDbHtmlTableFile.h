// KvtDb: a table as an HTML table file: a caption, a row of field names and
// one row per record, in the OEM code page.
#pragma once

#include <string>
#include <vector>

#include "db/KvtDb.h"

// A whole HTML table file (caption, a header row of names, one row per record).
int WriteHtmlTable(KvtDb& dbTable, const std::u16string& path, const char16_t* caption, unsigned flags,
                          const std::vector<int>* fields);
