// Reads one HTTP/1.x request from a connected socket within the host's
// limits: a request line, header lines and a body of Content-Length bytes.
#pragma once

#include <string>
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

// The request, 0; or the status to answer: 400 malformed, 408 too slow, 411
// a body without a length, 413 body too large, 414 request line too long,
// 431 headers too large, 505 not HTTP/1.x; -1 when the client went away.
int ReadHttpRequest(int fd, const HostSettings& settings, HttpRequest* out);
