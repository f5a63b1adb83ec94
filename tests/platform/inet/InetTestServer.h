// A small HTTP server on 127.0.0.1 for tests: fixed answers by path.
//   /ok -> 200 "hello"; /missing -> 404; /empty -> 200 with no body;
//   /hang -> never answers; /big -> 200 with 1 MiB; /redirect -> 302 to /ok;
//   /loop -> 302 to itself. A handler's reply may go on in timed pieces.
// Given a handler, it answers every request (method, target, headers and
// body as received) with what the handler returns instead; "/hang" still
// never answers. Requests are served one at a time on the server's thread.
// InetTestCountingListener counts the connections a port is reached by.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct InetTestRequest {
  std::string method;   // "GET", "POST", ...
  std::string target;   // path and query as sent
  std::string headers;  // the header lines, CR LF ended
  std::string body;
};

struct InetTestReply {
  std::string status = "200 OK";
  std::string body;
  std::string extraHeaders;  // "Name: value\r\n" lines
  bool sendLength = true;    // false: no Content-Length; closing the connection ends the body
  // After the body: further pieces, one a call, each sent pieceGapMs after
  // the one before, until a piece is empty, the client goes or the server
  // stops (a slow peer, an endless body).
  std::function<std::string()> more;
  int pieceGapMs = 0;
};

// A slow peer: 200 at once, then its body at 2 bytes a second for as long as
// the client stays.
inline InetTestReply InetTestTrickle(const InetTestRequest&) {
  InetTestReply reply;
  reply.sendLength = false;
  reply.body = "tr";
  reply.more = [] { return std::string("ic"); };
  reply.pieceGapMs = 1000;
  return reply;
}

// A body that never ends: 1 MiB pieces without a length.
inline InetTestReply InetTestEndless(const InetTestRequest&) {
  InetTestReply reply;
  reply.sendLength = false;
  reply.more = [] { return std::string(1 << 20, 'e'); };
  return reply;
}

// The first and last byte of a request's "Range: bytes=a-b" header; false
// when it has none or it does not lie within a file of `size` bytes.
inline bool InetTestByteRange(const InetTestRequest& r, size_t size, unsigned long long* a, unsigned long long* b) {
  const size_t at = r.headers.find("Range: bytes=");
  return at != std::string::npos && std::sscanf(r.headers.c_str() + at, "Range: bytes=%llu-%llu", a, b) == 2 &&
         *a <= *b && *b < size;
}

// A listening socket on a free port of 127.0.0.1, the port in *port.
inline int InetTestListen(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  ::listen(fd, 16);
  return fd;
}

class InetTestServer {
public:
  using Handler = std::function<InetTestReply(const InetTestRequest&)>;

  explicit InetTestServer(Handler handler = nullptr) : m_handler(std::move(handler)) {
    m_listen = InetTestListen(&m_port);
    m_thread = std::thread([this] { Loop(); });
  }
  ~InetTestServer() {
    m_stop = true;
    m_thread.join();
    for (int fd : m_held) ::close(fd);
    ::close(m_listen);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  int Port() const { return m_port; }

private:
  void Loop() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept(m_listen, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 1000) <= 0) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      size_t sp = request.find(' ');
      std::string path = sp == std::string::npos ? "" : request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
      if (path == "/hang") {
        m_held.push_back(fd);
        continue;
      }
      std::string body, status = "200 OK", extra;
      bool sendLength = true;
      std::function<std::string()> more;
      int gapMs = 0;
      if (m_handler) {
        InetTestReply reply = m_handler(ParseRequest(fd, request, sp, path));
        status = reply.status;
        body = reply.body;
        extra = reply.extraHeaders;
        sendLength = reply.sendLength;
        more = std::move(reply.more);
        gapMs = reply.pieceGapMs;
      } else if (path == "/ok") body = "hello";
      else if (path == "/empty") body = "";
      else if (path == "/big") body.assign(1 << 20, 'b');
      else if (path == "/redirect") { status = "302 Found"; extra = "Location: /ok\r\n"; }
      else if (path == "/loop") { status = "302 Found"; extra = "Location: /loop\r\n"; }
      else { status = "404 Not Found"; body = "no such page"; }
      std::string reply = "HTTP/1.1 " + status + "\r\n" +
                          (sendLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") +
                          "Connection: close\r\n" + extra + "\r\n" + body;
      bool open = SendAll(fd, reply);
      while (open && more && !m_stop) {
        if (!Waits(fd, gapMs)) break;
        const std::string piece = more();
        if (piece.empty()) break;
        open = SendAll(fd, piece);
      }
      ::close(fd);
    }
  }

  // Waits ms while the client stays; false once it has gone or the server stops.
  bool Waits(int fd, int ms) {
    for (int waited = 0; waited < ms && !m_stop; waited += 10) {
      pollfd q{fd, POLLRDHUP, 0};
      if (::poll(&q, 1, 10) > 0 && (q.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
    }
    return !m_stop;
  }

  // False once the client has gone (or stopped reading while the server stops).
  bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      pollfd q{fd, POLLOUT, 0};
      if (::poll(&q, 1, 50) == 0) {
        if (m_stop) return false;
        continue;
      }
      // A client that stops reading (a size cap, a time-out) closes its end:
      // no SIGPIPE for the test program.
      ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // The request line, headers and the body of Content-Length bytes (at most 16 MiB).
  static InetTestRequest ParseRequest(int fd, std::string& raw, size_t sp, const std::string& path) {
    InetTestRequest r;
    r.method = sp == std::string::npos ? "" : raw.substr(0, sp);
    r.target = path;
    const size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) return r;
    const size_t firstLine = raw.find("\r\n");
    r.headers = raw.substr(firstLine + 2, headEnd + 2 - (firstLine + 2));
    size_t length = 0;
    for (size_t pos = 0; pos < r.headers.size();) {
      size_t end = r.headers.find("\r\n", pos);
      std::string line = r.headers.substr(pos, end - pos);
      std::string lower = line;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (lower.rfind("content-length:", 0) == 0) length = std::strtoul(line.c_str() + 15, nullptr, 10);
      pos = end + 2;
    }
    if (length > (16u << 20)) length = 16u << 20;
    r.body = raw.substr(headEnd + 4);
    char buf[4096];
    while (r.body.size() < length) {
      pollfd q{fd, POLLIN, 0};
      if (::poll(&q, 1, 1000) <= 0) break;
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      r.body.append(buf, static_cast<size_t>(n));
    }
    if (r.body.size() > length) r.body.resize(length);
    return r;
  }

  Handler m_handler;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::vector<int> m_held;
  std::thread m_thread;
};

// A loopback listener that only counts the connections made to it (each is
// accepted and closed at once): a port no client may reach.
class InetTestCountingListener {
public:
  InetTestCountingListener() {
    m_listen = InetTestListen(&m_port);
    m_thread = std::thread([this] {
      while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) continue;
        ++m_accepted;
        ::close(fd);
      }
    });
  }
  ~InetTestCountingListener() {
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
  }
  int Port() const { return m_port; }
  // The connections accepted so far, after those already queued are taken.
  int Accepted() const {
    for (int i = 0; i < 10; ++i) {
      pollfd p{m_listen, POLLIN, 0};
      if (::poll(&p, 1, 20) == 0) break;
    }
    return m_accepted;
  }

private:
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_accepted{0};
  std::thread m_thread;
};
