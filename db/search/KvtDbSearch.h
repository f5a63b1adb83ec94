// The record search of an attribute table: one condition (a field, a match
// mode and a key text or a reference field) tested against every record.
#pragma once

#include <cstdint>
#include <vector>

class KvtDb;

// Match modes of the record search, as stored in search conditions and
// passed by pages. Codes 0 to 5 read differently by the field's group: the
// text group compares the record's text with the key (equal, prefix, suffix,
// containment), the number groups compare the record's value with the key
// (greater, at least, equal, at most, less). Codes 6 to 10 are the order
// modes of every group; 11 to 15 belong to the text group alone.
enum class KvtDbMatch : int {
  TextEqual = 0,
  TextBeginsWith = 1,
  TextEndsWith = 2,
  TextContains = 3,
  TextNotContains = 4,
  NumberGreater = 0,
  NumberAtLeast = 1,
  NumberEqual = 2,
  NumberAtMost = 3,
  NumberLess = 4,
  NotEqual = 5,
  Greater = 6,
  AtLeast = 7,
  Equal = 8,
  AtMost = 9,
  Less = 10,
  RegexAnywhere = 11,  // the key as a regular expression found anywhere
  RegexAtStart = 12,   // ... found at the start of the text
  RegexWhole = 13,     // ... matching the whole text
  LooseEqual = 14,     // equal ignoring case, width, kana type, symbols and marks
  KanaContains = 15,   // contains after half-width kana are made full-width
};

// The last match mode that has a meaning.
constexpr int kDbMatchLast = static_cast<int>(KvtDbMatch::KanaContains);

// The hundreds digit of a mode code: with it a non-text field numbers its
// modes as a text field does (NumberGreater becomes Equal, and the prefix,
// suffix and containment modes search the field's canonical text).
constexpr int kDbMatchTextNumbering = 100;

// A mode code from a match mode and the numbering digit.
constexpr int KvtDbMatchCode(KvtDbMatch mode, bool textNumbering = false) {
  return static_cast<int>(mode) + (textNumbering ? kDbMatchTextNumbering : 0);
}

// Link levels a search follows with its follow-links flag.
constexpr int kDbSearchLinkDepth = 10;

// Appends the numbers of the matching records of the table to result in
// ascending order and answers how many it appended; -1 when the search cannot
// start (field not resolved, no key and no reference field). The mode code is
// m + 100 * h: m the match mode, h = 1 numbers the modes of non-text fields as
// for texts. candidates (one byte per record number, index 0 unused, may be
// null) limits the records looked at.
int KvtDbSearchRecords(KvtDb& table, int field, int modeCode, const char16_t* key, int refField,
                       const uint8_t* candidates, std::vector<int>& result, int followLinks);
