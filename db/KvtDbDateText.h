// Text forms of date-time values: the display forms chosen by a field's
// DateTimeType (high four bits the date form, low four bits the time form)
// and DateTimeTypeEx (high four bits the date separator, low four bits the
// time separator: 1 "-", 2 ".", else "/" and ":"), the parser of typed and
// imported dates, and the offered format codes.
#pragma once

#include "db/KvtDbDate.h"

#include <cstdint>
#include <string>
#include <string_view>

// The display text of a value (kDateTimeNow shows the current local time);
// empty when the value is not valid or the codes select nothing.
std::u16string DateTimeToText(uint8_t dateTimeType, uint8_t dateTimeTypeEx, double value);

// Date and time parts joined by one blank; true when either gave text.
bool FormatDateTimeParts(uint8_t dateTimeType, uint8_t dateTimeTypeEx, const DateTimeParts& parts,
                         std::u16string& text);
// Replace the text by the date form (codes 1-13, 15 the user's long date) or
// the time form (codes 1-6, 15 the user's time format); false, text
// untouched, for the codes without text.
bool FormatDateParts(int dateCode, int separatorCode, const DateTimeParts& parts, std::u16string& text);
bool FormatTimeParts(int timeCode, int separatorCode, const DateTimeParts& parts, std::u16string& text);
// The same for a value; false for a value that is not valid.
bool FormatDateValue(int dateCode, int separatorCode, double value, std::u16string& text);
bool FormatTimeValue(int timeCode, int separatorCode, double value, std::u16string& text);

// Reads a date, a date and time, or a time of today from the numbers of a
// text, with an optional leading era. kDateTimeInvalid for an empty text or
// a field out of range (month 13, day 40, hour 24, ...), 0.0 when every
// number is 0 or there is none.
double TextToDateTime(std::u16string_view text, uint8_t dateTimeTypeEx);

// The date picture ("yyyy", "MM", "dd", "gg") of a DateTimeType's date form.
std::u16string DateFormatPicture(uint8_t dateTimeType, uint8_t dateTimeTypeEx);

// The DateTimeType values offered as choices.
int GetDateTimeFormatCount();
uint8_t GetDateTimeFormatCode(int position);  // 0 outside the list
int FindDateTimeFormatCode(uint8_t code);     // -1 when not offered
