// KvtDb: undo and redo of value changes. Entries save a cell, a whole
// column (-999), an added field (-998) or a removed field with its column
// (-997); the lists and their steps are kept by KvtDbUndoStore.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/KvtDb.h"

void ClearUndo(KvtDb& table);
void SaveColumn(const KvtDb& table, std::vector<uint8_t>& data, KvtDbField* field);
void SaveUndoData(KvtDb& table, KvtDbUndoRecord& entry, KvtDbField* field, int record);
void PushUndo(KvtDb& table, int field, int record, int flags);
void DropLastUndo(KvtDb& table);
int BeginUndoStep(KvtDb& table);
int EnableUndo(KvtDb& table, int flag);
void AddUndoText(KvtDb& table, const KvtDbUndoRecord& entry, std::vector<std::u16string>* texts);
void RestoreColumn(KvtDb& table, int field, const uint8_t* data, size_t length, bool viaRaw);
void RestoreField(KvtDb& table, const KvtDbUndoRecord& entry);
int ApplyUndoEntry(KvtDb& table, const KvtDbUndoRecord& entry, bool redo);
int UndoRedo(KvtDb& table, bool redo, int perform, int* record, int* field,
                    std::vector<std::u16string>* texts);
int Undo(KvtDb& table, int perform, int* record, int* field, std::vector<std::u16string>* texts);
int Redo(KvtDb& table, int perform, int* record, int* field, std::vector<std::u16string>* texts);
int DescribeUndo(KvtDb& table, std::vector<std::u16string>* texts);
int DescribeRedo(KvtDb& table, std::vector<std::u16string>* texts);
