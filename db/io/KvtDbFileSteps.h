// The steps of the table's binary and XML readers and writers that work on
// its records directly: the head block, the columns of one field in each
// stored form, the version-6 sections and columns, the copy of the whole
// content, the XML children and the record window's key lookup. Only the
// file code of db/ calls them; the table names this struct a friend.
#pragma once

#include <cstdint>

#include "db/KvtDb.h"

class COXParserElement;
struct KvtDbNdvHead;

struct KvtDbFileSteps {
  // Loads the first record whose first field equals the key (0: none).
  static int FindWindowRecordByInt64(KvtDb& table, int64_t key);
  // A version-6 table image at the file position (a legacy image is handed to ReadLegacy).
  static BOOL ReadSections(KvtDb& table, CFile* file, int* error, HxProgress* progress, int flags);
  // Takes the fixed part of a table head: lock field and flags, link active,
  // display mode, option value (below 1: 100) and display option.
  static void TakeNdvHead(KvtDb& table, const KvtDbNdvHead& head);
  // Columns of one field over rows first .. first + count - 1 (side columns:
  // rows -1 - first, -2 - first, ...).
  static BOOL WriteColumn(KvtDb& table, CFile* file, int field, int first, int count);
  static BOOL WriteSpecialColumn(KvtDb& table, CFile* file, int field, int first, int count);
  static BOOL WriteNullColumn(KvtDb& table, CFile* file, int field, int first, int count);
  static BOOL WriteSpecialNullColumn(KvtDb& table, CFile* file, int field, int first, int count);
  static BOOL ReadColumn(KvtDb& table, CFile* file, int field, int first, int count);
  static BOOL ReadSpecialColumn(KvtDb& table, CFile* file, int field, int first, int count);
  static BOOL ReadNullColumn(KvtDb& table, CFile* file, int field, int first, int count);
  static BOOL ReadSpecialNullColumn(KvtDb& table, CFile* file, int field, int first, int count);
  // The same in the version-6 column forms.
  static BOOL ReadV6Column(KvtDb& table, CFile* file, int field, int first, int count);
  static BOOL ReadV6SpecialColumn(KvtDb& table, CFile* file, int field, int first, int count);
  // Makes `copy` hold the table's fields, rows, selection and status bytes.
  static void CopyContentTo(KvtDb& table, KvtDb& copy);
  // A direct child of the <KvtDb> element; 1 when consumed.
  static int ReadTableChild(KvtDb& table, const COXParserElement* element);
  static BOOL WriteNdv(KvtDb& dbTable, CFile* file, int* error, HxProgress* progress, unsigned flags);
  static BOOL WriteBinary(KvtDb& table, CFile* file, int* error, HxProgress* progress);
  static BOOL LoadFile(KvtDb& dbTable, const std::u16string& path, int* error = nullptr,
                       HxProgress* progress = nullptr);
  static BOOL Save(KvtDb& table, const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr);
  static BOOL SaveFile(KvtDb& table, const std::u16string& path, int* generation, unsigned flags, int* error = nullptr,
                       HxProgress* progress = nullptr);
  static BOOL LoadDeferred(KvtDb& table, int mode, HxProgress* progress);
  static BOOL ReadInfo(KvtDb& table, CFile* file, int* error);
  static BOOL ReadInfoFromPath(KvtDb& table, const std::u16string& path, int* error);
  static KvtDb* Dup(KvtDb& table, int mode);
  static KvtDb* DupThroughFile(KvtDb& table, int mode, CFile* file);
  static BOOL WriteSelectedRecords(KvtDb& table, CFile* file);
  static int VisitFields(KvtDb& table);
  static KvtDb* CopyLive(KvtDb& table);
  static BOOL ReadLegacy(KvtDb& table, CFile* file, int* error, HxProgress* progress, int flags);
  static BOOL ReadOldest(KvtDb& table, CFile* file, int* error, HxProgress* progress);
  // A packed record block (free with std::free), null when no field has bytes.
  static void* PackRecord(KvtDb& table, int record, const std::vector<int>* fields);
  static int UnpackRecord(KvtDb& table, int record, const void* block);
  // The same for a block received from outside: used only when it holds at
  // least a head, carries the magic 6221 and its stated size fits `length`.
  static int UnpackRecord(KvtDb& table, int record, const void* block, int64_t length);
  static BOOL ReadNdv(KvtDb& table, CFile* file, int* error, HxProgress* progress, int flags);
  static BOOL ReadBinary(KvtDb& table, CFile* file, int* error, HxProgress* progress);
  // Opens the table file at `path` as a record window: fields, special rows,
  // sections and the first field's column are read, the other values on demand.
  static int OpenRecordWindow(KvtDb& table, const std::u16string& path, int* error);
  // Load the first record whose first field equals the key (0: none).
  static int FindWindowRecordByInt(KvtDb& table, int key);
  static int FindWindowRecordByText(KvtDb& table, const char16_t* text);
  // The XML form (the <KvtDb> element of a ".ndvex" file and of larger documents).
  static BOOL WriteXmlBody(KvtDb& table, HxXmlWriter* writer, int depth, HxProgress* progress);
  static int OnXmlElement(KvtDb& table, COXParserElement* element, KvtBaseParser* parser);
  static void OnXmlClose(KvtDb& table, KvtBaseParser* parser);
  // Nested tables.
  static void InitParentCell(KvtDbParentCell& cell, int parentId, int field, int record, const uint8_t* digest);
  static KvtDb* OpenNestedTable(KvtDb& dbTable, int field, int record, int depth);
  static int WriteBackToParent(KvtDb& table);
};
