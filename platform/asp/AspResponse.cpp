#include "platform/asp/AspResponse.h"

#include "platform/win/WinUtf8.h"

AspResponse::AspResponse(Sink sink) : m_sink(std::move(sink)) {}

void AspResponse::Write(std::u16string_view text) { m_pending += WinUtf8FromU16(text); }

void AspResponse::WriteBytes(std::string_view bytes) { m_pending.append(bytes); }

HRESULT AspResponse::BinaryWrite(const VARIANT& data) {
  if (data.vt == VT_BSTR) {
    std::string bytes;
    bytes.reserve(data.bstrVal.size());
    for (char16_t unit : data.bstrVal) {
      if (unit > 0xFF) return DISP_E_TYPEMISMATCH;
      bytes += static_cast<char>(unit);
    }
    m_pending += bytes;
    return S_OK;
  }
  if (data.vt != (VT_ARRAY | VT_UI1) || !data.parray || SafeArrayGetDim(data.parray) != 1)
    return DISP_E_TYPEMISMATCH;
  const ULONG count = data.parray->rgsabound[0].cElements;
  void* bytes = nullptr;
  if (FAILED(SafeArrayAccessData(data.parray, &bytes))) return E_FAIL;
  m_pending.append(static_cast<const char*>(bytes), count);
  SafeArrayUnaccessData(data.parray);
  return S_OK;
}

void AspResponse::Flush() {
  if (!m_sink) return;
  m_flushed = true;
  if (m_pending.empty()) return;
  m_sink(m_pending);
  m_pending.clear();
}
