/*
 * Compares two rows through the text each listed field gives for them, skipping field numbers the
 * table does not have and stopping at the first difference.
 */
#include <string>

#include "db/KvtDb.h"
#include "db/KvtDbRecordStore.h"
#include "db/edit/KvtDbRecordsDiffer.h"

int RecordsDifferOn(KvtDb& table, int a, int b, const std::vector<int>& fields) {
  constexpr int kRoom = 257;
  for (const int field : fields) {
    if (!RecordStore(table).IsFieldIndex(field)) continue;
    char16_t ta[kRoom] = {}, tb[kRoom] = {};
    table.GetText(field, a, ta, kRoom, 1);
    table.GetText(field, b, tb, kRoom, 1);
    if (std::u16string_view(ta) != std::u16string_view(tb)) return 1;
  }
  return 0;
}
