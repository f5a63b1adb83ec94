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
};
