// A small HTTP/1.0 server for GET requests: files below a document root,
// numbered commands for the host through the path "/@@@command@@@<n>", and
// two extension points for subclasses (marked and dynamic requests), off in
// this class. Responses name the server "Ondrivelia/7S".
//
// The file road is guarded: after decoding, a path with a NUL, a ".."
// component or an absolute escape is not found; the resolved file must lie
// below the root (symbolic links included), is opened read-only without
// following a link in its last name, and may not exceed "SockServer"
// MaxFileMB (default 256). A request line over 8 KiB or header lines over
// 16 KiB close the connection with a log line.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "net/sockserver/CGenericServer.h"
#include "net/sockserver/PostedCalls.h"

// Decodes %XX escapes; each pass restarts at the beginning, so "%2541" becomes "A".
std::string HttpUrlDecode(std::string text);
// '0'-'9', 'A'-'F', 'a'-'f' as 0-15; any other character 0.
int HttpHexDigit(char c);
// The content type of a lower-case extension; empty when the table has none.
const char* HttpContentType(const std::string& extension);

class CHTTPServer : public CGenericServer {
public:
  CHTTPServer();
  ~CHTTPServer() override;

  // Root and default document are copied (one trailing '\' or '/' of the
  // root dropped), then the server runs.
  int Start(const std::string& root, const std::string& defaultDocument, int port, int clientTimeoutMs);
  // The root and default document alone (requests may then be handled without listening).
  void SetDocumentRoot(const std::string& root, const std::string& defaultDocument);
  // Receives the number of every command request, on a thread of its own.
  void SetCommandSink(std::function<void(int)> sink);
  void FlushCommands() { m_posted.Flush(); }

  int IsRequestComplete(const std::string& text);
  int HandleRequest(const std::string& request, ServerBuffer& reply, int& keepAlive, const std::string& address);

protected:
  int IsTextComplete(const std::string& text) override { return IsRequestComplete(text); }
  int HandleText(const std::string& request, ServerBuffer& reply, int& keepAlive,
                 const std::string& address) override {
    return HandleRequest(request, reply, keepAlive, address);
  }
  virtual int UsesMarkedRequests() { return 0; }
  virtual int OnMarkedRequest(const std::string& /*text*/, int& /*keepAlive*/, ServerBuffer& /*reply*/) { return 0; }
  virtual int UsesDynamicRequests() { return 0; }
  virtual int OnDynamicRequest(const std::string& /*path*/, int& /*keepAlive*/, ServerBuffer& /*body*/,
                               const std::string& /*address*/) {
    return 0;
  }

private:
  // The file's bytes when the decoded path leads to a file that may be served.
  bool ReadServedFile(const std::string& path, std::string& body);

  std::mutex m_rootLock;  // the root, default document and cap
  std::string m_root;
  std::string m_defaultDocument;
  int64_t m_maxFileBytes = 0;
  std::mutex m_sinkLock;
  std::function<void(int)> m_commandSink;
  PostedCalls m_posted;
};
