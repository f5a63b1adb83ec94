#include "util/HxSideWork.h"

#include "util/HxOwnedThreads.h"

#include <sched.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One caller's pieces, on the caller's stack while it waits.
struct SideJob {
  HxSidePiece piece = nullptr;
  void* context = nullptr;
  int count = 0;
  std::atomic<int> next{0};
  int helping = 0;  // helpers inside the job, under the lock
};

// Claims and runs pieces until none is left.
void WorkOn(SideJob& job) {
  for (int i = job.next.fetch_add(1, std::memory_order_relaxed); i < job.count;
       i = job.next.fetch_add(1, std::memory_order_relaxed))
    job.piece(job.context, i);
}

class SideWork {
public:
  static SideWork& Get() {
    // Never destroyed: the helpers, owned by the process, are stopped and
    // joined at its end, and a call after that works alone.
    static SideWork& work = *new SideWork;
    return work;
  }

  int Helpers() const { return m_helpers.load(std::memory_order_relaxed); }

  bool Limit(int threads) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_bStarted) return false;
    m_helpers.store(HelpersFor(threads), std::memory_order_relaxed);
    return true;
  }

  void Start() {
    std::call_once(m_started, [this] {
      int helpers = 0;
      {
        std::lock_guard<std::mutex> hold(m_lock);
        m_bStarted = true;
        helpers = Helpers();
      }
      for (int i = 0; i < helpers; ++i)
        if (!HxStartOwnedThread([this] { Serve(); }, [this] { Stop(); })) break;
    });
  }

  std::atomic<bool> enabled{false};

  void Run(SideJob& job) {
    Start();
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_jobs.push_back(&job);
    }
    // As many helpers as there are pieces beyond the caller's first.
    for (int i = std::min(job.count - 1, Helpers()); i > 0; --i) m_wake.notify_one();
    WorkOn(job);
    // Every piece is claimed: no helper may enter the job from here on, and
    // the caller waits only for those still finishing a piece of it.
    std::unique_lock<std::mutex> hold(m_lock);
    m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), &job), m_jobs.end());
    m_left.wait(hold, [&] { return job.helping == 0; });
  }

private:
  SideWork() { m_helpers.store(HelpersFor(INT_MAX), std::memory_order_relaxed); }

  // One less than the cores the process may run on or `threads`, whichever is fewer.
  static int HelpersFor(int threads) {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) cores = CPU_COUNT(&set);
    return std::clamp(std::min(cores, threads) - 1, 0, kHxSideHelpers);
  }

  // Every helper leaves once it has finished the piece it is on.
  void Stop() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_stopping = true;
    m_wake.notify_all();
  }

  void Serve() {
    // The thread's allocator arena is set up now, not inside its first piece.
    std::free(std::malloc(size_t(64) << 10));
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      m_wake.wait(hold, [&] { return m_stopping || !m_jobs.empty(); });
      if (m_stopping) return;
      SideJob& job = *m_jobs.front();
      // A job whose pieces are all claimed leaves the list; its caller
      // removes it too, whichever comes first.
      if (job.next.load(std::memory_order_relaxed) >= job.count) {
        m_jobs.pop_front();
        continue;
      }
      ++job.helping;
      hold.unlock();
      WorkOn(job);
      hold.lock();
      if (--job.helping == 0) m_left.notify_all();
    }
  }

  std::atomic<int> m_helpers{0};
  std::once_flag m_started;
  bool m_bStarted = false;  // under m_lock
  std::mutex m_lock;
  std::condition_variable m_wake, m_left;
  std::deque<SideJob*> m_jobs;
  bool m_stopping = false;  // under m_lock
};

}  // namespace

void HxRunSideWork(int count, HxSidePiece piece, void* context) {
  if (count <= 0) return;
  SideWork& work = SideWork::Get();
  if (count == 1 || work.Helpers() == 0 || !work.enabled.load(std::memory_order_relaxed)) {
    for (int i = 0; i < count; ++i) piece(context, i);
    return;
  }
  SideJob job;
  job.piece = piece;
  job.context = context;
  job.count = count;
  work.Run(job);
}

int HxSideHelpers() { return SideWork::Get().Helpers(); }

bool HxLimitSideHelpers(int threads) { return SideWork::Get().Limit(threads); }

void HxEnableSideWork(bool enable) { SideWork::Get().enabled.store(enable, std::memory_order_relaxed); }

bool HxSideWorkEnabled() { return SideWork::Get().enabled.load(std::memory_order_relaxed); }

void HxStartSideWork() {
  HxEnableSideWork();
  SideWork::Get().Start();
}
