// Record sort and permutation of an attribute table: the comparison of two
// records on one field, the stable sort by up to twenty keys (a layer's table
// has its layer reorder the elements, which moves the records along), and
// the move of a run of records into a given order with every stored column,
// the selection and the multi-user states.
//
// Each sort carries its own comparison context: the keys, and a collator
// of the root locale at tertiary strength made for the call (ICU collators
// are not shared between threads), so concurrent sorts never see each
// other's keys and need no lock.
#pragma once

#include "db/KvtDb.h"

// Negative, 0 or positive as record a's value of the field is below, equal
// to or above record b's.
int CompareRecordsOnField(KvtDb& table, int a, int b, int field);
// Orders the records by up to 20 keys (the low 24 bits of countAndFlags;
// descending[i] non-zero: descending), equal records keeping their order,
// texts in the root locale's collation. A layer's table has the layer put
// its elements of the kind in that order (the records move with them); a
// layer in change tracking refuses (0) unless bit 24 is set. 1 sorted.
int SortRecords(KvtDb* table, const int* keyFields, const int* descending, int countAndFlags);
// The same for a table of no layer; a layer's table is left (1).
int PermuteRecordsChecked(KvtDb& table, int first, int last, const int* order);
// Rows first .. last take the rows order[0 .. n - 1] with every stored
// column, the selection and the multi-user states. 0 for a range outside
// the row capacity or an order naming a row outside it; else 1.
int PermuteRecords(KvtDb* table, int first, int last, const int* order);
