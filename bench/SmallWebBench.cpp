// Requests per second for one 10 KiB file on loopback: the small web server
// beside nginx serving the same folder, with the same client loop (one
// HTTP/1.0 GET per connection, read until the server closes).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "net/NetServers.h"
#include "net/sockserver/CHTTPServer.h"

namespace {

// Times whole HTTP fetches against two servers that are started together on first use and then
// shared by every benchmark and thread here. Run repeats Fetch on one server's port and takes an
// answer as complete once it has at least kFileBytes bytes, a count that includes the response
// headers.
constexpr size_t kFileBytes = 10 * 1024;

struct Servers {
  std::filesystem::path dir;
  std::unique_ptr<CHTTPServer> small;
  std::unique_ptr<nettest::Nginx> nginx;
};

// A function-local static is initialised once; threads arriving meanwhile wait until both servers
// have been set up.
Servers& Both() {
  static Servers s = [] {
    Servers out;
    out.dir = std::filesystem::temp_directory_path() / ("kvt-smallweb-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(out.dir / "root");
    // The temporary stream closes at the end of this statement, so the page is fully written
    // before either server starts.
    std::ofstream(out.dir / "root" / "page.html", std::ios::binary) << std::string(kFileBytes, 'w');
    out.small = std::make_unique<CHTTPServer>();
    out.small->Start((out.dir / "root").string(), "page.html", 0, 30000);
    out.nginx = std::make_unique<nettest::Nginx>(out.dir / "nginx", out.dir / "root", nullptr, 0);
    return out;
  }();
  return s;
}

// One GET; the bytes received.
size_t Fetch(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  size_t total = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    static const char kRequest[] = "GET /page.html HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    // The length leaves out the terminating NUL. MSG_NOSIGNAL makes a closed connection an error
    // return instead of a SIGPIPE that would end the process.
    if (::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) > 0) {
      char buffer[16384];
      ssize_t n;
      while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) total += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return total;
}

void Run(benchmark::State& state, int port) {
  for (auto _ : state)
    if (Fetch(port) < kFileBytes) state.SkipWithError("short answer");
  state.SetItemsProcessed(state.iterations());
}

void BM_SmallWebServer(benchmark::State& state) { Run(state, Both().small->GetPort()); }
void BM_Nginx(benchmark::State& state) {
  // An error set before the loop leaves Run with no iterations, so nothing is fetched.
  if (!Both().nginx->Up()) state.SkipWithError("nginx did not start");
  Run(state, Both().nginx->StaticPort());
}
BENCHMARK(BM_SmallWebServer)->UseRealTime();
BENCHMARK(BM_Nginx)->UseRealTime();
BENCHMARK(BM_SmallWebServer)->Threads(8)->UseRealTime();
BENCHMARK(BM_Nginx)->Threads(8)->UseRealTime();

}  // namespace
