// A process-wide pool of worker threads, each running one job (a function and
// one pointer-width argument) at a time. The owner follows its job by the
// worker's handle: idle (0) -> handed over (1) -> running (2) -> done (3) ->
// idle again by Release. The pool only grows; destroying it joins its threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win/WinTypes.h"

using HxWorkerFunc = void (*)(UINT_PTR argument);
using HxWorkerHandle = UINT_PTR;  // 0 is no worker

struct HxWorkerJob;

class HxWorkerPool {
public:
  HxWorkerPool();
  ~HxWorkerPool();
  HxWorkerPool(const HxWorkerPool&) = delete;
  HxWorkerPool& operator=(const HxWorkerPool&) = delete;

  int Grow(int count);
  HxWorkerHandle Run(HxWorkerFunc function, UINT_PTR argument);
  int GetState(HxWorkerHandle handle);
  int Release(HxWorkerHandle handle);
  BOOL FindDone(UINT_PTR* argument, int* busy);
  int CountAtLeast(int state);

private:
  std::mutex m_lock;
  std::map<HxWorkerHandle, std::unique_ptr<HxWorkerJob>> m_jobs;
  HxWorkerHandle m_next = 1;
};

// The pool, created on first use and grown to at least count workers.
HxWorkerPool* HxWorkerPoolGet(int count);
void HxWorkerPoolDestroy();
