// The HTTP side of the page host: pages fetched with curl, the answers to bad
// requests, and kvtsv run on the command line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "ProbeClass.h"
#include "server/host/PageServer.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// What arrives on `fd` before the peer closes (or resets) it.
std::string ReadToEnd(int fd) {
  std::string answer;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
  return answer;
}

void WriteTextFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Output of a command line (test-made, no outside text in it).
std::string CommandOutput(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

class ServedPages : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterProbeClass();
    const char* tmp = getenv("KVT_TEST_TMP");
    m_dir = fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
            ("kvtsv-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "site" / "sub");
    WriteTextFile(m_dir / "site" / "hello.js",
                  "Response.ContentType = 'text/plain';\n"
                  "var p = Server.CreateObject('KvtTest.Probe');\n"
                  "p.Greet(Request('who') || 'nobody');\n");
    WriteTextFile(m_dir / "site" / "sub" / "raw.js", "Server.CreateObject('KvtTest.Probe').PutHttp();\n");
    WriteTextFile(m_dir / "site" / "throws.js", "Server.CreateObject('KvtTest.Probe').Fail('no such project');\n");
    WriteTextFile(m_dir / "site" / "note.txt", "not a page\n");
    WriteTextFile(m_dir / "outside.js", "Response.Write('outside');\n");
    fs::create_symlink(m_dir / "outside.js", m_dir / "site" / "link.js");

    WriteTextFile(m_dir / "site" / "grow.js", "var s = 'x'; for (var i = 0; i < 12; ++i) s += s;\n"
                                              "for (;;) Response.Write(s);\n");
    WriteTextFile(m_dir / "site" / "swallow.js", "var b = new Uint8Array(100000);\n"
                                                 "for (;;) { try { Response.BinaryWrite(b); } catch (e) { break; } }\n"
                                                 "Response.Write('done');\n");
    WriteTextFile(m_dir / "site" / "exhaust.js", "var p = Server.CreateObject('KvtTest.Probe');\n"
                                                 "try { p.Exhaust(); } catch (e) {}\nResponse.Write('went on');\n");
    WriteTextFile(m_dir / "site" / "big.js", "var s = 'x'; for (var i = 0; i < 20; ++i) s += s;\n"
                                             "for (var i = 0; i < 8; ++i) Response.Write(s);\n");
    WriteTextFile(m_dir / "site" / "loop.js", "var p = Server.CreateObject('KvtTest.Probe'); while (true) {}\n");
    // Runs for a while, then answers: a page thread is busy meanwhile.
    WriteTextFile(m_dir / "site" / "busy.js", "var t = Date.now() + 700; while (Date.now() < t) {}\n"
                                              "Response.Write('busy done');\n");

    m_settings.ioTimeoutMs = 500;
    m_settings.maxRequestLine = 256;
    m_settings.maxHeaderBytes = 512;
    m_settings.maxHeaderCount = 8;
    m_settings.maxBody = 64;
    m_settings.maxAnswer = 1u << 20;
    Start(m_settings);
  }

  void TearDown() override {
    StopServer();
    EXPECT_EQ(Probes().live, 0);
    fs::remove_all(m_dir);
  }

  // (Re)starts the server under `settings`, with `idleRelease` and `beforeAnswer` when given.
  void Start(const HostSettings& settings, std::function<void()> idleRelease = {},
             std::function<void()> beforeAnswer = {}) {
    StopServer();
    m_server = std::make_unique<PageServer>((m_dir / "site").string(), settings);
    if (idleRelease) m_server->SetIdleRelease(std::move(idleRelease));
    if (beforeAnswer) m_server->SetBeforeAnswer(std::move(beforeAnswer));
    std::string error;
    ASSERT_TRUE(m_server->Listen("127.0.0.1", 0, &error)) << error;
    m_thread = std::thread([this] { m_server->Run(); });
  }

  void StopServer() {
    if (!m_server) return;
    m_server->Stop();
    m_thread.join();
    m_server.reset();
  }

  // The fixture's settings with time for connections that stay open.
  HostSettings Patient() const {
    HostSettings settings = m_settings;
    settings.ioTimeoutMs = 60000;
    return settings;
  }

  // A connected socket from the loopback address `from` (127.0.0.x).
  int Connect(const char* from = "127.0.0.1") const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_server->Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  // A connected socket whose receive buffer holds only a few kilobytes.
  int ConnectTakingLittle() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_server->Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_server->Port()) + path;
  }

  // Sends `request` in one piece (and nothing more for `pauseMs`) and reads the whole answer.
  std::string Exchange(const std::string& request, int pauseMs = 0, const char* from = "127.0.0.1") const {
    const int fd = Connect(from);
    if (fd < 0) return "";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    const std::string answer = ReadToEnd(fd);
    close(fd);
    return answer;
  }

  fs::path m_dir;
  HostSettings m_settings;
  std::unique_ptr<PageServer> m_server;
  std::thread m_thread;
};

TEST_F(ServedPages, CurlGetsPagesWithHeadersAddedOrPassedThrough) {
  const std::string head = CommandOutput("curl -s -i '" + Url("/hello.js?who=%E6%97%A5") + "'");
  EXPECT_EQ(head.substr(0, 17), "HTTP/1.1 200 OK\r\n") << head;
  EXPECT_NE(head.find("Content-Type: text/plain\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Length: 10\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.substr(head.size() - 10), "Hello, \xE6\x97\xA5");

  const std::string form = CommandOutput("curl -s --data 'who=form+poster' '" + Url("/hello.js") + "'");
  EXPECT_EQ(form, "Hello, form poster");

  const std::string raw = CommandOutput("curl -s -i '" + Url("/sub/raw.js") + "'");
  EXPECT_EQ(raw, "HTTP/1.0 200 Okay\r\nContent-Type: image/png\r\nContent-Length: 3\r\n\r\nPNG");
}

TEST_F(ServedPages, BadRequestsGetTheirStatus) {
  struct Case {
    std::string request;
    const char* status;
  } cases[] = {
      {"GET /" + std::string(300, 'a') + ".js HTTP/1.1\r\n\r\n", "414"},
      {"GET /hello.js HTTP/1.1\r\nX-Big: " + std::string(600, 'b') + "\r\n\r\n", "431"},
      {"POST /hello.js HTTP/1.1\r\nContent-Length: 65\r\n\r\n", "413"},
      {"POST /hello.js HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "411"},
      {"GET /../outside.js HTTP/1.1\r\n\r\n", "404"},
      {"GET /%2e%2e/outside.js HTTP/1.1\r\n\r\n", "404"},
      {"GET /link.js HTTP/1.1\r\n\r\n", "404"},  // a link leading out of the folder
      {"GET /missing.js HTTP/1.1\r\n\r\n", "404"},
      {"GET /note.txt HTTP/1.1\r\n\r\n", "404"},
      {"GET /sub HTTP/1.1\r\n\r\n", "404"},
      {"GET /hello.js%00.js HTTP/1.1\r\n\r\n", "404"},
      {"DELETE /hello.js HTTP/1.1\r\n\r\n", "405"},
      {"GET /hello.js HTTP/2.0\r\n\r\n", "505"},
      {"GET hello.js HTTP/1.1\r\n\r\n", "400"},
      {"GET /hello.js HTTP/1.1\r\nno colon\r\n\r\n", "400"},
      {"GET /hello.js HTTP/1.1\r\n", "408"},  // the client stops sending
      // A few empty lines before the request line are allowed, and count against its length.
      {"\r\n\r\n\r\n\r\nGET /hello.js HTTP/1.1\r\n\r\n", "200"},
      {"\r\n\r\n\r\n\r\n\r\nGET /hello.js HTTP/1.1\r\n\r\n", "400"},
      {"\r\n\r\n\r\nGET /" + std::string(235, 'a') + ".js HTTP/1.1\r\n\r\n", "414"},
      {"GET /" + std::string(235, 'a') + ".js HTTP/1.1\r\n\r\n", "404"},
      // The number of header lines.
      {"GET /hello.js HTTP/1.1\r\n" + Repeat("A: b\r\n", 8) + "\r\n", "200"},
      {"GET /hello.js HTTP/1.1\r\n" + Repeat("A: b\r\n", 9) + "\r\n", "431"},
      // Content-Length: one value, however often it is given.
      {"POST /hello.js HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", "400"},
      {"POST /hello.js HTTP/1.1\r\nContent-Length: 4, 3\r\n\r\nabcd", "400"},
      {"POST /hello.js HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "400"},
      {"POST /hello.js HTTP/1.1\r\nContent-Length: 7\r\nContent-Length: 7\r\n\r\nwho=abc", "200"},
      {"POST /hello.js HTTP/1.1\r\nContent-Length: 7, 7\r\n\r\nwho=abc", "200"},
  };
  for (const Case& c : cases) {
    const std::string answer = Exchange(c.request);
    EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.request.substr(0, 60) << " -> " << answer;
  }
}

TEST_F(ServedPages, AThrowingPageGives500WithItsMessage) {
  const std::string answer = Exchange("GET /throws.js HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 500");
  EXPECT_NE(answer.find("Fail: no such project"), std::string::npos) << answer;
}

TEST_F(ServedPages, ParallelRequestsAllAnswered) {
  std::vector<std::thread> clients;
  std::atomic<int> right{0};
  for (int i = 0; i < 8; ++i)
    clients.emplace_back([&, i] {
      const std::string who = "c" + std::to_string(i);
      const std::string answer = Exchange("GET /hello.js?who=" + who + " HTTP/1.1\r\n\r\n");
      if (answer.size() > who.size() && answer.substr(answer.size() - who.size()) == who) ++right;
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(right, 8);
}

TEST_F(ServedPages, ManyClientsAtOnceAreAllAnswered) {
  HostSettings settings = m_settings;
  settings.maxPerClient = 512;  // all of them come from one address
  Start(settings);
  std::vector<std::thread> clients;
  std::atomic<int> right{0};
  for (int i = 0; i < 256; ++i)
    clients.emplace_back([&] {
      if (Exchange("GET /hello.js?who=many HTTP/1.1\r\n\r\n").substr(0, 12) == "HTTP/1.1 200") ++right;
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(right, 256);
}

TEST_F(ServedPages, ABlankLineFloodIsCutShort) {
  const int fd = Connect();
  ASSERT_GE(fd, 0);
  // Far more empty lines than the socket holds: the server stops reading
  // after a few. The first ones go at once, so that a loaded machine that is
  // slow to start the flooding thread does not turn this into a time-out.
  const std::string first = Repeat("\r\n", 32);
  ASSERT_EQ(send(fd, first.data(), first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(first.size()));
  std::thread flood([fd] {
    const std::string lines = Repeat("\r\n", 1 << 20);
    send(fd, lines.data(), lines.size(), MSG_NOSIGNAL);
  });
  const std::string answer = ReadToEnd(fd);
  flood.join();
  close(fd);
  // The answer, unless the connection was reset under it.
  if (!answer.empty()) {
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << answer;
  }
  EXPECT_EQ(Exchange("GET /hello.js?who=next HTTP/1.1\r\n\r\n").substr(0, 12), "HTTP/1.1 200");
}

TEST_F(ServedPages, AWholeRequestMustArriveWithinTheTimeOut) {
  // A client that keeps sending a byte at a time never finishes its request.
  const int fd = Connect();
  ASSERT_GE(fd, 0);
  const std::string start = "GET /hello.js HTTP/1.1\r\nX-Drip: ";
  send(fd, start.data(), start.size(), MSG_NOSIGNAL);
  std::string answer;
  for (int i = 0; i < 200 && answer.empty(); ++i) {
    send(fd, "a", 1, MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) == 1) answer = ReadToEnd(fd);
  }
  close(fd);
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 408") << answer;
}

TEST_F(ServedPages, SlowClientsHoldNoPageThread) {
  HostSettings settings = Patient();
  settings.maxThreads = 2;
  settings.maxPerClient = 200;
  Start(settings);
  std::vector<int> slow;
  for (int i = 0; i < 100; ++i) {
    const int fd = Connect();
    ASSERT_GE(fd, 0);
    send(fd, "GET /hel", 8, MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  const Clock::time_point start = Clock::now();
  const std::string answer = Exchange("GET /hello.js?who=quick HTTP/1.1\r\n\r\n");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer;
  // Served at once (tens of milliseconds), not after the slow clients' time-out.
  EXPECT_LT(took, 1000);
  for (int fd : slow) close(fd);
}

// An answer taken in small pieces by a client with a small receive buffer
// goes out in many partial sends, across the end of its head too: every
// byte arrives once and in order, and a HEAD request gets the head alone.
TEST_F(ServedPages, ASlowReaderGetsTheWholeAnswerInOrder) {
  HostSettings settings = Patient();
  settings.maxAnswer = 16u << 20;  // past what the system's send buffer takes at once
  Start(settings);
  WriteTextFile(m_dir / "site" / "counted.js", "var a = [], x = new Array(58).join('x');\n"
                                                "for (var i = 0; i < 70000; ++i) a.push(('00000' + i).slice(-6) + x);\n"
                                                "Response.ContentType = 'text/csv';\nResponse.Write(a.join(''));\n");
  std::string body;
  for (int i = 0; i < 70000; ++i) {
    char piece[8];
    snprintf(piece, sizeof piece, "%06d", i);
    body += piece + std::string(57, 'x');
  }
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  const int fd = ConnectTakingLittle();
  ASSERT_GE(fd, 0);
  const std::string request = "GET /counted.js HTTP/1.1\r\n\r\n";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buf[1000];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) {
    answer.append(buf, static_cast<size_t>(n));
    if (answer.size() < 64 * 1024) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  close(fd);
  ASSERT_EQ(answer.size(), head.size() + body.size());
  EXPECT_EQ(answer.substr(0, head.size()), head);
  EXPECT_TRUE(answer.compare(head.size(), std::string::npos, body) == 0);
  EXPECT_EQ(Exchange("HEAD /counted.js HTTP/1.1\r\n\r\n"), head);
}

TEST_F(ServedPages, ConnectionsPastTheCapsGet503) {
  HostSettings settings = Patient();
  settings.maxPerClient = 5;
  settings.maxConnections = 8;
  Start(settings);
  std::vector<int> idle;
  for (int i = 0; i < 5; ++i) idle.push_back(Connect("127.0.0.1"));
  const std::string request = "GET /hello.js?who=x HTTP/1.1\r\n\r\n";
  EXPECT_EQ(Exchange(request, 0, "127.0.0.1").substr(0, 12), "HTTP/1.1 503");  // this address's cap
  EXPECT_EQ(Exchange(request, 0, "127.0.0.2").substr(0, 12), "HTTP/1.1 200");  // another address
  for (int i = 0; i < 3; ++i) idle.push_back(Connect("127.0.0.2"));
  EXPECT_EQ(Exchange(request, 0, "127.0.0.3").substr(0, 12), "HTTP/1.1 503");  // the cap of all
  for (int fd : idle) ASSERT_GE(fd, 0);
  close(idle.back());
  idle.pop_back();
  // Once the server has seen the close, there is room again.
  std::string answer;
  for (int i = 0; i < 100 && answer.substr(0, 12) != "HTTP/1.1 200"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    answer = Exchange(request, 0, "127.0.0.3");
  }
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer;
  for (int fd : idle) close(fd);
}

TEST_F(ServedPages, AFullQueueAnswers503AtOnce) {
  HostSettings settings = m_settings;
  settings.maxThreads = 1;
  settings.maxQueued = 1;
  Start(settings);
  std::string running, queued;
  std::thread a([&] { running = Exchange("GET /busy.js HTTP/1.1\r\n\r\n"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::thread b([&] { queued = Exchange("GET /busy.js HTTP/1.1\r\n\r\n"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const std::string refused = Exchange("GET /hello.js HTTP/1.1\r\n\r\n");
  a.join();
  b.join();
  EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 503") << refused;
  EXPECT_EQ(running.substr(running.size() - 9), "busy done") << running;
  EXPECT_EQ(queued.substr(queued.size() - 9), "busy done") << queued;
}

// The kept memory goes back once per idle spell: not at start, not while a
// page runs, once after the last page ends, and again after the next one.
TEST_F(ServedPages, KeptMemoryGoesBackOnceEachTimeTheServerFallsIdle) {
  HostSettings settings = m_settings;
  settings.idleReleaseMs = 100;
  std::atomic<int> releases{0};
  Start(settings, [&] { ++releases; });
  auto waitFor = [&](int n) {
    for (int i = 0; i < 200 && releases < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return releases.load();
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(releases, 0);
  std::string answer;
  std::thread page([&] { answer = Exchange("GET /busy.js HTTP/1.1\r\n\r\n"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(releases, 0);  // the page still runs
  page.join();
  EXPECT_EQ(answer.substr(answer.size() - 9), "busy done") << answer;
  EXPECT_EQ(waitFor(1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(releases, 1);
  EXPECT_NE(Exchange("GET /hello.js?who=again HTTP/1.1\r\n\r\n").find("again"), std::string::npos);
  EXPECT_EQ(waitFor(2), 2);
}

// Work the process finishes on the side while its first pages run: pages,
// missing pages and bad requests are all answered, and none before it is done.
TEST_F(ServedPages, NoAnswerLeavesBeforeTheWorkItWaitsFor) {
  std::atomic<bool> done{false};
  const std::shared_future<void> work = std::async(std::launch::async, [&] {
                                          std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                          done = true;
                                        }).share();
  Start(Patient(), {}, [work] { work.wait(); });
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GET /hello.js?who=a HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200"},
      {"GET /hello.js?who=b HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200"},
      {"GET /none.js HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404"},
      {"PUT /hello.js HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405"},
      {"GET / HTTP/9.9\r\n\r\n", "HTTP/1.1 505"},
  };
  std::vector<std::string> answers(cases.size());
  std::vector<int> doneAtAnswer(cases.size(), -1);
  std::vector<std::thread> clients;
  for (size_t i = 0; i < cases.size(); ++i)
    clients.emplace_back([&, i] {
      answers[i] = Exchange(cases[i].first);
      doneAtAnswer[i] = done ? 1 : 0;
    });
  for (std::thread& t : clients) t.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(answers[i].compare(0, 12, cases[i].second), 0) << cases[i].first << answers[i];
    EXPECT_EQ(doneAtAnswer[i], 1) << cases[i].first;
  }
}

TEST_F(ServedPages, TheListenQueueFollowsTheSystemOrTheSetting) {
  // ss shows a listening socket's backlog as its Send-Q.
  const auto backlog = [&] {
    std::string out = CommandOutput("ss -Hltn 'sport = :" + std::to_string(m_server->Port()) + "'");
    std::istringstream in(out);
    std::string state, recvq, sendq;
    in >> state >> recvq >> sendq;
    return sendq;
  };
  std::string somaxconn;
  std::ifstream("/proc/sys/net/core/somaxconn") >> somaxconn;
  EXPECT_EQ(backlog(), somaxconn);
  HostSettings settings = m_settings;
  settings.listenBacklog = 77;
  Start(settings);
  EXPECT_EQ(backlog(), "77");
}

TEST_F(ServedPages, AnAnswerPastItsCapOrAFailedAllocationEndsOnlyThatPage) {
  struct Case {
    const char* page;
    const char* message;
  } cases[] = {
      {"/grow.js", "limit of 1048576 bytes"},
      {"/swallow.js", "limit of 1048576 bytes"},  // the script catches the refusal: still 500
      {"/exhaust.js", "Out of memory"},
  };
  for (const Case& c : cases) {
    const std::string answer = Exchange(std::string("GET ") + c.page + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 500") << c.page << " -> " << answer.substr(0, 200);
    EXPECT_NE(answer.find(c.message), std::string::npos) << c.page << " -> " << answer.substr(0, 200);
    EXPECT_EQ(Exchange("GET /hello.js?who=after HTTP/1.1\r\n\r\n").substr(0, 12), "HTTP/1.1 200");
  }
}

TEST_F(ServedPages, AClientThatReadsNothingHoldsAPageThreadOnlyForTheTimeOut) {
  HostSettings settings = m_settings;
  settings.maxThreads = 1;
  settings.maxAnswer = 16u << 20;
  Start(settings);
  // 8 MB, more than both sockets' buffers hold: the answer cannot leave.
  const int stuck = ConnectTakingLittle();
  ASSERT_GE(stuck, 0);
  const std::string request = "GET /big.js HTTP/1.1\r\n\r\n";
  send(stuck, request.data(), request.size(), MSG_NOSIGNAL);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Exchange("GET /hello.js?who=next HTTP/1.1\r\n\r\n").substr(0, 12), "HTTP/1.1 200");
  close(stuck);
}

TEST_F(ServedPages, AnEndlessPageIsEndedWhileOthersAreServed) {
  HostSettings settings = m_settings;
  settings.maxThreads = 2;
  settings.pageTimeoutMs = 1500;
  Start(settings);
  std::string looped;
  std::thread loop([&] { looped = Exchange("GET /loop.js HTTP/1.1\r\n\r\n"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Exchange("GET /hello.js?who=beside HTTP/1.1\r\n\r\n").substr(0, 12), "HTTP/1.1 200");
  loop.join();
  EXPECT_EQ(looped.substr(0, 12), "HTTP/1.1 500") << looped;
  EXPECT_NE(looped.find("longer than its limit of 1500 ms"), std::string::npos) << looped;
  EXPECT_EQ(Probes().live, 0);
}

// Standard error of this process goes to a file while it lives.
class StderrToFile {
public:
  explicit StderrToFile(const fs::path& path) : m_path(path), m_saved(dup(STDERR_FILENO)) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrToFile() {
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
  }
  // The lines written so far that hold `text`.
  int Count(const std::string& text) const {
    std::ifstream in(m_path);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
  }

private:
  fs::path m_path;
  int m_saved;
};

// 64 clients send a request for an endless page (each making member calls)
// and reset their connections at once: the requests still waiting are dropped unrun, the pages
// already running are stopped, one log line each, every object is released,
// and a normal request is answered long before any of those pages could have
// reached its limit (the normal client gives up far sooner than that).
TEST_F(ServedPages, RequestsWhoseClientsResetAreDroppedAndTheirPagesStopped) {
  WriteTextFile(m_dir / "site" / "calls.js", "var p = Server.CreateObject('KvtTest.Probe'); for (;;) p.Width;\n");
  HostSettings settings = Patient();
  settings.maxThreads = 4;
  settings.pageTimeoutMs = 600000;
  const StderrToFile log(m_dir / "stderr.log");
  Start(settings);

  std::vector<int> abandoned;
  for (int i = 0; i < 64; ++i) {
    const int fd = Connect();
    ASSERT_GE(fd, 0);
    const std::string request = "GET /calls.js?n=" + std::to_string(i) + " HTTP/1.1\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    abandoned.push_back(fd);
  }
  // Each connection reset (a close with no lingering), as a client that gives up does.
  for (int fd : abandoned) {
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);
  }

  const int fd = Connect();
  ASSERT_GE(fd, 0);
  const timeval patience{60, 0};  // a tenth of the endless pages' limit
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  const std::string request = "GET /hello.js?who=waiting HTTP/1.1\r\n\r\n";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  const std::string answer = ReadToEnd(fd);
  close(fd);
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer;
  EXPECT_EQ(answer.substr(answer.size() - 7), "waiting") << answer;

  const auto ended = [&] { return log.Count("dropped GET /calls.js") + log.Count("stopped GET /calls.js"); };
  for (int i = 0; i < 1500 && ended() < 64; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  StopServer();
  EXPECT_EQ(ended(), 64);
  EXPECT_GT(log.Count("dropped GET /calls.js"), 0);
  EXPECT_EQ(log.Count("GET /calls.js?n=") - ended(), 0) << "a reset client's request was answered";
  EXPECT_EQ(Probes().live, 0);
}

// With both settings off the host serves a closed client's request as before.
TEST_F(ServedPages, WithTheSettingsOffAClosedClientsPageRunsToItsEnd) {
  HostSettings settings = Patient();
  settings.maxThreads = 1;
  settings.dropAbandoned = false;
  settings.stopAbandoned = false;
  settings.pageTimeoutMs = 300;
  const StderrToFile log(m_dir / "stderr.log");
  Start(settings);
  const int fd = Connect();
  ASSERT_GE(fd, 0);
  send(fd, "GET /loop.js HTTP/1.1\r\n\r\n", 26, MSG_NOSIGNAL);
  close(fd);
  for (int i = 0; i < 500 && log.Count("500 Internal Server Error GET /loop.js") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  StopServer();
  EXPECT_EQ(log.Count("longer than its limit of 300 ms"), 1);
  EXPECT_EQ(log.Count("dropped GET") + log.Count("stopped GET"), 0);
}

// Eight threads of ordinary requests beside a thread of slow clients (each
// sends its request a byte at a time until the time-out answers it) and a
// thread that keeps asking for an endless page (each ended by the page
// time-out): every ordinary request is answered, and under ThreadSanitizer
// (`make tsan` runs this program) the host shows no race. The sanitizer
// build runs fewer rounds (KVT_HOST_LOAD_ROUNDS overrides both).
TEST_F(ServedPages, EightRequestThreadsBesideSlowClientsAndEndlessPagesAreAllAnswered) {
  int rounds = 25;
#if defined(__SANITIZE_THREAD__)
  rounds = 150;
#endif
  if (const char* env = std::getenv("KVT_HOST_LOAD_ROUNDS"); env && *env) rounds = std::max(1, std::atoi(env));
  HostSettings settings = m_settings;
  settings.maxThreads = 4;
  settings.pageTimeoutMs = 300;
  settings.ioTimeoutMs = 400;
  Start(settings);

  std::atomic<bool> done{false};
  std::atomic<int> answered{0}, wrong{0}, slowAnswers{0}, endlessEnded{0};
  std::thread slow([&] {
    while (!done) {
      const int fd = Connect();
      if (fd < 0) continue;
      const std::string start = "GET /hello.js?who=slow HTTP/1.1\r\nX-Drip: ";
      send(fd, start.data(), start.size(), MSG_NOSIGNAL);
      std::string answer;
      while (!done && answer.empty()) {
        send(fd, "a", 1, MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 30) == 1) answer = ReadToEnd(fd);
      }
      close(fd);
      if (answer.compare(0, 12, "HTTP/1.1 408") == 0) ++slowAnswers;
    }
  });
  std::thread endless([&] {
    while (!done)
      if (Exchange("GET /loop.js HTTP/1.1\r\n\r\n").compare(0, 12, "HTTP/1.1 500") == 0) ++endlessEnded;
  });
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t)
    clients.emplace_back([&, t] {
      for (int i = 0; i < rounds; ++i) {
        const std::string who = "t" + std::to_string(t) + "r" + std::to_string(i);
        const std::string answer = Exchange("GET /hello.js?who=" + who + " HTTP/1.1\r\n\r\n");
        const bool right = answer.compare(0, 12, "HTTP/1.1 200") == 0 && answer.size() > who.size() &&
                           answer.compare(answer.size() - who.size(), who.size(), who) == 0;
        ++(right ? answered : wrong);
      }
    });
  for (std::thread& t : clients) t.join();
  // Both hostile threads had their answers at least once before they stop.
  for (int i = 0; i < 200 && (slowAnswers == 0 || endlessEnded == 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  done = true;
  slow.join();
  endless.join();
  EXPECT_EQ(answered.load(), 8 * rounds);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(slowAnswers.load(), 0) << "no slow client was answered by the time-out";
  EXPECT_GT(endlessEnded.load(), 0) << "no endless page was ended";
}

TEST(KvtsvCommand, RunWritesTheResponseToStandardOutput) {
  const char* tmp = getenv("KVT_TEST_TMP");
  const fs::path dir = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("kvtsv-run-" + std::to_string(getpid()));
  fs::create_directories(dir);
  WriteTextFile(dir / "page.js", "Response.Write('w=' + Request('w') + ' h=' + Request.QueryString('H'));\n");
  WriteTextFile(dir / "bad.js", "Server.CreateObject('No.Such.Class');\n");
  int status = -1;
  EXPECT_EQ(CommandOutput(std::string(kKvtsvPath) + " run '" + (dir / "page.js").string() + "' w=640 h=a=b", &status),
            "w=640 h=a=b");
  EXPECT_EQ(status, 0);
  const std::string err =
      CommandOutput(std::string(kKvtsvPath) + " run '" + (dir / "bad.js").string() + "' 2>&1", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("no class is registered"), std::string::npos) << err;
  CommandOutput(std::string(kKvtsvPath) + " serve --port 99999 2>&1", &status);
  EXPECT_EQ(status, 2);  // usage
  fs::remove_all(dir);
}

// A `kvtsv serve` process on a free port, serving one page from a fresh
// folder `dir`/site, its standard error in `dir`/serve.log.
struct ServeProcess {
  pid_t pid = 0;
  std::string port;
  fs::path dir;
  std::string Log() const { return CommandOutput("cat '" + (dir / "serve.log").string() + "'"); }
};

ServeProcess StartServe(const std::string& name, const std::string& page, const std::string& script,
                        std::vector<std::string> options) {
  const char* tmp = getenv("KVT_TEST_TMP");
  ServeProcess p;
  p.dir = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / (name + "-" + std::to_string(getpid()));
  fs::remove_all(p.dir);
  fs::create_directories(p.dir / "site");
  WriteTextFile(p.dir / "site" / page, script);
  const std::string root = (p.dir / "site").string();
  const std::string log = (p.dir / "serve.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> args = {kKvtsvPath, "serve", "--root", root, "--port", "0"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&p.pid, kKvtsvPath, &actions, nullptr, argv.data(), environ) != 0) p.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  // "serving <root> on 127.0.0.1:<port>"
  for (int i = 0; i < 200 && p.pid && p.port.empty(); ++i) {
    const std::string text = p.Log();
    const size_t at = text.find("127.0.0.1:");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos)
      p.port = text.substr(at + 10, text.find('\n', at) - at - 10);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return p;
}

// Waits up to `seconds` for the process to exit: its wait status, or -1
// (then it is killed).
int WaitExit(pid_t pid, int seconds) {
  int status = -1;
  for (int i = 0; i < seconds * 50; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// kvtsv serve as a program: it says its port, answers curl, and stops on
// SIGTERM once the requests in flight are done.
TEST(KvtsvCommand, ServeAnswersAndStopsOnTerm) {
  const ServeProcess serve = StartServe("kvtsv-serve", "echo.js",
                                        "Response.ContentType = 'text/plain'; Response.Write('n=' + Request('n'));\n",
                                        {"--threads", "2"});
  ASSERT_NE(serve.pid, 0);
  ASSERT_FALSE(serve.port.empty()) << serve.Log();
  const std::string& port = serve.port;
  EXPECT_EQ(CommandOutput("curl -s 'http://127.0.0.1:" + port + "/echo.js?n=7'"), "n=7");
  EXPECT_EQ(CommandOutput("curl -s -o /dev/null -w '%{http_code}' 'http://127.0.0.1:" + port + "/none.js'"), "404");

  kill(serve.pid, SIGTERM);
  const int status = WaitExit(serve.pid, 60);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  fs::remove_all(serve.dir);
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The start counter of a module folder's settings, or -1.
int StartCount(const fs::path& ini) {
  const std::string text = FileText(ini);
  const size_t at = text.find("Count=");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 6);
}

// The pixels libpng reads from a PNG (RGBA rows, the width and height first),
// or nothing where it refuses the bytes.
std::vector<uint8_t> PngPixels(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(8 + PNG_IMAGE_SIZE(image));
  for (int i = 0; i < 4; ++i) pixels[i] = static_cast<uint8_t>(image.width >> (8 * i));
  for (int i = 0; i < 4; ++i) pixels[4 + i] = static_cast<uint8_t>(image.height >> (8 * i));
  if (!png_image_finish_read(&image, nullptr, pixels.data() + 8, 0, nullptr)) return {};
  return pixels;
}

// The daily logs' lines in a module folder that hold `text`.
int LogLinesWith(const fs::path& module, const std::string& text) {
  int n = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(module)) {
    if (e.path().extension() != ".log") continue;
    std::istringstream lines(FileText(e.path()));
    for (std::string line; std::getline(lines, line);) n += line.find(text) != std::string::npos;
  }
  return n;
}

// A fresh server's first requests, all at once as it starts listening: each
// finds the start counter raised on disk, and all get the picture a page
// run alone gets, pixel for pixel, whether the module folder has its line
// symbols (which the server reads on the side as it starts) or not, and
// whether the run names that folder from where it starts or from the root.
TEST(KvtsvCommand, FirstAnswersComeAfterTheStartCounterAndAgreeWithARun) {
  std::string page = FileText(fs::path(kSamplesDir) / "world" / "demo.js");
  const size_t at = page.find("@SAMPLE_DIR@");
  ASSERT_NE(at, std::string::npos);
  page.replace(at, 12, (fs::path(kSamplesDir) / "world").string());
  const std::string settings = FileText(fs::path(kSamplesDir) / "world" / "KvtSv1.ini") + "\n[App]\nCount=41\n";
  const std::string symbols = FileText(fs::path(kSamplesDir) / "symbols" / "kvt.sym");
  ASSERT_FALSE(symbols.empty());

  struct Case {
    std::string query;
    bool symbols;
  };
  const Case cases[] = {{"width=320&height=160", false},
                        {"width=320&height=160", true},
                        {"map=japan&width=640&height=320", true}};
  const char* tmp = getenv("KVT_TEST_TMP");
  const fs::path tmpDir = tmp ? tmp : fs::temp_directory_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + (c.symbols ? " with line symbols" : " without line symbols"));
    std::string args;
    for (size_t from = 0; from <= c.query.size();) {
      const size_t amp = std::min(c.query.find('&', from), c.query.size());
      args += " " + c.query.substr(from, amp - from);
      from = amp + 1;
    }
    const fs::path runDir = tmpDir / ("kvtsv-first-run-" + std::to_string(getpid()));
    fs::remove_all(runDir);
    fs::create_directories(runDir / "module");
    WriteTextFile(runDir / "module" / "KvtSv1.ini", settings);
    if (c.symbols) WriteTextFile(runDir / "module" / "kvt.sym", symbols);
    WriteTextFile(runDir / "demo.js", page);
    int status = -1;
    // The run names its module folder from where it starts, the server by
    // its full path: both read the same symbols.
    const std::string alone = CommandOutput("cd '" + runDir.string() + "' && " + std::string(kKvtsvPath) +
                                                " run demo.js" + args + " --module-dir module",
                                            &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(alone.compare(0, 4, "\x89PNG"), 0);
    EXPECT_EQ(StartCount(runDir / "module" / "KvtSv1.ini"), 42);
    // The run ends once its log has the module's last line.
    EXPECT_EQ(LogLinesWith(runDir / "module", "Ondrivelia TLX-ZR7 Released"), 1);

    const fs::path module = tmpDir / ("kvtsv-first-module-" + std::to_string(getpid()));
    fs::remove_all(module);
    fs::create_directories(module);
    WriteTextFile(module / "KvtSv1.ini", settings);
    if (c.symbols) WriteTextFile(module / "kvt.sym", symbols);
    const ServeProcess serve =
        StartServe("kvtsv-first", "demo.js", page, {"--threads", "4", "--module-dir", module.string()});
    ASSERT_NE(serve.pid, 0);
    ASSERT_FALSE(serve.port.empty()) << serve.Log();
    constexpr int kClients = 6;
    std::vector<std::string> bodies(kClients);
    std::vector<int> counts(kClients, -1);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
      clients.emplace_back([&, i] {
        bodies[i] = CommandOutput("curl -s 'http://127.0.0.1:" + serve.port + "/demo.js?" + c.query + "'");
        counts[i] = StartCount(module / "KvtSv1.ini");
      });
    for (std::thread& t : clients) t.join();
    // The pixels of the run's picture; a server deflates large pictures in
    // pieces, so its bytes may differ from the run's.
    const std::vector<uint8_t> pixels = PngPixels(alone);
    ASSERT_FALSE(pixels.empty());
    for (int i = 0; i < kClients; ++i) {
      EXPECT_EQ(counts[i], 42) << i;
      EXPECT_TRUE(PngPixels(bodies[i]) == pixels) << i << ": " << bodies[i].size() << " bytes against " << alone.size();
    }
    kill(serve.pid, SIGTERM);
    const int exit = WaitExit(serve.pid, 60);
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0) << exit;
    EXPECT_EQ(StartCount(module / "KvtSv1.ini"), 42);
    // The library is read once, whoever came first, and says so once.
    EXPECT_EQ(LogLinesWith(module, "LineSymbol: "), 1);
    EXPECT_EQ(LogLinesWith(module, "lists loaded"), c.symbols ? 1 : 0);
    fs::remove_all(serve.dir);
    fs::remove_all(module);
    fs::remove_all(runDir);
  }
}

// SIGTERM with every page thread in an endless page: after the grace time
// the pages are ended (500) and the process exits.
TEST(KvtsvCommand, TermEndsEndlessPagesAfterTheGrace) {
  const ServeProcess serve = StartServe("kvtsv-term", "loop.js", "while (true) {}\n",
                                        {"--threads", "2", "--max-running-per-client", "2", "--stop-grace-seconds", "1",
                                         "--page-seconds", "3600"});
  ASSERT_NE(serve.pid, 0);
  ASSERT_FALSE(serve.port.empty()) << serve.Log();
  std::vector<std::string> codes(2);
  std::vector<std::thread> clients;
  for (std::string& code : codes)
    clients.emplace_back([&] {
      code = CommandOutput("curl -s -o /dev/null -w '%{http_code}' 'http://127.0.0.1:" + serve.port + "/loop.js'");
    });
  // Both connections in (ss lists them), and a moment for their pages to start.
  const std::string connections = "ss -Htn state established '( sport = :" + serve.port + " )' | wc -l";
  for (int i = 0; i < 500 && std::stoi("0" + CommandOutput(connections)) < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(serve.pid, SIGTERM);
  const int status = WaitExit(serve.pid, 60);
  for (std::thread& t : clients) t.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(codes, std::vector<std::string>({"500", "500"})) << serve.Log();
  EXPECT_NE(serve.Log().find("the server is stopping"), std::string::npos);
  fs::remove_all(serve.dir);
}

// A socket connected to `port` from the loopback address `from`; -1 on failure.
int ConnectFrom(const std::string& port, const char* from) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  const timeval patience{30, 0};  // far past what any answer here takes
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  return fd;
}

// A client that shuts down its sending side once its request is sent (as
// HTTP/1.1 allows) gets its answer, whether its request was still waiting
// for a page thread, its page running, or it shut down at once.
TEST(KvtsvCommand, AHalfClosedClientGetsItsAnswer) {
  const ServeProcess serve =
      StartServe("kvtsv-half", "page.js",
                 "var t = Date.now() + (+Request('ms') || 0); while (Date.now() < t) {}\n"
                 "Response.ContentType = 'text/plain'; Response.Write('n=' + Request('n'));\n",
                 {"--threads", "1"});
  ASSERT_NE(serve.pid, 0);
  ASSERT_FALSE(serve.port.empty()) << serve.Log();
  struct Case {
    const char* name;
    int pageMs;      // how long the page runs
    int shutdownMs;  // the client shuts down its side after this
    bool queued;     // a busy page holds the only page thread meanwhile
  } cases[] = {
      {"at once", 0, 0, false},
      {"while the page runs", 800, 300, false},
      {"while the request waits", 0, 300, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::thread busy;
    if (c.queued)
      busy = std::thread([&] {
        const int fd = ConnectFrom(serve.port, "127.0.0.1");
        const std::string request = "GET /page.js?ms=1000&n=busy HTTP/1.1\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        ReadToEnd(fd);
        close(fd);
      });
    if (c.queued) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int fd = ConnectFrom(serve.port, "127.0.0.1");
    ASSERT_GE(fd, 0);
    const std::string want = "n" + std::to_string(++n);
    const std::string request =
        "GET /page.js?ms=" + std::to_string(c.pageMs) + "&n=" + want + " HTTP/1.1\r\nHost: x\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (c.shutdownMs) std::this_thread::sleep_for(std::chrono::milliseconds(c.shutdownMs));
    shutdown(fd, SHUT_WR);
    const std::string answer = ReadToEnd(fd);
    close(fd);
    if (busy.joinable()) busy.join();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer << serve.Log();
    EXPECT_EQ(answer.size() > want.size() ? answer.substr(answer.size() - want.size() - 2) : "", "n=" + want);
  }
  EXPECT_EQ(serve.Log().find("dropped GET"), std::string::npos) << serve.Log();
  EXPECT_EQ(serve.Log().find("stopped GET"), std::string::npos) << serve.Log();
  kill(serve.pid, SIGTERM);
  EXPECT_NE(WaitExit(serve.pid, 60), -1);
  fs::remove_all(serve.dir);
}

// Sixteen endless pages from one client take only its share of the page
// threads: another client is answered meanwhile, and so is the client's own
// next request once its pages end.
TEST(KvtsvCommand, OneClientCannotHoldEveryPageThread) {
  const ServeProcess serve = StartServe(
      "kvtsv-fair", "page.js",
      "if (Request('loop')) { while (true) {} }\nResponse.ContentType = 'text/plain'; Response.Write('served ' + "
      "Request('who'));\n",
      {"--threads", "4", "--page-seconds", "3600", "--stop-grace-seconds", "1"});
  ASSERT_NE(serve.pid, 0);
  ASSERT_FALSE(serve.port.empty()) << serve.Log();
  std::vector<int> loops;
  for (int i = 0; i < 16; ++i) {
    const int fd = ConnectFrom(serve.port, "127.0.0.1");
    ASSERT_GE(fd, 0);
    const std::string request = "GET /page.js?loop=1&i=" + std::to_string(i) + " HTTP/1.1\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    loops.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the loops take their threads
  for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
    SCOPED_TRACE(from);
    const int fd = ConnectFrom(serve.port, from);
    ASSERT_GE(fd, 0);
    const std::string request = std::string("GET /page.js?who=") + from + " HTTP/1.1\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const std::string answer = ReadToEnd(fd);
    close(fd);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer << serve.Log();
    EXPECT_NE(answer.find(std::string("served ") + from), std::string::npos) << answer;
  }
  kill(serve.pid, SIGTERM);
  EXPECT_NE(WaitExit(serve.pid, 60), -1);
  for (int fd : loops) close(fd);
  fs::remove_all(serve.dir);
}

}  // namespace
