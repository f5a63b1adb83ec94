// Requests a second of the world page (samples/world/demo.js drawing the
// world sample at 256 x 128 through "KvtSv1.Auto") at 1, 8 and 64 concurrent
// clients, one request per connection, through the page host as it serves
// (`PageServer`: one event loop reads every connection, a page thread takes
// only whole requests) beside the host as it was before the event loop: a
// pool of as many threads that each accept a connection, read it with
// blocking reads and run its page. Both run the same page with the same
// runner, settings and log line, in this process, on loopback.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/asp/AspRequest.h"
#include "platform/asp/AspResponse.h"
#include "platform/win/WinUtf8.h"
#include "project/KvtProjectServices.h"
#include "server/CKvtSvAuto.h"
#include "server/MgrCacheServ.h"
#include "server/ServerCacheSource.h"
#include "server/ServerProjects.h"
#include "server/host/HostSettings.h"
#include "server/host/HttpRequestReader.h"
#include "server/host/PageRun.h"
#include "server/host/PageServer.h"
#include "util/HxConf.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The host as it was: every pool thread accepts, reads and serves one
// connection at a time.
class PooledHost {
public:
  PooledHost(std::string script, HostSettings settings) : m_script(std::move(script)), m_settings(settings) {}
  ~PooledHost() { Stop(); }
  int Listen() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 64) != 0) return 0;
    socklen_t n = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
    for (int i = 0; i < m_settings.maxThreads; ++i) m_threads.emplace_back([this] { Serve(); });
    return ntohs(a.sin_port);
  }
  void Stop() {
    if (m_fd < 0) return;
    m_stop = true;
    ::shutdown(m_fd, SHUT_RDWR);
    for (std::thread& t : m_threads) t.join();
    m_threads.clear();
    ::close(m_fd);
    m_fd = -1;
  }

private:
  void Serve() {
    while (!m_stop) {
      const int fd = ::accept(m_fd, nullptr, nullptr);
      if (fd < 0) continue;
      HttpRequest req;
      if (ReadHttpRequest(fd, m_settings, &req) == 0) Respond(fd, req);
      ::close(fd);
    }
  }
  void Respond(int fd, const HttpRequest& req) {
    AspRequest request;
    const size_t q = req.target.find('?');
    if (q != std::string::npos) request.SetQueryString(req.target.substr(q + 1));
    std::string body;
    AspResponse response([&](std::string_view bytes) { body.append(bytes); });
    response.SetLimit(m_settings.maxAnswer);
    const PageRunResult run = RunPage(m_script, "world.js", request, response, m_settings.heapLimit,
                                      m_settings.pageTimeoutMs);
    std::string answer;
    if (run.ok) {
      answer = "HTTP/1.1 200 OK\r\nContent-Type: " + WinUtf8FromU16(response.ContentType()) +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    } else {
      answer = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: " + std::to_string(run.message.size()) +
               "\r\nConnection: close\r\n\r\n" + run.message;
    }
    for (size_t sent = 0; sent < answer.size();) {
      const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    HostLogLine((run.ok ? "200 " : "500 ") + req.method + " " + req.target);
  }

  std::string m_script;
  HostSettings m_settings;
  int m_fd = -1;
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

struct HostBenchSetup {
  std::string root, target;
  MgrCacheServ cache;
  std::unique_ptr<ServerCacheSource> source;
  std::unique_ptr<PageServer> host;
  std::thread hostThread;
  std::unique_ptr<PooledHost> pooled;
  int hostPort = 0, pooledPort = 0;

  HostBenchSetup() {
    HxConfSetTarget(u"@None");
    KvtProjectInstallServices();
    source = std::make_unique<ServerCacheSource>(cache);
    ServerSetProjectSource(source.get());
    CKvtSvAuto::Register();
    const std::string samples = std::string(KVT_SOURCE_DIR) + "/samples/world";
    root = (fs::temp_directory_path() / ("kvt-host-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(root);
    fs::copy_file(samples + "/demo.js", root + "/world.js", fs::copy_options::overwrite_existing);
    target = "/world.js?dir=" + samples + "&width=256&height=128";
    HostSettings settings;
    host = std::make_unique<PageServer>(root, settings);
    std::string error;
    if (!host->Listen("127.0.0.1", 0, &error)) std::fprintf(stderr, "host: %s\n", error.c_str());
    hostPort = host->Port();
    hostThread = std::thread([this] { host->Run(); });
    pooled = std::make_unique<PooledHost>(ReadFile(root + "/world.js"), settings);
    pooledPort = pooled->Listen();
  }
  ~HostBenchSetup() {
    host->Stop();
    hostThread.join();
    pooled->Stop();
    ServerSetProjectSource(nullptr);
    fs::remove_all(root);
  }
};

HostBenchSetup& Setup() {
  static HostBenchSetup setup;
  return setup;
}

// One request on a new connection; the answer's size when it was 200, else 0.
size_t Request(int port, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return 0;
  }
  const std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[16384];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return answer.compare(0, 12, "HTTP/1.1 200") == 0 ? answer.size() : 0;
}

// range(0): 0 the page host (event loop), 1 the host before it (a pool that accepts and reads).
void BM_WorldPageRequests(benchmark::State& state) {
  HostBenchSetup& setup = Setup();
  const int port = state.range(0) == 0 ? setup.hostPort : setup.pooledPort;
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = Request(port, setup.target);
    if (!bytes) {
      state.SkipWithError("a request was not answered 200");
      break;
    }
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgThreads);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldPageRequests)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("pooled")
    ->Threads(1)
    ->Threads(8)
    ->Threads(64)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace
