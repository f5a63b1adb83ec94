/*
 * Implements an in-memory response and a context that hands it out. Calls by name go through the
 * member table, which drives DispInvoke, and come back in CallMember, which forwards to the same
 * typed methods that C++ callers use. Text and bytes end in one body string, and a flush offset
 * marks how much of it OnFlush has already seen.
 */
#include "platform/asp/AspObjects.h"

#include "platform/com/OleCoerce.h"

namespace {

enum : DISPID { kBinaryWrite = 1, kWrite = 2, kFlush = 3, kContentType = 4 };

const DispMember kResponseMembers[] = {
    {kBinaryWrite, u"BinaryWrite", DispKind::Method, VT_VOID, {VT_VARIANT}},
    {kWrite, u"Write", DispKind::Method, VT_VOID, {VT_VARIANT}},
    {kFlush, u"Flush", DispKind::Method, VT_VOID, {}},
    {kContentType, u"ContentType", DispKind::Property, VT_BSTR, {}},
};

const DispTable kResponseTable{u"IResponse", kResponseMembers, sizeof kResponseMembers / sizeof kResponseMembers[0]};

}  // namespace

const DispTable& AspResponseTable() { return kResponseTable; }

ULONG AspBufferResponse::AddRef() { return ++m_refs; }

ULONG AspBufferResponse::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT AspBufferResponse::GetIDOfName(const std::u16string& name, DISPID* id) {
  return DispGetIDOfName(kResponseTable, name, id);
}

HRESULT AspBufferResponse::Invoke(DISPID id, WORD flags, std::vector<VARIANT>& args, VARIANT* result,
                                  std::u16string* error) {
  return DispInvoke(kResponseTable, *this, id, flags, args, result, error);
}

// Reads args[0] without checking the count, so an argument must be present for both writes and for
// a ContentType put; the put also takes it as a string already.
HRESULT AspBufferResponse::CallMember(const DispMember& member, bool put, std::vector<VARIANT>& args,
                                      VARIANT* result) {
  switch (member.id) {
    case kBinaryWrite: return BinaryWrite(args[0]);
    case kWrite: return Write(args[0]);
    case kFlush: return Flush();
    case kContentType:
      if (put) return PutContentType(args[0].bstrVal);
      result->vt = VT_BSTR;
      return GetContentType(&result->bstrVal);
    default: return DISP_E_MEMBERNOTFOUND;
  }
}

HRESULT AspBufferResponse::BinaryWrite(const VARIANT& data) {
  if (m_failWrites) return E_FAIL;
  std::vector<BYTE> bytes;
  HRESULT hr = VariantToBytes(data, bytes);
  if (FAILED(hr)) return hr;
  m_body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return S_OK;
}

// Converts to a string first, so a number is accepted here, then shares BinaryWrite's path; a
// failure set with FailWrites therefore hits text too.
HRESULT AspBufferResponse::Write(const VARIANT& text) {
  VARIANT s;
  HRESULT hr = VariantChangeTypeC(&s, text, VT_BSTR);
  if (FAILED(hr)) return hr;
  return BinaryWrite(s);
}

HRESULT AspBufferResponse::Flush() {
  ++m_flushes;
  // With 10 bytes in the body and 6 flushed, this passes 4 bytes starting at offset 6. The pointer
  // leads into the body, so an override must copy what it wants to keep. It is called even when
  // nothing is new, with size 0.
  OnFlush(m_body.data() + m_flushed, m_body.size() - m_flushed);
  m_flushed = m_body.size();
  return S_OK;
}

HRESULT AspBufferResponse::PutContentType(const std::u16string& type) {
  m_contentType = type;
  return S_OK;
}

HRESULT AspBufferResponse::GetContentType(std::u16string* type) {
  if (!type) return E_INVALIDARG;
  *type = m_contentType;
  return S_OK;
}

AspBufferContext::AspBufferContext(IAspResponse* response) : m_pResponse(response) {
  if (m_pResponse) m_pResponse->AddRef();
}

AspBufferContext::~AspBufferContext() {
  if (m_pResponse) m_pResponse->Release();
}

ULONG AspBufferContext::AddRef() { return ++m_refs; }

ULONG AspBufferContext::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT AspBufferContext::GetResponse(IAspResponse** response) {
  if (!response) return E_INVALIDARG;
  *response = m_pResponse;
  if (!m_pResponse) return E_NOINTERFACE;
  // This reference is the caller's to release; the context keeps its own until its destructor.
  m_pResponse->AddRef();
  return S_OK;
}
