// The scripting context a page hands to an object's OnStartPage: the page's
// request and response. It travels as a VT_DISPATCH argument; an object
// finds the page objects with AspScriptingContext::FromVariant, or asks it
// for the response through the scripting-context interface.
#pragma once

#include <atomic>

#include "platform/asp/AspObjects.h"
#include "platform/asp/AspRequest.h"
#include "platform/asp/AspResponse.h"
#include "platform/com/OleDispatch.h"

class AspScriptingContext : public IDispatch, public IAspScriptingContext {
public:
  // A new context with a reference count of 1; the page outlives it or
  // releases it before its request and response go.
  static AspScriptingContext* Create(AspRequest* request, AspResponse* response);
  // The context a VT_DISPATCH argument carries, or null (no reference added).
  static AspScriptingContext* FromVariant(const VARIANT& v);

  AspRequest* Request() const { return m_request; }
  AspResponse* Response() const { return m_response; }

  ULONG AddRef() override;
  ULONG Release() override;
  // The context has no members of its own for a script.
  HRESULT GetIDOfName(const std::u16string& name, DISPID* id) override;
  HRESULT Invoke(DISPID id, WORD flags, std::vector<VARIANT>& args, VARIANT* result,
                 std::u16string* error) override;
  // The page's response as automation objects write to it (a new reference).
  HRESULT GetResponse(IAspResponse** response) override;

private:
  AspScriptingContext(AspRequest* request, AspResponse* response) : m_request(request), m_response(response) {}

  std::atomic<ULONG> m_refs{1};
  AspRequest* m_request;
  AspResponse* m_response;
};
