/*
 * Exposes a page's request and response to automation objects. An object gets the context as a
 * dispatch argument and recovers it with FromVariant, or asks GetResponse for a bridge that
 * forwards its writes to the page's response. Context and bridge start at one reference and delete
 * themselves at zero; both hold plain pointers to the page objects, which must therefore outlive
 * them. Calls by name are refused on both.
 */
#include "platform/asp/AspContext.h"

namespace {

// The page's response behind the interface automation objects write to.
class AspResponseBridge : public IAspResponse {
public:
  explicit AspResponseBridge(AspResponse* response) : m_response(response) {}

  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetIDOfName(const std::u16string&, DISPID* id) override {
    if (id) *id = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, WORD, std::vector<VARIANT>&, VARIANT*, std::u16string* error) override {
    if (error) *error = u"Pages call the response through the page host.";
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT BinaryWrite(const VARIANT& data) override { return m_response->BinaryWrite(data); }
  HRESULT Write(const VARIANT& text) override {
    // Only a VT_BSTR passes, without conversion, so a number gives DISP_E_TYPEMISMATCH; a false
    // from the response, its limit being reached, becomes E_OUTOFMEMORY.
    if (text.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    return m_response->Write(text.bstrVal) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Flush() override {
    m_response->Flush();
    return S_OK;
  }
  HRESULT PutContentType(const std::u16string& type) override {
    m_response->SetContentType(type);
    return S_OK;
  }
  HRESULT GetContentType(std::u16string* type) override {
    if (!type) return E_POINTER;
    *type = m_response->ContentType();
    return S_OK;
  }

private:
  ~AspResponseBridge() override = default;

  std::atomic<ULONG> m_refs{1};
  AspResponse* m_response;
};

}  // namespace

AspScriptingContext* AspScriptingContext::Create(AspRequest* request, AspResponse* response) {
  return new AspScriptingContext(request, response);
}

AspScriptingContext* AspScriptingContext::FromVariant(const VARIANT& v) {
  if (v.vt != VT_DISPATCH || !v.pdispVal) return nullptr;
  // The argument may be any dispatch object, so the cast is checked at run time and a foreign one
  // yields null.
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

// Each call builds a new bridge whose initial reference belongs to the caller, hence no AddRef
// here.
HRESULT AspScriptingContext::GetResponse(IAspResponse** response) {
  if (!response) return E_POINTER;
  *response = m_response ? new AspResponseBridge(m_response) : nullptr;
  return *response ? S_OK : E_NOINTERFACE;
}
