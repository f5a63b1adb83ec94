// The exchange operations of an attribute table: dBASE, delimited text,
// HTML and spreadsheet files, the clipboard text, rank fields, joins and
// field retyping, multi-user saving and the side records of the layer merge.
// The table names this struct a friend; code outside db/ uses the table's
// forwarding members of the same names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/KvtDb.h"

struct KvtDbExchangeSteps {
  static int ExportDbf(KvtDb& table, const std::u16string& path, unsigned valueFlags, unsigned flags,
                       const std::vector<int>* fields, int* error, HxProgress* progress);
  static int FormatDbfValue(KvtDb& table, int field, int record, char* buffer, int size, unsigned valueFlags);
  // Field lists are field indexes in output order; null takes every field.
  // dBASE files (value flags: 0x1 follow links, 0x10 values in UTF-8; flags:
  // 0x1 selected records, 0x2 leave out fields hidden in the window).
  static int ImportDbf(KvtDb& table, const std::u16string& path, int* error, HxProgress* progress);
  // An Excel 2003 XML workbook of one worksheet.
  static int ExportExcelXmlFile(KvtDb& table, const std::u16string& path, int link, unsigned flags,
                                const std::vector<int>* fields, int* error, HxProgress* progress);
  static int ExportExcelXml(KvtDb& table, CFile* file, int link, unsigned flags, const std::vector<int>* fields,
                            int* error, HxProgress* progress);
  static int FindFieldFuzzy(const KvtDb& table, const char16_t* name, double* score = nullptr);
  static int TextFieldToNumber(KvtDb& table, int field, const char16_t* allowed);
  static int ConvertNumericTexts(KvtDb& table, const char16_t* allowed);
  static int RealFieldToInteger(KvtDb& table, int field);
  static int ConvertIntegralReals(KvtDb& table);
  // A whole HTML table file (caption, a header row of names, one row per record).
  static int WriteHtmlTable(KvtDb& dbTable, const std::u16string& path, const char16_t* caption, unsigned flags,
                            const std::vector<int>* fields);
  // Copies fields of `source` into new fields, matching records by key pairs
  // (options per pair: bit 0 address texts, bit 1 nearest number).
  static int JoinTable(KvtDb& table, KvtDb* source, const std::vector<int>& keys, const std::vector<int>& sourceKeys,
                       const std::vector<int>& options, const std::vector<int>& fields, HxProgress* progress);
  // The row's log entry; null for a negative row or one beyond the log.
  static TableRecordLogEntry* GetRecordLogEntry(KvtDb& table, int record);
  // The record operations of multi-user mode (0 when the table is not):
  // rows stay in the log; a deleted row keeps its place, marked deleted.
  static int MultiUserAppend(KvtDb& table, int count, int templ);
  static int MultiUserInsert(KvtDb& table, int position, int count, int templ);
  static int MultiUserDelete(KvtDb& table, int first, int count);
  static int MultiUserDeleteSelected(KvtDb& table);
  static int MultiUserMove(KvtDb& dbTable, int to, int from, int count);
  // A path: the table becomes multi-user (a log entry per row, ids = row
  // numbers) and is saved there; 0 when that save fails. Empty: ordinary
  // again, deleted rows removed. 1 otherwise.
  static int SetMultiUser(KvtDb& dbTable, const std::u16string& path);
  // The stored table's rows newer than the target's go into the target; 0 when cancelled.
  static int MergeUpdate(KvtDb& stored, KvtDb& target, HxProgress* progress);
  // Merges the stored file's newer rows into this table under the
  // cross-process lock of the path and saves it there; 1 when saved. Error
  // 106: the lock is held elsewhere; 100: the file cannot be opened exclusively.
  static int MultiUserSave(KvtDb& dbTable, const std::u16string& path, int* generations, int* error,
                           HxProgress* progress);
  static int IsRankField(const KvtDb& table, int field);
  static int HasRankDef(const KvtDb& table, int field);
  static int SetRankDef(KvtDb& table, int field, const KvtDbRankDef& definition);
  static int GetRankDef(const KvtDb& table, int field, KvtDbRankDef& definition);
  static int ResolveRankRef(KvtDb& table, int field);
  static int GetRankValue(KvtDb& table, int field, int record);
  // Copies fields of `other` into new fields, matching records by one key
  // pair; the number of records that found a partner.
  static int JoinFields(KvtDb& dbTable, int keyField, KvtDb* other, int otherKeyField, const std::vector<int>& fields,
                        int reserved, HxProgress* progress);
  // Splits a field of name=value lists into one field per name; the number of names.
  static int ExpandKeyValueField(KvtDb& table, int field, int flags);
  // Row `row` of this side table from the source row through the field map,
  // change marks silenced; skipped when both time columns are 0 or above and
  // this table's time is the later. Then the last field takes the status and
  // the one before it the old ID, each only when 0 or above. 1 copied.
  static int CopySideRecord(KvtDb& table, int row, KvtDb* source, int sourceRow, const std::vector<int>& map,
                            int timeColumn, int sourceTimeColumn, int status, int oldId);
  // CopyRecord through the field map, then *stamp (the element's TM word,
  // which the copy's change marks rewrite) restored to its value before.
  static int CopyRecordKeepStamp(KvtDb& table, int row, int sourceRow, KvtDb* source, const std::vector<int>& map,
                                 int32_t* stamp);
  static int ExportCsvFile(KvtDb& table, const std::u16string& path, int header, int link, unsigned flags,
                           const std::vector<int>* fields, int* error, HxProgress* progress);
  static int ExportCsvToFile(KvtDb& table, CFile* file, int header, int link, unsigned flags,
                             const std::vector<int>* fields, int* error, HxProgress* progress);
  static int ExportCsv(KvtDb& table, CFile* file, CFile* typeFile, int header, int link, unsigned flags,
                       const std::vector<int>* fields, int* error, HxProgress* progress);
  // TAB-separated text on the process's clipboard (the window is not used).
  static int CopyToClipboard(KvtDb& table, void* window, int header, int link, unsigned flags,
                             const std::vector<int>* fields, HxProgress* progress);
  // Appends <tr> rows to `text`.
  static int ExportHtmlTable(KvtDb& table, std::u16string& text, int header, int link, unsigned flags,
                             const std::vector<int>* fields, HxProgress* progress);
  // Delimited text with its type file ("<path>t").
  static int ImportText(KvtDb& table, const std::u16string& path, int header, int* error, HxProgress* progress);
  static int ImportTextFromFile(KvtDb& table, CFile* file, int header, int* error, HxProgress* progress);
  static int ImportTextStream(KvtDb& table, CFile* file, CFile* typeFile, int header, int* error, HxProgress* progress);
  static int ApplyTextTypes(KvtDb& table, const std::u16string& path, HxProgress* progress);
  static int ApplyTextTypesFromFile(KvtDb& table, CFile* typeFile, HxProgress* progress);
};
