// Helpers of the tests that start real servers (nginx, tinyproxy, ...): a free
// loopback port, waiting until a port takes connections, one GET on it, a
// started program that is stopped when it goes, and a command run to its end.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace testproc {

// A free loopback port for a server a test starts. It is taken below the
// kernel's range of ephemeral ports: a port the kernel chose and released again
// could be handed to a client connection of another test before the server
// binds it, and the server would then fail to start ("Address already in
// use"). Random within 10000 up to the range's start, checked free by binding
// it; the kernel's choice only when no such port is found.
inline int FreePort() {
  int low = 32768;
  if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    int first = 0, last = 0;
    if (std::fscanf(f, "%d %d", &first, &last) == 2 && first > 11000) low = first;
    std::fclose(f);
  }
  static thread_local unsigned seed =
      static_cast<unsigned>(getpid()) * 2654435761u ^
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  auto tryPort = [](int want) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(want));
    socklen_t size = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
      port = ntohs(addr.sin_port);
    close(fd);
    return port;
  };
  if (low > 11000)
    for (int i = 0; i < 64; ++i) {
      seed = seed * 1103515245u + 12345u;
      const int want = 10000 + static_cast<int>((seed >> 8) % static_cast<unsigned>(low - 10000));
      if (const int port = tryPort(want)) return port;
    }
  return tryPort(0);
}

// A loopback port that refuses every connection for as long as this lives: it
// is bound but never listens, so no other test or server can take it meanwhile
// (a port from FreePort that a test expects closed may be handed to the next
// server started beside it).
class ClosedPort {
public:
  ClosedPort() {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
      m_port = ntohs(addr.sin_port);
  }
  ~ClosedPort() { close(m_fd); }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int Port() const { return m_port; }

private:
  int m_fd = -1;
  int m_port = 0;
};

// Up to a minute: a server started while the machine builds at full load may
// take well over the few hundred milliseconds it needs when idle.
inline bool WaitForPort(int port) {
  for (int i = 0; i < 1200; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// One GET of `path` on a loopback port (one request per connection); the body
// of a 200 answer, or "" (the status kept).
inline std::string HttpGet(int port, const std::string& path, int* status = nullptr) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[8192];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  const size_t head = answer.find("\r\n\r\n");
  const int code = answer.size() > 12 && answer.compare(0, 5, "HTTP/") == 0 ? std::atoi(answer.c_str() + 9) : 0;
  if (status) *status = code;
  return code == 200 && head != std::string::npos ? answer.substr(head + 4) : std::string();
}

// A started program, stopped with SIGTERM (then SIGKILL) when it goes. It
// gets this process's environment with `env` ("NAME=value") in place of the
// variables of those names.
class Child {
public:
  Child(std::vector<std::string> args, const std::filesystem::path& output, std::vector<std::string> env = {}) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    const auto nameOf = [](std::string_view v) { return v.substr(0, v.find('=') + 1); };
    for (char** e = environ; *e; ++e) {
      bool replaced = false;
      for (const std::string& v : env) replaced = replaced || nameOf(*e) == nameOf(v);
      if (!replaced) envp.push_back(*e);
    }
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool Started() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }
  // Waits for the program's end; its exit status, -1 when it did not start or end normally.
  int Wait() {
    if (m_pid <= 0) return -1;
    int status = 0;
    const pid_t pid = m_pid;
    m_pid = -1;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

private:
  pid_t m_pid = -1;
};

// Runs a program to its end (output into `output`); its exit status.
inline int Run(std::vector<std::string> args, const std::filesystem::path& output, std::vector<std::string> env = {}) {
  Child child(std::move(args), output, std::move(env));
  return child.Wait();
}

// A loopback listener that takes connections into its backlog and never
// answers (a stalled server).
class SilentServer {
public:
  SilentServer() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(m_fd, 16) == 0 &&
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
      m_port = ntohs(addr.sin_port);
  }
  ~SilentServer() { close(m_fd); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int Port() const { return m_port; }

private:
  int m_fd;
  int m_port = 0;
};

}  // namespace testproc
