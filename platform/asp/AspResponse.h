// The response object a page writes to: text, bytes, the content type, and
// Flush, which hands what was written so far to the host's sink. The bytes
// of one answer, flushed or not, stay within a limit: a write that would
// pass it writes nothing and marks the answer as overflowed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/com/OleVariant.h"

class AspResponse {
public:
  // Receives the bytes of each flush in order; may be empty (bytes are kept).
  using Sink = std::function<void(std::string_view bytes)>;

  explicit AspResponse(Sink sink = {});

  // Text goes out as UTF-8. False (nothing written) past the limit.
  bool Write(std::u16string_view text);
  bool WriteBytes(std::string_view bytes);
  // A byte array (VT_ARRAY | VT_UI1, one dimension) or a string whose units
  // are each one byte (0..255), as a script holds binary data; anything else
  // (or a unit above 255) gives DISP_E_TYPEMISMATCH and writes nothing;
  // past the limit, E_OUTOFMEMORY.
  HRESULT BinaryWrite(const VARIANT& data);
  // Sends what was written since the last flush to the sink.
  void Flush();

  const std::u16string& ContentType() const { return m_contentType; }
  void SetContentType(std::u16string type) { m_contentType = std::move(type); }

  // Bytes written and not flushed yet.
  const std::string& Pending() const { return m_pending; }
  // Whether anything was flushed to the sink.
  bool Flushed() const { return m_flushed; }

  // The most bytes one answer may hold (none by default).
  void SetLimit(size_t bytes) { m_limit = bytes; }
  size_t Limit() const { return m_limit; }
  // Whether a write was refused at the limit.
  bool Overflowed() const { return m_overflowed; }

private:
  Sink m_sink;
  std::string m_pending;
  std::u16string m_contentType = u"text/html";
  bool m_flushed = false;
  size_t m_written = 0;  // every byte taken, flushed or pending
  size_t m_limit = static_cast<size_t>(-1);
  bool m_overflowed = false;

  bool Take(size_t bytes);
};
