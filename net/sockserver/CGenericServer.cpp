/*
 * Runs a TCP server that gives each connection its own thread. Run opens the listening socket and
 * starts two threads: one accepts and filters peers, the other joins connection threads that have
 * ended. A ClientThread gathers a request until the completeness check accepts it, lets the
 * handler fill a reply, and sends that before it reads again. The threads all poll one shutdown
 * event, which is written but not read here, so it stays signalled and wakes every one of them.
 * m_clientLock guards the thread and socket lists, m_finishedLock the threads waiting to be
 * joined; where both are held, the client lock comes first.
 */
#include "net/sockserver/CGenericServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "util/HxConf.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"

namespace {

constexpr size_t kReceivePiece = 100000;
constexpr size_t kSendPiece = 200000;

bool ParseAddress(const std::string& text, uint32_t& out) {
  in_addr a{};
  if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  out = ntohl(a.s_addr);
  return true;
}

void AddAtomic(std::atomic<double>& to, double value) {
  // A failed exchange loads the current value into `old`, so the sum is redone from it: two
  // threads adding 2 and 3 to 10 end at 15 in either order.
  double old = to.load();
  while (!to.compare_exchange_weak(old, old + value)) {
  }
}

}  // namespace

int64_t GenericRequestCap() {
  const int64_t mb = HxConfGetInt64(u"SockServer", u"MaxPacketMB", 256);
  // Held to 2047 MB because packet totals are 32-bit: 2047 << 20 is 2,146,435,072 and still fits,
  // 2048 << 20 would not. Zero or a negative setting gives 256 MB.
  return std::clamp<int64_t>(mb > 0 ? mb : 256, 1, 2047) << 20;
}

int GenericPeerAllowed(int filter, const std::string& address) {
  if (filter == 0) return 1;
  uint32_t a = 0;
  if (!ParseAddress(address, a)) return 0;
  if (a == 0x7F000001u) return 1;
  if (filter >= 2) return 0;
  if ((a >> 24) == 10) return 1;
  if ((a >> 20) == (0xAC100000u >> 20)) return 1;  // 172.16.0.0/12
  if ((a >> 16) == 0xC0A8u) return 1;              // 192.168.0.0/16
  return 0;
}

CGenericServer::CGenericServer() : m_requestCap(GenericRequestCap()) {}

CGenericServer::~CGenericServer() {
  if (m_running) Shutdown();
}

int CGenericServer::LogEvent(const char16_t* message, const char16_t* where, int code) {
  if (!message || !*message) return 0;
  std::lock_guard<std::mutex> guard(m_logLock);
  HxLogPrint(u"%s %s [%d]", message, where ? where : u"", code);
  return 1;
}

long CGenericServer::SendPiece(int socket, const uint8_t* bytes, size_t size) {
  return static_cast<long>(::send(socket, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}

bool CGenericServer::ShutdownSignalled() const {
  pollfd p{m_shutdownEvent, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

int CGenericServer::Run(int port, int clientTimeoutMs) {
  if (m_running) {
    LogEvent(u"Server already running.", u"Run", errno);
    return 0;
  }
  m_clientTimeout = std::max(0, clientTimeoutMs);
  m_requestCap = GenericRequestCap();
  m_accepted = 0;
  m_kbSent = 0;
  m_kbReceived = 0;
  const std::string bind = HxUtf8FromU16(HxConfGetString(u"SockServer", u"BindAddress", u"127.0.0.1"));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, bind.c_str(), &addr.sin_addr) != 1) {
    LogEvent(u"bind(...) failure, bad BindAddress", u"Run", 0);
    return 0;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    LogEvent(u"socket(...) failure", u"Run", errno);
    return 0;
  }
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    LogEvent(u"bind(...) failure", u"Run", errno);
    ::close(fd);
    return 0;
  }
  if (::listen(fd, SOMAXCONN) != 0) {
    LogEvent(u"listen(...) failure", u"Run", errno);
    ::close(fd);
    return 0;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_shutdownEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_shutdownEvent < 0) {
    LogEvent(u"eventfd(...) failure for ShutdownEvent", u"Run", errno);
    ::close(fd);
    return 0;
  }
  // Set before the thread starts, as AcceptThread polls m_listen from its first turn and closes it
  // when it ends.
  m_listen = fd;
  try {
    m_accept = std::thread(&CGenericServer::AcceptThread, this);
  } catch (...) {
    LogEvent(u"std::thread(...) failure, for Launch Thread", u"Run", errno);
    ::close(m_listen);
    ::close(m_shutdownEvent);
    m_listen = m_shutdownEvent = -1;
    return 0;
  }
  try {
    m_helper = std::thread(&CGenericServer::HelperThread, this);
  } catch (...) {
    LogEvent(u"std::thread(...) failure, for Helper Thread", u"Run", errno);
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(m_shutdownEvent, &one, sizeof one);
    // Joined before the event is closed, because the accept thread polls it. That thread has
    // closed m_listen itself by then, so only the event is left to release.
    m_accept.join();
    ::close(m_shutdownEvent);
    m_shutdownEvent = -1;
    return 0;
  }
  // Set last, since Shutdown joins both threads and therefore must act only on a server where both
  // were started.
  m_running = true;
  return 1;
}

void CGenericServer::AcceptThread() {
  for (;;) {
    pollfd p[2] = {{m_shutdownEvent, POLLIN, 0}, {m_listen, POLLIN, 0}};
    const int rc = ::poll(p, 2, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      LogEvent(u"poll(...) failure", u"AcceptThread", errno);
      break;
    }
    if (p[0].revents) break;
    if (!(p[1].revents & POLLIN)) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int s = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (s < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) continue;
      LogEvent(u"accept(...) failure", u"AcceptThread", errno);
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors for now: wait a little rather than stop accepting.
        pollfd w{m_shutdownEvent, POLLIN, 0};
        // The connection that found no descriptor stays queued and keeps m_listen readable, so
        // without this pause the loop would spin. Waiting on the event lets a shutdown cut the 100
        // ms short.
        if (::poll(&w, 1, 100) > 0) break;
        continue;
      }
      break;
    }
    const uint32_t a = ntohl(peer.sin_addr.s_addr);
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
    const std::string address = text;
    if (!GenericPeerAllowed(m_peerFilter, address)) {
      const std::u16string where = HxU16FromAscii(address);
      if (m_peerFilter >= 2)
        LogEvent(u"localhost以外からの要求拒絶", where.c_str(), 0);
      else
        LogEvent(u"ローカルIPでないアドレスからの要求拒絶", where.c_str(), 0);
      ::close(s);
      continue;
    }
    AddClient(s, address, peer.sin_port);
  }
  ::close(m_listen);
  m_listen = -1;
}

void CGenericServer::AddClient(int socket, const std::string& address, int port) {
  OnConnect(address, port);
  ++m_accepted;
  std::lock_guard<std::mutex> guard(m_clientLock);
  // Threads are filed under a running number, as the system reuses socket numbers. The lock is
  // held across the start, so a client that ends at once waits in RemoveClient until its entry and
  // socket are in the lists.
  const uint64_t id = m_nextId++;
  try {
    m_threads.emplace(id, std::thread(&CGenericServer::ClientThread, this, socket, address, port, id));
    m_sockets.insert(socket);
  } catch (...) {
    LogEvent(u"std::thread(...) failure", u"AddClient", errno);
    ::close(socket);
  }
}

void CGenericServer::ClientThread(int socket, std::string address, int /*port*/, uint64_t id) {
  ServerBuffer request;
  std::string text;
  ServerBuffer reply;
  size_t replySent = 0;
  bool pending = false;
  int keepAlive = 0;
  const int64_t cap = m_requestCap;
  std::vector<uint8_t> piece(kReceivePiece);
  for (;;) {
    // While a reply waits, the socket is polled for room to send, so the next request is not read
    // until this reply is out. The time-out covers one wait, not the whole connection; 0 means no
    // limit.
    pollfd p[2] = {{m_shutdownEvent, POLLIN, 0}, {socket, static_cast<short>(pending ? POLLOUT : POLLIN), 0}};
    const int rc = ::poll(p, 2, m_clientTimeout > 0 ? m_clientTimeout : -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      LogEvent(u"poll(...) failure", u"ClientThread", errno);
      break;
    }
    if (rc == 0 || p[0].revents) break;  // idle too long, or shutting down
    if (!pending) {
      if (p[1].revents & (POLLERR | POLLNVAL)) break;
      if (!(p[1].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = ::recv(socket, piece.data(), piece.size(), 0);
      if (n == 0) break;  // closed by the peer
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        LogEvent(u"recv(...) failure", u"ClientThread", errno);
        break;
      }
      AddAtomic(m_kbReceived, static_cast<double>(n) / 1024.0);
      const size_t had = m_binaryMode ? request.size() : text.size();
      // Checked before the piece is appended, so the gathered request does not grow beyond the
      // cap.
      if (static_cast<int64_t>(had) + n > cap) {
        LogEvent(u"request over the size cap", address.empty() ? u"ClientThread" : HxU16FromAscii(address).c_str(), 0);
        break;
      }
      int handled = 0;
      keepAlive = 0;
      reply.clear();
      if (m_binaryMode) {
        request.insert(request.end(), piece.begin(), piece.begin() + n);
        const int complete = IsBinaryComplete(request);
        if (complete == kRequestRefused) break;
        if (!complete) continue;
        handled = HandleBinary(request, reply, keepAlive, address);
      } else {
        text.append(reinterpret_cast<const char*>(piece.data()), static_cast<size_t>(n));
        const int complete = IsTextComplete(text);
        if (complete == kRequestRefused) break;
        if (!complete) continue;
        handled = HandleText(text, reply, keepAlive, address);
      }
      // A handler that answers 0 ends the connection without a reply. Otherwise the buffers are
      // emptied for the next request and control runs on into the send loop without another poll.
      if (!handled) break;
      request.clear();
      text.clear();
      replySent = 0;
      pending = true;
    } else if (!(p[1].revents & POLLOUT)) {
      break;  // error or hang-up while a reply waits
    }
    // Send the reply in pieces of at most 200,000 bytes, from where the last send stopped.
    bool failed = false;
    // A reply of 450,000 bytes goes out as 200,000, 200,000 and 50,000 if the socket takes each
    // piece whole. If it takes only 120,000 of the first, the next piece starts at 120,000. A full
    // socket leaves the loop, and sending resumes at the next POLLOUT.
    while (replySent < reply.size()) {
      const size_t n = std::min(kSendPiece, reply.size() - replySent);
      const long sent = SendPiece(socket, reply.data() + replySent, n);
      if (sent < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        LogEvent(u"send(...) failure", u"ClientThread, Primary Send", errno);
        failed = true;
        break;
      }
      replySent += static_cast<size_t>(sent);
    }
    if (failed) break;
    if (replySent < reply.size()) continue;  // the rest when the socket can take it
    AddAtomic(m_kbSent, static_cast<double>(reply.size()) / 1024.0);
    OnSent(reply.size());
    pending = false;
    reply.clear();
    if (!keepAlive) break;
  }
  RemoveClient(socket, id);
}

void CGenericServer::RemoveClient(int socket, uint64_t id) {
  std::thread self;
  {
    // The socket is closed and taken off the list under one lock; otherwise Shutdown could cut a
    // number the system has already given to something else.
    std::lock_guard<std::mutex> guard(m_clientLock);
    ::close(socket);
    m_sockets.erase(socket);
    auto it = m_threads.find(id);
    if (it == m_threads.end()) {
      LogEvent(u"Thread not found in the list", u"ClientThread", 0);
      return;
    }
    self = std::move(it->second);
    m_threads.erase(it);
    // Handed over before the client lock is let go: `Shutdown` takes an empty
    // list of threads as the sign that every one is with `JoinFinished`, and
    // the server may be gone as soon as it has joined them.
    std::lock_guard<std::mutex> finished(m_finishedLock);
    m_finished.push_back(std::move(self));
  }
}

void CGenericServer::JoinFinished() {
  std::vector<std::thread> done;
  {
    std::lock_guard<std::mutex> guard(m_finishedLock);
    // Swapped out so that the joins run without the lock, and threads ending meanwhile can still
    // hand themselves over.
    done.swap(m_finished);
  }
  for (std::thread& t : done)
    if (t.joinable()) t.join();
}

void CGenericServer::HelperThread() {
  for (;;) {
    pollfd p{m_shutdownEvent, POLLIN, 0};
    // The 100 ms time-out sets the beat at which ended threads are joined; without it their
    // handles would pile up until Shutdown.
    const int rc = ::poll(&p, 1, 100);
    if (rc > 0) break;
    JoinFinished();
  }
}

int CGenericServer::Shutdown() {
  if (!m_running) return 0;
  int result = 1;
  const uint64_t one = 1;
  if (::write(m_shutdownEvent, &one, sizeof one) != sizeof one) LogEvent(u"write(...) failure", u"Shutdown", errno);
  // Clients are added only on the accept thread, so after this join m_threads can only shrink.
  m_accept.join();
  m_helper.join();
  // Connection threads end at the shutdown event unless a handler is busy;
  // after a second their sockets are cut so that every thread returns.
  const auto cut = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  bool wasCut = false;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(m_clientLock);
      if (m_threads.empty()) break;
      if (!wasCut && std::chrono::steady_clock::now() >= cut) {
        LogEvent(u"connections did not end in time", u"Shutdown", static_cast<int>(m_threads.size()));
        // Shut down, not closed: the owning thread still uses the number and closes it in
        // RemoveClient. A handler in the middle of its own work is not interrupted by this, so the
        // loop keeps waiting until it returns.
        for (int s : m_sockets) ::shutdown(s, SHUT_RDWR);
        wasCut = true;
        result = 0;
      }
    }
    JoinFinished();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Picks up threads that handed themselves over after the loop's last JoinFinished. Only then can
  // the event be closed, as the connection threads poll it.
  JoinFinished();
  ::close(m_shutdownEvent);
  m_shutdownEvent = -1;
  m_running = false;
  return result;
}

void CGenericServer::GetStatistics(GenericServerStatistics& out) {
  {
    std::lock_guard<std::mutex> guard(m_clientLock);
    out.active = static_cast<int>(m_threads.size());
  }
  // These are read one by one outside the lock, so on a busy server the figures may belong to
  // slightly different moments.
  out.accepted = m_accepted;
  out.kbSent = m_kbSent;
  out.kbReceived = m_kbReceived;
}
