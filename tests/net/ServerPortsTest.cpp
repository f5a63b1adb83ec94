// The servers the tests start take ports from FreePort, which another
// program can take before the server binds them: StartOnFreePorts starts the
// server again on new ports, at once when it says so or ends, and never takes
// another program's listener on the port for its own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NetServers.h"
#include "support/ChildProcess.h"
#include "util/HxTestDir.h"

namespace fs = std::filesystem;

namespace {

// A socket bound to a loopback port (listening or not): another program
// holding the port, whose sockets the servers started here do not inherit.
// Closed when it goes.
class PortHolder {
public:
  PortHolder(int port, bool listening) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    m_ok = bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && (!listening || listen(m_fd, 8) == 0);
  }
  ~PortHolder() { close(m_fd); }
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;
  bool Ok() const { return m_ok; }

private:
  int m_fd;
  bool m_ok = false;
};

struct TakenCase {
  const char* name;
  bool listening;  // the other program listens on the port (a server of its own)
};

}  // namespace

class ServerPorts : public ::testing::TestWithParam<TakenCase> {};

// nginx's first port is taken before it starts: it is started again on new
// ports and answers there with its own page.
TEST_P(ServerPorts, AServerWhosePortWasTakenIsStartedAgainOnNewPorts) {
  ASSERT_EQ(access("/usr/sbin/nginx", X_OK), 0) << "nginx is missing: run scripts/install-deps.sh";
  HxTestDir dir;
  const fs::path d = dir.Path("nginx");
  for (const char* sub : {"logs", "body", "proxy", "fastcgi", "uwsgi", "scgi", "www"}) fs::create_directories(d / sub);
  nettest::WriteText(d / "www" / "index.html", "ours");
  std::vector<std::unique_ptr<PortHolder>> others;
  std::vector<std::vector<int>> tried;
  const auto start = [&](const std::vector<int>& ports) {
    tried.push_back(ports);
    if (tried.size() == 1) {
      others.push_back(std::make_unique<PortHolder>(ports[0], GetParam().listening));
      EXPECT_TRUE(others.back()->Ok());
    }
    const std::string p = d.string() + "/";
    nettest::WriteText(d / "nginx.conf",
                       "daemon off;\nmaster_process off;\npid " + p + "nginx.pid;\nerror_log " + p +
                           "logs/error.log;\nevents { worker_connections 16; }\nhttp {\n  access_log off;\n"
                           "  client_body_temp_path " + p + "body;\n  proxy_temp_path " + p + "proxy;\n"
                           "  fastcgi_temp_path " + p + "fastcgi;\n  uwsgi_temp_path " + p + "uwsgi;\n"
                           "  scgi_temp_path " + p + "scgi;\n  server {\n    listen 127.0.0.1:" +
                           std::to_string(ports[0]) + ";\n    listen 127.0.0.1:" + std::to_string(ports[1]) +
                           ";\n    root " + p + "www;\n  }\n}\n");
    return std::make_unique<testproc::Child>(
        std::vector<std::string>{"/usr/sbin/nginx", "-p", p, "-c", p + "nginx.conf"}, d / "nginx.out");
  };
  std::vector<int> ports;
  const std::unique_ptr<testproc::Child> nginx =
      testproc::StartOnFreePorts(ports, 2, start, {d / "nginx.out", d / "logs" / "error.log"});
  ASSERT_TRUE(nginx) << nettest::ReadText(d / "nginx.out") << nettest::ReadText(d / "logs" / "error.log");
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(ports, tried[1]);
  EXPECT_NE(ports[0], tried[0][0]);
  for (int port : ports) EXPECT_EQ(testproc::HttpGet(port, "/index.html"), "ours") << port;
}

INSTANTIATE_TEST_SUITE_P(Taken, ServerPorts,
                         ::testing::Values(TakenCase{"Bound", false}, TakenCase{"Listening", true}),
                         [](const ::testing::TestParamInfo<TakenCase>& info) { return std::string(info.param.name); });

// A server that cannot start for another reason (here a program that ends at
// once) is given up after its tries: no server, and each try had ports of its
// own.
TEST(ServerPortsGiveUp, AProgramThatEndsAtOnceIsTriedAFewTimesThenGivenUp) {
  HxTestDir dir;
  int starts = 0;
  std::vector<int> ports;
  const std::unique_ptr<testproc::Child> server = testproc::StartOnFreePorts(ports, 1, [&](const std::vector<int>&) {
    ++starts;
    return std::make_unique<testproc::Child>(std::vector<std::string>{"/bin/false"}, dir.Path("false.out"));
  });
  EXPECT_FALSE(server);
  EXPECT_EQ(starts, 5);
}
