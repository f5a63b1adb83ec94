#include "util/HxOwnedThreads.h"

#include <pthread.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

class OwnedThreads {
public:
  // Made at the first start and destroyed at exit, before the objects made
  // earlier (the settings, the transfer library's state) that the threads use.
  static OwnedThreads& Get() {
    static OwnedThreads threads;
    return threads;
  }
  OwnedThreads(const OwnedThreads&) = delete;
  OwnedThreads& operator=(const OwnedThreads&) = delete;
  ~OwnedThreads() {
    // Joined outside the lock: a thread that ends by starting another one
    // does not wait for the exit.
    std::list<Owned> all;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_ending = true;
      all.swap(m_threads);
    }
    for (Owned& t : all)
      if (t.stop) t.stop();
    for (Owned& t : all) t.thread.join();
  }

  bool Start(std::function<void()> work, std::function<void()> stop) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_ending) return false;
    JoinEnded();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      std::thread thread([work = std::move(work), done]() {
        work();
        done->store(true);
      });
      m_threads.push_back(Owned{std::move(thread), std::move(done), std::move(stop)});
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

private:
  // A child made by fork has none of these threads: before the fork those
  // that have ended are joined (so that no ended thread goes unjoined in the
  // child), and the child forgets the others without any call on them.
  OwnedThreads() { pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild); }
  static void BeforeFork() {
    OwnedThreads& self = Get();
    self.m_lock.lock();
    self.JoinEnded();
  }
  static void AfterForkInParent() { Get().m_lock.unlock(); }
  static void AfterForkInChild() {
    OwnedThreads& self = Get();
    // Never destroyed: the child has no thread to join or detach.
    static auto* forgotten = new std::list<Owned>;
    forgotten->splice(forgotten->end(), self.m_threads);
    self.m_lock.unlock();
  }

  struct Owned {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
    std::function<void()> stop;
  };
  // Under m_lock.
  void JoinEnded() {
    m_threads.remove_if([](Owned& t) {
      if (!t.done->load()) return false;
      t.thread.join();
      return true;
    });
  }

  std::mutex m_lock;
  std::list<Owned> m_threads;
  bool m_ending = false;
};

}  // namespace

bool HxStartOwnedThread(std::function<void()> work) { return OwnedThreads::Get().Start(std::move(work), {}); }

bool HxStartOwnedThread(std::function<void()> work, std::function<void()> stop) {
  return OwnedThreads::Get().Start(std::move(work), std::move(stop));
}
