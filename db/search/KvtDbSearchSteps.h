// The record operations of an attribute table that order and find: record
// comparison, the record sort and permutation, find next and the key
// lookups. The table names this struct a friend; code outside db/ uses the
// table's forwarding members of the same names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/KvtDb.h"

struct KvtDbSearchSteps {
  // Steps from `record` forwards (up to the record count) or backwards (down
  // to 1) to the first record whose value text holds the search text (with
  // `whole`, equals it); a one-field search decodes the text's escapes
  // (\n, \r, \t, \\) first. 1 with record (and field) at the hit; 0 with
  // record past the last (forwards) or at 0 (backwards).
  static int FindNextInField(KvtDb* table, int& record, int field, int forward, const char16_t* text, int caseSensitive,
                             int followLinks, int selectedOnly, int whole);
  // The same with several texts: the position (from 1) of the first text
  // that matches the hit, 0 when none matches.
  static int FindNextAnyInField(KvtDb* table, int& record, int field, int forward,
                                const std::vector<std::u16string>& texts, int caseSensitive, int followLinks,
                                int selectedOnly, int whole);
  static int FindNextInRecords(KvtDb* table, int& record, int& field, int forward, const char16_t* text,
                               int caseSensitive, int followLinks, int selectedOnly, int whole);
  static int FindNextAnyInRecords(KvtDb* table, int& record, int& field, int forward,
                                  const std::vector<std::u16string>& texts, int caseSensitive, int followLinks,
                                  int selectedOnly, int whole);
  // The key lookups, as the table's forwarders of the same names describe them.
  static int FindByIntCompare(KvtDb* table, int field, int value, int kind, HxArray<int>& result);
  static int FindByKeyValue(KvtDb* table, int field, const KvtDbField* keyField, const void* keyValue,
                            HxArray<int>& result, unsigned flags);
  // Negative, 0 or positive as record a's value of the field is below, equal
  // to or above record b's.
  static int CompareRecordsOnField(KvtDb& table, int a, int b, int field);
  // Orders the records by up to 20 keys (the low 24 bits of countAndFlags;
  // descending[i] non-zero: descending), equal records keeping their order,
  // texts in the root locale's collation. A layer's table has the layer put
  // its elements of the kind in that order (the records move with them); a
  // layer in change tracking refuses (0) unless bit 24 is set. 1 sorted.
  static int SortRecords(KvtDb* table, const int* keyFields, const int* descending, int countAndFlags);
  // The same for a table of no layer; a layer's table is left (1).
  static int PermuteRecordsChecked(KvtDb& table, int first, int last, const int* order);
  // Rows first .. last take the rows order[0 .. n - 1] with every stored
  // column, the selection and the multi-user states. 0 for a range outside
  // the row capacity or an order naming a row outside it; else 1.
  static int PermuteRecords(KvtDb* table, int first, int last, const int* order);
  static int CompareValues(const void* a, const void* b, int baseType);
  static int CompareRecords(KvtDb& table, int a, int b);
  static int CompareRecordsByFields(KvtDb& table, int a, int b, const std::vector<int>& fields);
  static int CompareRecordsWith(KvtDb& table, int a, int b, KvtDb* other);
  static int CompareRecordsMapped(KvtDb& table, int a, int b, KvtDb* other, const std::vector<int>& map);
};
