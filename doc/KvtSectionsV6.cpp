// Readers of the common sections as version-1538 images store them: 16-byte
// _FILEPTR_S table entries, 32-byte key-list entries and the 128-byte script
// head. Nothing writes these forms any more.
#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/DocKeys.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtScript.h"
#include "doc/KvtSectionTable.h"
#include "doc/KvtValueStores.h"
#include "util/HxMemFile.h"

namespace {

constexpr int kEntrySizeV6 = 16;

// The table of a section, or false when its entry is missing or unusable.
bool ReadTableV6(CFile* file, const _FILEPTR_S* entry, uint64_t base, int entrySize, std::vector<uint8_t>& table) {
  return entry && KvtReadSectionTable(file, entry->count, entry->offset, base, entrySize, table);
}

const uint8_t* Item(const std::vector<uint8_t>& table, int i, int entrySize) {
  return table.data() + static_cast<size_t>(i) * static_cast<size_t>(entrySize);
}

}  // namespace

int KvtBlobStore::ReadBlobSectionV6(CFile* file, const _FILEPTR_S* entry, uint64_t base) {
  std::vector<uint8_t> table;
  if (!ReadTableV6(file, entry, base, kEntrySizeV6, table)) return 0;
  for (int i = 0; i < entry->count; ++i) {
    const uint8_t* item = Item(table, i, kEntrySizeV6);
    if (!KvtSeekInFile(file, base, KvtEntryI64(item, 8))) continue;
    if (auto mem = KvtReadMemFile(file, KvtEntryI32(item, 0))) SetBlob(KvtEntryI32(item, 4), mem.release());
  }
  return entry->count;
}

int KvtNamedBlobStore::ReadNamedBlobSectionV6(CFile* file, const _FILEPTR_S* entry, uint64_t base) {
  std::vector<uint8_t> table;
  if (!ReadTableV6(file, entry, base, kEntrySizeV6, table)) return 0;
  for (int i = 0; i < entry->count; ++i) {
    const uint8_t* item = Item(table, i, kEntrySizeV6);
    std::u16string name;
    if (!KvtReadStringAt(file, base, KvtEntryI64(item, 8), name)) continue;
    if (auto mem = KvtReadMemFile(file, KvtEntryI32(item, 0))) SetNamedBlob(name.c_str(), mem.release());
  }
  return entry->count;
}

int KvtStringStore::ReadStringMapSectionV6(CFile* file, const _FILEPTR_S* entry, uint64_t base) {
  std::vector<uint8_t> table;
  if (!ReadTableV6(file, entry, base, kEntrySizeV6, table)) return 0;
  for (int i = 0; i < entry->count; ++i) {
    std::u16string key, value;
    if (!KvtReadStringAt(file, base, KvtEntryI64(Item(table, i, kEntrySizeV6), 8), key)) continue;
    ReadFileString(file, value, 0);
    SetStringProperty(key.c_str(), value.c_str());
  }
  return entry->count;
}

int KvtKeyList::ReadKeyListSectionV6(CFile* file, const _FILEPTR_S* entry, uint64_t base) {
  constexpr int kPairSize = 2 * sizeof(_FILEPTR_S);
  std::vector<uint8_t> table;
  if (!ReadTableV6(file, entry, base, kPairSize, table)) return 0;
  m_aKeyList.assign(static_cast<size_t>(entry->count), KvtKeyPair{});
  for (int i = 0; i < entry->count; ++i) {
    _FILEPTR_S ptrs[2];
    std::memcpy(ptrs, Item(table, i, kPairSize), sizeof ptrs);
    ReadFilePtrSString(file, &ptrs[0], m_aKeyList[i].key, base, 0);
    ReadFilePtrSString(file, &ptrs[1], m_aKeyList[i].value, base, 0);
  }
  return 1;
}

BOOL KvtScript::ReadScriptSectionV6(CFile* file) {
  uint8_t head[kHeadSizeV6];
  if (!file || !DocReadExact(file, head, sizeof head) || KvtEntryI32(head, 0) != kHeadSizeV6) return 0;
  m_nScriptFlags = KvtEntryI32(head, 8);
  ReadFileString(file, m_strScript, m_nScriptFlags ? kBlockScrambled : 0, DocKeyBlock1538());
  ReadEvents(file, KvtEntryI32(head, 12));
  return 1;
}
