// Reads one HTTP/1.x request within the host's limits: a request line (after
// at most a few empty lines), header lines and a body of Content-Length
// bytes. The parser takes bytes as they arrive, so an event loop can read
// many connections at once; ReadHttpRequest reads one socket to the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/host/HostSettings.h"

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of a header (name compared without regard to case), or null.
  const std::string* Header(const std::string& name) const;
};

// Statuses of a request that cannot be served: 400 malformed (also two
// different Content-Length values), 408 too slow, 411 a body without a
// length, 413 body too large, 414 request line too long, 431 headers too
// large or too many, 505 not HTTP/1.x.
class HttpRequestParser {
public:
  explicit HttpRequestParser(const HostSettings& settings) : m_settings(settings) {}

  // Takes the next bytes from the client: 0 while more are needed, 1 once
  // the request is whole (bytes after it are ignored), or the status to
  // answer. After 1 or a status, further bytes change nothing.
  int Feed(std::string_view bytes);
  HttpRequest& Request() { return m_request; }

private:
  enum class Stage { RequestLine, Headers, Body, Done };
  int ParseLines();
  int StartBody();

  const HostSettings& m_settings;
  HttpRequest m_request;
  Stage m_stage = Stage::RequestLine;
  int m_result = 0;
  std::string m_buffer;       // bytes of the request line and headers not parsed yet
  size_t m_lineBytes = 0;     // empty lines before the request line, then the line itself
  int m_blankLines = 0;
  size_t m_headerBytes = 0;
  size_t m_headerCount = 0;
  size_t m_bodyLength = 0;
};

// The request, 0; or the status to answer (see HttpRequestParser); -1 when
// the client went away. The whole request must arrive within the settings'
// time-out.
int ReadHttpRequest(int fd, const HostSettings& settings, HttpRequest* out);
