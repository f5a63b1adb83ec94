// Value slots, null flags and pool lookups of a field's rows.
#include <algorithm>
#include <cstring>
#include <limits>

#include "db/KvtDbField.h"
#include "db/KvtDbFieldLinks.h"
#include "util/HxWideText.h"

// Makes room for rows 0 to capacity inclusive, plus the special rows, and never shrinks. With
// capacity 10 and 8-byte values it holds 11 slots, 88 bytes. A negative unsetFrom zeroes all the
// new slots; otherwise the caller must fill the new rows from unsetFrom on.
bool KvtDbField::ReserveRows(int capacity, int unsetFrom) {
  if (capacity < 0) return false;
  const int size = GetValueSize();
  if (size != SlotBytes) {  // the definition changed: the old slots mean nothing now
    Values.clear();
    SpecialValues.clear();
    // Forgets the old row count, so that the maximum below is the requested capacity alone.
    RowCapacity = -1;
    SlotBytes = size;
  }
  const int rows = std::max(capacity, RowCapacity);
  const size_t slots = static_cast<size_t>(rows) + 1;
  // Checked before the multiplication, which could otherwise wrap around and reserve too little.
  if (size > 0 && slots > std::numeric_limits<size_t>::max() / static_cast<size_t>(size)) return false;
  try {
    const size_t had = Values.size();
    Values.resize(slots * static_cast<size_t>(size));
    const size_t unset = unsetFrom < 0 ? Values.size()
                                       : std::min(Values.size(), static_cast<size_t>(unsetFrom) * static_cast<size_t>(size));
    // Touches only bytes that are new. With 4-byte values, 20 bytes held before and unsetFrom 8,
    // it clears bytes 20 to 31 and keeps the existing rows.
    if (had < unset) std::memset(Values.data() + had, 0, unset - had);
    SpecialValues.resize(static_cast<size_t>(kSpecialRows) * static_cast<size_t>(size), 0);
    if (IsNullable()) {
      NullFlags.resize(slots, 0);
      SpecialNullFlags.resize(kSpecialRows, 0);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Set only after every resize succeeded, so rows beyond the earlier capacity stay unreachable
  // when memory runs out.
  RowCapacity = rows;
  return true;
}

// Index of the row in Values (special false) or SpecialValues (special true); -1 outside.
int KvtDbField::SlotIndex(int row, bool* special) const {
  *special = row < 0;
  // Special rows count down from -1: row -1 is index 0, row -2 is index 1.
  if (row < 0) return row >= -kSpecialRows ? -row - 1 : -1;
  return row <= RowCapacity ? row : -1;
}

const void* KvtDbField::GetSlot(int row) const {
  const int size = GetValueSize();
  // When the definition has changed its value size, no slot is handed out until ReserveRows has
  // rebuilt the storage.
  if (size <= 0 || size != SlotBytes) return nullptr;
  bool special = false;
  const int i = SlotIndex(row, &special);
  const HxRawBytes& v = special ? SpecialValues : Values;
  if (i < 0 || v.empty() || (static_cast<size_t>(i) + 1) * size > v.size()) return nullptr;
  return v.data() + static_cast<size_t>(i) * size;
}

void* KvtDbField::GetSlot(int row) { return const_cast<void*>(static_cast<const KvtDbField*>(this)->GetSlot(row)); }

// For pooled texts and blobs the slot holds only a 32-bit pool offset, and the result points into
// the pool. A text leaves length at 0; GetValueLength gives its size.
const void* KvtDbField::GetValuePtr(int row, int* length) const {
  if (length) *length = 0;
  const void* slot = GetSlot(row);
  if (!slot) return nullptr;
  if (Strings) {
    const char16_t* text = FieldStringAt(Strings.get(), RecGet<uint32_t>(slot, 0));
    return text ? text : u"";
  }
  if (Blobs) return FieldBlobGet(Blobs.get(), RecGet<uint32_t>(slot, 0), length);
  if (length) *length = GetValueSize();
  return slot;
}

int KvtDbField::GetValueLength(int row) const {
  const void* slot = GetSlot(row);
  if (Strings) {
    if (!slot) return 0;
    const char16_t* text = FieldStringAt(Strings.get(), RecGet<uint32_t>(slot, 0));
    // Bytes including the terminator: "abc" gives (3 + 1) * 2 = 8.
    return static_cast<int>((HxWcsLen(text) + 1) * 2);
  }
  if (Blobs) {
    int length = 0;
    if (slot) FieldBlobGet(Blobs.get(), RecGet<uint32_t>(slot, 0), &length);
    return length;
  }
  // Fixed-size types report their size even for a row that has no slot.
  return GetValueSize();
}

bool KvtDbField::SetStringValue(int row, const char16_t* text) {
  void* slot = GetSlot(row);
  if (!slot) return false;
  if (!Strings) Strings = FieldNewStringPool();
  if (!Strings) return false;
  const uint32_t offset = FieldStringSet(Strings.get(), RecGet<uint32_t>(slot, 0), text ? text : u"");
  // A refused text leaves the cell's earlier text in place.
  if (offset == 0) return false;
  // The pool may return a different offset from the one passed in, so it has to be stored back
  // into the slot.
  RecPut<uint32_t>(slot, 0, offset);
  return true;
}

bool KvtDbField::SetBlobValue(int row, const void* data, int length) {
  void* slot = GetSlot(row);
  if (!slot) return false;
  if (!Blobs) Blobs = FieldNewBlobPool();
  if (!Blobs) return false;
  RecPut<uint32_t>(slot, 0, FieldBlobSet(Blobs.get(), RecGet<uint32_t>(slot, 0), data, length));
  return true;
}

int KvtDbField::IsNull(int row) const {
  if (!IsNullable()) return 0;
  bool special = false;
  const int i = SlotIndex(row, &special);
  const std::vector<uint8_t>& flags = special ? SpecialNullFlags : NullFlags;
  // A row without a flag counts as not null.
  if (i < 0 || static_cast<size_t>(i) >= flags.size()) return 0;
  return flags[static_cast<size_t>(i)];
}

void KvtDbField::SetNull(int row, int flag) {
  if (!IsNullable()) return;
  bool special = false;
  const int i = SlotIndex(row, &special);
  std::vector<uint8_t>& flags = special ? SpecialNullFlags : NullFlags;
  if (i < 0 || static_cast<size_t>(i) >= flags.size()) return;
  flags[static_cast<size_t>(i)] = static_cast<uint8_t>(flag);
}
