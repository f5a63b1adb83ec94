// libFuzzer harness of the record search keys users type: the first byte
// chooses the field (text, integer, 64-bit integer, real, degree, fraction,
// decimal, numeric, date), the second the match code (0-15), the rest is the
// key (each byte one character), searched in a small table of those types.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"

namespace {

constexpr int kTypes[] = {kFtString, kFtInteger, kFtInteger64, kFtReal, kFtDegree,
                          kFtFraction, kFtDecimal, kFtNumeric, kFtDateTime};
constexpr int kFields = static_cast<int>(sizeof kTypes / sizeof kTypes[0]);

KvtDb& Table() {
  static const std::unique_ptr<KvtDb> table = [] {
    auto t = std::make_unique<KvtDb>();
    for (int i = 0; i < kFields; ++i) t->AddFieldNamed(kTypes[i], (u"f" + std::u16string(1, u'a' + i)).c_str(), 0, 24);
    const char16_t* values[] = {u"-9223372036854775808", u"0", u"12.5", u"1/3", u"2026-12-19", u"abc", u"-1"};
    const int records = static_cast<int>(sizeof values / sizeof values[0]);
    t->SetRecordCount(records);
    for (int f = 0; f < kFields; ++f)
      for (int r = 1; r <= records; ++r) t->SetText(f, r, values[r - 1]);
    return t;
  }();
  return *table;
}

std::u16string Widen(const uint8_t* data, size_t size) {
  std::u16string out;
  for (size_t i = 0; i < size; ++i) out.push_back(static_cast<char16_t>(data[i]));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  KvtDb& table = Table();
  const int field = data[0] % kFields;
  const int code = data[1] % 16;
  const std::u16string key = Widen(data + 2, size - 2);
  std::vector<int> hits;
  table.SearchRecords(field, code, key.c_str(), -1, nullptr, hits, 0);
  return 0;
}
