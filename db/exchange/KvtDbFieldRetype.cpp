// KvtDb: finding a field by an approximate name, and retyping fields whose
// values all read as numbers (texts to numbers, integral reals to integers).
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbSetText.h"
#include "db/edit/KvtDbSetValue.h"
#include "db/exchange/KvtDbFieldRetype.h"
#include "util/HxWideText.h"

namespace {

// A power of two is exact as a double, whereas the largest 64-bit integer, one less, would round
// up to this same value.
constexpr double kTwoTo63 = 9223372036854775808.0;

// What the scan of a text field found.
struct NumberScan {
  // One scan is shared by all texts of a field, and its flags are never reset: a single unreadable
  // text rules out the field, and a single point makes it real.
  bool qualifies = true;
  bool point = false;
  bool wide = false;  // needs 64 bits
};

// Scans one text; the number made of its sign, digits and point goes to `clean`.
void ScanNumberText(const char16_t* text, const char16_t* allowed, NumberScan& scan, std::u16string& clean) {
  clean.clear();
  bool signSeen = false;
  for (const char16_t* p = text; *p; ++p) {
    const char16_t c = *p;
    // Only the first sign is taken as part of the number. A later one passes only if it is among
    // the allowed characters, and is then left out like them.
    if ((c == u'+' || c == u'-') && !signSeen) {
      signSeen = true;
      clean.push_back(c);
    } else if (c >= u'0' && c <= u'9') {
      clean.push_back(c);
    } else if (c == u'.') {
      scan.point = true;
      clean.push_back(c);
    } else if (!allowed || !(std::u16string_view(allowed).find(c) != std::u16string_view::npos)) {
      scan.qualifies = false;
      return;
    }
  }
  // A point seen in this or an earlier text already decides for a real field, so integer ranges no
  // longer matter.
  if (scan.point) return;
  const double x = HxStrToD(clean);
  if (scan.wide && (x < -kTwoTo63 || x > kTwoTo63)) scan.qualifies = false;
  else if (x < -2147483648.0 || x > 2147483647.0) scan.wide = true;
}

}  // namespace

// An exact name wins with score 1. Otherwise the score is the number of characters of the given
// name that occur anywhere in the field name, divided by the longer length: "AREA" against "AR"
// has three hits (A, R, A) out of 4, or 0.75. Order does not count, and on a tie the lower index
// stays. Without any hit the result is -1 and the score is left untouched.
int FindFieldFuzzy(const KvtDb& table, const char16_t* name, double* score) {
  const int exact = name ? table.FindField(name) : -1;
  if (exact >= 0) {
    if (score) *score = 1.0;
    return exact;
  }
  if (!name || !*name) return -1;
  const std::u16string_view given(name);
  int best = -1;
  double top = 0.0;
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    const std::u16string_view field(table.GetField(i)->Name);
    const size_t hits = static_cast<size_t>(std::count_if(given.begin(), given.end(), [&](char16_t c) { return field.find(c) != std::u16string_view::npos; }));
    const double s = static_cast<double>(hits) / static_cast<double>(std::max(field.size(), given.size()));
    if (s > top) top = s, best = i;
  }
  if (best >= 0 && score) *score = top;
  return best;
}

// Works in two passes: every text is scanned before the table is touched, so a field that does not
// qualify is left as it was. With "," allowed, "1,234" is kept as "1234" and set again after the
// type change.
int TextFieldToNumber(KvtDb& table, int field, const char16_t* allowed) {
  KvtDbField* f = table.GetField(field);
  if (!f || f->GetBaseType() != kFtString) return 0;
  NumberScan scan;
  // Indexed by record number, so slot 0 stays unused.
  std::vector<std::u16string> numbers(static_cast<size_t>(table.GetRecordCount()) + 1);
  std::u16string clean;
  for (int r = 1; r <= table.GetRecordCount() && scan.qualifies; ++r) {
    const void* value = table.GetRawValue(field, r, 0);
    const char16_t* text = static_cast<const char16_t*>(value);
    if (!text || !*text) continue;
    ScanNumberText(text, allowed, scan, clean);
    numbers[static_cast<size_t>(r)] = clean;
  }
  if (!scan.qualifies) return 0;
  std::unique_ptr<KvtDbField> copy(f->Clone());
  // A text of 3000000000 exceeds 2147483647 and leads to Integer64, unless a point anywhere in the
  // field makes it Real. A field whose texts are all empty also gets here and becomes Integer.
  copy->Type = scan.point ? kFtReal : scan.wide ? kFtInteger64 : kFtInteger;
  if (!ChangeField(table, field, copy.get(), nullptr)) return 0;
  // The values again from their number texts (allowed characters such as a
  // thousands separator left out).
  for (int r = 1; r <= table.GetRecordCount(); ++r)
    if (!numbers[static_cast<size_t>(r)].empty())
      SetText(table, field, r, numbers[static_cast<size_t>(r)].c_str());
  return 1;
}

// Returns how many fields were converted; those that do not qualify stay text and do not stop the
// run.
int ConvertNumericTexts(KvtDb& table, const char16_t* allowed) {
  int count = 0;
  for (int i = 0; i < table.GetFieldCount(); ++i)
    if (table.GetField(i)->Type == kFtString) count += TextFieldToNumber(table, i, allowed);
  return count;
}

int RealFieldToInteger(KvtDb& table, int field) {
  KvtDbField* f = table.GetField(field);
  if (!f || f->Type != kFtReal) return 0;
  // Accepts 12.0 but not 12.5, 2147483648.0, infinity or NaN, so the cast to int32_t below is
  // exact and defined.
  auto integral = [](double x) { return std::isfinite(x) && x >= -2147483648.0 && x <= 2147483647.0 && x == std::trunc(x); };
  for (int r = 1; r <= table.GetRecordCount(); ++r)
    if (!integral(table.GetDouble(field, r, 0))) return 0;
  // The values are read out while the field is still real, because they are written back only
  // after its type has changed.
  std::vector<int32_t> values;
  for (int r = kDbFirstRow; r <= table.GetRecordCount(); ++r) {
    const double x = table.GetDouble(field, r, 0);
    // The check above starts at row 1 while this loop starts at kDbFirstRow, hence the second
    // test; a value that fails it becomes 0 instead of refusing the conversion.
    values.push_back(integral(x) ? static_cast<int32_t>(x) : 0);
  }
  std::unique_ptr<KvtDbField> copy(f->Clone());
  copy->Type = kFtInteger;
  if (!ChangeField(table, field, copy.get(), nullptr)) return 0;
  // Must run over the same rows as the collecting loop, since the offset from kDbFirstRow is the
  // index into values.
  for (int r = kDbFirstRow; r <= table.GetRecordCount(); ++r)
    SetInt(table, field, r, values[static_cast<size_t>(r - kDbFirstRow)]);
  return 1;
}

int ConvertIntegralReals(KvtDb& table) {
  int count = 0;
  for (int i = 0; i < table.GetFieldCount(); ++i)
    if (table.GetField(i)->Type == kFtReal) count += RealFieldToInteger(table, i);
  return count;
}
