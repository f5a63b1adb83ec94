#include "platform/asp/AspResponse.h"

#include "platform/win/WinUtf8.h"

AspResponse::AspResponse(Sink sink) : m_sink(std::move(sink)) {}

// Counts `bytes` into the answer, or refuses them at the limit.
bool AspResponse::Take(size_t bytes) {
  if (m_overflowed || bytes > m_limit - m_written) return m_overflowed = true, false;
  m_written += bytes;
  return true;
}

bool AspResponse::Write(std::u16string_view text) {
  // Every UTF-16 unit is at least one byte of UTF-8: a text with more units
  // than the bytes left is refused before it is converted.
  if (m_overflowed || text.size() > m_limit - m_written) return m_overflowed = true, false;
  const std::string bytes = WinUtf8FromU16(text);
  if (!Take(bytes.size())) return false;
  m_pending += bytes;
  return true;
}

bool AspResponse::WriteBytes(std::string_view bytes) {
  if (!Take(bytes.size())) return false;
  m_pending.append(bytes);
  return true;
}

HRESULT AspResponse::BinaryWrite(const VARIANT& data) {
  if (data.vt == VT_BSTR) {
    std::string bytes;
    bytes.reserve(data.bstrVal.size());
    for (char16_t unit : data.bstrVal) {
      if (unit > 0xFF) return DISP_E_TYPEMISMATCH;
      bytes += static_cast<char>(unit);
    }
    return WriteBytes(bytes) ? S_OK : E_OUTOFMEMORY;
  }
  if (data.vt != (VT_ARRAY | VT_UI1) || !data.parray || SafeArrayGetDim(data.parray) != 1)
    return DISP_E_TYPEMISMATCH;
  const ULONG count = data.parray->rgsabound[0].cElements;
  void* bytes = nullptr;
  if (FAILED(SafeArrayAccessData(data.parray, &bytes))) return E_FAIL;
  const bool taken = WriteBytes(std::string_view(static_cast<const char*>(bytes), count));
  SafeArrayUnaccessData(data.parray);
  return taken ? S_OK : E_OUTOFMEMORY;
}

void AspResponse::Flush() {
  if (!m_sink) return;
  m_flushed = true;
  if (m_pending.empty()) return;
  m_sink(m_pending);
  m_pending.clear();
}
