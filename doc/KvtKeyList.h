// The key list every document carries: ordered (key, value) text pairs with
// typed accessors, the older key text (lines of key "=" value), the pair
// list's XML form and its binary section. Documents hold one KvtKeyList.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doc/FilePtr.h"
#include "platform/win/WinTypes.h"

class CFile;
class COXParserObject;
class HxFile;
class HxXmlWriter;

struct KvtKeyPair {
  std::u16string key;
  std::u16string value;
};
using KvtKeyPairArray = std::vector<KvtKeyPair>;

// A null pointer stands for the "null" key or value of the stored API.
// The value of the first pair with that key, the default (empty when null)
// when there is none; empty for a null or empty key.
std::u16string KvtKeyListFind(const char16_t* key, const KvtKeyPairArray& array, const char16_t* defaultValue);
// Null key, or empty key with null value: empties the array (1). Empty key
// with a value: 0. Otherwise the first pair of the key gets the value, or is
// removed for a null value; a new key with a value is appended. 1.
BOOL KvtKeyListSet(const char16_t* key, const char16_t* value, KvtKeyPairArray& array);
BOOL KvtKeyListRemove(const char16_t* key, KvtKeyPairArray& array);

// "GPS-POS=" -> "GPS-POS": the key-list key of a key-text key.
std::u16string KeyFromKeyTextKey(const char16_t* keyTextKey);

class KvtKeyList {
public:
  KvtKeyList() = default;

  // ---- pairs ----
  BOOL SetKey(const char16_t* key, const char16_t* value) { return KvtKeyListSet(key, value, m_aKeyList); }
  BOOL RemoveKey(const char16_t* key) { return KvtKeyListRemove(key, m_aKeyList); }
  std::u16string GetKeyString(const char16_t* key, const char16_t* defaultValue = nullptr) const;
  int GetKeyInt(const char16_t* key, int defaultValue) const;
  void SetKeyInt(const char16_t* key, int value);
  int64_t GetInt64(const char16_t* key, int64_t defaultValue) const;
  void SetKeyInt64(const char16_t* key, int64_t value);
  // Stored as "%s(%s)": the number, then the blob text of its 8 bytes, so
  // that reading gives back exactly the same double.
  double GetKeyDouble(const char16_t* key, double defaultValue) const;
  void SetKeyDouble(const char16_t* key, double value);
  // "RGB(%d,%d,%d)".
  COLORREF GetColor(const char16_t* key, COLORREF defaultValue) const;
  void SetKeyColor(const char16_t* key, COLORREF color);
  // The 92-byte record as blob text.
  void GetLogFont(LOGFONTW& out, const char16_t* key, const LOGFONTW& defaultValue) const;
  void SetKeyLogFont(const char16_t* key, const LOGFONTW& font);

  const KvtKeyPairArray& GetKeyList() const { return m_aKeyList; }
  KvtKeyPairArray& GetKeyList() { return m_aKeyList; }
  void CopyKeyListFrom(const KvtKeyPairArray& array) { m_aKeyList = array; }
  BOOL SetPair(const KvtKeyPair& pair) { return SetKey(pair.key.c_str(), pair.value.c_str()); }
  int CopyTo(KvtKeyPairArray& array) const;
  int GetCount() const { return static_cast<int>(m_aKeyList.size()); }
  void Clear() { m_aKeyList.clear(); }

  // ---- key text (keys end with their "=") ----
  const std::u16string& GetKeyTextAll() const { return m_strKeyText; }
  void SetKeyTextAll(const std::u16string& text) { m_strKeyText = text; }
  std::u16string GetKeyText(const char16_t* key, const char16_t* defaultValue = nullptr) const;
  int GetKeyTextInt(const char16_t* key, int defaultValue) const;
  double GetKeyTextDouble(const char16_t* key, double defaultValue) const;
  // These also set the key list under the key without its "=".
  void SetKeyText(const char16_t* key, const char16_t* value);
  void SetKeyTextInt(const char16_t* key, int value);
  void SetKeyTextDouble(const char16_t* key, double value);

  // ---- XML ----
  // <KvtKeyList> with one <KvtKeyListKey Key="..."> per pair.
  BOOL WriteKeyListXml(HxXmlWriter* writer, int depth) const;
  // Appends the pairs of a KvtKeyList / [Root] element (no replacement).
  BOOL ReadKeyListXml(const COXParserObject* element);
  BOOL ReadXmlFile(CFile* file, int length);
  BOOL ReadXmlPath(const std::u16string& path);
  BOOL WriteXmlFile(HxFile* file) const;
  BOOL WriteXmlPath(const std::u16string& path) const;

  // ---- binary section: a table of 48-byte entries (two _FILEPTR a pair),
  // then the strings. 0 and nothing written for an empty list. ----
  BOOL WriteKeyListSection(CFile* file, _FILEPTR* entry, uint64_t base) const;
  // The pair count read (0 for an empty or unusable entry).
  int ReadKeyListSection(CFile* file, const _FILEPTR* entry, uint64_t base);
  // The 32-byte-entry form of the version-1538 images.
  int ReadKeyListSectionV6(CFile* file, const _FILEPTR_S* entry, uint64_t base);

private:
  KvtKeyPairArray m_aKeyList;
  std::u16string m_strKeyText;
};
