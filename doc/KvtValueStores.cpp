#include "doc/KvtValueStores.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "doc/BlockFile.h"
#include "doc/KvtSectionTable.h"
#include "util/HxMemFile.h"
#include "util/HxXmlObject.h"

namespace {

constexpr int kEntrySize = 24;

// Writes the memory file's bytes at the file's position; the byte count.
int64_t WriteMemFile(CFile* file, const HxMemFile& mem) {
  const BYTE* p = mem.GetBufferPtr();
  uint64_t left = mem.GetLength();
  const int64_t total = static_cast<int64_t>(left);
  while (left > 0 && p) {
    const unsigned n = static_cast<unsigned>(std::min<uint64_t>(left, 1u << 30));
    file->Write(p, n);
    p += n;
    left -= n;
  }
  return total;
}

bool IsZeroEntry(const uint8_t* entry) {
  for (int i = 0; i < kEntrySize; ++i)
    if (entry[i]) return false;
  return true;
}

int64_t Position(CFile* file, uint64_t base) { return static_cast<int64_t>(file->GetPosition() - base); }

}  // namespace

bool KvtIsValidStoreName(const char16_t* name) { return name && name[0] >= 32; }

// ---- number-keyed blobs ----------------------------------------------------------------

KvtBlobStore::KvtBlobStore() = default;
KvtBlobStore::~KvtBlobStore() = default;

void KvtBlobStore::SetBlob(int number, HxMemFile* file) { m_map[number].reset(file); }

HxMemFile* KvtBlobStore::GetBlob(int number) const {
  auto it = m_map.find(number);
  if (it == m_map.end() || !it->second) return nullptr;
  it->second->Seek(0, CFile::begin);
  return it->second.get();
}

int KvtBlobStore::GetBlobIds(std::vector<int>& ids) const {
  ids.clear();
  for (const auto& [number, file] : m_map) ids.push_back(number);
  return static_cast<int>(ids.size());
}

BOOL KvtBlobStore::WriteBlobSection(CFile* file, _FILEPTR* entry, uint64_t base) const {
  auto it = m_map.begin();
  return KvtWriteSectionTable(file, entry, base, GetCount(), kEntrySize, [&](int, uint8_t* item) {
    const auto& [number, mem] = *it++;
    if (!mem) return;  // its table entry stays zero
    KvtSetEntryI32(item, 0, number);
    KvtSetEntryI64(item, 16, Position(file, base));
    KvtSetEntryI64(item, 8, WriteMemFile(file, *mem));
  });
}

int KvtBlobStore::ReadBlobSection(CFile* file, const _FILEPTR* entry, uint64_t base) {
  std::vector<uint8_t> table;
  if (!entry || !KvtReadSectionTable(file, entry->count, entry->offset, base, kEntrySize, table)) return 0;
  for (int i = 0; i < entry->count; ++i) {
    const uint8_t* item = table.data() + static_cast<size_t>(i) * kEntrySize;
    if (IsZeroEntry(item)) continue;  // the writer's mark of a missing file
    if (!KvtSeekInFile(file, base, KvtEntryI64(item, 16))) continue;
    if (auto mem = KvtReadMemFile(file, KvtEntryI64(item, 8))) SetBlob(KvtEntryI32(item, 0), mem.release());
  }
  return entry->count;
}

// ---- name-keyed blobs --------------------------------------------------------------------

KvtNamedBlobStore::KvtNamedBlobStore() = default;
KvtNamedBlobStore::~KvtNamedBlobStore() = default;

void KvtNamedBlobStore::SetNamedBlob(const char16_t* name, HxMemFile* file) {
  std::unique_ptr<HxMemFile> owned(file);
  if (!KvtIsValidStoreName(name)) return;
  m_map[name] = std::move(owned);
}

HxMemFile* KvtNamedBlobStore::GetNamedBlob(const char16_t* name) const {
  if (!KvtIsValidStoreName(name)) return nullptr;
  auto it = m_map.find(name);
  if (it == m_map.end() || !it->second) return nullptr;
  it->second->Seek(0, CFile::begin);
  return it->second.get();
}

int KvtNamedBlobStore::GetNamedBlobNames(std::vector<std::u16string>& names) const {
  names.clear();
  for (const auto& [name, file] : m_map) names.push_back(name);
  return static_cast<int>(names.size());
}

BOOL KvtNamedBlobStore::WriteNamedBlobSection(CFile* file, _FILEPTR* entry, uint64_t base) const {
  auto it = m_map.begin();
  return KvtWriteSectionTable(file, entry, base, GetCount(), kEntrySize, [&](int, uint8_t* item) {
    const auto& [name, mem] = *it++;
    KvtSetEntryI32(item, 0, static_cast<int32_t>(name.size()));
    KvtSetEntryI64(item, 16, Position(file, base));
    WriteFileString(file, name, 0);
    KvtSetEntryI64(item, 8, mem ? WriteMemFile(file, *mem) : 0);
  });
}

int KvtNamedBlobStore::ReadNamedBlobSection(CFile* file, const _FILEPTR* entry, uint64_t base) {
  std::vector<uint8_t> table;
  if (!entry || !KvtReadSectionTable(file, entry->count, entry->offset, base, kEntrySize, table)) return 0;
  for (int i = 0; i < entry->count; ++i) {
    const uint8_t* item = table.data() + static_cast<size_t>(i) * kEntrySize;
    std::u16string name;
    if (!KvtReadStringAt(file, base, KvtEntryI64(item, 16), name)) continue;
    if (auto mem = KvtReadMemFile(file, KvtEntryI64(item, 8))) SetNamedBlob(name.c_str(), mem.release());
  }
  return entry->count;
}

// ---- string properties ---------------------------------------------------------------------

void KvtStringStore::SetStringProperty(const char16_t* key, const char16_t* value) {
  if (!KvtIsValidStoreName(key)) return;
  if (value)
    m_map[key] = value;
  else
    m_map.erase(key);
}

BOOL KvtStringStore::GetStringProperty(const char16_t* key, std::u16string& value) const {
  if (!KvtIsValidStoreName(key)) return 0;
  auto it = m_map.find(key);
  if (it == m_map.end()) return 0;
  value = it->second;
  return 1;
}

int KvtStringStore::GetStringPropertyKeys(std::vector<std::u16string>& keys) const {
  keys.clear();
  for (const auto& [key, value] : m_map) keys.push_back(key);
  return static_cast<int>(keys.size());
}

BOOL KvtStringStore::WriteStringMapSection(CFile* file, _FILEPTR* entry, uint64_t base) const {
  auto it = m_map.begin();
  return KvtWriteSectionTable(file, entry, base, GetCount(), kEntrySize, [&](int, uint8_t* item) {
    const auto& [key, value] = *it++;
    KvtSetEntryI32(item, 0, static_cast<int32_t>(key.size()));
    KvtSetEntryI64(item, 8, static_cast<int64_t>(value.size()));
    KvtSetEntryI64(item, 16, Position(file, base));
    WriteFileString(file, key, 0);
    WriteFileString(file, value, 0);
  });
}

int KvtStringStore::ReadStringMapSection(CFile* file, const _FILEPTR* entry, uint64_t base) {
  std::vector<uint8_t> table;
  if (!entry || !KvtReadSectionTable(file, entry->count, entry->offset, base, kEntrySize, table)) return 0;
  for (int i = 0; i < entry->count; ++i) {
    const uint8_t* item = table.data() + static_cast<size_t>(i) * kEntrySize;
    std::u16string key, value;
    if (!KvtReadStringAt(file, base, KvtEntryI64(item, 16), key)) continue;
    ReadFileString(file, value, 0);
    SetStringProperty(key.c_str(), value.c_str());
  }
  return entry->count;
}

// ---- attached XML tree ------------------------------------------------------------------------

KvtXmlStore::KvtXmlStore() = default;
KvtXmlStore::~KvtXmlStore() = default;

void KvtXmlStore::SetXmlObject(HxXmlObject* object) {
  if (object != m_pXml.get()) m_pXml.reset(object);
}

BOOL KvtXmlStore::LoadXmlObjectFromPath(const std::u16string& path, std::u16string* errorText) {
  auto tree = std::make_unique<HxXmlObject>();
  if (!tree->LoadKeysFromPath(path, errorText)) return 0;
  m_pXml = std::move(tree);
  return 1;
}

BOOL KvtXmlStore::LoadXmlObjectFromFile(CFile* file, uint64_t length, std::u16string* errorText) {
  if (!file) return 0;
  auto tree = std::make_unique<HxXmlObject>();
  if (!tree->LoadKeysFromFile(file, length, errorText)) return 0;
  m_pXml = std::move(tree);
  return 1;
}

BOOL KvtXmlStore::LoadXmlObjectFromElement(const COXParserObject* element) {
  if (!element) return 0;
  auto tree = std::make_unique<HxXmlObject>();
  if (!tree->LoadKeys(element)) return 0;
  m_pXml = std::move(tree);
  return 1;
}

BOOL KvtXmlStore::SaveXmlObjectToPath(const std::u16string& path, int option) const {
  return m_pXml ? m_pXml->SaveKeysToPath(path, option) : 0;
}

BOOL KvtXmlStore::SaveXmlObjectToFile(CFile* file, int option) const {
  return m_pXml && file ? m_pXml->SaveKeys(file, option) : 0;
}

BOOL KvtXmlStore::WriteXmlObject(HxXmlWriter* writer, int depth) const {
  return m_pXml && writer ? m_pXml->WriteKeys(writer, depth) : 0;
}

BOOL KvtWriteXmlObjectSection(const HxXmlObject* object, CFile* file, _FILEPTR* entry, uint64_t base) {
  if (!entry) return 0;
  entry->count = 0;
  if (!file || !object) return 0;
  const uint64_t start = file->GetPosition();
  object->SaveKeys(file, 0);
  entry->count = 1;
  entry->reserved = 0;
  entry->offset = static_cast<int64_t>(start - base);
  entry->length = static_cast<int64_t>(file->GetPosition() - start);
  return 1;
}

std::unique_ptr<HxXmlObject> KvtReadXmlObjectSection(CFile* file, const _FILEPTR* entry, uint64_t base) {
  if (!file || !entry || entry->count < 1 || entry->length <= 0) return nullptr;
  const uint64_t length = static_cast<uint64_t>(entry->length);
  if (!DocSeekBlock(file, base, entry->offset, length)) return nullptr;
  std::vector<BYTE> text(length + 256, 0);
  if (!DocReadExact(file, text.data(), length)) return nullptr;
  auto tree = std::make_unique<HxXmlObject>();
  if (!tree->LoadKeysFromBuffer(text.data(), length, nullptr)) return nullptr;
  return tree;
}

BOOL KvtXmlStore::WriteXmlObjectSection(CFile* file, _FILEPTR* entry, uint64_t base) const {
  return KvtWriteXmlObjectSection(m_pXml.get(), file, entry, base);
}

BOOL KvtXmlStore::ReadXmlObjectSection(CFile* file, const _FILEPTR* entry, uint64_t base) {
  std::unique_ptr<HxXmlObject> tree = KvtReadXmlObjectSection(file, entry, base);
  if (!tree) return 0;
  m_pXml = std::move(tree);
  return 1;
}
