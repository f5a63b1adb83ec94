#include "util/HxXmlObject.h"

#include "util/HxXmlParser.h"
#include "util/HxEncoding.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<int> g_nextId{0};  // shared by nodes and attribute records
int NewId() { return ++g_nextId; }

const COXParserElement* AsElement(const COXParserObject* e) {
  return e && e->IsElement() ? static_cast<const COXParserElement*>(e) : nullptr;
}

bool IsRoot(const COXParserElement* e) { return e->GetName() == u"[Root]" && !e->GetParent(); }

}  // namespace

HxXmlAttr::HxXmlAttr() : id(NewId()) {}
HxXmlAttr::HxXmlAttr(const std::u16string& n, const std::u16string& v) : id(NewId()), name(n), value(v) {}
HxXmlAttr::HxXmlAttr(const HxXmlAttr& o) : id(NewId()), name(o.name), value(o.value) {}
HxXmlAttr& HxXmlAttr::operator=(const HxXmlAttr& o) {
  id = o.id;
  name = o.name;
  value = o.value;
  return *this;
}

HxXmlObject::HxXmlObject(const char16_t* name, const char16_t* text)
    : m_id(NewId()), m_name(name ? name : u""), m_text(text ? text : u"") {}

HxXmlObject::HxXmlObject(const std::u16string& name, int value)
    : m_id(NewId()), m_name(name), m_text(HxFormat(u"%d", value)) {}

HxXmlObject::~HxXmlObject() { HxXmlObject::Clear(); }

void HxXmlObject::Clear() {
  m_children.clear();
  m_children.shrink_to_fit();
  m_attrs.clear();
  m_attrs.shrink_to_fit();
  m_parent = nullptr;
  m_name.clear();
  m_text.clear();
}

void HxXmlObject::SetName(const char16_t* name) {
  if (name)
    m_name.assign(name);
  else
    m_name.clear();
}

void HxXmlObject::SetText(const char16_t* text) {
  if (text)
    m_text.assign(text);
  else
    m_text.clear();
}

int HxXmlObject::GetTextInt() const { return HxXmlToInt(m_text); }
void HxXmlObject::SetTextInt(int value) { m_text = HxFormat(u"%d", value); }

void HxXmlObject::SetComment(const char16_t* comment) {
  m_name.clear();
  m_text.clear();
  m_comment = comment ? comment : u"";
}

HxXmlObject* HxXmlObject::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return m_children[static_cast<size_t>(index)].get();
}

int HxXmlObject::FindChildIndex(int id) const {
  for (size_t i = 0; i < m_children.size(); ++i)
    if (m_children[i]->m_id == id) return static_cast<int>(i);
  return -1;
}

HxXmlObject* HxXmlObject::FindChild(const std::u16string& name) const {
  for (const auto& c : m_children)
    if (HxEqualsNoCase(c->m_name, name)) return c.get();
  return nullptr;
}

HxXmlObject* HxXmlObject::FindById(int id) {
  if (m_id == id) return this;
  for (const auto& c : m_children)
    if (HxXmlObject* f = c->FindById(id)) return f;
  return nullptr;
}

int HxXmlObject::AddChild(HxXmlObject* node) {
  if (!node) return GetChildCount();
  node->m_parent = this;
  m_children.emplace_back(node);
  return GetChildCount();
}

int HxXmlObject::InsertChild(int index, HxXmlObject* node) {
  if (!node) return GetChildCount();
  if (index < 0) index = 0;
  if (index > GetChildCount()) index = GetChildCount();
  node->m_parent = this;
  m_children.insert(m_children.begin() + index, std::unique_ptr<HxXmlObject>(node));
  return GetChildCount();
}

int HxXmlObject::RemoveChild(int index, int deleteIt) {
  if (index < 0 || index >= GetChildCount()) return 0;
  std::unique_ptr<HxXmlObject> c = std::move(m_children[static_cast<size_t>(index)]);
  m_children.erase(m_children.begin() + index);
  if (!deleteIt) {
    c->m_parent = nullptr;
    c.release();  // the caller's now
  }
  return 1;
}

int HxXmlObject::RemoveById(int id, int deleteIt) {
  for (size_t i = 0; i < m_children.size(); ++i) {
    if (m_children[i]->m_id == id) return RemoveChild(static_cast<int>(i), deleteIt);
    if (m_children[i]->RemoveById(id, deleteIt)) return 1;
  }
  return 0;
}

const HxXmlAttr* HxXmlObject::GetAttr(int index) const {
  if (index < 0 || index >= GetAttrCount()) return nullptr;
  return &m_attrs[static_cast<size_t>(index)];
}

int HxXmlObject::GetAttrId(int index) const { return GetAttr(index) ? GetAttr(index)->id : 0; }
std::u16string HxXmlObject::GetAttrName(int index) const { return GetAttr(index) ? GetAttr(index)->name : u""; }
std::u16string HxXmlObject::GetAttrValue(int index) const { return GetAttr(index) ? GetAttr(index)->value : u""; }
int HxXmlObject::GetAttrInt(int index) const { return GetAttr(index) ? HxXmlToInt(GetAttr(index)->value) : 0; }

int HxXmlObject::FindAttrIndex(int id) const {
  for (size_t i = 0; i < m_attrs.size(); ++i)
    if (m_attrs[i].id == id) return static_cast<int>(i);
  return -1;
}

const HxXmlAttr* HxXmlObject::FindAttr(const std::u16string& name, int* index) const {
  for (size_t i = 0; i < m_attrs.size(); ++i) {
    if (HxEqualsNoCase(m_attrs[i].name, name)) {
      if (index) *index = static_cast<int>(i);
      return &m_attrs[i];
    }
  }
  return nullptr;
}

const HxXmlAttr* HxXmlObject::FindAttrById(int id, HxXmlObject** owner, int* index) {
  int i = FindAttrIndex(id);
  if (i >= 0) {
    if (owner) *owner = this;
    if (index) *index = i;
    return &m_attrs[static_cast<size_t>(i)];
  }
  for (const auto& c : m_children)
    if (const HxXmlAttr* a = c->FindAttrById(id, owner, index)) return a;
  return nullptr;
}

int HxXmlObject::AddAttr(const HxXmlAttr& record) {
  m_attrs.emplace_back();
  m_attrs.back() = record;
  return GetAttrCount();
}

int HxXmlObject::InsertAttr(int index, const HxXmlAttr& record) {
  if (index < 0) index = 0;
  if (index > GetAttrCount()) index = GetAttrCount();
  m_attrs.emplace(m_attrs.begin() + index);
  m_attrs[static_cast<size_t>(index)] = record;
  return GetAttrCount();
}

int HxXmlObject::RemoveAttr(int index) {
  if (index < 0 || index >= GetAttrCount()) return 0;
  m_attrs.erase(m_attrs.begin() + index);
  return 1;
}

int HxXmlObject::RemoveAttrById(int id) {
  int i = FindAttrIndex(id);
  if (i >= 0) return RemoveAttr(i);
  for (const auto& c : m_children)
    if (c->RemoveAttrById(id)) return 1;
  return 0;
}

HxXmlObject* HxXmlObject::Clone() const {
  auto* copy = new HxXmlObject(m_name.c_str(), m_text.c_str());
  copy->m_comment = m_comment;
  copy->m_parent = m_parent;
  for (const HxXmlAttr& a : m_attrs) copy->m_attrs.push_back(HxXmlAttr(a.name, a.value));
  for (const auto& c : m_children) copy->AddChild(c->Clone());
  return copy;
}

void HxXmlObject::CopyFrom(const HxXmlObject& other) {
  if (&other == this) return;
  HxXmlObject* parent = m_parent;
  Clear();
  m_parent = parent;
  m_name = other.m_name;
  m_text = other.m_text;
  for (const auto& c : other.m_children) AddChild(c->Clone());
  for (const HxXmlAttr& a : other.m_attrs) m_attrs.push_back(HxXmlAttr(a.name, a.value));
}

// Compares the stored (KEY) forms. The generated-on comment is left out so that
// two saves in different minutes still compare equal.
int HxXmlObject::IsEqual(const HxXmlObject& other) const {
  HxMemFile a, b;
  SaveWith(1, &a, 2, 0);
  other.SaveWith(1, &b, 2, 0);
  return HxXmlMemBytes(a) == HxXmlMemBytes(b);
}

// ---- Loading ----

int HxXmlObject::LoadWith(Reader reader, const void* bytes, size_t length, std::u16string* errorText) {
  HxXmlParser parser;
  HxMemFile errors;
  if (errorText) parser.SetErrorFile(&errors);
  int ok = HxXmlLoadBuffer(&parser, bytes, length);
  if (errorText) *errorText = HxXmlMemUnits(errors);
  if (!ok) return 0;
  Clear();
  return (this->*reader)(parser.GetRoot());
}

int HxXmlObject::LoadFileWith(Reader reader, CFile* file, uint64_t length, std::u16string* errorText) {
  if (!file) return 0;
  if (length == 0) length = file->GetLength();
  if (length == 0 || length > HxXmlMaxBufferBytes()) return 0;
  std::vector<unsigned char> buffer(static_cast<size_t>(length));
  if (file->Read(buffer.data(), static_cast<unsigned>(length)) != length) return 0;
  return LoadWith(reader, buffer.data(), buffer.size(), errorText);
}

int HxXmlObject::LoadPathWith(Reader reader, const std::u16string& path, std::u16string* errorText) {
  if (path.empty()) return 0;
  std::unique_ptr<CFile> file = HxXmlOpenRead(path);
  if (!file) return 0;
  int result = LoadFileWith(reader, file.get(), 0, errorText);
  file->Close();
  return result;
}

int HxXmlObject::LoadFromBuffer(const void* b, size_t n, std::u16string* e) { return LoadWith(&HxXmlObject::Load, b, n, e); }
int HxXmlObject::LoadFromFile(CFile* f, uint64_t n, std::u16string* e) { return LoadFileWith(&HxXmlObject::Load, f, n, e); }
int HxXmlObject::LoadFromPath(const std::u16string& p, std::u16string* e) { return LoadPathWith(&HxXmlObject::Load, p, e); }
int HxXmlObject::LoadKeysFromBuffer(const void* b, size_t n, std::u16string* e) { return LoadWith(&HxXmlObject::LoadKeys, b, n, e); }
int HxXmlObject::LoadKeysFromFile(CFile* f, uint64_t n, std::u16string* e) { return LoadFileWith(&HxXmlObject::LoadKeys, f, n, e); }
int HxXmlObject::LoadKeysFromPath(const std::u16string& p, std::u16string* e) { return LoadPathWith(&HxXmlObject::LoadKeys, p, e); }

int HxXmlObject::Load(const COXParserObject* object) {
  const COXParserElement* e = AsElement(object);
  if (!e) return 0;
  bool root = IsRoot(e);
  int result = root ? 0 : 1;
  if (!root) {
    m_name = e->GetName();
    m_text = HxXmlElementText(e);
    for (int i = 0; i < e->NumAttributes(); ++i)
      m_attrs.push_back(HxXmlAttr(e->GetAttribute(i)->GetName(), HxXmlAttrText(e->GetAttribute(i))));
  }
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserObject* o = e->GetObject(i);
    if (o->GetType() == COXParserObject::COMMENT) {
      auto* c = new HxXmlObject;
      c->SetComment(o->GetName().c_str());
      AddChild(c);
    } else if (o->IsElement()) {
      if (root) {
        result = Load(o);
      } else {
        auto* c = new HxXmlObject;
        c->Load(o);
        AddChild(c);
      }
    }
  }
  return result;
}

int HxXmlObject::LoadKeys(const COXParserObject* object) {
  const COXParserElement* e = AsElement(object);
  if (!e) return 0;
  if (IsRoot(e)) {
    int result = 0;
    for (int i = 0; i < e->NumObjects(); ++i)
      if (e->GetObject(i)->IsElement()) result = LoadKeys(e->GetObject(i));
    return result;
  }
  if (HxEqualsNoCase(e->GetName(), u"KEY")) {
    for (int i = 0; i < e->NumAttributes(); ++i) {
      const COXAttribute* a = e->GetAttribute(i);
      if (HxEqualsNoCase(a->GetName(), u"NAME"))
        m_name = HxXmlAttrText(a);
      else if (HxEqualsNoCase(a->GetName(), u"DATA"))
        m_text = HxXmlAttrText(a);
      else if (HxEqualsNoCase(a->GetName(), u"COMMENT"))
        SetComment(HxXmlAttrText(a).c_str());
    }
  } else if (HxEqualsNoCase(e->GetName(), u"ATTR")) {
    HxXmlAttr record;
    if (const COXAttribute* a = e->FindAttribute(u"NAME")) record.name = HxXmlAttrText(a);
    if (const COXAttribute* a = e->FindAttribute(u"DATA")) record.value = HxXmlAttrText(a);
    if (!record.name.empty()) m_attrs.push_back(record);
  }
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserObject* o = e->GetObject(i);
    if (!o->IsElement()) continue;
    if (HxEqualsNoCase(o->GetName(), u"ATTR")) {
      LoadKeys(o);
    } else if (HxEqualsNoCase(o->GetName(), u"KEY")) {
      auto* c = new HxXmlObject;
      c->LoadKeys(o);
      AddChild(c);
    }
  }
  return 1;
}

// ---- Writing ----

int HxXmlObject::WriteKeys(HxXmlWriter* w, int depth) const {
  if (!w) return 0;
  if (m_name.empty()) {
    if (!m_comment.empty()) w->WriteText(depth, u"<KEY COMMENT=\"" + HxXmlEscape(m_comment, 1) + u"\"/>");
    return 1;
  }
  if (m_text.empty())
    w->WriteText(depth, u"<KEY NAME=\"" + HxXmlEscape(m_name, 1) + u"\">");
  else
    w->WriteText(depth, u"<KEY NAME=\"" + HxXmlEscape(m_name, 1) + u"\" DATA=\"" + HxXmlEscape(m_text, 1) + u"\">");
  for (const HxXmlAttr& a : m_attrs)
    w->WriteText(depth + 1, u"<ATTR NAME=\"" + HxXmlEscape(a.name, 1) + u"\" DATA=\"" + HxXmlEscape(a.value, 1) + u"\"/>");
  for (const auto& c : m_children) c->WriteKeys(w, depth + 1);
  w->WriteText(depth, u"</KEY>");
  return 1;
}

int HxXmlObject::Write(HxXmlWriter* w, int depth) const {
  if (!w) return 0;
  if (IsComment()) {
    w->WriteText(depth, u"<!--" + HxXmlCommentText(m_comment) + u"-->");
    return 1;
  }
  std::u16string name = HxXmlMarkupName(m_name);
  std::u16string attrs;
  for (const HxXmlAttr& a : m_attrs) attrs += u" " + HxXmlMarkupName(a.name) + u"=\"" + HxXmlEscape(a.value, 1) + u"\"";
  if (!m_children.empty()) {
    w->WriteText(depth, u"<" + name + attrs + u">");
    for (const auto& c : m_children) c->Write(w, depth + 1);
    w->WriteText(depth, u"</" + name + u">");
  } else if (m_attrs.empty() && m_text.empty()) {
    w->WriteText(depth, u"<" + name + u"/>");
  } else {
    w->WriteText(depth, u"<" + name + attrs + u">" + HxXmlEscape(m_text, 1) + u"</" + name + u">");
  }
  return 1;
}

int HxXmlObject::SaveWith(int keys, CFile* file, int encodingMode, int generatedOn) const {
  if (!file) return 0;
  HxXmlWriter w;
  w.SetFile(file);
  w.SetIndentChar(u' ');
  w.SetEncoding(encodingMode == 0 ? 2 : encodingMode);
  w.WriteHeader();
  if (keys)
    WriteKeys(&w, 0);
  else
    Write(&w, 0);
  if (generatedOn) w.WriteGeneratedOn();
  return 1;
}

int HxXmlObject::SavePathWith(int keys, const std::u16string& path, int encodingMode) const {
  std::unique_ptr<HxXmlSaveFile> file = HxXmlSaveFile::Create(path);
  if (!file) return 0;
  if (encodingMode == 3) file->Write("\xFF\xFE", 2);
  SaveWith(keys, file.get(), encodingMode, 1);
  return file->Commit();
}

int HxXmlObject::SaveToFile(CFile* file, int mode) const { return SaveWith(0, file, mode, 1); }
int HxXmlObject::SaveToPath(const std::u16string& path, int mode) const { return SavePathWith(0, path, mode); }
int HxXmlObject::SaveKeys(CFile* file, int mode) const { return SaveWith(1, file, mode, 1); }
int HxXmlObject::SaveKeysToPath(const std::u16string& path, int mode) const { return SavePathWith(1, path, mode); }

// ---- Names ----

int HxXmlIsReservedName(const char16_t* name) {
  static const char16_t* const reserved[] = {
      u"#FIXED",   u"#IMPLIED", u"#PCDATA", u"#REQUIRED", u"ANY",      u"ATTLIST",    u"CDATA",   u"DOCTYPE",
      u"ELEMENT",  u"EMPTY",    u"encoding", u"ENTITY",   u"ENTITIES", u"ID",         u"IDREF",   u"IDREFS",
      u"IGNORE",   u"INCLUDE",  u"NDATA",   u"NMTOKEN",   u"NMTOKENS", u"NOTATION",   u"PUBLIC",  u"standalone",
      u"SYSTEM",   u"version",  u"xml",     u"xml:lang",  u"xml:space"};
  if (!name) return 0;
  for (const char16_t* r : reserved)
    if (std::u16string(name) == r) return 1;
  return 0;
}

int HxXmlCheckName(const char16_t* name, std::u16string* message) {
  auto fail = [message](const char16_t* text) {
    if (message) *message = text;
    return 0;
  };
  if (!name || !*name) return fail(u"空文です");
  const char16_t* p = name;
  auto isAlpha = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  if (*p < 0x80) {
    if (!(isAlpha(*p) || *p == u':' || *p == u'_')) return fail(u"先頭が記号、数字です");
    ++p;
  }
  for (; *p; ++p) {
    char16_t c = *p;
    if (c >= 0xFF01) return fail(u"使用できない全角文字（全角英数字、記号、半角カナなど）があります");
    if (c < 0x80 && !(isAlpha(c) || (c >= u'0' && c <= u'9') || c == u':' || c == u'_' || c == u'.' || c == u'-'))
      return fail(u"２文字目以降に記号などがあります");
  }
  std::u16string s(name);
  if (s.size() >= 3 && HxEqualsNoCase(s.substr(0, 3), u"XML")) return fail(u"文頭に\"XML\"があります");
  if (HxXmlIsReservedName(name)) return fail(u"予約語です");
  if (message) message->clear();
  return 1;
}
