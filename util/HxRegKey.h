// A registry-like tree held in memory: named keys with typed values (DWORD,
// text, bytes) reached by backslash paths, copied and compared through its
// REGISTRY XML form, and also written and read in a lighter element form. It
// never touches an operating-system registry.
#pragma once

#include "platform/win/WinTypes.h"
#include "util/HxArray.h"
#include "util/HxXmlFile.h"

#include <cstdint>
#include <string>
#include <memory>
#include <vector>

class COXParserObject;
class HxXmlWriter;

struct HXREG_VALUE {
  enum { typeNone = 0, typeDword = 1, typeString = 2, typeBinary = 3 };
  int id;
  std::u16string name;
  int type = typeNone;
  uint32_t dword = 0;
  std::u16string text;
  std::vector<BYTE> bytes;
  uint32_t flag = 0;  // bit 0: the element form writes the value as an attribute

  HXREG_VALUE();
  HXREG_VALUE(const char16_t* name, const char16_t* text, uint32_t flag);
  HXREG_VALUE(const HXREG_VALUE& other);  // a new id
  HXREG_VALUE& operator=(const HXREG_VALUE&) = delete;
  int GetLength() const { return static_cast<int>(bytes.size()); }
  void SetData(const void* data, int length);
};

class HxRegKey {
public:
  explicit HxRegKey(const char16_t* name = nullptr, int revision = 0);
  virtual ~HxRegKey();
  HxRegKey(const HxRegKey&) = delete;
  HxRegKey& operator=(const HxRegKey&) = delete;

  void Clear();
  BOOL IsBare() const { return !m_parent && m_values.empty() && m_keys.empty(); }
  int GetId() const { return m_id; }
  HxRegKey* GetParent() const { return m_parent; }
  void SetParent(HxRegKey* parent) { m_parent = parent; }
  const std::u16string& GetName() const { return m_name; }
  void SetName(const char16_t* name) { m_name = name ? name : u""; }
  int GetRevision() const { return m_revision; }
  void SetRevision(int revision) { m_revision = revision; }

  int GetValueCount() const { return static_cast<int>(m_values.size()); }
  int GetKeyCount() const { return static_cast<int>(m_keys.size()); }
  HXREG_VALUE* GetValue(int index) const;
  HxRegKey* GetKey(int index) const;
  void AddValue(HXREG_VALUE* value);
  void AddValueCopy(const HXREG_VALUE& value);
  void InsertValue(HXREG_VALUE* value, int index);
  void InsertValueCopy(const HXREG_VALUE& value, int index);
  void AddKey(HxRegKey* key);
  HxRegKey* InsertKey(HxRegKey* key, int index);
  int GetKeyNames(CStringArray* names) const;
  int GetValueNames(CStringArray* names) const;

  // Paths: components separated by backslashes, compared without regard to case.
  HxRegKey* FindOrAddKey(const char16_t* path, int reuse);
  HXREG_VALUE* FindOrAddValue(const char16_t* path, int reuse);
  HxRegKey* FindKey(const char16_t* path);
  HXREG_VALUE* FindValue(const char16_t* path);
  BOOL CreateKey(const char16_t* path) { return FindOrAddKey(path, 1) != nullptr; }
  BOOL DeleteKey(const char16_t* path);
  BOOL DeleteValue(const char16_t* path);

  int SetDword(const char16_t* path, int value) { return SetDword(path, static_cast<uint32_t>(value)); }
  int SetDword(const char16_t* path, uint32_t value);
  int SetString(const char16_t* path, const char16_t* text);
  int SetBinary(const char16_t* path, const void* bytes, int length);
  int SetBinaryArray(const char16_t* path, const HxArray<BYTE>& bytes);
  BOOL GetDword(const char16_t* path, int& out);
  BOOL GetDword(const char16_t* path, uint32_t& out);
  BOOL GetString(const char16_t* path, std::u16string& out);
  // A new block (delete[] it) one byte longer than the data.
  BOOL GetBinary(const char16_t* path, BYTE** out, int* length);
  BOOL GetBinaryArray(const char16_t* path, HxArray<BYTE>& out);

  HxRegKey* FindKeyById(int id);
  HXREG_VALUE* FindValueById(int id, HxRegKey** owner = nullptr);
  int RemoveValueById(int id, int deleteIt);
  int RemoveKeyById(int id, int deleteIt);

  void CopyFrom(const HxRegKey& other);
  static HxRegKey* Clone(const HxRegKey& other);
  BOOL IsEqual(const HxRegKey& other) const;
  bool operator==(const HxRegKey& other) const { return IsEqual(other) != 0; }
  bool operator!=(const HxRegKey& other) const { return IsEqual(other) == 0; }

  // REGISTRY form.
  BOOL WriteRegistry(CFile* file) const;
  BOOL SaveRegistryFile(const char16_t* path) const;
  BOOL LoadRegistryFile(const char16_t* path);
  int LoadRegistryText(const void* bytes, int length);
  void WriteKeyXml(HxXmlWriter* writer, int depth) const;
  int ReadXmlElement(const COXParserObject* e);

  // Element form.
  BOOL SaveElementFile(const char16_t* path, int encodingMode) const;
  BOOL LoadElementFile(const char16_t* path, std::u16string* messages);
  void WriteElementForm(HxXmlWriter* writer, int depth) const;
  int ReadElementForm(const COXParserObject* e);

private:
  enum WalkMode { kFindKey, kAddKey, kFindValue, kAddValue, kDeleteKey, kDeleteValue };
  void* Walk(const char16_t* path, WalkMode mode, int reuse);
  int FindKeyIndex(const std::u16string& name) const;
  int FindValueIndex(const std::u16string& name) const;

  int m_id;
  std::vector<std::unique_ptr<HXREG_VALUE>> m_values;
  std::vector<std::unique_ptr<HxRegKey>> m_keys;
  HxRegKey* m_parent = nullptr;
  std::u16string m_name;
  int m_revision = 0;
};

BOOL HxRegDeleteKey(HxRegKey* key, const char16_t* path);
BOOL HxRegDeleteValue(HxRegKey* key, const char16_t* path);
// The process-wide key named "Root" with revision 1.
HxRegKey& HxRegRootKey();
// Splits off the first component (cut after 4,095 units): 0 for an invalid
// path, 1 when it is the last component, else the index just after its separator.
int HxRegSplitPath(const char16_t* path, std::u16string& component);
