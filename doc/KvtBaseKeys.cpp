// KvtBase: the key list, key text, value stores, attached XML tree and script
// of a document, forwarded to the parts that hold them; script changes mark
// the document modified.
#include "doc/KvtBase.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtScript.h"
#include "util/HxMemFile.h"  // before the stores, whose header needs it
#include "doc/KvtValueStores.h"

BOOL KvtBase::SetKey(const char16_t* key, const char16_t* value) { return m_pKeyList->SetKey(key, value); }
BOOL KvtBase::RemoveKey(const char16_t* key) { return m_pKeyList->RemoveKey(key); }

std::u16string KvtBase::GetKeyString(const char16_t* key, const char16_t* defaultValue) const {
  return m_pKeyList->GetKeyString(key, defaultValue);
}

int KvtBase::GetKeyInt(const char16_t* key, int defaultValue) const { return m_pKeyList->GetKeyInt(key, defaultValue); }
void KvtBase::SetKeyInt(const char16_t* key, int value) { m_pKeyList->SetKeyInt(key, value); }

int64_t KvtBase::GetKeyInt64(const char16_t* key, int64_t defaultValue) const {
  return m_pKeyList->GetInt64(key, defaultValue);
}

void KvtBase::SetKeyInt64(const char16_t* key, int64_t value) { m_pKeyList->SetKeyInt64(key, value); }

double KvtBase::GetKeyDouble(const char16_t* key, double defaultValue) const {
  return m_pKeyList->GetKeyDouble(key, defaultValue);
}

void KvtBase::SetKeyDouble(const char16_t* key, double value) { m_pKeyList->SetKeyDouble(key, value); }

COLORREF KvtBase::GetKeyColor(const char16_t* key, COLORREF defaultValue) const {
  return m_pKeyList->GetColor(key, defaultValue);
}

void KvtBase::SetKeyColor(const char16_t* key, COLORREF color) { m_pKeyList->SetKeyColor(key, color); }

void KvtBase::GetKeyLogFont(LOGFONTW& out, const char16_t* key, const LOGFONTW& defaultValue) const {
  m_pKeyList->GetLogFont(out, key, defaultValue);
}

void KvtBase::SetKeyLogFont(const char16_t* key, const LOGFONTW& font) { m_pKeyList->SetKeyLogFont(key, font); }

std::u16string KvtBase::GetKeyText(const char16_t* key, const char16_t* defaultValue) const {
  return m_pKeyList->GetKeyText(key, defaultValue);
}

int KvtBase::GetKeyTextInt(const char16_t* key, int defaultValue) const {
  return m_pKeyList->GetKeyTextInt(key, defaultValue);
}

double KvtBase::GetKeyTextDouble(const char16_t* key, double defaultValue) const {
  return m_pKeyList->GetKeyTextDouble(key, defaultValue);
}

void KvtBase::SetKeyText(const char16_t* key, const char16_t* value) { m_pKeyList->SetKeyText(key, value); }
void KvtBase::SetKeyTextInt(const char16_t* key, int value) { m_pKeyList->SetKeyTextInt(key, value); }
void KvtBase::SetKeyTextDouble(const char16_t* key, double value) { m_pKeyList->SetKeyTextDouble(key, value); }

void KvtBase::SetBlob(int number, HxMemFile* file) { m_pValueStores->SetBlob(number, file); }
HxMemFile* KvtBase::GetBlob(int number) const { return m_pValueStores->GetBlob(number); }
int KvtBase::GetBlobIds(std::vector<int>& ids) const { return m_pValueStores->GetBlobIds(ids); }
void KvtBase::SetNamedBlob(const char16_t* name, HxMemFile* file) { m_pValueStores->SetNamedBlob(name, file); }
HxMemFile* KvtBase::GetNamedBlob(const char16_t* name) const { return m_pValueStores->GetNamedBlob(name); }

int KvtBase::GetNamedBlobNames(std::vector<std::u16string>& names) const {
  return m_pValueStores->GetNamedBlobNames(names);
}

void KvtBase::SetStringProperty(const char16_t* key, const char16_t* value) {
  m_pValueStores->SetStringProperty(key, value);
}

BOOL KvtBase::GetStringProperty(const char16_t* key, std::u16string& value) const {
  return m_pValueStores->GetStringProperty(key, value);
}

int KvtBase::GetStringPropertyKeys(std::vector<std::u16string>& keys) const {
  return m_pValueStores->GetStringPropertyKeys(keys);
}

HxXmlObject* KvtBase::GetXmlObject() const { return m_pXmlStore->GetXmlObject(); }
void KvtBase::SetXmlObject(HxXmlObject* object) { m_pXmlStore->SetXmlObject(object); }

BOOL KvtBase::LoadXmlObjectFromPath(const std::u16string& path, std::u16string* errorText) {
  return m_pXmlStore->LoadXmlObjectFromPath(path, errorText);
}

BOOL KvtBase::LoadXmlObjectFromFile(CFile* file, uint64_t length, std::u16string* errorText) {
  return m_pXmlStore->LoadXmlObjectFromFile(file, length, errorText);
}

BOOL KvtBase::LoadXmlObjectFromElement(const COXParserObject* element) {
  return m_pXmlStore->LoadXmlObjectFromElement(element);
}

BOOL KvtBase::SaveXmlObjectToPath(const std::u16string& path, int option) const {
  return m_pXmlStore->SaveXmlObjectToPath(path, option);
}

BOOL KvtBase::SaveXmlObjectToFile(CFile* file, int option) const {
  return m_pXmlStore->SaveXmlObjectToFile(file, option);
}

BOOL KvtBase::WriteXmlObject(HxXmlWriter* writer, int depth) const { return m_pXmlStore->WriteXmlObject(writer, depth); }

std::u16string KvtBase::GetScriptText() const { return m_pScript->GetScriptText(); }

void KvtBase::SetScript(const char16_t* text, int flags) {
  if (m_pScript->SetScript(text, flags)) SetModified(TRUE);
}

int KvtBase::GetScriptEvent(int number) const { return m_pScript->GetScriptEvent(number); }

void KvtBase::SetScriptEvent(int number, int value) {
  if (m_pScript->SetScriptEvent(number, value)) SetModified(TRUE);
}

std::u16string KvtBase::GetScriptPath() const { return m_pScript->GetScriptPath(); }
void KvtBase::SetScriptPath(const char16_t* path) { m_pScript->SetScriptPath(path); }
