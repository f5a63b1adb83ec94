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
#include <cstring>
#include <filesystem>
#include <memory>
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
  // Whether the program still runs (false once it has ended: a server that
  // could not take its port gives up).
  bool Running() {
    if (m_pid <= 0) return false;
    if (waitpid(m_pid, nullptr, WNOHANG) != m_pid) return true;
    m_pid = -1;
    return false;
  }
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

// The inodes of the sockets listening on `port` (IPv4 and IPv6), whichever
// process holds them.
inline std::vector<unsigned long> ListeningSockets(int port) {
  std::vector<unsigned long> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    FILE* f = std::fopen(table, "r");
    if (!f) continue;
    char line[512];
    if (!std::fgets(line, sizeof line, f)) line[0] = 0;  // the heading
    while (std::fgets(line, sizeof line, f)) {
      // "  0: 0100007F:1F90 00000000:0000 0A ... uid timeout inode ..."
      char local[64];
      unsigned localPort = 0, state = 0, uid = 0, timeout = 0;
      unsigned long inode = 0;
      if (std::sscanf(line, " %*d: %63[0-9A-Fa-f]:%x %*[0-9A-Fa-f]:%*x %x %*x:%*x %*x:%*x %*x %u %u %lu", local,
                      &localPort, &state, &uid, &timeout, &inode) == 6 &&
          state == 0x0A && static_cast<int>(localPort) == port)
        inodes.push_back(inode);
    }
    std::fclose(f);
  }
  return inodes;
}

// Whether process `pid` or one of its descendants holds a socket of `inodes`
// open (a server may listen from a process it starts, as MapProxy's
// reloader does).
inline bool HoldsSocket(pid_t pid, const std::vector<unsigned long>& inodes) {
  namespace fs = std::filesystem;
  std::vector<pid_t> family{pid};
  std::error_code ec;
  for (size_t at = 0; at < family.size(); ++at) {
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(family[at]) + "/fd", ec)) {
      const std::string target = fs::read_symlink(fd.path(), ec).string();
      for (unsigned long inode : inodes)
        if (target == "socket:[" + std::to_string(inode) + "]") return true;
    }
    for (const fs::directory_entry& proc : fs::directory_iterator("/proc", ec)) {
      const std::string name = proc.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      FILE* f = std::fopen((proc.path() / "stat").c_str(), "r");
      if (!f) continue;
      char stat[512];
      const size_t n = std::fread(stat, 1, sizeof stat - 1, f);
      std::fclose(f);
      stat[n] = 0;
      // "pid (name) state ppid ...": the name may hold blanks and parentheses.
      const char* close = std::strrchr(stat, ')');
      int parent = 0;
      if (close && std::sscanf(close + 1, " %*c %d", &parent) == 1 && parent == family[at])
        family.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
    }
  }
  return false;
}

// Whether one of `logs` says that a port was taken ("Address already in use").
inline bool SaysPortTaken(const std::vector<std::filesystem::path>& logs) {
  for (const std::filesystem::path& log : logs) {
    FILE* f = std::fopen(log.c_str(), "r");
    if (!f) continue;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    if (text.find("Address already in use") != std::string::npos) return true;
  }
  return false;
}

// Waits until `child` listens on every port of `ports` (up to a minute, as
// WaitForPort); false as soon as it has ended or one of `logs` says a port was
// taken. A port that another program listens on does not count.
inline bool WaitForListening(Child& child, const std::vector<int>& ports,
                             const std::vector<std::filesystem::path>& logs = {}) {
  for (int i = 0; i < 1200; ++i) {
    if (!child.Running() || SaysPortTaken(logs)) return false;
    bool all = true;
    for (size_t p = 0; p < ports.size() && all; ++p) {
      const std::vector<unsigned long> inodes = ListeningSockets(ports[p]);
      all = !inodes.empty() && HoldsSocket(child.Pid(), inodes);
    }
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Starts a server on `count` loopback ports from FreePort and waits until it
// listens on them (on those that `listened` marks, when given). `start(ports)`
// writes the server's settings for the ports and starts it (its Child).
// Another program may take a port between FreePort's check and the server's
// bind: a server that then ends, or says so in one of `logs` (which are
// removed before each start), is stopped and started again on new ports, up
// to five times. The server that listens on its ports (`ports` holds them),
// or null.
template <class Start>
std::unique_ptr<Child> StartOnFreePorts(std::vector<int>& ports, size_t count, const Start& start,
                                        const std::vector<std::filesystem::path>& logs = {},
                                        const std::vector<bool>& listened = {}) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    ports.clear();
    while (ports.size() < count) {
      const int port = FreePort();
      bool again = false;
      for (int p : ports) again = again || p == port;
      if (!again) ports.push_back(port);
    }
    std::error_code ec;
    for (const std::filesystem::path& log : logs) std::filesystem::remove(log, ec);
    std::unique_ptr<Child> child = start(static_cast<const std::vector<int>&>(ports));
    std::vector<int> waited;
    for (size_t p = 0; p < ports.size(); ++p)
      if (p >= listened.size() || listened[p]) waited.push_back(ports[p]);
    if (child && child->Started() && WaitForListening(*child, waited, logs)) return child;
    // (A server still starting when the minute is over is not started again.)
    if (child && child->Running() && !SaysPortTaken(logs)) return nullptr;
  }
  return nullptr;
}

// A server started as `args` (output into `output`), each "@PORT@" in them
// standing for a port from FreePort, by StartOnFreePorts; its port into
// `port` (0 when it did not start).
inline std::unique_ptr<Child> StartOnFreePort(int& port, const std::vector<std::string>& args,
                                              const std::filesystem::path& output,
                                              const std::vector<std::string>& env = {}) {
  std::vector<int> ports;
  std::unique_ptr<Child> child = StartOnFreePorts(
      ports, 1,
      [&](const std::vector<int>& free) {
        std::vector<std::string> given = args;
        for (std::string& arg : given)
          for (size_t at; (at = arg.find("@PORT@")) != std::string::npos;) arg.replace(at, 6, std::to_string(free[0]));
        return std::make_unique<Child>(given, output, env);
      },
      {output});
  port = child ? ports[0] : 0;
  return child;
}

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
