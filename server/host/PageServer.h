// Serves the pages under a folder over HTTP/1.1: one thread per request up
// to the settings' cap, one request per connection. A page's answer that
// starts with "HTTP/1." is sent as it is; otherwise the host adds its status
// line and headers. Bad requests get their status and a log line.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "server/host/HostSettings.h"

class PageServer {
public:
  PageServer(std::string root, HostSettings settings);
  ~PageServer();

  // Binds and listens (port 0: a free port, see Port()); false with a reason.
  bool Listen(const std::string& address, int port, std::string* error);
  int Port() const { return m_port; }
  // Accepts requests until Stop(), then waits for those in flight.
  void Run();
  // Callable from any thread (and a signal handler's thread).
  void Stop();

  // Answers one connection (also used by the tests on a socket pair).
  void Serve(int fd) const;

private:
  void Answer(int fd, int status, const std::string& method, const std::string& target,
              const std::string& message) const;
  // The real path of the page a request names, or "" (404).
  std::string ResolvePage(const std::string& path) const;

  std::string m_root;      // the folder's real path
  HostSettings m_settings;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::mutex m_mutex;
  std::condition_variable m_idle;
  int m_active = 0;
};

// One line to standard error in a single write (control characters escaped).
void HostLogLine(const std::string& line);
