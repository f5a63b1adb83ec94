/*
 * Keeps a process-wide guard and opener in atomics, and asks the guard about a path before the
 * opener is given it.
 */
#include "wide/WidePathGuard.h"

#include <atomic>

namespace {
std::atomic<WidePathGuard> g_guard{nullptr};
std::atomic<WideFileOpener> g_opener{nullptr};
}  // namespace

void SetWidePathGuard(WidePathGuard guard) { g_guard.store(guard); }

int WidePathAllowed(const std::u16string& path, KvtMgr* project) {
  if (path.empty() || path[0] == u'@') return 0;
  const WidePathGuard guard = g_guard.load();
  return !guard || guard(path, project) ? 1 : 0;
}

void SetWideFileOpener(WideFileOpener opener) { g_opener.store(opener); }

std::u16string WideOpenFile(const std::u16string& path, KvtMgr* project, HxRoadFile* road) {
  *road = HxRoadFile();
  if (!WidePathAllowed(path, project)) return {};
  const WideFileOpener opener = g_opener.load();
  // Without an opener *road stays closed and the caller opens the path itself, so a closed road
  // alone does not mean refusal.
  if (!opener) return path;
  *road = opener(path, project);
  return road->IsOpen() ? road->WidePath() : std::u16string();
}
