// KvtDb: creating, changing, deleting, moving, duplicating and sorting
// fields, with the renumbering of the field references that TextAttrib
// values hold.
#pragma once

#include <vector>

#include "db/KvtDb.h"

int AddField(KvtDb& table, int type, int align, int charSize);
int AddFieldNamed(KvtDb& table, int type, const char16_t* name, int align, int charSize);
int AddFieldCopy(KvtDb& table, const KvtDbField* definition);
int AddFieldFromLegacy(KvtDb& table, const KvtDbFieldTemplate& record);
int AddFieldFromTemplate(KvtDb& table, const KvtDbFieldTemplate& record);
// Appends the definition as the last field (it is dropped when this answers 0).
int InsertField(KvtDb& table, std::unique_ptr<KvtDbField> definition);
std::unique_ptr<KvtDbField> TakeField(KvtDb& table, int index);
// Deletes every field (loading replaces the fields of a table).
void RemoveAllFields(KvtDb& table);
void ConvertColorStorage(KvtDb& table, KvtDbField* field, bool fromCmyk);
int ChangeField(KvtDb& table, int index, const KvtDbField* definition, HxProgress* progress);
void RemapFieldRefs(KvtDb& table, KvtDbField* definition, const std::vector<int>& map);
void RemapAll(KvtDb& table, const std::vector<int>& map);
int _DeleteField(KvtDb& table, int index);
int DeleteField(KvtDb& table, int index);
int _MoveField(KvtDb& table, int to, int from);
int MoveField(KvtDb& table, int to, int from);
int DuplicateField(KvtDb& table, int position, int source);
void SortFields(KvtDb& table);
int SetFieldCharSize(KvtDb& table, int index, int size);
int RecalcStoredField(KvtDb& table, int index, HxProgress* progress);
int RecalcStoredFields(KvtDb& table, HxProgress* progress);
int CopyFieldValues(KvtDb& table, int target, int source, int options);
