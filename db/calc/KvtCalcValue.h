// The values of the calculation evaluator and the context its functions see
// (used by the evaluator's own files only).
#pragma once

#include <string>
#include <string_view>

#include "db/calc/KvtCalc.h"

// A stack entry: a number and a text of at most capacity - 1 units in a slice
// of the evaluation's buffer.
struct CalcValue {
  double number;
  char16_t* text;
};

struct KvtCalcContext {
  KvtDb& table;
  int field;
  int record;
  int capacity;     // L
  int* resultKind;  // kCalcNumberResult or kCalcTextResult
};

// Sets the value's text (cut to capacity - 1 units, a surrogate pair never split).
void CalcSetText(CalcValue& value, std::u16string_view text, int capacity);
// Sets the number and the formatted number as its text.
void CalcSetNumber(CalcValue& value, double number, int capacity);

// Applies a function to args[0 .. argc - 1] (its result goes to args[0]). 1
// when it ran, 0 when the evaluation fails. Result kinds are handled by the
// caller except where a function sets them itself.
int KvtCalcApplyFunction(const KvtCalcContext& context, int code, CalcValue* args);

// The text, date and numeral functions; 0 when the evaluation fails (also for
// a code none of them knows).
int KvtCalcTextFunction(const KvtCalcContext& context, int code, CalcValue* args);

// The links, lookups, key lists, files and names functions and the element
// link functions; -1 for a code none of them knows, 0 when the evaluation
// fails, 1 when it ran.
int KvtCalcLinkFunction(const KvtCalcContext& context, int code, CalcValue* args);
// The file, path, area code, sheet, grid square and style caption functions;
// -1 for a code none of them knows, else 1.
int KvtCalcFileFunction(const KvtCalcContext& context, int code, CalcValue* args);
// The text system variables (names, titles and paths of the table, its layer
// and its project); 0 for a code that names none.
int KvtCalcTextVariable(KvtDb& table, int record, int code, std::u16string& text);
// Reads a value of a field of a record into `out` (its canonical text and
// its number): the first value (ordinal <= 1) or the ordinal-th of a field's
// list of values, links followed to `depth` (1 when 0 or less). 0 with the
// empty text and 0 when there is none.
int CalcGetFieldValue(KvtDb& table, int field, int record, CalcValue& out, int capacity, int depth, int ordinal);
// 1 with the variable's value when its name is listed in the setting
// "SystemEnvMgr" CalcEnvNames and it is set; 0 otherwise.
int KvtCalcEnvValue(std::u16string_view name, std::u16string* value);
