// The stored search conditions of a table: reset, copy, the XML element, the
// stand-alone document (in a table's binary file or a file of its own) and
// the one-line description.
#include "db/search/DbSearchCore.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/search/KvtDbSearch.h"
#include "platform/fs/FsSafeSave.h"
#include "util/HxFileBase.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// Keeps a table's list of search conditions and moves it between memory, XML and files. WriteXml
// and ReadXml handle the element; SaveToFile wraps WriteXml in a document with a header,
// LoadFromFile resets and feeds the parsed root to ReadXml, and the path versions go through those
// two. Loading ends by matching stored field names to the fields of Table, so Table has to be set
// beforehand for that step to act. Two per-thread memos let a repeated save or load of the same
// document skip the XML work.
bool SameNoCase(const std::u16string& a, const char16_t* b) { return HxEqualsNoCase(a, b); }

const COXParserElement* AsElement(const COXParserObject* node) {
  return node && node->IsElement() ? static_cast<const COXParserElement*>(node) : nullptr;
}

struct IntMember {
  const char16_t* name;
  int32_t DbSearchKey::*member;
};
struct TextMember {
  const char16_t* name;
  std::u16string DbSearchKey::*member;
};

}  // namespace

DbSearchCore::DbSearchCore() { Reset(); }
DbSearchCore::~DbSearchCore() = default;

// PathName and Table survive a reset; LoadFromFile resets first and still needs Table afterwards
// to resolve the field names.
void DbSearchCore::Reset() {
  m_keys.assign(kDefaultKeys, DbSearchKey{});
  m_keys[0].KeyCheck = 1;
  Title.clear();
  ClearMark = MarkedOnly = SelectDisp = LinkKeySearch = 0;
}

// Table is not copied: the target stays bound to its own table, and a Clone has none until one is
// assigned. The members taken here must match those SameConditions compares, or the memos could
// hand out stale conditions.
void DbSearchCore::Copy(const DbSearchCore& other) {
  if (&other == this) return;
  Title = other.Title;
  ClearMark = other.ClearMark;
  MarkedOnly = other.MarkedOnly;
  SelectDisp = other.SelectDisp;
  LinkKeySearch = other.LinkKeySearch;
  m_keys = other.m_keys;
  PathName = other.PathName;
}

std::unique_ptr<DbSearchCore> DbSearchCore::Clone() const {
  auto copy = std::make_unique<DbSearchCore>();
  copy->Copy(*this);
  return copy;
}

int DbSearchCore::WriteXml(HxXmlWriter& w) const {
  w.StartElement(u"DbSearchCore");
  w.StartElement(u"Title");
  w.SetTextText(Title);
  w.EndElement();
  w.StartElement(u"Options");
  w.AddAttribute(u"ClearMark", u"%d", ClearMark);
  w.AddAttribute(u"MarkedOnly", u"%d", MarkedOnly);
  w.AddAttribute(u"SelectDisp", u"%d", SelectDisp);
  w.AddAttribute(u"LinkKeySearch", u"%d", LinkKeySearch);
  w.EndElement();
  for (size_t i = 0; i < m_keys.size(); ++i) {
    const DbSearchKey& k = m_keys[i];
    // Skipping unused entries loses no position, since ID is the one-based place in the list: with
    // only the first and fourth stored, the IDs are 1 and 4, and ReadXml puts them back at indexes
    // 0 and 3.
    if (!k.IsStored()) continue;
    w.StartElement(u"SKEY");
    w.AddAttribute(u"ID", u"%d", static_cast<int>(i + 1));
    w.AddAttribute(u"KeyCheck", u"%d", k.KeyCheck);
    w.AddAttribute(u"Field", u"%d", k.Field);
    // The name travels with the index so that ResolveFieldNames can find the field again after the
    // table's fields have moved.
    w.AddAttributeText(u"FieldName", k.FieldName);
    w.AddAttribute(u"RefKey", u"%d", k.RefKey);
    w.AddAttributeText(u"RefKeyName", k.RefKeyName);
    w.AddAttribute(u"RefFlag", u"%d", k.RefFlag);
    w.AddAttributeText(u"Key", k.Key);
    w.AddAttribute(u"Mode", u"%d", k.Mode);
    w.AddAttribute(u"AndOr", u"%d", k.AndOr);
    w.AddAttribute(u"DbID", u"%d", k.DbID);
    w.EndElement();
  }
  w.EndElement();
  return 1;
}

// Returns 1 for an element it knows and 0 for anything else, but a container ignores what its
// children return, so unknown children are passed over. Nothing is reset here: switches and
// entries the XML does not mention keep their current state.
int DbSearchCore::ReadXml(const COXParserObject* node) {
  const COXParserElement* e = AsElement(node);
  if (!e || e->GetName().empty()) return 0;
  const std::u16string& name = e->GetName();
  if (SameNoCase(name, u"[Root]") || SameNoCase(name, u"DbSearchCore")) {
    for (int i = 0; i < e->NumObjects(); ++i)
      if (const COXParserElement* child = AsElement(e->GetObject(i))) ReadXml(child);
    return 1;
  }
  if (SameNoCase(name, u"Title")) {
    Title = HxXmlElementText(e);
    return 1;
  }
  if (SameNoCase(name, u"Options")) {
    static constexpr struct {
      const char16_t* name;
      int32_t DbSearchCore::*member;
    } kSwitches[] = {{u"ClearMark", &DbSearchCore::ClearMark},
                     {u"MarkedOnly", &DbSearchCore::MarkedOnly},
                     {u"SelectDisp", &DbSearchCore::SelectDisp},
                     {u"LinkKeySearch", &DbSearchCore::LinkKeySearch}};
    for (int i = 0; i < e->NumAttributes(); ++i) {
      const COXAttribute* a = e->GetAttribute(i);
      // Element names match without regard to case, but attribute names must match exactly.
      for (const auto& s : kSwitches)
        if (a && a->GetName() == s.name) this->*s.member = HxXmlAttrInt(a);
    }
    return 1;
  }
  if (SameNoCase(name, u"SKEY")) {
    static constexpr IntMember kInts[] = {{u"KeyCheck", &DbSearchKey::KeyCheck}, {u"Field", &DbSearchKey::Field},
                                          {u"RefKey", &DbSearchKey::RefKey},     {u"RefFlag", &DbSearchKey::RefFlag},
                                          {u"Mode", &DbSearchKey::Mode},         {u"AndOr", &DbSearchKey::AndOr},
                                          {u"DbID", &DbSearchKey::DbID}};
    static constexpr TextMember kTexts[] = {{u"FieldName", &DbSearchKey::FieldName},
                                            {u"RefKeyName", &DbSearchKey::RefKeyName},
                                            {u"Key", &DbSearchKey::Key}};
    // Starts from defaults, so an attribute left out gives its default (Field -1, for instance)
    // instead of what the slot held before.
    DbSearchKey key;
    int id = -1;
    for (int i = 0; i < e->NumAttributes(); ++i) {
      const COXAttribute* a = e->GetAttribute(i);
      if (!a) continue;
      const std::u16string& an = a->GetName();
      if (an == u"ID") id = HxXmlAttrInt(a);
      for (const IntMember& m : kInts)
        if (an == m.name) key.*m.member = HxXmlAttrInt(a);
      for (const TextMember& m : kTexts)
        if (an == m.name) key.*m.member = HxXmlAttrText(a);
    }
    // An ID within the list replaces that entry whole, and with a repeated ID the last one wins. A
    // missing or outside ID appends: with ten entries, ID 15 becomes the eleventh. Appending stops
    // once the list holds kMaxKeys entries.
    if (id >= 1 && static_cast<size_t>(id) <= m_keys.size()) {
      m_keys[static_cast<size_t>(id - 1)] = std::move(key);
    } else if (m_keys.size() < static_cast<size_t>(kMaxKeys)) {
      m_keys.push_back(std::move(key));
    } else {
      HxLogPrint(u"DbSearchCore: more than %d search conditions; condition ignored", kMaxKeys);
    }
    return 1;
  }
  return 0;
}

namespace {
// Copying a table writes and reads its file, and most tables carry the same
// few conditions: each thread keeps the last document it wrote and the last
// it parsed, with the conditions they stand for.
struct SearchCoreMemo {
  std::unique_ptr<DbSearchCore> core;
  // Set for the written document only; it is part of the match because the XML writer is given the
  // path.
  std::u16string path;
  std::vector<unsigned char> bytes;
  // Set for the parsed document only, so a repeated load returns what the first one did, including
  // 0 for bytes that did not parse.
  int result = 0;
};
thread_local SearchCoreMemo tWritten, tParsed;

// Covers all ten members of DbSearchKey. A member added there has to be added here too, or
// differing conditions would count as equal and a memo would return the wrong document.
bool SameKey(const DbSearchKey& a, const DbSearchKey& b) {
  return a.KeyCheck == b.KeyCheck && a.Field == b.Field && a.FieldName == b.FieldName && a.RefKey == b.RefKey &&
         a.RefKeyName == b.RefKeyName && a.RefFlag == b.RefFlag && a.Key == b.Key && a.Mode == b.Mode &&
         a.AndOr == b.AndOr && a.DbID == b.DbID;
}

bool SameConditions(const DbSearchCore& a, const DbSearchCore& b) {
  return a.Title == b.Title && a.ClearMark == b.ClearMark && a.MarkedOnly == b.MarkedOnly &&
         a.SelectDisp == b.SelectDisp && a.LinkKeySearch == b.LinkKeySearch && a.PathName == b.PathName &&
         std::equal(a.Keys().begin(), a.Keys().end(), b.Keys().begin(), b.Keys().end(), SameKey);
}
}  // namespace

bool DbSearchCore::HoldsDefaults() const {
  if (!Title.empty() || ClearMark || MarkedOnly || SelectDisp || LinkKeySearch ||
      m_keys.size() != static_cast<size_t>(kDefaultKeys))
    return false;
  // What Reset leaves: the first condition checked, the others empty.
  DbSearchKey first;
  first.KeyCheck = 1;
  const DbSearchKey other;
  for (size_t i = 0; i < m_keys.size(); ++i)
    if (!SameKey(m_keys[i], i == 0 ? first : other)) return false;
  return true;
}

int DbSearchCore::SaveToFile(CFile& file) const {
  const std::u16string path = file.GetFilePath();
  if (!(tWritten.core && tWritten.path == path && SameConditions(*tWritten.core, *this))) {
    CMemFile memory;
    {
      HxXmlWriter w;
      w.SetFile(&memory);
      w.SetIndentChar(u' ');
      w.SetEncoding(2);
      w.SetFileName(path);
      w.WriteHeader();
      WriteXml(w);
    }
    const BYTE* data = memory.GetBufferPtr();
    tWritten.bytes.assign(data, data + memory.GetLength());
    tWritten.core = Clone();
    tWritten.path = path;
  }
  if (!tWritten.bytes.empty()) file.Write(tWritten.bytes.data(), static_cast<unsigned>(tWritten.bytes.size()));
  return 1;
}

int DbSearchCore::LoadFromFile(CFile& file, int64_t length) {
  Reset();
  int result = 0;
  const uint64_t at = file.GetPosition();
  const uint64_t size = file.GetLength();
  // The order of tests matters: at <= size has to hold before size - at is formed, since the
  // unsigned difference would wrap. At position 100 in a 150-byte file, a length of 50 is accepted
  // and 51 is refused, which leaves the reset state and result 0.
  if (length > 0 && at <= size && static_cast<uint64_t>(length) <= size - at) {
    // The 16 zero bytes after the data are not counted in the length given to the parser. They are
    // the same for each load, so comparing whole buffers with the memo compares length and
    // content.
    std::vector<unsigned char> bytes(static_cast<size_t>(length) + 16, 0);
    if (file.Read(bytes.data(), static_cast<unsigned>(length)) == static_cast<unsigned>(length)) {
      if (tParsed.core && tParsed.bytes == bytes) {
        // The conditions of the document; the path stays these options' own.
        const std::u16string path = PathName;
        Copy(*tParsed.core);
        PathName = path;
        result = tParsed.result;
      } else {
        HxXmlParser parser;
        if (HxXmlLoadBuffer(&parser, bytes.data(), static_cast<size_t>(length)))
          result = ReadXml(parser.GetRoot());
        else
          Reset();  // a half-read document leaves nothing behind
        // The memo is taken before ResolveFieldNames runs, so it holds the document's own indexes
        // and can serve tables with other field layouts. A failed parse is remembered as well, as
        // reset conditions with result 0.
        tParsed.core = Clone();
        tParsed.bytes = std::move(bytes);
        tParsed.result = result;
      }
    }
  }
  ResolveFieldNames(Table);
  return result;
}

// The document is complete in memory before FsSaveFile is called, so a failure while building it
// leaves the target file untouched. PathName changes only once the file has been saved.
int DbSearchCore::SaveToPath(const std::u16string& path) {
  if (path.empty()) return 0;
  CMemFile memory;
  int ok = 0;
  try {
    ok = SaveToFile(memory);
  } catch (const CFileException&) {
    ok = 0;
  }
  if (!ok) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(memory.GetBufferPtr()),
                               static_cast<size_t>(memory.GetLength()));
  if (!FsSaveFile(HxUtf8FromU16(path), bytes)) return 0;
  PathName = path;
  return 1;
}

// A file that cannot be opened, or is 1 GiB (1,073,741,824 bytes) or larger, leaves the conditions
// unchanged; one that is empty or does not parse leaves them reset. PathName follows only on
// success.
int DbSearchCore::LoadFromPath(const std::u16string& path) {
  CFile file;
  if (!file.Open(path.c_str(), CFile::modeRead)) return 0;
  int ok = 0;
  try {
    const uint64_t length = file.GetLength();
    if (length < (1u << 30)) ok = LoadFromFile(file, static_cast<int64_t>(length));
    file.Close();
  } catch (const CFileException&) {
    ok = 0;
  }
  if (ok) PathName = path;
  return ok;
}

const char16_t* DbSearchCore::ModeName(int mode) {
  static const char16_t* const kNames[] = {u"==",
                                           u"先頭一致",
                                           u"後尾一致",
                                           u"文字列包含",
                                           u"文字列包含しない",
                                           u"!=",
                                           u">",
                                           u">=",
                                           u"==",
                                           u"<=",
                                           u"<",
                                           u"正規表現（部分一致）",
                                           u"正規表現（先頭一致）",
                                           u"正規表現（厳密一致）",
                                           u"厳密一致2",
                                           u"文字列包含2"};
  // The names are indexed by mode code, so their order has to follow KvtDbMatch; the assertion
  // catches a missing or extra name, not a swapped pair.
  static_assert(std::size(kNames) == kDbMatchLast + 1);
  return mode >= 0 && mode <= kDbMatchLast ? kNames[mode] : u"";
}

std::u16string DbSearchCore::Describe(KvtDb* table) const {
  std::u16string out;
  if (!table) return out;
  for (size_t i = 0; i < m_keys.size(); ++i) {
    const DbSearchKey& k = m_keys[i];
    if (!k.KeyCheck || k.Field < 0) continue;
    const KvtDbField* field = table->GetField(k.Field);
    const char16_t* fieldName = table->GetFieldName(k.Field);
    if (!field || !fieldName || !*fieldName) continue;
    if (!out.empty()) out += (i > 0 && m_keys[i - 1].AndOr) ? u" OR " : u" AND ";
    out += u"(" + std::u16string(fieldName) + u")";
    // A number field's codes 0 to 4 are named as the order modes they equal;
    // a linked field is the field its links lead to (its own where they end
    // nowhere).
    int base = table->GetFieldType(k.Field, 1, kDbSearchLinkDepth);
    if (base < 0) base = field->GetBaseType();
    int mode = k.Mode;
    constexpr int kFirst = static_cast<int>(KvtDbMatch::NumberGreater);
    constexpr int kLast = static_cast<int>(KvtDbMatch::NumberLess);
    // On a text field the same codes keep their text meaning, so code 1 reads 先頭一致 there, while on
    // a number field it is shifted by the distance from NumberGreater to Greater and reads as an
    // order sign.
    if (base != kFtString && mode >= kFirst && mode <= kLast)
      mode += static_cast<int>(KvtDbMatch::Greater) - kFirst;
    out += u" ";
    out += ModeName(mode);
    out += u" ";
    if (k.RefFlag) {
      const char16_t* ref = k.RefKey >= 0 ? table->GetFieldName(k.RefKey) : nullptr;
      if (ref && *ref) out += u"(" + std::u16string(ref) + u")";
    } else {
      out += u"{" + k.Key + u"}";
    }
  }
  return out;
}

// A name that is found wins over the stored index: Field 3 with a name now at index 5 becomes 5.
// An empty or unknown name leaves the index alone. This can also turn a checked condition with
// Field -1 into an active one.
void DbSearchCore::ResolveFieldNames(const KvtDb* table) {
  if (!table) return;
  for (DbSearchKey& k : m_keys) {
    if (!k.FieldName.empty()) {
      const int f = table->FindField(k.FieldName.c_str());
      if (f >= 0) k.Field = f;
    }
    if (!k.RefKeyName.empty()) {
      const int f = table->FindField(k.RefKeyName.c_str());
      if (f >= 0) k.RefKey = f;
    }
  }
}
