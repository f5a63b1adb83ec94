#include "server/host/PageServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include "platform/win/WinUtf8.h"
#include "server/host/HttpRequestReader.h"
#include "server/host/PageRun.h"
#include "util/HxRoad.h"

namespace {

using Clock = std::chrono::steady_clock;

// The epoll key of a watched request: its id with this bit; a plain key is a descriptor.
constexpr uint64_t kWatchedKey = 1ULL << 63;

// True when the peer has reset the connection. The end of what it sends
// (a FIN: recv reads 0) is no sign that it went: HTTP/1.1 lets a client shut
// down its sending side once its request is sent and still read the answer;
// what it may still have sent after its request tells nothing either.
bool PeerGone(int fd) {
  char byte;
  const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

std::string RequestName(const HttpRequest& req) { return req.method + " " + req.target.substr(0, 200); }

const char* StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

// Sends `bytes` on a non-blocking socket; gives up on an error, when the
// client takes nothing for `waitMs` (0: what the socket takes at once), or
// when the whole answer takes longer than `waitMs` and a second per 64 KiB.
// Sends the head and then the body as one stream, without joining them
// into a copy first (a picture's body is its whole encoded file).
void SendAll(int fd, std::string_view head, std::string_view body, int waitMs) {
  const size_t total = head.size() + body.size();
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(waitMs) + std::chrono::seconds(waitMs ? total >> 16 : 0);
  size_t done = 0;
  while (done < total) {
    iovec parts[2];
    int count = 0;
    if (done < head.size()) parts[count++] = {const_cast<char*>(head.data() + done), head.size() - done};
    const size_t inBody = done > head.size() ? done - head.size() : 0;
    if (inBody < body.size()) parts[count++] = {const_cast<char*>(body.data() + inBody), body.size() - inBody};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    const ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, waitMs)));
    if (ready == 0 || (ready < 0 && errno != EINTR)) return;
  }
}

std::string Head(int status, const std::string& contentType, size_t length) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
  head += "Content-Type: " + contentType + "\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return head;
}

// A header value from a page keeps no line breaks.
std::string HeaderSafe(const std::string& value) {
  std::string out;
  for (char c : value)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

// %XX of a URL path ("+" stays); false for a NUL.
bool DecodePath(const std::string& in, std::string* out) {
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && isxdigit(static_cast<unsigned char>(in[i + 1])) &&
        isxdigit(static_cast<unsigned char>(in[i + 2]))) {
      *out += static_cast<char>(strtol(in.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      *out += in[i];
    }
  }
  return out->find('\0') == std::string::npos;
}

// The kernel's queue of new connections: the setting, or the system's cap.
int ListenBacklog(int setting) {
  if (setting > 0) return setting;
  std::ifstream in("/proc/sys/net/core/somaxconn");
  int cap = 0;
  return in >> cap && cap > 0 ? cap : 4096;
}

// The page read beneath the root it was checked inside: a link planted on
// the way after the check is never followed.
bool ReadWholeFile(const std::string& path, const std::string& root, size_t cap, std::string* out) {
  const HxRoadFile page = HxRoadOpenInside(path, HxRoadCanonical(root), HxRoadPurpose::kModuleFile);
  return page && cap > 0 && HxRoadReadName(page.Path(), *out, cap);
}

}  // namespace

void HostLogLine(const std::string& line) {
  std::string out = "kvtsv: ";
  for (unsigned char c : line) {
    if (c < 0x20 || c == 0x7F) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '\n';
  const ssize_t ignored = write(STDERR_FILENO, out.data(), out.size());
  (void)ignored;
}

// A connection being read: its request so far and when it must be whole.
struct PageServer::Connection {
  Connection(int f, std::string address, const HostSettings& s)
      : fd(f), client(std::move(address)), parser(s),
        deadline(Clock::now() + std::chrono::milliseconds(s.ioTimeoutMs)) {}
  int fd;
  std::string client;
  HttpRequestParser parser;
  Clock::time_point deadline;
};

PageServer::PageServer(std::string root, HostSettings settings) : m_settings(settings) {
  char real[PATH_MAX];
  m_root = realpath(root.c_str(), real) ? real : root;
  m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

PageServer::~PageServer() {
  if (m_listen >= 0) close(m_listen);
  if (m_wake >= 0) close(m_wake);
}

bool PageServer::Listen(const std::string& address, int port, std::string* error) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (port < 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
    return *error = "bad address or port", false;
  if (m_wake < 0) return *error = strerror(errno), false;
  m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int on = 1;
  setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(m_listen, ListenBacklog(m_settings.listenBacklog)) != 0)
    return *error = strerror(errno), false;
  socklen_t len = sizeof addr;
  getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  return true;
}

void PageServer::Run() {
  // The page threads are started beside the reading loop, so that a request
  // that comes as the server starts listening is read at once and taken by
  // the first of them, not after all of them are made.
  std::vector<std::thread> workers;
  std::thread starter([&] {
    for (int i = 0; i < m_settings.maxThreads; ++i) workers.emplace_back([this] { Work(); });
  });
  ReadLoop();
  starter.join();
  // No more connections; the requests waiting get 503 from the page threads.
  if (m_listen >= 0) close(m_listen);
  m_listen = -1;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto grace = std::chrono::milliseconds(m_settings.stopGraceMs);
    if (!m_idle.wait_for(lock, grace, [&] { return m_running == 0 && m_jobs.empty(); })) {
      HostLogLine("ending the pages still running");
      m_ending = true;
    }
    m_quit = true;
    while (!m_waiting.empty()) WakeOne();
  }
  for (std::thread& t : workers) t.join();
  if (m_epoll >= 0) close(m_epoll);
  m_epoll = -1;
}

void PageServer::Stop() {
  m_stopping = true;
  const uint64_t one = 1;
  const ssize_t ignored = write(m_wake, &one, sizeof one);
  (void)ignored;
}

void PageServer::ReadLoop() {
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  if (epoll < 0) return HostLogLine(std::string("cannot read connections: ") + strerror(errno));
  m_epoll = epoll;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = m_listen;
  epoll_ctl(epoll, EPOLL_CTL_ADD, m_listen, &ev);
  ev.data.fd = m_wake;
  epoll_ctl(epoll, EPOLL_CTL_ADD, m_wake, &ev);
  std::map<int, std::unique_ptr<Connection>> open;
  epoll_event events[64];
  while (!m_stopping) {
    // Wake for the nearest deadline (at least once a second).
    Clock::time_point next = Clock::now() + std::chrono::seconds(1);
    for (const auto& [fd, c] : open) next = std::min(next, c->deadline);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count() + 1;
    const int n = epoll_wait(epoll, events, 64, static_cast<int>(std::max<long long>(wait, 0)));
    for (int i = 0; i < n; ++i) {
      if (events[i].data.u64 & kWatchedKey) {
        Abandoned(events[i].data.u64 & ~kWatchedKey, events[i].events);
        continue;
      }
      const int fd = events[i].data.fd;
      if (fd == m_wake) continue;
      if (fd == m_listen) {
        Accept(epoll, &open);
        continue;
      }
      const auto at = open.find(fd);
      if (at != open.end() && ReadFrom(epoll, at->second.get())) open.erase(at);
    }
    const Clock::time_point now = Clock::now();
    for (auto it = open.begin(); it != open.end();) {
      if (it->second->deadline > now) {
        ++it;
        continue;
      }
      const Connection& c = *it->second;
      HttpRequest& req = it->second->parser.Request();
      Answer(c.fd, 408, req.method, req.target, "", 0);
      epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
      Release(c.fd, c.client);
      it = open.erase(it);
    }
  }
  for (const auto& [fd, c] : open) Release(fd, c->client);
}

void PageServer::Accept(int epoll, std::map<int, std::unique_ptr<Connection>>* open) {
  for (;;) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    const int fd = accept4(m_listen, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors: the waiting connections stay queued a moment.
      if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return;
    }
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    std::string client = text;
    bool full = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      int& mine = m_perClient[client];
      full = m_connections >= m_settings.maxConnections || mine >= m_settings.maxPerClient;
      if (full) {
        if (mine == 0) m_perClient.erase(client);
      } else {
        ++mine;
        ++m_connections;
      }
    }
    if (full) {
      Answer(fd, 503, "", "", "too many connections", 0);
      close(fd);
      continue;
    }
    try {
      auto c = std::make_unique<Connection>(fd, client, m_settings);
      epoll_event ev{};
      ev.events = EPOLLIN | EPOLLRDHUP;
      ev.data.fd = fd;
      if (epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        Release(fd, client);
        continue;
      }
      (*open)[fd] = std::move(c);
    } catch (const std::bad_alloc&) {
      Release(fd, client);
    }
  }
}

bool PageServer::ReadFrom(int epoll, Connection* c) {
  char chunk[16384];
  for (;;) {
    const ssize_t n = recv(c->fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) {  // the client went away before its request was whole
      epoll_ctl(epoll, EPOLL_CTL_DEL, c->fd, nullptr);
      Release(c->fd, c->client);
      return true;
    }
    int code = 0;
    try {
      code = c->parser.Feed(std::string_view(chunk, static_cast<size_t>(n)));
    } catch (const std::bad_alloc&) {
      code = 503;
    }
    if (code == 0) continue;
    HttpRequest& req = c->parser.Request();
    if (code != 1) {
      epoll_ctl(epoll, EPOLL_CTL_DEL, c->fd, nullptr);
      Answer(c->fd, code, req.method, req.target, "", 0);
      Release(c->fd, c->client);
      return true;
    }
    bool queued = false;
    try {
      auto job = std::make_shared<Job>();
      job->fd = c->fd;
      job->id = m_nextJob++;
      job->client = c->client;
      job->request = req;
      queued = Enqueue(job);
      if (!queued) Answer(c->fd, 503, req.method, req.target, "the server is busy", 0);
    } catch (const std::bad_alloc&) {
    }
    if (!queued) {
      epoll_ctl(epoll, EPOLL_CTL_DEL, c->fd, nullptr);
      Release(c->fd, c->client);
    }
    return true;
  }
}

bool PageServer::Enqueue(std::shared_ptr<Job> job) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (static_cast<int>(m_jobs.size()) >= m_settings.maxQueued) return false;
  // Watched from here on, or not at all; a page thread ends the watch.
  if (Watch(*job)) m_watched[job->id] = job;
  m_jobs.push_back(std::move(job));
  WakeOne();
  return true;
}

void PageServer::WakeOne() {
  if (m_waiting.empty()) return;
  // Taken off the list here, so that the next job wakes another thread.
  Waiter* last = m_waiting.back();
  m_waiting.pop_back();
  last->woken = true;
  last->wake.notify_one();
}

bool PageServer::Watch(const Job& job) {
  if (m_settings.dropAbandoned || m_settings.stopAbandoned) {
    // Only the end of the client's sending or a reset wakes the loop: what
    // the client may send after its request stays unread.
    epoll_event ev{};
    ev.events = EPOLLRDHUP;
    ev.data.u64 = kWatchedKey | job.id;
    if (epoll_ctl(m_epoll, EPOLL_CTL_MOD, job.fd, &ev) == 0) return true;
  }
  epoll_ctl(m_epoll, EPOLL_CTL_DEL, job.fd, nullptr);
  return false;
}

void PageServer::Unwatch(const Job& job) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_watched.erase(job.id)) epoll_ctl(m_epoll, EPOLL_CTL_DEL, job.fd, nullptr);
}

void PageServer::Abandoned(uint64_t id, uint32_t events) {
  std::shared_ptr<Job> dropped;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto at = m_watched.find(id);
    if (at == m_watched.end()) return;  // its page thread is done with it
    Job& job = *at->second;
    if (!(events & (EPOLLERR | EPOLLHUP)) && !PeerGone(job.fd)) {
      // The client shut down its sending side only: it waits for its
      // answer. From now on only a reset (always reported) wakes the loop.
      epoll_event ev{};
      ev.events = 0;
      ev.data.u64 = kWatchedKey | id;
      if (epoll_ctl(m_epoll, EPOLL_CTL_MOD, job.fd, &ev) == 0) return;
    }
    job.gone = true;  // a running page stops at its next check
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, job.fd, nullptr);
    if (m_settings.dropAbandoned) {
      const auto queued = std::find(m_jobs.begin(), m_jobs.end(), at->second);
      if (queued != m_jobs.end()) {
        dropped = std::move(*queued);
        m_jobs.erase(queued);
        m_watched.erase(at);
      }
    }
  }
  if (!dropped) return;
  HostLogLine("dropped " + RequestName(dropped->request) + ": its client closed before a page thread took it");
  Release(dropped->fd, dropped->client);
}

void PageServer::Release(int fd, const std::string& client) {
  // Counted out before the close, so that a client that saw the close finds room.
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_connections;
    const auto at = m_perClient.find(client);
    if (at != m_perClient.end() && --at->second <= 0) m_perClient.erase(at);
  }
  close(fd);
}

int PageServer::RunningCap() const {
  return m_settings.maxRunningPerClient > 0 ? m_settings.maxRunningPerClient : std::max(1, m_settings.maxThreads / 2);
}

auto PageServer::NextJob() -> std::deque<std::shared_ptr<Job>>::iterator {
  const int cap = RunningCap();
  return std::find_if(m_jobs.begin(), m_jobs.end(), [&](const std::shared_ptr<Job>& job) {
    const auto at = m_runningByClient.find(job->client);
    return at == m_runningByClient.end() || at->second < cap;
  });
}

void PageServer::Work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      WaitForJob(lock);
      if (m_jobs.empty()) return;
      // Past the end every waiting request is taken (it gets its 503).
      auto next = NextJob();
      if (next == m_jobs.end()) next = m_jobs.begin();
      job = std::move(*next);
      m_jobs.erase(next);
      ++m_runningByClient[job->client];
      ++m_running;
      m_releaseDue = false;  // not idle any more
    }
    const HttpRequest& req = job->request;
    // A request ends here whatever happens in it; the process goes on.
    try {
      if (m_stopping)
        Answer(job->fd, 503, req.method, req.target, "the server is stopping");
      else if (m_settings.dropAbandoned && (job->gone || PeerGone(job->fd)))
        HostLogLine("dropped " + RequestName(req) + ": its client closed before a page thread took it");
      else
        Respond(*job);
    } catch (const std::exception& e) {
      const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
      try {
        Answer(job->fd, 500, req.method, req.target, memory ? "out of memory" : e.what());
      } catch (const std::exception&) {
      }
    }
    Unwatch(*job);
    Release(job->fd, job->client);
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_running;
    const auto mine = m_runningByClient.find(job->client);
    if (mine != m_runningByClient.end() && --mine->second <= 0) m_runningByClient.erase(mine);
    // A request of this client held back by its share may run now.
    if (!m_jobs.empty()) WakeOne();
    if (m_running == 0 && m_jobs.empty()) {
      m_idleSince = std::chrono::steady_clock::now();
      m_releaseDue = true;
    }
    m_idle.notify_all();
  }
}

void PageServer::WaitForJob(std::unique_lock<std::mutex>& lock) {
  const auto ready = [&] { return m_quit || NextJob() != m_jobs.end(); };
  Waiter self;
  // Waits on the list until woken (or, with a time, until then); off the list after.
  const auto waitTurn = [&](const std::chrono::steady_clock::time_point* until) {
    self.woken = false;
    m_waiting.push_back(&self);
    if (until)
      self.wake.wait_until(lock, *until, [&] { return self.woken; });
    else
      self.wake.wait(lock, [&] { return self.woken; });
    if (!self.woken) std::erase(m_waiting, &self);
  };
  while (!ready()) {
    if (!m_releaseDue || !m_idleRelease || m_settings.idleReleaseMs <= 0) {
      waitTurn(nullptr);
      continue;
    }
    // One page thread gives the kept memory back once the server has been idle long enough.
    const auto due = m_idleSince + std::chrono::milliseconds(m_settings.idleReleaseMs);
    waitTurn(&due);
    if (ready()) return;
    if (!m_releaseDue || m_running != 0 || std::chrono::steady_clock::now() < due) continue;
    m_releaseDue = false;
    lock.unlock();
    m_idleRelease();
    lock.lock();
  }
}

std::string PageServer::ResolvePage(const std::string& path) const {
  std::string decoded;
  if (!DecodePath(path, &decoded)) return "";
  const std::string joined = m_root + "/" + decoded;
  char real[PATH_MAX];
  if (!realpath(joined.c_str(), real)) return "";
  const std::string page = real;
  // The page must lie inside the root, after every link is followed.
  if (!HxRoadInside(page, m_root)) return "";
  struct stat st;
  if (stat(page.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  if (page.size() < 3 || page.compare(page.size() - 3, 3, ".js") != 0) return "";
  return page;
}

void PageServer::Answer(int fd, int status, const std::string& method, const std::string& target,
                        const std::string& message, int waitMs) const {
  std::string line = std::to_string(status) + " " + StatusText(status);
  if (!method.empty()) line += " " + method + " " + target.substr(0, 200);
  HostLogLine(line + (message.empty() ? "" : ": " + message));
  const std::string body = std::string(StatusText(status)) + (message.empty() ? "" : ": " + message) + "\n";
  Send(fd, Head(status, "text/plain; charset=utf-8", body.size()),
       method == "HEAD" ? std::string_view() : std::string_view(body), waitMs < 0 ? m_settings.ioTimeoutMs : waitMs);
}

void PageServer::Send(int fd, std::string_view head, std::string_view body, int waitMs) const {
  if (m_beforeAnswer) m_beforeAnswer();
  SendAll(fd, head, body, waitMs);
}

void PageServer::Respond(const Job& job) const {
  const int fd = job.fd;
  const HttpRequest& req = job.request;
  if (req.method != "GET" && req.method != "POST" && req.method != "HEAD")
    return Answer(fd, 405, req.method, req.target, "");
  const size_t q = req.target.find('?');
  const std::string page = ResolvePage(req.target.substr(0, q));
  std::string script;
  if (page.empty() || !ReadWholeFile(page, m_root, m_settings.maxPageBytes, &script))
    return Answer(fd, 404, req.method, req.target, "");

  AspRequest request;
  if (q != std::string::npos) request.SetQueryString(req.target.substr(q + 1));
  const std::string* type = req.Header("Content-Type");
  if (type && strncasecmp(type->c_str(), "application/x-www-form-urlencoded", 33) == 0) request.SetForm(req.body);
  std::string body;
  AspResponse response([&](std::string_view bytes) { body.append(bytes); });
  response.SetLimit(m_settings.maxAnswer);
  const std::string name = page.substr(m_root.size() + 1);
  const PageRunResult run = RunPage(script, name, request, response, m_settings.heapLimit, m_settings.pageTimeoutMs,
                                    &m_ending, m_settings.stopAbandoned ? &job.gone : nullptr);
  // Nobody reads an answer to a client that has gone.
  if (!run.ok && job.gone && m_settings.stopAbandoned)
    return HostLogLine("stopped " + RequestName(req) + ": its client closed while its page ran");
  // A page the shared budgets had no room for may be asked again later.
  if (!run.ok && !run.busy.empty()) return Answer(fd, 503, req.method, req.target, run.busy);
  if (!run.ok) return Answer(fd, 500, req.method, req.target, run.message);

  if (body.compare(0, 7, "HTTP/1.") == 0) {
    Send(fd, {}, body, m_settings.ioTimeoutMs);
  } else {
    const std::string contentType = HeaderSafe(WinUtf8FromU16(response.ContentType()));
    Send(fd, Head(200, contentType, body.size()),
         req.method == "HEAD" ? std::string_view() : std::string_view(body), m_settings.ioTimeoutMs);
  }
  HostLogLine("200 " + req.method + " " + req.target);
}
