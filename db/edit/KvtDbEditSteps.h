// The editing operations of an attribute table: fields added, changed,
// moved and deleted, records added, inserted, copied, moved and deleted,
// cells set from texts and values, change marks and time stamps,
// auto-numbers, the undo store's steps. The table names this struct a
// friend; code outside db/ uses the table's forwarding members of the same
// names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/KvtDb.h"

struct KvtDbEditSteps {
  // Columns hold rows 0 .. n + 1.
  static void RenumberIntColumn(int32_t* column, int n);
  static void RenumberInt64Column(int64_t* column, int n);
  static void RenumberRealColumn(double* column, int n);
  static void NumberRecord(KvtDb& table, int row);
  static void RenumberAutoFields(KvtDb& table);
  static int SuppressChangeMarks(KvtDb& table, int suppress);
  static void MarkRecordChanged(KvtDb& dbTable, int record);
  static void StampRecordTime(KvtDb& table, int record);
  static int AddField(KvtDb& table, int type, int align, int charSize);
  static int AddFieldNamed(KvtDb& table, int type, const char16_t* name, int align, int charSize);
  static int AddFieldCopy(KvtDb& table, const KvtDbField* definition);
  static int AddFieldFromLegacy(KvtDb& table, const KvtDbFieldTemplate& record);
  static int AddFieldFromTemplate(KvtDb& table, const KvtDbFieldTemplate& record);
  // Appends the definition as the last field (it is dropped when this answers 0).
  static int InsertField(KvtDb& table, std::unique_ptr<KvtDbField> definition);
  static std::unique_ptr<KvtDbField> TakeField(KvtDb& table, int index);
  // Deletes every field (loading replaces the fields of a table).
  static void RemoveAllFields(KvtDb& table);
  static void ConvertColorStorage(KvtDb& table, KvtDbField* field, bool fromCmyk);
  static int ChangeField(KvtDb& table, int index, const KvtDbField* definition, HxProgress* progress);
  static void RemapFieldRefs(KvtDb& table, KvtDbField* definition, const std::vector<int>& map);
  static void RemapAll(KvtDb& table, const std::vector<int>& map);
  static int _DeleteField(KvtDb& table, int index);
  static int DeleteField(KvtDb& table, int index);
  static int _MoveField(KvtDb& table, int to, int from);
  static int MoveField(KvtDb& table, int to, int from);
  static int DuplicateField(KvtDb& table, int position, int source);
  static void SortFields(KvtDb& table);
  static int SetFieldCharSize(KvtDb& table, int index, int size);
  static int RecalcStoredField(KvtDb& table, int index, HxProgress* progress);
  static int RecalcStoredFields(KvtDb& table, HxProgress* progress);
  static int CopyFieldValues(KvtDb& table, int target, int source, int options);
  static int SetRecordCount(KvtDb& table, int n);
  static int Reserve(KvtDb& table, int row);
  // As Reserve, for a reader that writes the cells of rows GetRecordCount() + 1
  // .. row - 1 of every value column next: their new bytes are left unset.
  static int ReserveForReading(KvtDb& table, int row);
  // Reserve, the cells of new rows up to unsetTo - 1 left unset.
  static int GrowRows(KvtDb& table, int row, int unsetTo);
  static int ReserveMore(KvtDb& table, int n);
  static int ClearRecord(KvtDb& table, int row);
  // Copies one stored value from a row of a field of `source` (this table or
  // another); nothing when the two cells are not of one kind.
  static int CopyRawValue(KvtDb& table, int field, int row, KvtDb& source, int sourceField, int sourceRow);
  static int InitRecord(KvtDb& table, int row, int source, int number);
  static int CopyRecordEx(KvtDb& table, int target, int source, int options);
  static int CopyRecord(KvtDb& table, int target, int source, KvtDb* sourceTable);
  static int CopyRecordMapped(KvtDb& table, int target, int source, KvtDb* sourceTable, const std::vector<int>& map);
  static int BuildFieldMap(const KvtDb& table, KvtDb* sourceTable, std::vector<int>& map);
  static int MoveRows(KvtDb& table, int target, int source, int count);
  static int AddRecords(KvtDb& table, int count, int templ);
  static int InsertRecords(KvtDb& table, int position, int count, int templ);
  static int DeleteRecords(KvtDb& table, int position, int count);
  // Packs the records that `remove` does not flag (one byte per record, from
  // index 1); the number removed.
  static int PackRecords(KvtDb& table, const std::vector<uint8_t>& remove);
  static int DeleteSelected(KvtDb& table);
  // Keeps the records whose byte is 1, in order (one byte per record from record 1).
  // Keeps the records r (1 <= r <= n) whose keep[r] is 1, in order (keep[0]
  // is not read); the selection is renumbered with them.
  static int KeepRecords(KvtDb& table, const uint8_t* keep, int n);
  static int MoveRecords(KvtDb& table, int to, int from, int count);
  static int HasData(KvtDb& table, int row);
  // 1 when the text of a listed field (up to 256 characters) differs between rows a and b.
  static int RecordsDifferOn(KvtDb& table, int a, int b, const std::vector<int>& fields);
  static int SetText(KvtDb& table, int field, int record, const char16_t* text, int flags = 0);
  static int StoreText(KvtDb& table, int field, int record, const char16_t* text, int flags);
  static int StoreRecordText(KvtDb& table, int field, int record, const char16_t* text, int storage, int flags);
  static int RebuildStringPool(KvtDb& table, KvtDbField* field);
  static int StoreString(KvtDb& table, KvtDbField* field, int record, const char16_t* text);
  static int SetRawValue(KvtDb& table, int field, int record, const void* bytes, int flags = 0);
  static int SetNumber(KvtDb& table, int field, int record, int source, int64_t i, double d);
  static int SetInt(KvtDb& table, int field, int record, int value);
  static int SetInt64(KvtDb& table, int field, int record, int64_t value);
  static int SetDouble(KvtDb& table, int field, int record, double value);
  // Stores a blob into a fresh slot of the field's pool (null or 0: no blob).
  static void StoreBlob(KvtDb& table, KvtDbField* field, int record, const void* bytes, int length);
  static int SetBlobBytes(KvtDb& table, int field, int record, const void* bytes, int length, int flags = 0);
  static int SetBlob(KvtDb& table, int field, int record, const KvtDbBlobView* view, int flags = 0);
  static int SetBlobFromDocument(KvtDb& table, int field, int record, KvtBase* document, int flags = 0);
  static void ClearUndo(KvtDb& table);
  static void SaveColumn(const KvtDb& table, std::vector<uint8_t>& data, KvtDbField* field);
  static void SaveUndoData(KvtDb& table, KvtDbUndoRecord& entry, KvtDbField* field, int record);
  static void PushUndo(KvtDb& table, int field, int record, int flags);
  static void DropLastUndo(KvtDb& table);
  static int BeginUndoStep(KvtDb& table);
  static int EnableUndo(KvtDb& table, int flag);
  static void AddUndoText(KvtDb& table, const KvtDbUndoRecord& entry, std::vector<std::u16string>* texts);
  static void RestoreColumn(KvtDb& table, int field, const uint8_t* data, size_t length, bool viaRaw);
  static void RestoreField(KvtDb& table, const KvtDbUndoRecord& entry);
  static int ApplyUndoEntry(KvtDb& table, const KvtDbUndoRecord& entry, bool redo);
  static int UndoRedo(KvtDb& table, bool redo, int perform, int* record, int* field,
                      std::vector<std::u16string>* texts);
  static int Undo(KvtDb& table, int perform, int* record, int* field, std::vector<std::u16string>* texts);
  static int Redo(KvtDb& table, int perform, int* record, int* field, std::vector<std::u16string>* texts);
  static int DescribeUndo(KvtDb& table, std::vector<std::u16string>* texts);
  static int DescribeRedo(KvtDb& table, std::vector<std::u16string>* texts);
};
