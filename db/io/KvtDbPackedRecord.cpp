// KvtDb: one record's values as a packed block {6221, total size, record,
// entry count, entries {field index, byte count, bytes}}, the form in which
// the undo buffer of a project, the layer server and the multi-user store
// keep or send a record.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "db/KvtDb.h"
#include "db/KvtDbFieldDefs.h"
#include "db/edit/KvtDbSetValue.h"
#include "db/io/KvtDbPackedRecord.h"

namespace {

#pragma pack(push, 4)
struct PackedHead {
  int32_t Kind;  // kDbPackedRecordKind
  int32_t Total;  // bytes of the whole block
  int32_t Record;
  int32_t Count;  // entries that follow
};
struct PackedEntryHead {
  int32_t Field;
  int32_t Bytes;  // value bytes that follow
};
#pragma pack(pop)
static_assert(sizeof(PackedHead) == 16 && sizeof(PackedEntryHead) == 8);

constexpr size_t kPackedHead = sizeof(PackedHead);
constexpr size_t kEntryHead = sizeof(PackedEntryHead);

}  // namespace

void* PackRecord(KvtDb& table, int record, const std::vector<int>* fields) {
  if (!table.IsRowValid(record)) return nullptr;
  std::vector<int> all;
  if (!fields) {
    for (int i = 0; i < table.GetFieldCount(); ++i) all.push_back(i);
    fields = &all;
  }
  struct Kept {
    int field;
    int bytes;
    const void* value;
  };
  std::vector<Kept> kept;
  size_t total = kPackedHead;
  for (int index : *fields) {
    const KvtDbField* f = table.GetField(index);
    if (!f || f->GetValueSize() <= 0) continue;
    int length = 0;
    const void* value = f->GetValuePtr(record, &length);
    int bytes = f->GetValueLength(record);
    if (f->Strings && (!value || !static_cast<const char16_t*>(value)[0])) bytes = 0;
    if (bytes <= 0) continue;
    kept.push_back({index, bytes, value});
    total += kEntryHead + static_cast<size_t>(bytes);
  }
  if (kept.empty() || total > static_cast<size_t>(INT32_MAX)) return nullptr;
  auto* block = static_cast<uint8_t*>(std::calloc(1, total));
  if (!block) return nullptr;
  const PackedHead head{kDbPackedRecordKind, static_cast<int32_t>(total), record, static_cast<int32_t>(kept.size())};
  std::memcpy(block, &head, sizeof head);
  size_t at = kPackedHead;
  for (const Kept& k : kept) {
    const PackedEntryHead entry{k.field, k.bytes};
    std::memcpy(block + at, &entry, sizeof entry);
    if (k.value) std::memcpy(block + at + kEntryHead, k.value, static_cast<size_t>(k.bytes));
    at += kEntryHead + static_cast<size_t>(k.bytes);
  }
  return block;
}

int UnpackRecord(KvtDb& table, int record, const void* block) {
  // The kind word first: a block of another kind may be shorter than the head.
  if (!table.IsRowValid(record) || !block || RecGet<int32_t>(block, offsetof(PackedHead, Kind)) != kDbPackedRecordKind)
    return 0;
  PackedHead head;
  std::memcpy(&head, block, sizeof head);
  const auto* bytes = static_cast<const uint8_t*>(block);
  const int32_t total = head.Total;
  const int32_t count = head.Count;
  if (total < static_cast<int32_t>(kPackedHead) || count < 0) return 0;
  size_t at = kPackedHead;
  int stored = 0;
  for (int32_t e = 0; e < count; ++e) {
    // Every entry must lie within the block's stated size.
    if (at + kEntryHead > static_cast<size_t>(total)) break;
    PackedEntryHead entry;
    std::memcpy(&entry, bytes + at, sizeof entry);
    const int32_t index = entry.Field;
    const int32_t length = entry.Bytes;
    if (length < 0 || at + kEntryHead + static_cast<size_t>(length) > static_cast<size_t>(total)) break;
    const uint8_t* value = bytes + at + kEntryHead;
    at += kEntryHead + static_cast<size_t>(length);
    KvtDbField* f = table.GetField(index);
    if (!f || f->Blobs) continue;
    const int size = f->GetValueSize();
    void* cell = size > 0 ? f->GetSlot(record) : nullptr;
    if (!cell) continue;
    if (f->Strings) {
      // The text with its terminator; a text without one is cut at the entry's end.
      std::u16string text(reinterpret_cast<const char16_t*>(value), static_cast<size_t>(length) / 2);
      text = text.c_str();
      if (StoreString(table, f, record, text.c_str())) ++stored;
      continue;
    }
    if (size != length) continue;
    std::memcpy(cell, value, static_cast<size_t>(length));
    ++stored;
  }
  return stored ? 1 : 0;
}

int UnpackRecord(KvtDb& table, int record, const void* block, int64_t length) {
  if (!block || length < static_cast<int64_t>(kPackedHead)) return 0;
  PackedHead head;
  std::memcpy(&head, block, sizeof head);
  if (head.Kind != kDbPackedRecordKind || head.Total < static_cast<int32_t>(kPackedHead) || head.Total > length)
    return 0;
  return UnpackRecord(table, record, block);
}
