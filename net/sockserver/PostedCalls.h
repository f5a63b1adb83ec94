// Calls made on a dispatcher thread of their own, in the order posted: the
// way the servers hand log lines, notices and commands to their host, so
// that a slow host never holds up a connection thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class PostedCalls {
public:
  PostedCalls();
  // Makes the calls still queued, then ends the thread.
  ~PostedCalls();
  PostedCalls(const PostedCalls&) = delete;
  PostedCalls& operator=(const PostedCalls&) = delete;

  void Post(std::function<void()> call);
  // Waits until every call posted so far has been made.
  void Flush();

private:
  void Run();

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<std::function<void()>> m_queue;
  bool m_busy = false;
  bool m_stop = false;
  std::thread m_thread;
};
