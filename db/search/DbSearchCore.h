// The stored search conditions every attribute table carries: a titled,
// ordered list of conditions with four switches, kept in both table file
// forms (as an XML element and as a section of the binary file) and in a
// stand-alone XML document of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CFile;
class HxProgress;
class COXParserObject;
class HxXmlWriter;
class KvtDb;

struct DbSearchKey {
  int32_t KeyCheck = 0;  // non-zero: the condition takes part (with Field >= 0)
  int32_t Field = -1;
  std::u16string FieldName;
  int32_t RefKey = -1;
  std::u16string RefKeyName;
  int32_t RefFlag = 0;  // non-zero: compare with the reference field instead of Key
  std::u16string Key;
  int32_t Mode = 0;   // mode code: a KvtDbMatch and its numbering digit (db/search/KvtDbSearch.h)
  int32_t AndOr = 0;  // 1: OR with the next condition, else AND
  int32_t DbID = 0;

  // 1 when the condition is written into a stored form.
  bool IsStored() const { return KeyCheck != 0 || Field != -1 || RefKey != -1 || RefFlag != 0 || !Key.empty(); }
};

class DbSearchCore {
public:
  static constexpr int kDefaultKeys = 10;
  // Conditions a stored form may add beyond the list; further ones are ignored.
  static constexpr int kMaxKeys = 1000;

  DbSearchCore();
  ~DbSearchCore();
  DbSearchCore(const DbSearchCore&) = delete;
  DbSearchCore& operator=(const DbSearchCore&) = delete;

  void Reset();
  void Copy(const DbSearchCore& other);
  std::unique_ptr<DbSearchCore> Clone() const;
  // Whether the conditions are those Reset leaves (the path aside).
  bool HoldsDefaults() const;

  int WriteXml(HxXmlWriter& writer) const;
  int ReadXml(const COXParserObject* node);
  int ReadXmlElement(const COXParserObject* node) { return ReadXml(node); }
  // The stand-alone document at the file's position; 1 when written.
  int SaveToFile(CFile& file) const;
  // Reads length bytes at the file's position as a stand-alone document: the
  // options are reset first and stay reset when the bytes do not parse (0).
  int LoadFromFile(CFile& file, int64_t length);
  // The stand-alone document in a local file of its own (no addresses).
  int SaveToPath(const std::u16string& path);
  int LoadFromPath(const std::u16string& path);
  // The active conditions as one line of text (empty without a table); a
  // field's modes are named after the base type its links lead to.
  std::u16string Describe(KvtDb* table) const;
  // Field and RefKey follow the stored names where the table has such fields.
  void ResolveFieldNames(const KvtDb* table);

  // ---- running the conditions as one search (db/search/DbSearchCoreRun.cpp) ----
  // The active conditions in list order, each joined to the one before by
  // that one's AndOr (1 OR, else AND), left to right without precedence.
  // SearchAndMark puts the hits into the table's selection (after ClearMark
  // and MarkedOnly) and gives their number.
  int SearchAndMark(KvtDb& table);
  // The hits as bytes (record count + 1 of them, 1 a hit) in flags; work
  // (the same size) takes the candidates. 1.
  int SearchFlags(KvtDb& table, uint8_t* flags, uint8_t* work);
  // Across tables: each active condition searches the table its DbID names;
  // the texts of the key field of its hits join the result (after OR or as
  // the first) or cut it down (after AND). The result's size.
  int SearchTables(const std::vector<KvtDb*>& tables, const std::u16string& keyFieldName,
                   std::set<std::u16string>& result, HxProgress* progress);
  // Merges the other list's checked conditions after (Append) or before
  // (Prepend) this list's checked ones, over this list's entries as far as
  // both reach. The merged length.
  int AppendKeys(const DbSearchCore& other);
  int PrependKeys(const DbSearchCore& other);

  std::vector<DbSearchKey>& Keys() { return m_keys; }
  const std::vector<DbSearchKey>& Keys() const { return m_keys; }

  std::u16string Title;
  int32_t ClearMark = 0;
  int32_t MarkedOnly = 0;
  int32_t SelectDisp = 0;
  int32_t LinkKeySearch = 0;
  std::u16string PathName;
  KvtDb* Table = nullptr;

  // Display name of a match mode (a KvtDbMatch code; empty for no mode).
  static const char16_t* ModeName(int mode);

private:
  std::vector<DbSearchKey> m_keys;
};
