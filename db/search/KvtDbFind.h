// Find next and key lookups of an attribute table: stepping to the next or
// previous record whose value text holds a search text (one field or all
// fields, one text or several), records by an integer comparison, and
// records whose field equals a raw key value of another field.
#pragma once

#include <string>
#include <vector>

#include "db/KvtDb.h"

// Steps from `record` forwards (up to the record count) or backwards (down
// to 1) to the first record whose value text holds the search text (with
// `whole`, equals it); a one-field search decodes the text's escapes
// (\n, \r, \t, \\) first. 1 with record (and field) at the hit; 0 with
// record past the last (forwards) or at 0 (backwards).
int FindNextInField(KvtDb* table, int& record, int field, int forward, const char16_t* text, int caseSensitive,
                           int followLinks, int selectedOnly, int whole);
// The same with several texts: the position (from 1) of the first text
// that matches the hit, 0 when none matches.
int FindNextAnyInField(KvtDb* table, int& record, int field, int forward,
                              const std::vector<std::u16string>& texts, int caseSensitive, int followLinks,
                              int selectedOnly, int whole);
int FindNextInRecords(KvtDb* table, int& record, int& field, int forward, const char16_t* text,
                             int caseSensitive, int followLinks, int selectedOnly, int whole);
int FindNextAnyInRecords(KvtDb* table, int& record, int& field, int forward,
                                const std::vector<std::u16string>& texts, int caseSensitive, int followLinks,
                                int selectedOnly, int whole);
// The key lookups, as the table's forwarders of the same names describe them.
int FindByIntCompare(KvtDb* table, int field, int value, int kind, HxArray<int>& result);
int FindByKeyValue(KvtDb* table, int field, const KvtDbField* keyField, const void* keyValue,
                          HxArray<int>& result, unsigned flags);
