// The vocabulary of the field calculation language: every function and
// system-variable name with the code its compiled token carries, the number
// of arguments a function takes and the kind of value it yields. Names are
// looked up ignoring (ASCII) case; the tables are constant (any thread).
#pragma once

#include <string_view>

// What a function yields: a number (its text is the formatted number), a
// text that marks the expression's result as text, a text that leaves the
// result kind alone, or the copied value of "cond".
enum KvtCalcResult : char {
  kCalcResultNumber = 'N',
  kCalcResultText = 'T',
  kCalcResultPlainText = 't',
  kCalcResultCopied = 'c',
};

struct KvtCalcFunctionInfo {
  const char16_t* name;
  int code;
  int argc;
  KvtCalcResult result;
};

struct KvtCalcVariableInfo {
  const char16_t* name;  // with its "$"
  int code;
  int kind;  // 1536 number, 1792 text
};

// The function of the name, null when none.
const KvtCalcFunctionInfo* KvtCalcFindFunction(std::u16string_view name);
// The function of the code, null when the code names none.
const KvtCalcFunctionInfo* KvtCalcFunctionByCode(int code);
// The system variable of the name (with its "$"); the first entry of a name
// listed twice wins. Null when none.
const KvtCalcVariableInfo* KvtCalcFindVariable(std::u16string_view name);
// The variable of the code and token kind, null when none.
const KvtCalcVariableInfo* KvtCalcVariableByCode(int code, int kind);
