/*
 * Collects a field's texts record by record, a set telling which are new and a vector keeping them
 * in the order found. The vector is then sorted, by number or by locale, and moved to the caller.
 * The scan ends early once the limit is passed, which gives 0, or when the progress asks to stop,
 * which still returns the texts found so far.
 */
#include "db/search/KvtDbDistinctValues.h"

#include <algorithm>
#include <set>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/search/KvtDbSearch.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {
constexpr int kDistinctUnits = 4096;
}  // namespace

int KvtDbGetDistinctValues(KvtDb& t, int field, int follow, std::vector<std::u16string>* out, int maxCount,
                           HxProgress* progress) {
  if (!out || field < 0 || field >= t.GetFieldCount()) return 0;
  const int n = t.GetRecordCount();
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(n)) : 0;
  std::set<std::u16string> seen;
  std::vector<std::u16string> texts;  // in the order found
  std::vector<char16_t> text(kDistinctUnits);
  auto add = [&](const char16_t* s) {
    if (seen.insert(s).second) texts.emplace_back(s);
  };
  for (int r = 1; r <= n; ++r) {
    if (progress && (static_cast<unsigned>(r) & mask) == 1 && progress->Step(r, n)) break;
    if (!t.IsRecordValid(r)) continue;
    if (follow) {
      KvtDbDataList list;
      t.GetDataList(field, r, &list, kDbSearchLinkDepth);
      for (const _DBFIELD_DATA& d : list) {
        d.pField->ValueToText(d.pValue, text.data(), kDistinctUnits);
        if (text[0]) add(text.data());
      }
    } else {
      t.GetText(field, r, text.data(), kDistinctUnits, 0);
      add(text.data());
    }
    // Tested after a whole record, so a record with several links may pass the limit by more than
    // one text.
    if (static_cast<int>(texts.size()) > maxCount) break;
  }
  if (static_cast<int>(texts.size()) > maxCount || texts.empty()) return 0;
  const int base = t.GetFieldType(field, 1, kDbSearchLinkDepth);
  if (base == kFtInteger || base == kFtInteger64 || base == kFtReal || base == kFtRotation)
    std::stable_sort(texts.begin(), texts.end(), [](const std::u16string& a, const std::u16string& b) {
      // Compared by value, so 9 comes before 10; texts of equal value stay in the order found.
      return HxToDouble(a) < HxToDouble(b);
    });
  else
    std::stable_sort(texts.begin(), texts.end(), LessTextLocale);
  *out = std::move(texts);
  return static_cast<int>(out->size());
}
