/*
 * Holds a tree of named keys and typed values in memory and reads and writes it as XML in two
 * forms. Access by path goes through Walk, which takes one component at a time from
 * HxRegSplitPath; the setters create what is missing, the getters do not. A key owns its values
 * and subkeys, and a subkey points back to its parent. The registry form carries types, flags and
 * binary data and also serves CopyFrom and IsEqual, which work on the written text. The element
 * form leaves binary values out and reads everything back as strings.
 */
#include "util/HxRegKey.h"

#include "util/HxFormat.h"
#include "util/HxWideText.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

namespace {

// Keys and values draw from this one counter, so an id given to a key is not also given to a
// value; the first id is 1.
std::atomic<int> g_objectCounter{0};
int NewId() { return ++g_objectCounter; }

const COXParserElement* AsElement(const COXParserObject* e) {
  return e && e->IsElement() ? static_cast<const COXParserElement*>(e) : nullptr;
}

// Text written with %u reads back whole; anything outside 32 bits is clamped.
uint32_t ParseDwordText(const std::u16string& text) {
  // Negative numbers keep their 32-bit pattern: -1 becomes 4294967295, and anything below
  // INT32_MIN becomes 2147483648. The 64-bit step is needed because values above INT32_MAX are
  // valid here.
  int64_t v = HxXmlToInt64(text);
  if (v < INT32_MIN) v = INT32_MIN;
  if (v > static_cast<int64_t>(UINT32_MAX)) v = UINT32_MAX;
  return static_cast<uint32_t>(v);
}

}  // namespace

HXREG_VALUE::HXREG_VALUE() : id(NewId()) {}

HXREG_VALUE::HXREG_VALUE(const char16_t* n, const char16_t* t, uint32_t f)
    : id(NewId()), name(n ? n : u""), type(typeString), text(t ? t : u""), flag(f) {}

// The copy draws an id of its own, so a lookup by id can tell it from the original.
HXREG_VALUE::HXREG_VALUE(const HXREG_VALUE& o)
    : id(NewId()), name(o.name), type(o.type), dword(o.dword), text(o.text), bytes(o.bytes), flag(o.flag) {}

// Copies the bytes, so the caller keeps its buffer; null data or a length of 0 or less empties the
// value.
void HXREG_VALUE::SetData(const void* data, int length) {
  if (data && length > 0)
    bytes.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + length);
  else
    bytes.clear();
}

HxRegKey::HxRegKey(const char16_t* name, int revision) : m_id(NewId()), m_name(name ? name : u""), m_revision(revision) {}

HxRegKey::~HxRegKey() { Clear(); }

// Destroys the whole subtree, because each subkey owns its own contents in turn. Pointers obtained
// from the find and get methods dangle afterwards; name, revision and id of this key stay.
void HxRegKey::Clear() {
  m_values.clear();
  m_keys.clear();
}

HXREG_VALUE* HxRegKey::GetValue(int i) const { return i >= 0 && i < GetValueCount() ? m_values[static_cast<size_t>(i)].get() : nullptr; }
HxRegKey* HxRegKey::GetKey(int i) const { return i >= 0 && i < GetKeyCount() ? m_keys[static_cast<size_t>(i)].get() : nullptr; }

// Takes ownership: the value must come from new and belong to no other key, as the vector deletes
// it later.
void HxRegKey::AddValue(HXREG_VALUE* value) {
  if (value) m_values.emplace_back(value);
}
void HxRegKey::AddValueCopy(const HXREG_VALUE& value) { m_values.push_back(std::make_unique<HXREG_VALUE>(value)); }

void HxRegKey::InsertValue(HXREG_VALUE* value, int index) {
  if (!value) return;
  // An index out of range is moved to the nearer end: in a list of 2, -3 inserts at the front and
  // 99 appends.
  index = std::clamp(index, 0, GetValueCount());
  m_values.insert(m_values.begin() + index, std::unique_ptr<HXREG_VALUE>(value));
}
void HxRegKey::InsertValueCopy(const HXREG_VALUE& value, int index) { InsertValue(new HXREG_VALUE(value), index); }

// Takes ownership as AddValue does. The parent link must be set as well, because ReadXmlElement
// recognises the top of a tree by its null m_parent.
void HxRegKey::AddKey(HxRegKey* key) {
  if (!key) return;
  key->m_parent = this;
  m_keys.emplace_back(key);
}

HxRegKey* HxRegKey::InsertKey(HxRegKey* key, int index) {
  if (!key) return nullptr;
  index = std::clamp(index, 0, GetKeyCount());
  key->m_parent = this;
  m_keys.insert(m_keys.begin() + index, std::unique_ptr<HxRegKey>(key));
  return key;
}

int HxRegKey::GetKeyNames(CStringArray* names) const {
  if (names)
    for (const auto& k : m_keys) names->Add(k->m_name);
  return 1;
}

int HxRegKey::GetValueNames(CStringArray* names) const {
  if (names)
    for (const auto& v : m_values) names->Add(v->name);
  return 1;
}

// Cuts the first component off a path. The result is 0 for a malformed path, 1 when this was the
// last component, and otherwise the offset of the next one: a\b gives 2 with a in component, then
// b gives 1. An offset is at least 2, one unit plus the separator, so it cannot be mistaken for
// the 1.
int HxRegSplitPath(const char16_t* path, std::u16string& component) {
  component.clear();
  if (!path || !*path || *path == u'\\') return 0;
  size_t i = 0;
  while (path[i] && path[i] != u'\\') {
    if (component.size() < 4095) {
      component.push_back(path[i]);
    } else {
      // Cut after 4,095 units; the next unit is skipped and the rest is the next component.
      ++i;
      break;
    }
    ++i;
  }
  if (component.empty()) return 0;
  if (!path[i]) return 1;
  if (path[i] == u'\\') ++i;
  if (!path[i]) return 1;
  if (path[i] == u'\\') return 0;
  return static_cast<int>(i);
}

// Ignores case and returns the first match in list order. Names may repeat, and a later duplicate
// is then reached by index or id but not by path.
int HxRegKey::FindKeyIndex(const std::u16string& name) const {
  for (size_t i = 0; i < m_keys.size(); ++i)
    if (HxEqualsNoCase(m_keys[i]->m_name, name)) return static_cast<int>(i);
  return -1;
}

int HxRegKey::FindValueIndex(const std::u16string& name) const {
  for (size_t i = 0; i < m_values.size(); ++i)
    if (HxEqualsNoCase(m_values[i]->name, name)) return static_cast<int>(i);
  return -1;
}

// Follows the path from this key and performs the mode's action on the last component. The result
// points to a HxRegKey or a HXREG_VALUE depending on the mode, so each wrapper must cast to the
// type its mode returns. Keys and values are separate lists, so a key and a value under the same
// parent may share a name.
void* HxRegKey::Walk(const char16_t* path, WalkMode mode, int reuse) {
  HxRegKey* key = this;
  std::u16string component;
  for (;;) {
    int r = HxRegSplitPath(path, component);
    if (r == 0) return nullptr;
    if (r != 1) {
      int i = key->FindKeyIndex(component);
      if (i < 0) {
        // Only the adding modes create keys on the way; finding or deleting under a missing key
        // fails and changes nothing. An existing key on the way is entered whatever reuse says,
        // since reuse concerns the last component alone.
        if (mode != kAddKey && mode != kAddValue) return nullptr;
        auto* sub = new HxRegKey(nullptr, 0);
        sub->SetName(component.c_str());
        key->AddKey(sub);
        key = sub;
      } else {
        key = key->m_keys[static_cast<size_t>(i)].get();
      }
      path += r;
      continue;
    }
    switch (mode) {
      case kFindKey:
      case kAddKey: {
        int i = key->FindKeyIndex(component);
        // With reuse 0 an adding call skips the key found and appends a second one of the same
        // name.
        if (i >= 0 && (mode == kFindKey || reuse)) return key->m_keys[static_cast<size_t>(i)].get();
        if (mode == kFindKey) return nullptr;
        auto* sub = new HxRegKey(nullptr, 0);
        sub->SetName(component.c_str());
        key->AddKey(sub);
        return sub;
      }
      case kFindValue:
      case kAddValue: {
        int i = key->FindValueIndex(component);
        if (i >= 0 && (mode == kFindValue || reuse)) return key->m_values[static_cast<size_t>(i)].get();
        if (mode == kFindValue) return nullptr;
        HXREG_VALUE* v = key->m_values.emplace_back(std::make_unique<HXREG_VALUE>()).get();
        v->name = component;
        return v;
      }
      case kDeleteKey: {
        int i = key->FindKeyIndex(component);
        if (i < 0) return nullptr;
        key->m_keys.erase(key->m_keys.begin() + i);
        // The deleted object cannot be returned, so this key merely stands for success; DeleteKey
        // and DeleteValue test the result against null.
        return this;
      }
      case kDeleteValue: {
        int i = key->FindValueIndex(component);
        if (i < 0) return nullptr;
        key->m_values.erase(key->m_values.begin() + i);
        return this;
      }
    }
    return nullptr;
  }
}

HxRegKey* HxRegKey::FindOrAddKey(const char16_t* p, int reuse) { return static_cast<HxRegKey*>(Walk(p, kAddKey, reuse)); }
HXREG_VALUE* HxRegKey::FindOrAddValue(const char16_t* p, int reuse) { return static_cast<HXREG_VALUE*>(Walk(p, kAddValue, reuse)); }
HxRegKey* HxRegKey::FindKey(const char16_t* p) { return static_cast<HxRegKey*>(Walk(p, kFindKey, 0)); }
HXREG_VALUE* HxRegKey::FindValue(const char16_t* p) { return static_cast<HXREG_VALUE*>(Walk(p, kFindValue, 0)); }
BOOL HxRegKey::DeleteKey(const char16_t* p) { return Walk(p, kDeleteKey, 0) != nullptr; }
BOOL HxRegKey::DeleteValue(const char16_t* p) { return Walk(p, kDeleteValue, 0) != nullptr; }
BOOL HxRegDeleteKey(HxRegKey* key, const char16_t* path) { return key ? key->DeleteKey(path) : 0; }
BOOL HxRegDeleteValue(HxRegKey* key, const char16_t* path) { return key ? key->DeleteValue(path) : 0; }

int HxRegKey::SetDword(const char16_t* path, uint32_t value) {
  HXREG_VALUE* v = FindOrAddValue(path, 1);
  if (!v) return 0;
  // Only the type and the number change. A text or bytes set earlier stay in the value, and the
  // getters pass over them because they check the type first.
  v->type = HXREG_VALUE::typeDword;
  v->dword = value;
  return 1;
}

int HxRegKey::SetString(const char16_t* path, const char16_t* text) {
  HXREG_VALUE* v = FindOrAddValue(path, 1);
  if (!v) return 0;
  v->type = HXREG_VALUE::typeString;
  v->text = text ? text : u"";
  return 1;
}

int HxRegKey::SetBinary(const char16_t* path, const void* bytes, int length) {
  // Tested before the path is walked, so a null pointer does not leave a newly created value
  // behind.
  if (!bytes) return 0;
  HXREG_VALUE* v = FindOrAddValue(path, 1);
  if (!v) return 0;
  v->type = HXREG_VALUE::typeBinary;
  v->SetData(bytes, length);
  return 1;
}

int HxRegKey::SetBinaryArray(const char16_t* path, const HxArray<BYTE>& bytes) {
  static const BYTE none = 0;
  // An empty array may have no data pointer, which SetBinary would reject. The address of none
  // gets past that test, and the length 0 then stores a value without bytes.
  return SetBinary(path, bytes.GetSize() ? bytes.GetData() : &none, static_cast<int>(bytes.GetSize()));
}

BOOL HxRegKey::GetDword(const char16_t* path, uint32_t& out) {
  HXREG_VALUE* v = FindValue(path);
  // A value of another type counts as missing; nothing is converted, so a string 5 is not read as
  // a number.
  if (!v || v->type != HXREG_VALUE::typeDword) {
    out = 0;
    return 0;
  }
  out = v->dword;
  return 1;
}

BOOL HxRegKey::GetDword(const char16_t* path, int& out) {
  uint32_t u = 0;
  BOOL ok = GetDword(path, u);
  // The bits are kept, so a stored 4294967295 comes out as -1.
  out = static_cast<int>(u);
  return ok;
}

BOOL HxRegKey::GetString(const char16_t* path, std::u16string& out) {
  HXREG_VALUE* v = FindValue(path);
  if (!v || v->type != HXREG_VALUE::typeString) {
    out.clear();
    return 0;
  }
  out = v->text;
  return 1;
}

// On success the caller owns the array and frees it with delete[]. It is one byte longer than
// length says and that byte is zero, so text stored as bytes ends in a terminator. A value without
// bytes gives 0, just like a missing one.
BOOL HxRegKey::GetBinary(const char16_t* path, BYTE** out, int* length) {
  if (out) *out = nullptr;
  if (length) *length = 0;
  HXREG_VALUE* v = FindValue(path);
  if (!v || v->type != HXREG_VALUE::typeBinary || v->bytes.empty() || !out) return 0;
  *out = new BYTE[v->bytes.size() + 1]();
  std::memcpy(*out, v->bytes.data(), v->bytes.size());
  if (length) *length = v->GetLength();
  return 1;
}

BOOL HxRegKey::GetBinaryArray(const char16_t* path, HxArray<BYTE>& out) {
  HXREG_VALUE* v = FindValue(path);
  // Unlike the other getters, this one leaves out as it was when it fails.
  if (!v || v->type != HXREG_VALUE::typeBinary || v->bytes.empty()) return 0;
  out.SetSize(static_cast<int64_t>(v->bytes.size()));
  std::memcpy(out.GetData(), v->bytes.data(), v->bytes.size());
  return 1;
}

HxRegKey* HxRegKey::FindKeyById(int id) {
  if (m_id == id) return this;
  for (const auto& k : m_keys)
    if (HxRegKey* f = k->FindKeyById(id)) return f;
  return nullptr;
}

// Searches the whole subtree, the key's own values before its subkeys. Each level clears owner
// first, which does no harm because a hit returns at once through all levels.
HXREG_VALUE* HxRegKey::FindValueById(int id, HxRegKey** owner) {
  if (owner) *owner = nullptr;
  for (const auto& v : m_values) {
    if (v->id == id) {
      if (owner) *owner = this;
      return v.get();
    }
  }
  for (const auto& k : m_keys)
    if (HXREG_VALUE* v = k->FindValueById(id, owner)) return v;
  return nullptr;
}

int HxRegKey::RemoveValueById(int id, int deleteIt) {
  HxRegKey* owner = nullptr;
  HXREG_VALUE* v = FindValueById(id, &owner);
  if (!v) return 0;
  auto at = std::find_if(owner->m_values.begin(), owner->m_values.end(), [v](const auto& p) { return p.get() == v; });
  // The pointer has to be released before the erase, which would otherwise delete the object the
  // caller is to keep. The caller needs to have obtained it beforehand, as only 1 or 0 is
  // returned.
  if (!deleteIt) at->release();  // the caller's now
  owner->m_values.erase(at);
  return 1;
}

int HxRegKey::RemoveKeyById(int id, int deleteIt) {
  // Looks at the direct subkeys only, whereas RemoveValueById searches the whole subtree.
  for (size_t i = 0; i < m_keys.size(); ++i) {
    if (m_keys[i]->m_id == id) {
      std::unique_ptr<HxRegKey> k = std::move(m_keys[i]);
      m_keys.erase(m_keys.begin() + static_cast<long>(i));
      // A key that leaves the tree becomes the top of its own, so it must not go on pointing to
      // its former parent.
      k->m_parent = nullptr;
      if (!deleteIt) k.release();  // the caller's now
      return 1;
    }
  }
  return 0;
}

// ---- REGISTRY form ----

void HxRegKey::WriteKeyXml(HxXmlWriter* w, int depth) const {
  // Subkeys are written before values, so the order of the two kinds among each other is not kept,
  // while the order within each kind is.
  w->WriteText(depth, u"<KEY NAME=\"" + HxXmlEscape(m_name, 1) + u"\">");
  for (const auto& k : m_keys) k->WriteKeyXml(w, depth + 1);
  for (const auto& v : m_values) {
    std::u16string flag = v->flag ? HxFormat(u" Flag=\"%u\"", v->flag) : u"";
    std::u16string name = HxXmlEscape(v->name, 1);
    switch (v->type) {
      case HXREG_VALUE::typeDword:
        w->WriteText(depth + 1, HxFormat(u"<VALUE TYPE=\"DWORD\" NAME=\"%s\" DATA=\"%u\"%s />", name.c_str(), v->dword, flag.c_str()));
        break;
      case HXREG_VALUE::typeString:
        w->WriteText(depth + 1, u"<VALUE TYPE=\"STRING\" NAME=\"" + name + u"\" DATA=\"" + HxXmlEscape(v->text, 1) + u"\"" +
                                    flag + u" />");
        break;
      case HXREG_VALUE::typeBinary: {
        // 128 bytes are still written uncompressed, 129 are compressed. The Compress attribute has
        // to agree with the flag passed to WriteBlob, because ReadXmlElement hands it to the
        // decoder.
        bool compress = v->bytes.size() > 128;
        w->WriteText(depth + 1, u"<VALUE TYPE=\"BINARY\" NAME=\"" + name + u"\"" + (compress ? u" Compress=\"1\"" : u"") + flag + u">");
        w->WriteBlob(v->bytes.data(), static_cast<int64_t>(v->bytes.size()), compress ? 1 : 0, nullptr, 64);
        w->WriteText(depth + 1, u"</VALUE>\r\n");
        break;
      }
      default:
        break;
    }
  }
  w->WriteText(depth, u"</KEY>");
}

BOOL HxRegKey::WriteRegistry(CFile* file) const {
  if (!file) return 0;
  HxXmlWriter w;
  w.SetFile(file);
  w.SetIndentChar(u' ');
  w.SetEncoding(2);
  w.WriteHeader();
  w.WriteText(1, u"<REGISTRY>");
  w.WriteText(2, u"<ROOTNAME>" + HxXmlEscape(m_name, 1) + u"</ROOTNAME>");
  w.WriteText(2, HxFormat(u"<Rev>%d</Rev>", m_revision));
  for (const auto& k : m_keys) k->WriteKeyXml(&w, 2);
  w.WriteText(1, u"</REGISTRY>");
  w.WriteText(0, u"");
  return 1;
}

BOOL HxRegKey::SaveRegistryFile(const char16_t* path) const {
  if (!path || !*path) return 0;
  std::unique_ptr<HxXmlSaveFile> file = HxXmlSaveFile::Create(path);
  if (!file) return 0;
  WriteRegistry(file.get());
  return file->Commit();
}

BOOL HxRegKey::LoadRegistryFile(const char16_t* path) {
  if (!path || !*path) return 0;
  HxXmlParser parser;
  if (!HxXmlLoadPath(&parser, path)) return 0;
  // What is read is added to what the key already holds; a caller who wants to replace the
  // contents calls Clear first, as CopyFrom does.
  ReadXmlElement(parser.GetRoot());
  return 1;
}

int HxRegKey::LoadRegistryText(const void* bytes, int length) {
  HxXmlParser parser;
  if (bytes && length > 0) HxXmlLoadBuffer(&parser, bytes, static_cast<size_t>(length));
  ReadXmlElement(parser.GetRoot());
  return 1;
}

// Reads one element into this key and calls itself for the child elements. A KEY makes a subkey
// that receives its children, an element with a known TYPE becomes a value, and any other, such as
// the REGISTRY wrapper, just passes its children on to the same key.
int HxRegKey::ReadXmlElement(const COXParserObject* object) {
  const COXParserElement* e = AsElement(object);
  if (!e) return 0;
  HXREG_VALUE work;
  // Marks an element without a known TYPE; the test at the end adds a value only for a positive
  // type.
  work.type = -1;
  std::u16string data;
  int compress = 0;
  // The attributes are gathered before the children are visited, since decoding a binary text
  // needs both TYPE and Compress.
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    std::u16string value = HxXmlAttrText(a);
    if (value.empty()) continue;
    const std::u16string& n = a->GetName();
    if (n == u"NAME")
      work.name = value;
    else if (n == u"DATA")
      data = value;
    else if (n == u"TYPE")
      work.type = value == u"DWORD" ? 1 : value == u"STRING" ? 2 : value == u"BINARY" ? 3 : work.type;
    else if (n == u"Flag")
      work.flag = ParseDwordText(value);
    else if (n == u"Compress")
      compress = HxXmlToInt(value);
  }
  HxRegKey* target = this;
  if (e->GetName() == u"KEY") {
    // A KEY without a name or named Root is read into this key itself. With reuse 0 other KEY
    // elements get a key of their own, so keys of equal name in a file are not merged.
    if (!work.name.empty() && work.name != u"Root") target = FindOrAddKey(work.name.c_str(), 0);
    // A name that is not a valid path yields no key, and the children then go into this one.
    if (!target) target = this;
  } else if (work.type == 1) {
    work.dword = ParseDwordText(data);
  } else if (work.type == 2) {
    work.text = data;
  }
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserObject* o = e->GetObject(i);
    if (o->GetType() == COXParserObject::TEXT || o->GetType() == COXParserObject::CDATA) {
      if (work.type == 3) {
        int count = 0;
        BYTE* bytes = HxXmlBlobDecode(o, compress, nullptr, count);
        // SetData copies the decoded bytes, so the decoder's buffer can be freed right after.
        work.SetData(bytes, count);
        free(bytes);
      }
    } else if (o->IsElement()) {
      // These two names have their special meaning only at the top of a tree; below it, such
      // elements are read like any other.
      if (!target->m_parent && HxEqualsNoCase(o->GetName(), u"ROOTNAME"))
        target->m_name = HxXmlElementText(o);
      else if (!target->m_parent && HxEqualsNoCase(o->GetName(), u"Rev"))
        target->m_revision = HxXmlElementInt(o);
      else
        target->ReadXmlElement(o);
    }
  }
  if (work.type > 0) AddValueCopy(work);
  return 1;
}

void HxRegKey::CopyFrom(const HxRegKey& other) {
  // Copying onto itself must stop here, as the Clear below would empty the source.
  if (&other == this) return;
  HxMemFile file;
  other.WriteRegistry(&file);
  // The text is taken before Clear because other may lie inside this key's subtree and be
  // destroyed by it. The keys and values built from the text have new ids.
  std::string bytes(HxXmlMemBytes(file));
  Clear();
  LoadRegistryText(bytes.data(), static_cast<int>(bytes.size()));
}

HxRegKey* HxRegKey::Clone(const HxRegKey& other) {
  auto* key = new HxRegKey(nullptr, 0);
  key->CopyFrom(other);
  return key;
}

// Compares the written texts, so ids play no part, while the order of keys and of values and the
// case of names do.
BOOL HxRegKey::IsEqual(const HxRegKey& other) const {
  HxMemFile a, b;
  WriteRegistry(&a);
  other.WriteRegistry(&b);
  return HxXmlMemBytes(a) == HxXmlMemBytes(b);
}

// ---- Element form ----

void HxRegKey::WriteElementForm(HxXmlWriter* w, int depth) const {
  std::u16string name = HxXmlMarkupName(m_name);
  std::u16string attrs;
  for (const auto& v : m_values) {
    // Bit 0 of the flag chooses the place: values with it become attributes of the key's element,
    // the rest become child elements in the second loop. Both loops pass over binary values.
    if (!(v->flag & 1)) continue;
    if (v->type == HXREG_VALUE::typeString)
      attrs += u" " + HxXmlMarkupName(v->name) + u"=\"" + HxXmlEscape(v->text, 1) + u"\"";
    else if (v->type == HXREG_VALUE::typeDword)
      attrs += HxFormat(u" %s=\"%u\"", HxXmlMarkupName(v->name).c_str(), v->dword);
  }
  w->WriteText(depth, u"<" + name + attrs + u">");
  for (const auto& v : m_values) {
    if (v->flag & 1) continue;
    std::u16string vn = HxXmlMarkupName(v->name);
    if (v->type == HXREG_VALUE::typeString)
      w->WriteText(depth + 1, u"<" + vn + u">" + HxXmlEscape(v->text, 1) + u"</" + vn + u">");
    else if (v->type == HXREG_VALUE::typeDword)
      w->WriteText(depth + 1, HxFormat(u"<%s>%u</%s>", vn.c_str(), v->dword, vn.c_str()));
  }
  for (const auto& k : m_keys) k->WriteElementForm(w, depth + 1);
  w->WriteText(depth, u"</" + name + u">");
}

BOOL HxRegKey::SaveElementFile(const char16_t* path, int encodingMode) const {
  if (!path || !*path) return 0;
  std::unique_ptr<HxXmlSaveFile> file = HxXmlSaveFile::Create(path);
  if (!file) return 0;
  HxXmlWriter w;
  w.SetFile(file.get());
  w.SetIndentChar(u' ');
  w.SetEncoding(encodingMode == 0 ? 2 : encodingMode);
  // These two bytes are the UTF-16 little-endian byte-order mark and must come before the header,
  // so they go straight to the file.
  if (w.GetEncoding() == 3) file->Write("\xFF\xFE", 2);
  w.WriteHeader();
  WriteElementForm(&w, 0);
  w.WriteText(0, u"");
  return file->Commit();
}

BOOL HxRegKey::LoadElementFile(const char16_t* path, std::u16string* messages) {
  if (!path || !*path) return 0;
  HxXmlParser parser;
  HxMemFile errors;
  parser.SetErrorFile(&errors);
  if (!HxXmlLoadPath(&parser, path)) return 0;
  // Adds to what the key holds, as LoadRegistryFile does. Numbers come back as strings: a dword 5
  // written by SaveElementFile is read as the text 5.
  ReadElementForm(parser.GetRoot());
  if (messages) *messages = HxXmlMemUnits(errors);
  return 1;
}

// The element's own name is not stored here; for nested elements the caller has already given it
// to the new key. An element named [Root] adds no values, and each of its child elements becomes a
// subkey, even an empty one.
int HxRegKey::ReadElementForm(const COXParserObject* object) {
  const COXParserElement* e = AsElement(object);
  if (!e) return 0;
  if (HxEqualsNoCase(e->GetName(), u"[Root]")) {
    for (int i = 0; i < e->NumObjects(); ++i) {
      const COXParserObject* o = e->GetObject(i);
      if (!o->IsElement()) continue;
      auto* sub = new HxRegKey(o->GetName().c_str(), 0);
      sub->ReadElementForm(o);
      AddKey(sub);
    }
    return 1;
  }
  for (int i = 0; i < e->NumAttributes(); ++i) {
    std::u16string value = HxXmlAttrText(e->GetAttribute(i));
    // Flag 1 records that the value came from an attribute, so WriteElementForm writes it as one
    // again.
    if (!value.empty()) AddValue(new HXREG_VALUE(e->GetAttribute(i)->GetName().c_str(), value.c_str(), 1));
  }
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserObject* o = e->GetObject(i);
    if (!o->IsElement()) continue;
    const std::u16string& text = HxXmlElementTextRef(o);
    // Text decides first: an element with text becomes a string value, and attributes or elements
    // inside it are not read.
    if (!text.empty()) {
      AddValue(new HXREG_VALUE(o->GetName().c_str(), text.c_str(), 0));
      continue;
    }
    auto sub = std::make_unique<HxRegKey>(o->GetName().c_str(), 0);
    sub->ReadElementForm(o);
    // Whether an element without text is a key shows only after reading it. If it brought keys or
    // values, it joins the tree as a key; if not, sub is dropped and an empty string value takes
    // its place.
    if (sub->GetKeyCount() || sub->GetValueCount()) {
      AddKey(sub.release());
    } else {
      AddValue(new HXREG_VALUE(o->GetName().c_str(), u"", 0));
    }
  }
  return 1;
}

// Built on the first call and shared by every caller. Its name is the one ReadXmlElement reads
// into the current key instead of making a subkey.
HxRegKey& HxRegRootKey() {
  static HxRegKey root(u"Root", 1);
  return root;
}
