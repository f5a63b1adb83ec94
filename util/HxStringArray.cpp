#include "util/HxStringArray.h"

#include "util/HxTextMatch.h"

#include <algorithm>

void HxStringArray::Sort(int descending) {
  // The user locale's collation (HxCompareText answers 1 less, 2 equal, 3
  // greater, 0 on failure, which counts as equal).
  auto less = [](const std::u16string& a, const std::u16string& b) { return HxCompareText(a.c_str(), b.c_str(), 0) == 1; };
  std::sort(m_data.begin(), m_data.end(), less);
  if (descending == 1) std::reverse(m_data.begin(), m_data.end());
}

void HxStringArray::Unique() {
  Distinct all(*this);
  m_data = std::move(all.values);
  Sort(0);
}
