// The stored size of one value of a field in the value columns of the older
// table files (version 6 and legacy), which the table reader steps by.
#include <algorithm>

#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"

namespace {

// Stored size of one value: text by the given text size, else by base type.
int OldValueSize(const KvtDbField& f, int64_t textSize, bool legacy) {
  if (f.CalcKind != 0 || (f.Link.Status && (f.Link.Mode & 1))) return 0;
  const int base = f.Link.Status ? (f.Type ? kFtInteger : kFtString) : f.GetBaseType();
  switch (base) {
    case 0: return static_cast<int>(std::clamp<int64_t>(textSize, 0, 0x7FFFFFFF) / 4 * 4);
    case 1: case 2: case 12: case 15: case 19: case 20: return 4;
    case 3: case 4: case 6: case 16: case 21: case 23: return 8;
    case 5: case 14: return 1;
    case 11: return legacy ? 68 : 108;
    case 13: return legacy ? 32 : 40;
    case 17: return legacy ? 328 : 492;
    case 18: return legacy ? 104 : 140;
    case 22: case 26: return legacy ? 68 : 104;
    case 24: return 12;
    case 25: return legacy ? 232 : 316;
    case 27: return 0;
    default: return 16;
  }
}

}  // namespace

int KvtDbField::GetVersion6ValueSize() const { return OldValueSize(*this, 2LL * CharSize + 4, false); }

int KvtDbField::GetLegacyValueSize() const { return OldValueSize(*this, int64_t{CharSize} + 4, true); }

int KvtDbField::GetInlineValueSize() const {
  const int v6 = GetVersion6ValueSize();
  if (v6 == 0) return 0;
  const int base = Link.Status ? (Type ? kFtInteger : kFtString) : GetBaseType();
  return base == kFtString ? v6 : GetValueSize();
}
