#include "util/HxStringArray.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

// A collator of the user's default locale (ICU takes it from the locale
// environment). The C/POSIX locale, whose ICU collation is plain code order,
// gets the root collation: the user locales of the original always collate
// linguistically. Null when ICU has none; the sort then compares code units.
std::unique_ptr<icu::Collator> MakeCollator() {
  UErrorCode err = U_ZERO_ERROR;
  icu::Locale loc = icu::Locale::getDefault();
  if (std::string_view(loc.getVariant()) == "POSIX" || *loc.getLanguage() == 0) loc = icu::Locale::getRoot();
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(loc, err));
  if (U_FAILURE(err)) c.reset();
  return c;
}

}  // namespace

void HxStringArray::Sort(int descending) {
  thread_local std::unique_ptr<icu::Collator> t_coll = MakeCollator();
  icu::Collator* coll = t_coll.get();
  auto less = [coll](const std::u16string& a, const std::u16string& b) {
    if (!coll) return a < b;
    UErrorCode err = U_ZERO_ERROR;
    UCollationResult r = coll->compare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                                       reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()), err);
    return U_SUCCESS(err) && r == UCOL_LESS;
  };
  std::sort(m_data.begin(), m_data.end(), less);
  if (descending == 1) std::reverse(m_data.begin(), m_data.end());
}

void HxStringArray::Unique() {
  Distinct all(*this);
  m_data = std::move(all.values);
  Sort(0);
}
