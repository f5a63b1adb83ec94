// The page objects a server-side page hands to the objects it creates: the
// scripting context (given to OnStartPage) and the response the objects
// write pictures and text to. Page hosts implement them; AspBufferResponse
// is a response that keeps what is written in memory.
#pragma once

#include <string>
#include <vector>

#include "platform/com/OleDispatch.h"

// The response of one page. It is also callable by name from the page
// ("BinaryWrite", "Write", "Flush", "ContentType").
struct IAspResponse : IDispatch {
  // Appends bytes: a byte array as it is, a string as its UTF-8 bytes.
  // DISP_E_TYPEMISMATCH for anything else.
  virtual HRESULT BinaryWrite(const VARIANT& data) = 0;
  // Appends text (any value that converts to a string) as UTF-8.
  virtual HRESULT Write(const VARIANT& text) = 0;
  // Sends what is buffered.
  virtual HRESULT Flush() = 0;
  virtual HRESULT PutContentType(const std::u16string& type) = 0;
  virtual HRESULT GetContentType(std::u16string* type) = 0;
};

// The page's scripting context: the objects of the page.
struct IAspScriptingContext : IUnknown {
  // The page's response with one reference for the caller, or an error.
  virtual HRESULT GetResponse(IAspResponse** response) = 0;
};

// The member table of the response as pages call it.
const DispTable& AspResponseTable();

// A response that keeps the body in memory. Flush hands the bytes written
// since the last flush to `onFlush` when one is set; Body() is everything.
class AspBufferResponse : public IAspResponse, private DispCallee {
public:
  AspBufferResponse() = default;

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetIDOfName(const std::u16string& name, DISPID* id) override;
  HRESULT Invoke(DISPID id, WORD flags, std::vector<VARIANT>& args, VARIANT* result,
                 std::u16string* error) override;

  HRESULT BinaryWrite(const VARIANT& data) override;
  HRESULT Write(const VARIANT& text) override;
  HRESULT Flush() override;
  HRESULT PutContentType(const std::u16string& type) override;
  HRESULT GetContentType(std::u16string* type) override;

  const std::string& Body() const { return m_body; }
  int FlushCount() const { return m_flushes; }
  // Makes the next BinaryWrite calls fail with E_FAIL (for callers' error roads).
  void FailWrites(bool fail) { m_failWrites = fail; }

protected:
  virtual void OnFlush(const char* /*bytes*/, size_t /*size*/) {}
  virtual ~AspBufferResponse() = default;

private:
  HRESULT CallMember(const DispMember& member, bool put, std::vector<VARIANT>& args, VARIANT* result) override;

  std::atomic<ULONG> m_refs{1};
  std::string m_body;
  size_t m_flushed = 0;
  int m_flushes = 0;
  bool m_failWrites = false;
  std::u16string m_contentType = u"text/html";
};

// A scripting context over one response (a reference is held).
class AspBufferContext : public IAspScriptingContext {
public:
  explicit AspBufferContext(IAspResponse* response);
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetResponse(IAspResponse** response) override;

protected:
  virtual ~AspBufferContext();

private:
  std::atomic<ULONG> m_refs{1};
  IAspResponse* m_pResponse;
};
