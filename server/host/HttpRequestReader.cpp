#include "server/host/HttpRequestReader.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// Reads what arrives into `buffer` before `deadline`: 1 on bytes, 0 on the
// client's close or an error, -2 on the time-out.
int ReadMore(int fd, std::string* buffer, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return -2;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return 0;
    if (ready == 0) return -2;
    char chunk[4096];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    buffer->append(chunk, static_cast<size_t>(n));
    return 1;
  }
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

int ParseRequestLine(const std::string& line, HttpRequest* out) {
  const size_t a = line.find(' ');
  const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
  if (b == std::string::npos || line.find(' ', b + 1) != std::string::npos) return 400;
  out->method = line.substr(0, a);
  out->target = line.substr(a + 1, b - a - 1);
  out->version = line.substr(b + 1);
  if (out->method.empty() || out->target.empty() || out->target[0] != '/') return 400;
  if (out->version.rfind("HTTP/1.", 0) != 0) return out->version.rfind("HTTP/", 0) == 0 ? 505 : 400;
  return 0;
}

int ParseHeaderLine(const std::string& line, HttpRequest* out) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0 || line[0] == ' ' || line[0] == '\t') return 400;
  out->headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
  return 0;
}

// The body's length from the headers: 0 and *length, or a status.
int BodyLength(const HttpRequest& req, const HostSettings& s, size_t* length) {
  *length = 0;
  if (req.Header("Transfer-Encoding")) return 411;
  const std::string* value = req.Header("Content-Length");
  if (!value) return 0;
  if (value->empty() || value->size() > 18 || value->find_first_not_of("0123456789") != std::string::npos) return 400;
  const unsigned long long n = strtoull(value->c_str(), nullptr, 10);
  if (n > s.maxBody) return 413;
  *length = static_cast<size_t>(n);
  return 0;
}

}  // namespace

const std::string* HttpRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return &value;
  return nullptr;
}

int ReadHttpRequest(int fd, const HostSettings& s, HttpRequest* out) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(s.ioTimeoutMs);
  std::string buffer;
  size_t pos = 0;           // start of the line being read
  bool requestLine = true;  // the first line is the request line
  size_t headerBytes = 0;
  for (;;) {
    const size_t eol = buffer.find('\n', pos);
    if (eol == std::string::npos) {
      const size_t partial = buffer.size() - pos;
      if (requestLine && partial > s.maxRequestLine) return 414;
      if (!requestLine && headerBytes + partial > s.maxHeaderBytes) return 431;
      const int got = ReadMore(fd, &buffer, deadline);
      if (got == -2) return 408;
      if (got == 0) return -1;
      continue;
    }
    std::string line = buffer.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (requestLine) {
      if (line.size() > s.maxRequestLine) return 414;
      if (line.empty() && out->method.empty()) continue;  // a stray blank line before the request
      if (const int code = ParseRequestLine(line, out)) return code;
      requestLine = false;
      continue;
    }
    headerBytes += line.size() + 2;
    if (headerBytes > s.maxHeaderBytes) return 431;
    if (line.empty()) break;
    if (const int code = ParseHeaderLine(line, out)) return code;
  }
  size_t length = 0;
  if (const int code = BodyLength(*out, s, &length)) return code;
  out->body = buffer.substr(pos);
  while (out->body.size() < length) {
    const int got = ReadMore(fd, &out->body, deadline);
    if (got == -2) return 408;
    if (got == 0) return -1;
  }
  out->body.resize(length);
  return 0;
}
