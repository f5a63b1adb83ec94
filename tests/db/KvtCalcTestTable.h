// A small table for calculation tests and the evaluation of one definition on it.
#pragma once

#include <string>

#include "db/calc/KvtCalc.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"

namespace calctest {

// Price (real), Kind (integer), Name (text); records 1 and 2.
struct CalcTable {
  KvtDb t;
  CalcTable() {
    t.AddFieldNamed(kFtReal, u"Price", 0, 16);
    t.AddFieldNamed(kFtInteger, u"Kind", 0, 16);
    t.AddFieldNamed(kFtString, u"Name", 0, 16);
    t.SetRecordCount(2);
    t.SetDouble(0, 1, 150);
    t.SetInt(1, 1, 3);
    t.SetText(2, 1, u"abc");
    t.SetDouble(0, 2, 50);
    t.SetInt(1, 2, 3);
  }
  // Adds a calculated field (syntax 1 basic, 3 extended); its index.
  int AddCalc(const char16_t* text, int syntax, int type = kFtReal, const char16_t* name = u"Calc");
};

// Adds a calculated field (syntax 1 basic, 3 extended) to any table and
// compiles it; its index.
inline int AddCalcField(KvtDb& t, const char16_t* text, int syntax, int type = kFtReal,
                        const char16_t* name = u"Calc") {
  auto* f = new KvtDbField(type);
  std::u16string(name).copy(f->Name, 255);
  f->CalcKind = syntax;
  f->SetCalcText(text);
  t.InsertField(f);
  const int index = t.GetFieldCount() - 1;
  KvtCalcCompileField(t, index);
  return index;
}

inline int CalcTable::AddCalc(const char16_t* text, int syntax, int type, const char16_t* name) {
  return AddCalcField(t, text, syntax, type, name);
}

struct Result {
  int kind;
  double number;
  std::u16string text;
};

inline Result Eval(CalcTable& c, const char16_t* text, int syntax, int record = 1) {
  const int field = c.AddCalc(text, syntax);
  Result r{0, -1, u"(untouched)"};
  r.kind = KvtCalcFieldValue(c.t, field, record, &r.number, &r.text);
  return r;
}

constexpr int kB = 1, kX = 3;  // basic, extended
constexpr int kFail = kCalcFail, kNum = kCalcNumberResult, kText = kCalcTextResult;

}  // namespace calctest
