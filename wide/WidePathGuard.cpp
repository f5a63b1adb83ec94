#include "wide/WidePathGuard.h"

#include <atomic>

namespace {
std::atomic<WidePathGuard> g_guard{nullptr};
}  // namespace

void SetWidePathGuard(WidePathGuard guard) { g_guard.store(guard); }

int WidePathAllowed(const std::u16string& path, KvtMgr* project) {
  if (path.empty() || path[0] == u'@') return 0;
  const WidePathGuard guard = g_guard.load();
  return !guard || guard(path, project) ? 1 : 0;
}
