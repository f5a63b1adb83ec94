#include <string>

#include "db/KvtDb.h"

int KvtDb::RecordsDifferOn(int a, int b, const std::vector<int>& fields) {
  constexpr int kRoom = 257;
  for (const int field : fields) {
    if (!IsFieldIndex(field)) continue;
    char16_t ta[kRoom] = {}, tb[kRoom] = {};
    GetText(field, a, ta, kRoom, 1);
    GetText(field, b, tb, kRoom, 1);
    if (std::u16string_view(ta) != std::u16string_view(tb)) return 1;
  }
  return 0;
}
