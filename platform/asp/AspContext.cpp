#include "platform/asp/AspContext.h"

AspScriptingContext* AspScriptingContext::Create(AspRequest* request, AspResponse* response) {
  return new AspScriptingContext(request, response);
}

AspScriptingContext* AspScriptingContext::FromVariant(const VARIANT& v) {
  if (v.vt != VT_DISPATCH || !v.pdispVal) return nullptr;
  return dynamic_cast<AspScriptingContext*>(v.pdispVal);
}

ULONG AspScriptingContext::AddRef() { return ++m_refs; }

ULONG AspScriptingContext::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT AspScriptingContext::GetIDOfName(const std::u16string&, DISPID* id) {
  if (id) *id = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT AspScriptingContext::Invoke(DISPID, WORD, std::vector<VARIANT>&, VARIANT*, std::u16string* error) {
  if (error) *error = u"The scripting context has no such member.";
  return DISP_E_MEMBERNOTFOUND;
}
