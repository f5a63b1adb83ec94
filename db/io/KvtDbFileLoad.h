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
// Gives `to` what the image of `from`'s row 0 alone (kNdvFlagRowZeroOnly)
// read back into it would give: title, fields, row 0 and the special rows,
// settings, font, keys and pairs, copied in memory. 0, `to` untouched, for a
// table whose image carries what is not copied that way (outside links,
// multi-user states, link caches, blob and circle columns, stores, a script,
// search conditions of its own, other access levels); the image does then.
// Also 0 where a field's block does not read back or row 0 cannot be made:
// `to` then holds part of the copy, which reading the image replaces.
int CopyStructureInto(KvtDb& to, const KvtDb& from);
BOOL WriteSelectedRecords(KvtDb& table, CFile* file);
int VisitFields(KvtDb& table);
KvtDb* CopyLive(KvtDb& table);
