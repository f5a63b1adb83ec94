// Free-form data a document carries besides its own model: binary values by
// number, binary values by name, string values by name, and an attached XML
// tree, each with the section of the document image that stores it. The
// section readers check every count, offset and length against the file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doc/FilePtr.h"
#include "platform/win/WinTypes.h"
#include "util/HxMemFile.h"

class CFile;
class COXParserObject;
class HxXmlObject;
class HxXmlWriter;

// A name or key is usable when it is non-empty and does not begin with a
// control character.
bool KvtIsValidStoreName(const char16_t* name);

// Binary values by number; the store owns the memory files.
class KvtBlobStore {
public:
  KvtBlobStore();
  ~KvtBlobStore();
  KvtBlobStore(const KvtBlobStore&) = delete;
  KvtBlobStore& operator=(const KvtBlobStore&) = delete;

  // Takes the file; an existing entry's file is deleted and replaced.
  void SetBlob(int number, HxMemFile* file);
  // Rewound to its start; the store keeps it. Null when absent.
  HxMemFile* GetBlob(int number) const;
  int GetBlobIds(std::vector<int>& ids) const;
  int GetCount() const { return static_cast<int>(m_map.size()); }
  void Clear() { m_map.clear(); }

  // Table of 24-byte entries {number, 0, byte length, offset}, then the bytes.
  BOOL WriteBlobSection(CFile* file, _FILEPTR* entry, uint64_t base) const;
  int ReadBlobSection(CFile* file, const _FILEPTR* entry, uint64_t base);
  // Table of 16-byte entries {byte length, number, offset}.
  int ReadBlobSectionV6(CFile* file, const _FILEPTR_S* entry, uint64_t base);

private:
  std::map<int, std::unique_ptr<HxMemFile>> m_map;
};

// Binary values by name (ordinal comparison); the store owns the memory files.
class KvtNamedBlobStore {
public:
  KvtNamedBlobStore();
  ~KvtNamedBlobStore();
  KvtNamedBlobStore(const KvtNamedBlobStore&) = delete;
  KvtNamedBlobStore& operator=(const KvtNamedBlobStore&) = delete;

  // Takes the file; with an unusable name the file is deleted at once.
  void SetNamedBlob(const char16_t* name, HxMemFile* file);
  HxMemFile* GetNamedBlob(const char16_t* name) const;
  int GetNamedBlobNames(std::vector<std::u16string>& names) const;
  int GetCount() const { return static_cast<int>(m_map.size()); }
  void Clear() { m_map.clear(); }

  // Table of 24-byte entries {name characters, 0, byte length, offset}; at
  // each offset the name as a file string, then the bytes.
  BOOL WriteNamedBlobSection(CFile* file, _FILEPTR* entry, uint64_t base) const;
  int ReadNamedBlobSection(CFile* file, const _FILEPTR* entry, uint64_t base);
  int ReadNamedBlobSectionV6(CFile* file, const _FILEPTR_S* entry, uint64_t base);

private:
  std::map<std::u16string, std::unique_ptr<HxMemFile>> m_map;
};

// String values by name.
class KvtStringStore {
public:
  // An unusable key is ignored; a null value erases the entry.
  void SetStringProperty(const char16_t* key, const char16_t* value);
  BOOL GetStringProperty(const char16_t* key, std::u16string& value) const;
  int GetStringPropertyKeys(std::vector<std::u16string>& keys) const;
  int GetCount() const { return static_cast<int>(m_map.size()); }
  void Clear() { m_map.clear(); }

  // Table of 24-byte entries {key characters, 0, value characters, offset};
  // at each offset the key and the value as file strings.
  BOOL WriteStringMapSection(CFile* file, _FILEPTR* entry, uint64_t base) const;
  int ReadStringMapSection(CFile* file, const _FILEPTR* entry, uint64_t base);
  int ReadStringMapSectionV6(CFile* file, const _FILEPTR_S* entry, uint64_t base);

private:
  std::map<std::u16string, std::u16string> m_map;
};

// The three stores of a document together, as the document holds them.
class KvtValueStores {
public:
  KvtBlobStore& Blobs() { return m_blobs; }
  KvtNamedBlobStore& NamedBlobs() { return m_namedBlobs; }
  KvtStringStore& Strings() { return m_strings; }
  const KvtBlobStore& Blobs() const { return m_blobs; }
  const KvtNamedBlobStore& NamedBlobs() const { return m_namedBlobs; }
  const KvtStringStore& Strings() const { return m_strings; }

  void SetBlob(int number, HxMemFile* file) { m_blobs.SetBlob(number, file); }
  HxMemFile* GetBlob(int number) const { return m_blobs.GetBlob(number); }
  int GetBlobIds(std::vector<int>& ids) const { return m_blobs.GetBlobIds(ids); }
  void SetNamedBlob(const char16_t* name, HxMemFile* file) { m_namedBlobs.SetNamedBlob(name, file); }
  HxMemFile* GetNamedBlob(const char16_t* name) const { return m_namedBlobs.GetNamedBlob(name); }
  int GetNamedBlobNames(std::vector<std::u16string>& names) const { return m_namedBlobs.GetNamedBlobNames(names); }
  void SetStringProperty(const char16_t* key, const char16_t* value) { m_strings.SetStringProperty(key, value); }
  BOOL GetStringProperty(const char16_t* key, std::u16string& value) const {
    return m_strings.GetStringProperty(key, value);
  }
  int GetStringPropertyKeys(std::vector<std::u16string>& keys) const { return m_strings.GetStringPropertyKeys(keys); }
  void Clear() {
    m_blobs.Clear();
    m_namedBlobs.Clear();
    m_strings.Clear();
  }

private:
  KvtBlobStore m_blobs;
  KvtNamedBlobStore m_namedBlobs;
  KvtStringStore m_strings;
};

// The XML object section for documents that hold their tree themselves.
// Without a tree the entry's count is 0 and nothing is written (result 0).
BOOL KvtWriteXmlObjectSection(const HxXmlObject* object, CFile* file, _FILEPTR* entry, uint64_t base);
// The tree of a section (stored length plus 256 zero bytes read and parsed);
// null when the entry is empty, lies outside the file or does not parse.
std::unique_ptr<HxXmlObject> KvtReadXmlObjectSection(CFile* file, const _FILEPTR* entry, uint64_t base);

// The attached XML tree, stored in the KEY/ATTR form.
class KvtXmlStore {
public:
  KvtXmlStore();
  ~KvtXmlStore();
  KvtXmlStore(const KvtXmlStore&) = delete;
  KvtXmlStore& operator=(const KvtXmlStore&) = delete;

  HxXmlObject* GetXmlObject() const { return m_pXml.get(); }
  // Takes the object (null detaches and deletes the current one).
  void SetXmlObject(HxXmlObject* object);
  BOOL LoadXmlObjectFromPath(const std::u16string& path, std::u16string* errorText);
  BOOL LoadXmlObjectFromFile(CFile* file, uint64_t length, std::u16string* errorText);
  BOOL LoadXmlObjectFromElement(const COXParserObject* element);
  BOOL SaveXmlObjectToPath(const std::u16string& path, int option) const;
  BOOL SaveXmlObjectToFile(CFile* file, int option) const;
  BOOL WriteXmlObject(HxXmlWriter* writer, int depth) const;

  // Directory entry {1, length, offset}; without a tree the count is 0 and
  // nothing is written (result 0).
  BOOL WriteXmlObjectSection(CFile* file, _FILEPTR* entry, uint64_t base) const;
  BOOL ReadXmlObjectSection(CFile* file, const _FILEPTR* entry, uint64_t base);

private:
  std::unique_ptr<HxXmlObject> m_pXml;
};
