// The HTTP side of the page host: pages fetched with curl, the answers to bad
// requests, and kvtsv run on the command line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ProbeClass.h"
#include "server/host/PageServer.h"

namespace fs = std::filesystem;

namespace {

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

    m_settings.ioTimeoutMs = 500;
    m_settings.maxRequestLine = 256;
    m_settings.maxHeaderBytes = 512;
    m_settings.maxBody = 64;
    m_server = std::make_unique<PageServer>((m_dir / "site").string(), m_settings);
    std::string error;
    ASSERT_TRUE(m_server->Listen("127.0.0.1", 0, &error)) << error;
    m_thread = std::thread([this] { m_server->Run(); });
  }

  void TearDown() override {
    m_server->Stop();
    m_thread.join();
    EXPECT_EQ(Probes().live, 0);
    fs::remove_all(m_dir);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_server->Port()) + path;
  }

  // Sends `request` in one piece (and nothing more for `pauseMs`) and reads the whole answer.
  std::string Exchange(const std::string& request, int pauseMs = 0) const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_server->Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      return "";
    }
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    std::string answer;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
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

TEST(KvtsvCommand, RunWritesTheResponseToStandardOutput) {
  const char* tmp = getenv("KVT_TEST_TMP");
  const fs::path dir = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("kvtsv-run-" + std::to_string(getpid()));
  fs::create_directories(dir);
  WriteTextFile(dir / "page.js", "Response.Write('w=' + Request('w') + ' h=' + Request.QueryString('H'));\n");
  WriteTextFile(dir / "bad.js", "Server.CreateObject('No.Such.Class');\n");
  int status = -1;
  EXPECT_EQ(CommandOutput(std::string(KVTSV_PATH) + " run '" + (dir / "page.js").string() + "' w=640 h=a=b", &status),
            "w=640 h=a=b");
  EXPECT_EQ(status, 0);
  const std::string err =
      CommandOutput(std::string(KVTSV_PATH) + " run '" + (dir / "bad.js").string() + "' 2>&1", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("no class is registered"), std::string::npos) << err;
  CommandOutput(std::string(KVTSV_PATH) + " serve --port 99999 2>&1", &status);
  EXPECT_EQ(status, 2);  // usage
  fs::remove_all(dir);
}

// kvtsv serve as a program: it says its port, answers curl, and stops on
// SIGTERM once the requests in flight are done.
TEST(KvtsvCommand, ServeAnswersAndStopsOnTerm) {
  const char* tmp = getenv("KVT_TEST_TMP");
  const fs::path dir = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("kvtsv-serve-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "site");
  WriteTextFile(dir / "site" / "echo.js", "Response.ContentType = 'text/plain'; Response.Write('n=' + Request('n'));\n");
  const std::string log = (dir / "serve.log").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string root = (dir / "site").string();
  std::vector<std::string> args = {KVTSV_PATH, "serve", "--root", root, "--port", "0", "--threads", "2"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, KVTSV_PATH, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // "serving <root> on 127.0.0.1:<port>"
  std::string port;
  for (int i = 0; i < 200 && port.empty(); ++i) {
    const std::string text = CommandOutput("cat '" + log + "'");
    const size_t at = text.find("127.0.0.1:");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos)
      port = text.substr(at + 10, text.find('\n', at) - at - 10);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(port.empty()) << CommandOutput("cat '" + log + "'");
  EXPECT_EQ(CommandOutput("curl -s 'http://127.0.0.1:" + port + "/echo.js?n=7'"), "n=7");
  EXPECT_EQ(CommandOutput("curl -s -o /dev/null -w '%{http_code}' 'http://127.0.0.1:" + port + "/none.js'"), "404");

  kill(pid, SIGTERM);
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  fs::remove_all(dir);
}

}  // namespace
