#include "util/HxThreadPool.h"

#include <atomic>
#include <semaphore>
#include <system_error>
#include <thread>

struct HxWorkerJob {
  std::atomic<HxWorkerFunc> function{nullptr};
  std::atomic<UINT_PTR> argument{0};
  std::atomic<int> state{0};
  std::atomic<int> stop{0};
  std::binary_semaphore wake{0};  // a wake-up given while busy stays pending
  std::thread thread;
};

namespace {

void WorkerMain(HxWorkerJob* job) {
  for (;;) {
    job->wake.acquire();
    if (job->stop.load()) return;
    HxWorkerFunc f = job->function.load();
    if (f && job->state.load() == 1) {
      job->state.store(2);
      f(job->argument.load());
      job->state.store(3);
    }
  }
}

std::mutex g_poolLock;
std::unique_ptr<HxWorkerPool> g_pool;

}  // namespace

HxWorkerPool::HxWorkerPool() = default;

HxWorkerPool::~HxWorkerPool() {
  std::lock_guard<std::mutex> lock(m_lock);
  for (auto& [handle, job] : m_jobs) {
    job->stop.store(1);
    job->wake.release();
  }
  // Join rather than free records a running job may still use.
  for (auto& [handle, job] : m_jobs)
    if (job->thread.joinable()) job->thread.join();
  m_jobs.clear();
}

int HxWorkerPool::Grow(int count) {
  std::lock_guard<std::mutex> lock(m_lock);
  while (static_cast<int>(m_jobs.size()) < count) {
    auto job = std::make_unique<HxWorkerJob>();
    try {
      job->thread = std::thread(WorkerMain, job.get());
    } catch (const std::system_error&) {
      break;  // no more threads: the pool keeps what it has
    }
    m_jobs.emplace(m_next++, std::move(job));
  }
  return static_cast<int>(m_jobs.size());
}

HxWorkerHandle HxWorkerPool::Run(HxWorkerFunc function, UINT_PTR argument) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (auto& [handle, job] : m_jobs) {
    if (job->state.load() != 0) continue;
    job->function.store(function);
    job->argument.store(argument);
    job->state.store(1);
    job->wake.release();
    return handle;
  }
  return 0;
}

int HxWorkerPool::GetState(HxWorkerHandle handle) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_jobs.find(handle);
  return it == m_jobs.end() ? -1 : it->second->state.load();
}

int HxWorkerPool::Release(HxWorkerHandle handle) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_jobs.find(handle);
  if (it == m_jobs.end() || it->second->state.load() < 3) return -1;
  it->second->state.store(0);
  return 1;
}

BOOL HxWorkerPool::FindDone(UINT_PTR* argument, int* busy) {
  std::lock_guard<std::mutex> lock(m_lock);
  int n = 0;
  BOOL found = FALSE;
  for (auto& [handle, job] : m_jobs) {
    int s = job->state.load();
    if (s > 0) ++n;
    if (s >= 3) {
      if (argument) *argument = job->argument.load();
      found = TRUE;
      break;
    }
  }
  if (busy) *busy = n;
  return found;
}

int HxWorkerPool::CountAtLeast(int state) {
  std::lock_guard<std::mutex> lock(m_lock);
  int n = 0;
  for (auto& [handle, job] : m_jobs)
    if (job->state.load() >= state) ++n;
  return n;
}

HxWorkerPool* HxWorkerPoolGet(int count) {
  std::lock_guard<std::mutex> lock(g_poolLock);
  if (!g_pool) g_pool = std::make_unique<HxWorkerPool>();
  g_pool->Grow(count);
  return g_pool.get();
}

void HxWorkerPoolDestroy() {
  std::unique_ptr<HxWorkerPool> pool;
  {
    std::lock_guard<std::mutex> lock(g_poolLock);
    pool.swap(g_pool);
  }
}
