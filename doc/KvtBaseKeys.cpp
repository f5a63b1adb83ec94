// KvtBase: the key list, key text, value stores, attached XML tree and script
// of a document, forwarded to the parts that hold them; script changes mark
// the document modified.
#include "doc/KvtBase.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtScript.h"
#include "util/HxMemFile.h"  // before the stores, whose header needs it
#include "doc/KvtValueStores.h"

// Hands each call to one of four parts, reached through KeyList(), ValueStores(), XmlStore() and
// Script(), with the arguments passed on as they came and the part's answer returned as it is. The
// part is asked for afresh in every call, so no method here keeps a pointer to one. Defaults for
// absent values travel with the getters and are applied by the part. Setting the script text or a
// script event is the one place where this layer acts on an answer: it decides whether SetModified
// is called.
BOOL KvtBase::SetKey(const char16_t* key, const char16_t* value) { return KeyList().SetKey(key, value); }
BOOL KvtBase::RemoveKey(const char16_t* key) { return KeyList().RemoveKey(key); }

std::u16string KvtBase::GetKeyString(const char16_t* key, const char16_t* defaultValue) const {
  return KeyList().GetKeyString(key, defaultValue);
}

int KvtBase::GetKeyInt(const char16_t* key, int defaultValue) const { return KeyList().GetKeyInt(key, defaultValue); }
void KvtBase::SetKeyInt(const char16_t* key, int value) { KeyList().SetKeyInt(key, value); }

int64_t KvtBase::GetKeyInt64(const char16_t* key, int64_t defaultValue) const {
  // The key list names this getter GetInt64, and likewise GetColor and GetLogFont, without the
  // "Key" that its setters carry.
  return KeyList().GetInt64(key, defaultValue);
}

void KvtBase::SetKeyInt64(const char16_t* key, int64_t value) { KeyList().SetKeyInt64(key, value); }

double KvtBase::GetKeyDouble(const char16_t* key, double defaultValue) const {
  return KeyList().GetKeyDouble(key, defaultValue);
}

void KvtBase::SetKeyDouble(const char16_t* key, double value) { KeyList().SetKeyDouble(key, value); }

COLORREF KvtBase::GetKeyColor(const char16_t* key, COLORREF defaultValue) const {
  return KeyList().GetColor(key, defaultValue);
}

void KvtBase::SetKeyColor(const char16_t* key, COLORREF color) { KeyList().SetKeyColor(key, color); }

// The font comes back through `out`, which stands first, and there is no return value, so a caller
// cannot tell a stored font from the default.
void KvtBase::GetKeyLogFont(LOGFONTW& out, const char16_t* key, const LOGFONTW& defaultValue) const {
  KeyList().GetLogFont(out, key, defaultValue);
}

void KvtBase::SetKeyLogFont(const char16_t* key, const LOGFONTW& font) { KeyList().SetKeyLogFont(key, font); }

std::u16string KvtBase::GetKeyText(const char16_t* key, const char16_t* defaultValue) const {
  return KeyList().GetKeyText(key, defaultValue);
}

int KvtBase::GetKeyTextInt(const char16_t* key, int defaultValue) const {
  return KeyList().GetKeyTextInt(key, defaultValue);
}

double KvtBase::GetKeyTextDouble(const char16_t* key, double defaultValue) const {
  return KeyList().GetKeyTextDouble(key, defaultValue);
}

void KvtBase::SetKeyText(const char16_t* key, const char16_t* value) { KeyList().SetKeyText(key, value); }
void KvtBase::SetKeyTextInt(const char16_t* key, int value) { KeyList().SetKeyTextInt(key, value); }
void KvtBase::SetKeyTextDouble(const char16_t* key, double value) { KeyList().SetKeyTextDouble(key, value); }

// The raw pointer goes on to the store as given; nothing is copied or deleted here, so the store
// alone settles who owns the file.
void KvtBase::SetBlob(int number, HxMemFile* file) { ValueStores().SetBlob(number, file); }
HxMemFile* KvtBase::GetBlob(int number) const { return ValueStores().GetBlob(number); }
int KvtBase::GetBlobIds(std::vector<int>& ids) const { return ValueStores().GetBlobIds(ids); }
void KvtBase::SetNamedBlob(const char16_t* name, HxMemFile* file) { ValueStores().SetNamedBlob(name, file); }
HxMemFile* KvtBase::GetNamedBlob(const char16_t* name) const { return ValueStores().GetNamedBlob(name); }

int KvtBase::GetNamedBlobNames(std::vector<std::u16string>& names) const {
  return ValueStores().GetNamedBlobNames(names);
}

void KvtBase::SetStringProperty(const char16_t* key, const char16_t* value) {
  ValueStores().SetStringProperty(key, value);
}

// Takes no default, unlike the key getters: the BOOL is the store's answer and the text arrives in
// `value`.
BOOL KvtBase::GetStringProperty(const char16_t* key, std::u16string& value) const {
  return ValueStores().GetStringProperty(key, value);
}

int KvtBase::GetStringPropertyKeys(std::vector<std::u16string>& keys) const {
  return ValueStores().GetStringPropertyKeys(keys);
}

// Const covers the document only: the returned tree can be changed through the pointer, and such
// changes do not pass through this class, so nothing here marks the document modified.
HxXmlObject* KvtBase::GetXmlObject() const { return XmlStore().GetXmlObject(); }
void KvtBase::SetXmlObject(HxXmlObject* object) { XmlStore().SetXmlObject(object); }

BOOL KvtBase::LoadXmlObjectFromPath(const std::u16string& path, std::u16string* errorText) {
  return XmlStore().LoadXmlObjectFromPath(path, errorText);
}

BOOL KvtBase::LoadXmlObjectFromFile(CFile* file, uint64_t length, std::u16string* errorText) {
  return XmlStore().LoadXmlObjectFromFile(file, length, errorText);
}

// Has no errorText, unlike the two loaders above; the BOOL is all a caller learns about a failure.
BOOL KvtBase::LoadXmlObjectFromElement(const COXParserObject* element) {
  return XmlStore().LoadXmlObjectFromElement(element);
}

// Writes the tree only; the document's own path, file stamp and modified flag are not touched
// here.
BOOL KvtBase::SaveXmlObjectToPath(const std::u16string& path, int option) const {
  return XmlStore().SaveXmlObjectToPath(path, option);
}

BOOL KvtBase::SaveXmlObjectToFile(CFile* file, int option) const {
  return XmlStore().SaveXmlObjectToFile(file, option);
}

BOOL KvtBase::WriteXmlObject(HxXmlWriter* writer, int depth) const { return XmlStore().WriteXmlObject(writer, depth); }

std::u16string KvtBase::GetScriptText() const { return Script().GetScriptText(); }

void KvtBase::SetScript(const char16_t* text, int flags) {
  // A nonzero answer marks the document modified. A zero answer leaves the flag as it was and does
  // not clear it, so earlier unsaved changes stay marked.
  if (Script().SetScript(text, flags)) SetModified(TRUE);
}

int KvtBase::GetScriptEvent(int number) const { return Script().GetScriptEvent(number); }

void KvtBase::SetScriptEvent(int number, int value) {
  if (Script().SetScriptEvent(number, value)) SetModified(TRUE);
}

std::u16string KvtBase::GetScriptPath() const { return Script().GetScriptPath(); }
// Unlike the script text and events, a new path does not lead to SetModified here.
void KvtBase::SetScriptPath(const char16_t* path) { Script().SetScriptPath(path); }
