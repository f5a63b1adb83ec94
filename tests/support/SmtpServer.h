// A real SMTP server for the mail tests: aiosmtpd (Debian's python3-aiosmtpd)
// on a free loopback port, stopped when the fixture goes. It logs the
// envelope commands, keeps every message as received and reads it back with
// Python's own mail parser (email.policy.default), so that a test judges
// what a mail reader would show. LateServer: a scripted server of the test's
// own thread whose every answer comes late.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "support/ChildProcess.h"

namespace testsmtp {

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Message n (from 1) is kept in folder "message-n":
// - raw.eml: the message as the server received it (dots taken off);
// - headers.txt: "Name: value" a line, values decoded (encoded words read);
// - charset.txt: the body's declared charset, lower case;
// - body.txt: the body as text decoded in that charset, in UTF-8;
// - defects.txt: the parser's complaints, one class name a line;
// - date.txt: the Date header as the parser reads it (ISO 8601), or empty.
class Server {
public:
  explicit Server(const std::filesystem::path& folder) : m_folder(folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "smtpd.py") << R"(import email, email.policy, os, sys, time
from aiosmtpd.controller import Controller
port, folder = int(sys.argv[1]), sys.argv[2]
log = open(os.path.join(folder, 'dialogue.txt'), 'w')
count = 0
def note(line):
    log.write(line + '\n'); log.flush()
def write(path, text):
    with open(path, 'w', encoding='utf-8', newline='') as f:
        f.write(text)
class Handler:
    async def handle_HELO(self, server, session, envelope, hostname):
        session.host_name = hostname
        note('HELO ' + hostname)
        return '250 ' + server.hostname
    async def handle_MAIL(self, server, session, envelope, address, options):
        envelope.mail_from = address
        note('MAIL ' + ' '.join([address] + options))
        return '250 OK'
    async def handle_RCPT(self, server, session, envelope, address, options):
        envelope.rcpt_tos.append(address)
        note('RCPT ' + ' '.join([address] + options))
        return '250 OK'
    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        d = os.path.join(folder, 'message-%d' % count)
        os.mkdir(d)
        raw = envelope.original_content
        open(os.path.join(d, 'raw.eml'), 'wb').write(raw)
        m = email.message_from_bytes(raw, policy=email.policy.default)
        write(os.path.join(d, 'headers.txt'), ''.join(k + ': ' + str(v) + '\n' for k, v in m.items()))
        write(os.path.join(d, 'charset.txt'), m.get_content_charset() or '')
        write(os.path.join(d, 'body.txt'), m.get_content())
        write(os.path.join(d, 'defects.txt'), ''.join(type(x).__name__ + '\n' for x in m.defects))
        date = m['Date']
        write(os.path.join(d, 'date.txt'), date.datetime.isoformat() if date is not None and date.datetime else '')
        note('DATA')
        return '250 Message accepted'
controller = Controller(Handler(), hostname='127.0.0.1', port=port)
controller.start()
open(os.path.join(folder, 'ready'), 'w').close()
while True:
    time.sleep(1)
)";
    std::vector<int> ports;
    m_child = testproc::StartOnFreePorts(
        ports, 1,
        [&](const std::vector<int>& free) {
          return std::make_unique<testproc::Child>(
              std::vector<std::string>{"/usr/bin/python3", (folder / "smtpd.py").string(), std::to_string(free[0]),
                                       folder.string()},
              folder / "smtpd.log");
        },
        {folder / "smtpd.log"});
    if (!m_child) return;
    port = ports[0];
    for (int i = 0; i < 200 && m_child->Running() && !std::filesystem::exists(folder / "ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  int port = 0;

  // Whether the server runs; when not, Log() says why (aiosmtpd missing:
  // scripts/install-deps.sh installs it).
  bool Ready() const { return std::filesystem::exists(m_folder / "ready"); }
  std::string Log() const { return Slurp(m_folder / "smtpd.log"); }
  // The envelope commands of every session: "HELO h\nMAIL a\nRCPT b\nDATA\n".
  std::string Dialogue() const { return Slurp(m_folder / "dialogue.txt"); }
  std::string Message(int n, const char* part) const {
    return Slurp(m_folder / ("message-" + std::to_string(n)) / part);
  }
  int MessageCount() const {
    int n = 0;
    while (std::filesystem::exists(m_folder / ("message-" + std::to_string(n + 1)))) ++n;
    return n;
  }

private:
  std::filesystem::path m_folder;
  std::unique_ptr<testproc::Child> m_child;
};

// A socket listening on a free loopback port (`port` set); -1 on failure.
inline int ListenOnLoopback(int* port, int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  ::listen(fd, backlog);
  return fd;
}

// The next connection of `listen`, or -1 once `stop` is set first.
inline int AcceptUnless(int listen, const std::atomic<bool>& stop) {
  pollfd p{listen, POLLIN, 0};
  while (!stop && ::poll(&p, 1, 100) == 0) {
  }
  return stop ? -1 : ::accept(listen, nullptr, nullptr);
}

// A server that answers the greeting and every command `lateMs` after it
// was due, and notes whether the client went before an answer was sent.
class LateServer {
public:
  explicit LateServer(int lateMs) : m_lateMs(lateMs) {
    m_listen = ListenOnLoopback(&port, 4);
    m_thread = std::thread([this] { Serve(); });
  }
  ~LateServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listen);
  }
  // Waits for the session to end; whether the client left before the
  // server's next answer was due (it did not wait for it).
  bool ClientLeftEarly() {
    if (m_thread.joinable()) m_thread.join();
    return m_leftEarly;
  }
  int answers = 0;  // answers sent, read after ClientLeftEarly()
  int port = 0;

private:
  // Waits `ms` or until the client closes; false when it closed.
  bool Linger(int fd, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stop && std::chrono::steady_clock::now() < until) {
      pollfd c{fd, POLLIN, 0};
      if (::poll(&c, 1, 50) > 0) {
        char byte;
        if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;
        // A command arrived early: read it, it is answered in turn.
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        m_pending.append(buffer, static_cast<size_t>(n));
      }
    }
    return true;
  }
  void Serve() {
    const int fd = AcceptUnless(m_listen, m_stop);
    if (fd < 0) return;
    const char* replies[] = {"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 ok\r\n", "221 bye\r\n"};
    for (const char* reply : replies) {
      if (answers > 0) {  // the command first (or the whole message)
        const char* end = answers == 5 ? "\r\n.\r\n" : "\r\n";
        while (!m_stop && m_pending.find(end) == std::string::npos)
          if (!Linger(fd, 50)) {
            m_leftEarly = true;
            ::close(fd);
            return;
          }
        m_pending.erase(0, m_pending.find(end) + strlen(end));
      }
      if (!Linger(fd, m_lateMs)) {
        m_leftEarly = true;
        break;
      }
      if (m_stop) break;
      ::send(fd, reply, strlen(reply), MSG_NOSIGNAL);
      ++answers;
    }
    ::close(fd);
  }
  int m_lateMs;
  int m_listen = -1;
  std::atomic<bool> m_stop{false};
  bool m_leftEarly = false;
  std::string m_pending;
  std::thread m_thread;
};

}  // namespace testsmtp
