// The values of the calculation evaluator and the context its functions see
// (used by the evaluator's own files only).
#pragma once

#include <string_view>

#include "db/KvtCalc.h"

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
