// A reader-writer lock that lets a waiting writer in before new readers: with
// many threads reading one object back to back, a change still gets its turn
// (std::shared_mutex on glibc lets readers pass a waiting writer forever).
// A thread never takes it shared twice: the second take would wait behind the
// writer that waits for the first. Meets SharedMutex, so std::shared_lock and
// std::unique_lock hold it.
#pragma once

#include <pthread.h>

class HxSharedMutex {
public:
  HxSharedMutex() {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&m_lock, &attr);
    pthread_rwlockattr_destroy(&attr);
  }
  ~HxSharedMutex() { pthread_rwlock_destroy(&m_lock); }
  HxSharedMutex(const HxSharedMutex&) = delete;
  HxSharedMutex& operator=(const HxSharedMutex&) = delete;

  void lock() { pthread_rwlock_wrlock(&m_lock); }
  bool try_lock() { return pthread_rwlock_trywrlock(&m_lock) == 0; }
  void unlock() { pthread_rwlock_unlock(&m_lock); }
  void lock_shared() { pthread_rwlock_rdlock(&m_lock); }
  bool try_lock_shared() { return pthread_rwlock_tryrdlock(&m_lock) == 0; }
  void unlock_shared() { pthread_rwlock_unlock(&m_lock); }

private:
  pthread_rwlock_t m_lock;
};
