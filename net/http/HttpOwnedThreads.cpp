#include "net/http/HttpOwnedThreads.h"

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
    std::lock_guard<std::mutex> hold(m_lock);
    for (Owned& t : m_threads) t.thread.join();
  }

  bool Start(std::function<void()> work) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_threads.remove_if([](Owned& t) {
      if (!t.done->load()) return false;
      t.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      std::thread thread([work = std::move(work), done]() {
        work();
        done->store(true);
      });
      m_threads.push_back(Owned{std::move(thread), std::move(done)});
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

private:
  OwnedThreads() = default;
  struct Owned {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex m_lock;
  std::list<Owned> m_threads;
};

}  // namespace

bool HttpStartOwnedThread(std::function<void()> work) { return OwnedThreads::Get().Start(std::move(work)); }
