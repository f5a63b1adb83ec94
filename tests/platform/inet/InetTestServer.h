// A small HTTP server on 127.0.0.1 for tests: fixed answers by path.
//   /ok -> 200 "hello"; /missing -> 404; /empty -> 200 with no body;
//   /hang -> never answers; /big -> 200 with 1 MiB; /redirect -> 302 to /ok;
//   /loop -> 302 to itself.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class InetTestServer {
public:
  InetTestServer() {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    ::listen(m_listen, 16);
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
      if (path == "/ok") body = "hello";
      else if (path == "/empty") body = "";
      else if (path == "/big") body.assign(1 << 20, 'b');
      else if (path == "/redirect") { status = "302 Found"; extra = "Location: /ok\r\n"; }
      else if (path == "/loop") { status = "302 Found"; extra = "Location: /loop\r\n"; }
      else { status = "404 Not Found"; body = "no such page"; }
      std::string reply = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nConnection: close\r\n" + extra + "\r\n" + body;
      size_t done = 0;
      while (done < reply.size()) {
        ssize_t n = ::write(fd, reply.data() + done, reply.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::close(fd);
    }
  }

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::vector<int> m_held;
  std::thread m_thread;
};
