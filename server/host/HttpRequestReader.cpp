/*
 * Turns the bytes of one connection into an HttpRequest or into the status to answer.
 * ReadHttpRequest polls the socket and hands each chunk to Feed, which gathers the head in
 * m_buffer for ParseLines to take line by line. At the blank line after the headers StartBody
 * settles the body's length, and later chunks go straight into the body. The stage only moves
 * forward, from request line to headers to body to done. Inside the parser 0 means carry on, 1 a
 * whole request and a larger number a status; ReadHttpRequest turns the 1 into 0 and adds 408 and
 * -1.
 */
#include "server/host/HttpRequestReader.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// Empty lines a client may send before its request line; they count against
// the request line's length too.
constexpr int kMaxBlankLines = 4;

// The second loop stops at b, so text of nothing but blanks gives an empty string.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

int ParseRequestLine(std::string_view line, HttpRequest* out) {
  const size_t a = line.find(' ');
  const size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
  // Exactly two spaces must divide the line: "GET /a b HTTP/1.1" has three and gets 400.
  if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos) return 400;
  out->method = line.substr(0, a);
  out->target = line.substr(a + 1, b - a - 1);
  out->version = line.substr(b + 1);
  if (out->method.empty() || out->target.empty() || out->target[0] != '/') return 400;
  // "HTTP/2.0" gives 505, while "FTP/1.0" is no HTTP version at all and gives 400.
  if (out->version.rfind("HTTP/1.", 0) != 0) return out->version.rfind("HTTP/", 0) == 0 ? 505 : 400;
  return 0;
}

int ParseHeaderLine(std::string_view line, HttpRequest* out) {
  const size_t colon = line.find(':');
  // A line that starts with a blank would continue the header before it; such folding is refused,
  // not joined.
  if (colon == std::string_view::npos || colon == 0 || line[0] == ' ' || line[0] == '\t') return 400;
  out->headers.emplace_back(std::string(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  return 0;
}

// The one length every Content-Length header (and every item of a list in
// one) gives: 0 and *length; 400 for a malformed or a second, different value.
int ContentLength(const HttpRequest& req, bool* present, unsigned long long* length) {
  *present = false;
  for (const auto& [key, value] : req.headers) {
    if (strcasecmp(key.c_str(), "Content-Length") != 0) continue;
    size_t start = 0;
    for (;;) {
      const size_t comma = value.find(',', start);
      // Without a further comma the count is npos - start, still past the end, so substr takes the
      // rest of the value.
      const std::string item = Trim(std::string_view(value).substr(start, comma - start));
      // Digits alone rule out signs, and 18 of them always fit the 64-bit number, so strtoull
      // can't overflow. "5, 5" passes as 5, but "5," fails on its empty last item.
      if (item.empty() || item.size() > 18 || item.find_first_not_of("0123456789") != std::string::npos) return 400;
      const unsigned long long n = strtoull(item.c_str(), nullptr, 10);
      if (*present && n != *length) return 400;
      *present = true;
      *length = n;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return 0;
}

// Reads what arrives into `buffer` before `deadline`: 1 on bytes, 0 on the
// client's close or an error, -2 on the time-out.
int ReadMore(int fd, std::string* buffer, Clock::time_point deadline) {
  for (;;) {
    // Worked out anew on each round, so a wait broken by a signal doesn't get its full time again.
    // Less than a whole millisecond left counts as timed out.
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
    buffer->assign(chunk, static_cast<size_t>(n));
    return 1;
  }
}

}  // namespace

const std::string* HttpRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return &value;
  return nullptr;
}

int HttpRequestParser::Feed(std::string_view bytes) {
  if (m_stage == Stage::Done) return m_result;
  if (m_stage == Stage::Body) {
    // Takes no more than is still missing: with a length of 10 and 8 bytes held, only 2 are used.
    m_request.body.append(bytes.substr(0, m_bodyLength - m_request.body.size()));
  } else {
    m_buffer.append(bytes);
    m_result = ParseLines();
  }
  // This also completes a request without a body, where both sizes are 0 as soon as the headers
  // end.
  if (!m_result && m_stage == Stage::Body && m_request.body.size() == m_bodyLength) m_result = 1;
  if (m_result) m_stage = Stage::Done;
  return m_result;
}

// Parses the whole lines in the buffer; keeps the partial last one.
int HttpRequestParser::ParseLines() {
  size_t pos = 0;
  int code = 0;
  while (!code && m_stage != Stage::Body) {
    const size_t eol = m_buffer.find('\n', pos);
    if (eol == std::string::npos) {
      const size_t partial = m_buffer.size() - pos;
      // The unfinished line is measured too, otherwise a client that never sends a line end could
      // make the buffer grow without limit.
      if (m_stage == Stage::RequestLine && m_lineBytes + partial > m_settings.maxRequestLine) code = 414;
      if (m_stage == Stage::Headers && m_headerBytes + partial > m_settings.maxHeaderBytes) code = 431;
      break;
    }
    std::string_view line(m_buffer.data() + pos, eol - pos);
    const size_t lineBytes = eol + 1 - pos;
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (m_stage == Stage::RequestLine) {
      m_lineBytes += lineBytes;
      // The extra 2 leave room for the line's own CR and LF, since m_lineBytes counts them.
      if (m_lineBytes > m_settings.maxRequestLine + 2) {
        code = 414;
      } else if (line.empty()) {
        if (++m_blankLines > kMaxBlankLines) code = 400;
      } else if (!(code = ParseRequestLine(line, &m_request))) {
        m_stage = Stage::Headers;
      }
      continue;
    }
    m_headerBytes += line.size() + 2;
    if (m_headerBytes > m_settings.maxHeaderBytes) {
      code = 431;
    } else if (line.empty()) {
      // The bytes behind the blank line already belong to the body; they are copied before
      // StartBody, which cuts them to the stated length.
      m_request.body.assign(m_buffer, pos, std::string::npos);
      code = StartBody();
    } else if (++m_headerCount > m_settings.maxHeaderCount) {
      code = 431;
    } else {
      code = ParseHeaderLine(line, &m_request);
    }
  }
  m_buffer.erase(0, pos);
  // What is left was copied into the body above, so keeping it here would only hold it twice.
  if (m_stage == Stage::Body) m_buffer.clear();
  return code;
}

// The headers are whole: the body's length, with what came after them so far.
int HttpRequestParser::StartBody() {
  // Leaving the header stage is also what ends the loop in ParseLines.
  m_stage = Stage::Body;
  if (m_request.Header("Transfer-Encoding")) return 411;
  bool present = false;
  unsigned long long length = 0;
  if (const int code = ContentLength(m_request, &present, &length)) return code;
  // Without a Content-Length header the length is still 0, which means no body.
  if (length > m_settings.maxBody) return 413;
  m_bodyLength = static_cast<size_t>(length);
  if (m_request.body.size() > m_bodyLength) m_request.body.resize(m_bodyLength);
  return 0;
}

int ReadHttpRequest(int fd, const HostSettings& s, HttpRequest* out) {
  // Fixed once for the whole request, so a client sending a byte at a time can't extend it.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(s.ioTimeoutMs);
  HttpRequestParser parser(s);
  std::string chunk;
  int code = 0;
  while (!code) {
    const int got = ReadMore(fd, &chunk, deadline);
    if (got == -2) code = 408;
    else if (got == 0) code = -1;
    else code = parser.Feed(chunk);
  }
  *out = std::move(parser.Request());
  // When the code isn't 1, *out holds just the parts that were parsed before the failure.
  return code == 1 ? 0 : code;
}
