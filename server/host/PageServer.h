// Serves the pages under a folder over HTTP/1.1, one request per connection.
// One thread reads every connection as its bytes arrive (epoll), each within
// a deadline for the whole request; only a whole request goes to one of the
// page threads, so slow clients hold no page thread. Connections beyond the
// caps (in all, from one address) and requests beyond the queue get 503 at
// once. Pages of one client address run on at most a share of the page
// threads at once (its further requests wait), so that one client cannot
// hold every page thread. While a whole request waits or its page runs, the
// reading loop watches its connection: a client that resets it has its
// request dropped unrun, or its page stopped, with one log line. A client
// that only shuts down its sending side (as HTTP/1.1 lets it, once its
// request is sent) still gets its answer. A page's
// answer that starts with "HTTP/1." is sent as it is;
// otherwise the host adds its status line and headers. Bad requests get
// their status and a log line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/host/HostSettings.h"
#include "server/host/HttpRequestReader.h"

class PageServer {
public:
  PageServer(std::string root, HostSettings settings);
  ~PageServer();

  // Binds and listens (port 0: a free port, see Port()); false with a reason.
  bool Listen(const std::string& address, int port, std::string* error);
  int Port() const { return m_port; }
  // Serves until Stop(); then accepts nothing more, gives the pages running
  // the settings' grace time, ends those still running and returns.
  void Run();
  // Callable from any thread (and a signal handler's thread).
  void Stop();
  // What gives the process's kept memory back once no page has run or
  // waited for the settings' idle time (before Run()); none by default.
  void SetIdleRelease(std::function<void()> release) { m_idleRelease = std::move(release); }
  // What every answer waits for before its first byte leaves (before Run()):
  // work the process finishes on the side while its first pages run.
  void SetBeforeAnswer(std::function<void()> wait) { m_beforeAnswer = std::move(wait); }

private:
  struct Job {
    int fd = -1;
    uint64_t id = 0;  // the key of its watch (m_watched)
    std::string client;
    HttpRequest request;
    std::atomic<bool> gone{false};  // the client closed or reset the connection
  };
  struct Connection;

  // Accepts and reads connections until Stop().
  void ReadLoop();
  void Accept(int epoll, std::map<int, std::unique_ptr<Connection>>* open);
  // Takes what a connection sent; true once it left the loop.
  bool ReadFrom(int epoll, Connection* c);
  void Work();
  // Waits (the lock held) for a job or the end, giving the kept memory back on the way when it is due.
  void WaitForJob(std::unique_lock<std::mutex>& lock);
  void Respond(const Job& job) const;
  // Watches a whole request's connection for its client's going.
  bool Watch(const Job& job);
  // The reading loop saw the connection of a watched request end (`events`
  // of epoll): a reset means its client went; a mere end of what the client
  // sends does not.
  void Abandoned(uint64_t id, uint32_t events);
  // The pages of one client that may run at once.
  int RunningCap() const;
  // The first queued job whose client is under its share (the lock held).
  std::deque<std::shared_ptr<Job>>::iterator NextJob();
  // Ends the watch of a request a page thread is done with.
  void Unwatch(const Job& job);
  // Closes a connection and counts it out.
  void Release(int fd, const std::string& client);
  // Queues a whole request for a page thread; false when the queue is full.
  bool Enqueue(std::shared_ptr<Job> job);
  // A short answer and its log line; the reading loop waits for no client
  // (waitMs 0), a page thread up to the time-out (-1).
  void Answer(int fd, int status, const std::string& method, const std::string& target,
              const std::string& message, int waitMs = -1) const;
  // Sends an answer once m_beforeAnswer has returned.
  // The head, then the body (either may be empty), in one stream.
  void Send(int fd, std::string_view head, std::string_view body, int waitMs) const;
  // The real path of the page a request names, or "" (404).
  std::string ResolvePage(const std::string& path) const;

  std::string m_root;  // the folder's real path
  HostSettings m_settings;
  int m_listen = -1;
  int m_wake = -1;  // an eventfd that wakes the reading loop on Stop()
  int m_epoll = -1;  // the reading loop's; closed when every page thread is done
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_ending{false};  // running pages are told to end

  // A page thread waiting for a job. The one that began waiting last is
  // woken first: the thread that has just answered takes the next request
  // while its caches still hold the project, as a process of one page
  // thread does, rather than the one idle longest.
  struct Waiter {
    std::condition_variable wake;
    bool woken = false;
  };
  // Wakes the waiting page thread that began waiting last (the lock held).
  void WakeOne();

  std::mutex m_mutex;
  std::vector<Waiter*> m_waiting;  // under m_mutex, in the order they began waiting
  std::condition_variable m_idle;
  std::deque<std::shared_ptr<Job>> m_jobs;
  // Whole requests queued or running whose connection the reading loop watches.
  std::map<uint64_t, std::shared_ptr<Job>> m_watched;
  uint64_t m_nextJob = 1;
  std::map<std::string, int> m_perClient;  // connections held, by client address
  std::map<std::string, int> m_runningByClient;  // pages running, by client address
  int m_connections = 0;
  int m_running = 0;  // requests a page thread is serving
  bool m_quit = false;
  std::function<void()> m_idleRelease;
  std::function<void()> m_beforeAnswer;
  bool m_releaseDue = false;  // the server went idle at m_idleSince and has not given memory back since
  std::chrono::steady_clock::time_point m_idleSince;
};

// One line to standard error in a single write (control characters escaped).
void HostLogLine(const std::string& line);
