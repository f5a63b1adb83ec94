/*
 * Runs queued calls one at a time on a single thread; m_lock guards the queue and both flags but
 * is released during a call, so that a call may itself post.
 */
#include "net/sockserver/PostedCalls.h"

// The thread starts at once and uses the other members, so m_thread must stay declared last.
PostedCalls::PostedCalls() : m_thread(&PostedCalls::Run, this) {}

PostedCalls::~PostedCalls() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void PostedCalls::Post(std::function<void()> call) {
  if (!call) return;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_queue.push_back(std::move(call));
  }
  m_wake.notify_one();
}

void PostedCalls::Flush() {
  std::unique_lock<std::mutex> lock(m_lock);
  // m_busy covers the call already taken off the queue. A posted call must not flush: it would
  // wait for itself.
  m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void PostedCalls::Run() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    if (m_queue.empty()) {
      if (m_stop) return;
      continue;
    }
    std::function<void()> call = std::move(m_queue.front());
    m_queue.pop_front();
    m_busy = true;
    lock.unlock();
    call();
    lock.lock();
    m_busy = false;
    if (m_queue.empty()) m_idle.notify_all();
  }
}
