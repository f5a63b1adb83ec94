// The record search of an attribute table: one condition (a field, a match
// mode and a key text or a reference field) tested against every record.
#pragma once

#include <cstdint>
#include <vector>

class KvtDb;

// Appends the numbers of the matching records of the table to result in
// ascending order and answers how many it appended; -1 when the search cannot
// start (field not resolved, no key and no reference field). The mode code is
// m + 100 * h: m the match mode, h = 1 numbers the modes of non-text fields as
// for texts. candidates (one byte per record number, index 0 unused, may be
// null) limits the records looked at.
int KvtDbSearchRecords(KvtDb& table, int field, int modeCode, const char16_t* key, int refField,
                       const uint8_t* candidates, std::vector<int>& result, int followLinks);
