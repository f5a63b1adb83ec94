/*
 * Keeps an ordered list of text pairs and carries it to and from XML and a binary section. Typed
 * setters turn a value into text and hand it to SetKey; typed getters look up the pair, parse its
 * text and fall back to the caller's default. A separate key text string is kept beside the list,
 * and its setters update both. Reading XML appends to the list, while reading the binary section
 * replaces it.
 */
#include "doc/KvtKeyList.h"

#include <cstring>
#include <memory>

#include "doc/BlockFile.h"
#include "doc/KvtSectionTable.h"
#include "util/HxBlobText.h"
#include "util/HxFile.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxPropertyLine.h"
#include "util/HxWideText.h"
#include "util/HxXmlFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

// ---- pair arrays ---------------------------------------------------------------

namespace {

// Exact, case-sensitive scan that stops at the first match, so a later duplicate stays hidden. The
// key must not be null here; both callers check it first.
KvtKeyPairArray::iterator FindPair(KvtKeyPairArray& array, const char16_t* key) {
  for (auto it = array.begin(); it != array.end(); ++it)
    if (it->key == key) return it;
  return array.end();
}

// Unlike the overload above, this one accepts a null or empty key and finds nothing. The pointer
// is good only until the array changes.
const KvtKeyPair* FindPair(const KvtKeyPairArray& array, const char16_t* key) {
  if (!key || !*key) return nullptr;
  for (const KvtKeyPair& p : array)
    if (p.key == key) return &p;
  return nullptr;
}

// Empty text counts as blank too.
bool IsBlank(const std::u16string& text) {
  for (char16_t c : text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
  return true;
}

// Bytes of a blob text when it decodes to exactly `size` bytes.
bool DecodeExact(const std::u16string& text, void* out, int64_t size) {
  // The first decoding has no output buffer and only yields the size. On any mismatch the caller's
  // buffer is left untouched.
  if (text.empty() || HxBlobTextDecode(text.c_str(), nullptr) != size) return false;
  std::vector<BYTE> bytes(static_cast<size_t>(size));
  HxBlobTextDecode(text.c_str(), bytes.data());
  std::memcpy(out, bytes.data(), static_cast<size_t>(size));
  return true;
}

}  // namespace

// A null or empty key gives empty text, not the default. A stored empty value is returned as it
// is, whereas the numeric getters treat it as missing.
std::u16string KvtKeyListFind(const char16_t* key, const KvtKeyPairArray& array, const char16_t* defaultValue) {
  if (!key || !*key) return {};
  if (const KvtKeyPair* p = FindPair(array, key)) return p->value;
  return defaultValue ? std::u16string(defaultValue) : std::u16string();
}

// A null value removes the pair, and also succeeds when there was none. Without a key the call can
// clear everything: ("", null) empties the array, but ("", "x") changes nothing and returns 0.
BOOL KvtKeyListSet(const char16_t* key, const char16_t* value, KvtKeyPairArray& array) {
  if (!key || (!*key && !value)) {
    array.clear();
    return 1;
  }
  if (!*key) return 0;
  auto it = FindPair(array, key);
  if (it != array.end()) {
    if (value)
      it->value = value;
    else
      array.erase(it);
  } else if (value) {
    // New pairs go to the end and changed ones keep their place, so the order is that of first
    // insertion.
    array.push_back({key, value});
  }
  return 1;
}

// Returns 0 when the key was not there, which KvtKeyListSet with a null value does not tell.
BOOL KvtKeyListRemove(const char16_t* key, KvtKeyPairArray& array) {
  if (!key || !*key) return 0;
  auto it = FindPair(array, key);
  if (it == array.end()) return 0;
  array.erase(it);
  return 1;
}

// Drops one trailing equals sign: "Width=" becomes "Width", and "Width" stays as it is.
std::u16string KeyFromKeyTextKey(const char16_t* keyTextKey) {
  if (!keyTextKey) return {};
  std::u16string key = keyTextKey;
  if (!key.empty() && key.back() == u'=') key.pop_back();
  return key;
}

// ---- typed values ------------------------------------------------------------------

std::u16string KvtKeyList::GetKeyString(const char16_t* key, const char16_t* defaultValue) const {
  return KvtKeyListFind(key, m_aKeyList, defaultValue);
}

// A pair with an empty value gives the default, not zero.
int KvtKeyList::GetKeyInt(const char16_t* key, int defaultValue) const {
  const KvtKeyPair* p = FindPair(m_aKeyList, key);
  return p && !p->value.empty() ? HxXmlToInt(p->value) : defaultValue;
}

void KvtKeyList::SetKeyInt(const char16_t* key, int value) { SetKey(key, HxFormat(u"%d", value).c_str()); }

int64_t KvtKeyList::GetInt64(const char16_t* key, int64_t defaultValue) const {
  const KvtKeyPair* p = FindPair(m_aKeyList, key);
  return p && !p->value.empty() ? HxXmlToInt64(p->value) : defaultValue;
}

void KvtKeyList::SetKeyInt64(const char16_t* key, int64_t value) {
  SetKey(key, HxFormat(u"%I64d", value).c_str());
}

// Reads the form SetKeyDouble writes, a decimal number followed by the raw bytes in parentheses.
// The bytes win when they decode to exactly one double, so editing only the decimal part has no
// effect while the blob is intact.
double KvtKeyList::GetKeyDouble(const char16_t* key, double defaultValue) const {
  const KvtKeyPair* p = FindPair(m_aKeyList, key);
  if (!p || p->value.empty()) return defaultValue;
  const std::u16string& text = p->value;
  const size_t open = text.find(u'(');
  if (open != std::u16string::npos) {
    size_t close = text.find(u')', open + 1);
    // With the closing parenthesis missing, everything up to the end is tried as the blob.
    if (close == std::u16string::npos) close = text.size();
    double exact;
    if (DecodeExact(text.substr(open + 1, close - open - 1), &exact, sizeof exact)) return exact;
  }
  // With no parenthesis the position is npos, and the whole text is parsed.
  return HxXmlToDouble(text.substr(0, open));
}

// Decimal text can round the value, so the blob carries every bit of it for an exact round trip.
void KvtKeyList::SetKeyDouble(const char16_t* key, double value) {
  std::u16string blob;
  HxBlobTextEncode(&value, sizeof value, blob, 0);
  SetKey(key, HxFormat(u"%s(%s)", HxFormatNumber(value, 15).c_str(), blob.c_str()).c_str());
}

// Splits the text at the separators. "RGB(255,128,0)" gives "255", "128" and "0", then a fourth
// part from the appended blank, which is ignored. Plain "255,128,0" works as well.
COLORREF KvtKeyList::GetColor(const char16_t* key, COLORREF defaultValue) const {
  const KvtKeyPair* p = FindPair(m_aKeyList, key);
  if (!p || p->value.empty()) return defaultValue;
  // The parts between R, G, B, "(", "," and ")"; a blank part counts as missing.
  std::vector<std::u16string> parts;
  std::u16string part;
  for (char16_t c : p->value + u" ") {
    if (c == u'R' || c == u'G' || c == u'B' || c == u'(' || c == u',' || c == u')') {
      // Adjacent separators yield no part, so "255,,0" has only two parts and falls back to the
      // default.
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  // A blank part is kept in its position: "RGB (1,2,3)" has a blank first part and so gives the
  // default.
  if (parts.size() < 3 || IsBlank(parts[0]) || IsBlank(parts[1]) || IsBlank(parts[2])) return defaultValue;
  // The casts keep the low eight bits, so 256 becomes 0.
  return RGB(static_cast<BYTE>(HxXmlToInt(parts[0])), static_cast<BYTE>(HxXmlToInt(parts[1])),
             static_cast<BYTE>(HxXmlToInt(parts[2])));
}

void KvtKeyList::SetKeyColor(const char16_t* key, COLORREF color) {
  SetKey(key, HxFormat(u"RGB(%d,%d,%d)", GetRValue(color), GetGValue(color), GetBValue(color)).c_str());
}

void KvtKeyList::GetLogFont(LOGFONTW& out, const char16_t* key, const LOGFONTW& defaultValue) const {
  const KvtKeyPair* p = FindPair(m_aKeyList, key);
  LOGFONTW font;
  // The local font is read only after a successful decoding has filled it; otherwise the default
  // is copied.
  out = p && DecodeExact(p->value, &font, sizeof font) ? font : defaultValue;
}

// Stores the structure's raw bytes. Since GetLogFont insists on the exact size, a change to the
// size of LOGFONTW would make stored fonts read as the default.
void KvtKeyList::SetKeyLogFont(const char16_t* key, const LOGFONTW& font) {
  std::u16string blob;
  HxBlobTextEncode(&font, sizeof font, blob, 0);
  SetKey(key, blob.c_str());
}

int KvtKeyList::CopyTo(KvtKeyPairArray& array) const {
  array = m_aKeyList;
  return static_cast<int>(array.size());
}

// ---- key text -------------------------------------------------------------------------

std::u16string KvtKeyList::GetKeyText(const char16_t* key, const char16_t* defaultValue) const {
  // Here a missing key gives the default, unlike KvtKeyListFind.
  if (!key || !*key) return defaultValue ? std::u16string(defaultValue) : std::u16string();
  return HxTextGetString(key, m_strKeyText, defaultValue);
}

int KvtKeyList::GetKeyTextInt(const char16_t* key, int defaultValue) const {
  if (!key || !*key) return defaultValue;
  return HxTextGetInt(key, m_strKeyText, defaultValue);
}

double KvtKeyList::GetKeyTextDouble(const char16_t* key, double defaultValue) const {
  if (!key || !*key) return defaultValue;
  return HxTextGetDouble(key, m_strKeyText, defaultValue);
}

// The key text uses the key as given, the list the key without its equals sign: "Width=" is stored
// in the list as "Width".
void KvtKeyList::SetKeyText(const char16_t* key, const char16_t* value) {
  if (!key || !*key) return;
  HxTextSetString(key, value, m_strKeyText);
  const std::u16string listKey = KeyFromKeyTextKey(key);
  // A key of just "=" leaves no list key. KvtKeyListSet takes an empty key with a null value as an
  // order to clear, hence the test.
  if (!listKey.empty()) SetKey(listKey.c_str(), value);
}

void KvtKeyList::SetKeyTextInt(const char16_t* key, int value) {
  SetKeyText(key, HxFormat(u"%d", value).c_str());
}

void KvtKeyList::SetKeyTextDouble(const char16_t* key, double value) {
  if (!key || !*key) return;
  HxTextSetDouble(key, value, m_strKeyText);
  const std::u16string listKey = KeyFromKeyTextKey(key);
  // The list's copy gets the exact bytes as well, not merely the decimal text.
  if (!listKey.empty()) SetKeyDouble(listKey.c_str(), value);
}

// ---- XML --------------------------------------------------------------------------------

BOOL KvtKeyList::WriteKeyListXml(HxXmlWriter* writer, int depth) const {
  if (!writer) return 0;
  writer->WriteLine(depth, u"<KvtKeyList>");
  for (const KvtKeyPair& p : m_aKeyList) {
    const std::u16string key = HxXmlEscape(p.key);
    // A value with a line feed goes into a CDATA section, written unescaped; any other is escaped
    // onto one line. ReadKeyListXml tells the two forms apart by HasCData.
    if (p.value.find(u'\n') == std::u16string::npos) {
      writer->WriteLine(depth + 1, u"<KvtKeyListKey Key=\"%s\">%s</KvtKeyListKey>", key.c_str(),
                        HxXmlEscape(p.value).c_str());
    } else {
      writer->WriteLine(depth + 1, u"<KvtKeyListKey Key=\"%s\">", key.c_str());
      writer->WriteCData(depth + 1, p.value);
      writer->WriteLine(depth + 1, u"</KvtKeyListKey>");
    }
  }
  writer->WriteLine(depth, u"</KvtKeyList>");
  return 1;
}

namespace {

// Looks at direct children only.
bool HasCData(const COXParserElement* e) {
  for (int i = 0; i < e->NumObjects(); ++i)
    if (e->GetObject(i)->GetType() == COXParserObject::CDATA) return true;
  return false;
}

// The writer puts the closing "]]>" on a line of its own, so the section's
// content ends with a line break, the indentation and a blank; without this
// every save and load would add them to the value again.
void StripCDataClosingLine(std::u16string& value) {
  size_t end = value.size();
  while (end > 0 && (value[end - 1] == u' ' || value[end - 1] == u'\t')) --end;
  // Blanks are dropped only together with the line break before them, and only one break goes:
  // "a\r\n\r\n  " becomes "a\r\n". Without a CR LF there the value keeps its trailing blanks.
  if (end >= 2 && value.compare(end - 2, 2, u"\r\n") == 0) value.resize(end - 2);
}

}  // namespace

// Takes a container or a single pair element. Unknown elements are skipped with 1; 0 means that
// there was no named element at all.
BOOL KvtKeyList::ReadKeyListXml(const COXParserObject* object) {
  if (!object || !object->IsElement() || object->GetName().empty()) return 0;
  const auto* e = static_cast<const COXParserElement*>(object);
  const std::u16string& name = e->GetName();
  if (HxEqualsNoCase(name, u"[Root]") || HxEqualsNoCase(name, u"KvtKeyList")) {
    // Results of the children are ignored, so text between the pairs does not fail the list.
    for (int i = 0; i < e->NumObjects(); ++i) ReadKeyListXml(e->GetObject(i));
    return 1;
  }
  if (!HxEqualsNoCase(name, u"KvtKeyListKey")) return 1;

  KvtKeyPair pair;
  if (HasCData(e)) {
    HxXmlElementCData(e, pair.value);
    StripCDataClosingLine(pair.value);
  } else {
    pair.value = HxXmlElementText(e);
  }
  // Attributes come after the content, so a Value attribute overrides it. Attribute names must
  // match in case, although element names need not.
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    if (a->GetName() == u"Key")
      pair.key = HxXmlAttrText(a);
    else if (a->GetName() == u"Value")
      pair.value = HxXmlAttrText(a);
  }
  // Pairs without a key are dropped. Duplicates are not looked for, and since lookups take the
  // first match, a pair already in the list hides a loaded one with the same key.
  if (!pair.key.empty()) m_aKeyList.push_back(std::move(pair));
  return 1;
}

BOOL KvtKeyList::ReadXmlFile(CFile* file, int length) {
  if (!file) return 0;
  HxXmlParser parser;
  if (!HxXmlLoadFile(&parser, file, length > 0 ? static_cast<uint64_t>(length) : 0)) return 0;
  // Reached only when the whole text has parsed, so a malformed file leaves the list unchanged.
  return ReadKeyListXml(parser.GetRoot());
}

BOOL KvtKeyList::ReadXmlPath(const std::u16string& path) {
  std::unique_ptr<CFile> file = HxXmlOpenRead(path);
  return file ? ReadXmlFile(file.get(), 0) : 0;
}

// File exceptions pass through to the caller; WriteXmlPath catches them.
BOOL KvtKeyList::WriteXmlFile(HxFile* file) const {
  if (!file) return 0;
  HxXmlWriter writer;
  writer.SetFile(file);
  writer.SetFileName(file->GetFilePath());
  writer.WriteHeader();
  WriteKeyListXml(&writer, 0);
  writer.WriteGeneratedOn();
  return 1;
}

BOOL KvtKeyList::WriteXmlPath(const std::u16string& path) const {
  std::unique_ptr<HxXmlSaveFile> file = HxXmlSaveFile::Create(path);
  if (!file) return 0;
  try {
    WriteXmlFile(file.get());
    // Reached only when nothing was thrown while writing.
    return file->Commit();
  } catch (const CFileException&) {
    return 0;
  }
}

// ---- binary section ----------------------------------------------------------------------

BOOL KvtKeyList::WriteKeyListSection(CFile* file, _FILEPTR* entry, uint64_t base) const {
  // Each table item is two file pointers, the key's and then the value's; ReadKeyListSection
  // relies on that order and size.
  return KvtWriteSectionTable(file, entry, base, GetCount(), 2 * sizeof(_FILEPTR), [&](int i, uint8_t* item) {
    _FILEPTR ptrs[2] = {};
    WriteFilePtrString(file, &ptrs[0], m_aKeyList[i].key, base, 0);
    WriteFilePtrString(file, &ptrs[1], m_aKeyList[i].value, base, 0);
    std::memcpy(item, ptrs, sizeof ptrs);
  });
}

// Replaces the list, but only once the table has been read; before that a failure leaves it alone.
// A result of 0 can mean failure or an empty section.
int KvtKeyList::ReadKeyListSection(CFile* file, const _FILEPTR* entry, uint64_t base) {
  std::vector<uint8_t> table;
  if (!entry || !KvtReadSectionTable(file, entry->count, entry->offset, base, 2 * sizeof(_FILEPTR), table))
    return 0;
  const int count = entry->count;
  m_aKeyList.assign(static_cast<size_t>(count), KvtKeyPair{});
  for (int i = 0; i < count; ++i) {
    _FILEPTR ptrs[2];
    // The table is plain bytes, so the pointers are copied out, not accessed in place. Item 3
    // starts six pointers in.
    std::memcpy(ptrs, table.data() + static_cast<size_t>(i) * sizeof ptrs, sizeof ptrs);
    ReadFilePtrString(file, &ptrs[0], m_aKeyList[i].key, base, 0);
    ReadFilePtrString(file, &ptrs[1], m_aKeyList[i].value, base, 0);
  }
  return count;
}
