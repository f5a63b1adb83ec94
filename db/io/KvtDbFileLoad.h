// KvtDb: loading and saving by file extension, the head information of a
// table file for deferred tables, duplication through a temporary file (then
// a memory file), the image of the selected records alone, and the live
// copy of a layer's table.
#pragma once

#include "db/KvtDb.h"

// Makes `copy` hold the table's fields, rows, selection and status bytes.
void CopyContentTo(KvtDb& table, KvtDb& copy);
BOOL LoadFile(KvtDb& dbTable, const std::u16string& path, int* error = nullptr,
                     HxProgress* progress = nullptr);
BOOL Save(KvtDb& table, const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr);
BOOL SaveFile(KvtDb& table, const std::u16string& path, int* generation, unsigned flags, int* error = nullptr,
                     HxProgress* progress = nullptr);
BOOL LoadDeferred(KvtDb& table, int mode, HxProgress* progress);
BOOL ReadInfo(KvtDb& table, CFile* file, int* error);
BOOL ReadInfoFromPath(KvtDb& table, const std::u16string& path, int* error);
KvtDb* Dup(KvtDb& table, int mode);
KvtDb* DupThroughFile(KvtDb& table, int mode, CFile* file);
BOOL WriteSelectedRecords(KvtDb& table, CFile* file);
int VisitFields(KvtDb& table);
KvtDb* CopyLive(KvtDb& table);
