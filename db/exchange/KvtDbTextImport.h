// KvtDb: reading comma-separated text into an empty table. The first line
// names the fields (or only counts them), every further line is a record;
// column types come from the type file beside the data file ("<path>t").
// Lines are decoded as the text reader decodes them: by a byte-order mark,
// else the OEM code page with lines that are valid UTF-8 read as UTF-8.
#pragma once

#include <string>

#include "db/KvtDb.h"

// Delimited text with its type file ("<path>t").
int ImportText(KvtDb& table, const std::u16string& path, int header, int* error, HxProgress* progress);
int ImportTextFromFile(KvtDb& table, CFile* file, int header, int* error, HxProgress* progress);
int ImportTextStream(KvtDb& table, CFile* file, CFile* typeFile, int header, int* error, HxProgress* progress);
int ApplyTextTypes(KvtDb& table, const std::u16string& path, HxProgress* progress);
int ApplyTextTypesFromFile(KvtDb& table, CFile* typeFile, HxProgress* progress);
