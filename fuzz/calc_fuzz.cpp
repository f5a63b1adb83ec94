// libFuzzer harness of the field calculation compiler: the bytes are a
// definition (UTF-16, low byte first; the first byte chooses the syntax),
// compiled on a small table and evaluated for its first record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/calc/KvtCalc.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const int syntax = (data[0] & 1) ? 3 : 1;
  std::u16string text;
  for (size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  static KvtDb* table = [] {
    auto* t = new KvtDb;
    t->AddFieldNamed(kFtReal, u"Price", 0, 16);
    t->AddFieldNamed(kFtString, u"Name", 0, 16);
    t->SetRecordCount(2);
    t->SetDouble(0, 1, 12.5);
    t->SetText(1, 1, u"abc");
    auto* f = new KvtDbField(kFtString);
    std::u16string(u"Calc").copy(f->Name, 255);
    f->CalcKind = 1;
    t->InsertField(f);
    return t;
  }();
  KvtDbField* calc = table->GetField(2);
  calc->CalcKind = syntax;
  calc->SetCalcText(text.c_str());
  KvtCalcCompileField(*table, 2);
  double number = 0;
  std::u16string result;
  KvtCalcFieldValue(*table, 2, 1, &number, &result);
  return 0;
}
