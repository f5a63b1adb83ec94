/*
 * Filters notices by level and passes them to the one callback the host sets. The functions made
 * by HX_NOTIFY_CODE fix kind and code and go through NotifyHook; NotifyAlways skips the level but
 * still needs a callback. The level in force is the last one pushed on the calling thread, or
 * g_level if none is, so a push and its pop belong on the same thread.
 */
#include "util/HxNotify.h"

#include <atomic>
#include <utility>
#include <vector>

namespace {
std::atomic<NotifyCallback> g_callback{nullptr};
// The level the host sets holds for every thread; a load silences the hook on
// its own thread only, by the levels it pushes there.
std::atomic<int> g_level{1};
thread_local std::vector<int> t_pushed;

int CurrentLevel() { return t_pushed.empty() ? g_level.load() : t_pushed.back(); }
}  // namespace

NotifyCallback NotifySetCallback(NotifyCallback callback) { return g_callback.exchange(callback); }
NotifyCallback NotifyGetCallback() { return g_callback.load(); }
BOOL NotifyIsActive() { return g_callback.load() && CurrentLevel() > 0; }
BOOL NotifyIsActiveFor(int code) { return g_callback.load() && code < CurrentLevel(); }

INT_PTR NotifyHook(unsigned kind, unsigned id, unsigned owner, int code, uint64_t data1, uint64_t data2) {
  // Read once, so a callback cleared by another thread between the test and the call is not called
  // as null.
  NotifyCallback cb = g_callback.load();
  const int level = CurrentLevel();
  if (!cb || level <= 0 || level < code) return 0;
  return cb(kind, id, owner, static_cast<unsigned>(code), data1, data2);
}

INT_PTR NotifyAlways(unsigned kind, unsigned id, unsigned owner, unsigned code, uint64_t data1, uint64_t data2) {
  NotifyCallback cb = g_callback.load();
  return cb ? cb(kind, id, owner, code, data1, data2) : 0;
}

#define HX_NOTIFY_CODE(kind, code)                                                  \
  INT_PTR NotifyCode##code(unsigned id, unsigned owner, uint64_t d1, uint64_t d2) { \
    return NotifyHook(kind, id, owner, code, d1, d2);                               \
  }
HX_NOTIFY_CODE(2, 11)
HX_NOTIFY_CODE(2, 12)
HX_NOTIFY_CODE(2, 21)
HX_NOTIFY_CODE(2, 22)
HX_NOTIFY_CODE(2, 23)
HX_NOTIFY_CODE(2, 31)
HX_NOTIFY_CODE(2, 32)
HX_NOTIFY_CODE(2, 33)
HX_NOTIFY_CODE(2, 34)
HX_NOTIFY_CODE(2, 35)
HX_NOTIFY_CODE(2, 36)
HX_NOTIFY_CODE(10, 41)
#undef HX_NOTIFY_CODE

INT_PTR NotifyElementAdded(unsigned layerId, unsigned projectId, int kind, int id) {
  // Cast through uint32_t, so that an id of -1 arrives as 0xFFFFFFFF and not with all 64 bits set.
  return NotifyCode33(layerId, projectId, static_cast<uint32_t>(kind), static_cast<uint32_t>(id));
}

INT_PTR NotifyElementChanging(unsigned layerId, unsigned projectId, int kind, int id) {
  return NotifyCode35(layerId, projectId, static_cast<uint32_t>(kind), static_cast<uint32_t>(id));
}

int NotifySetLevel(int level) {
  // Between a push and its pop a new level replaces the thread's top one and is discarded by that
  // pop; g_level stays as it was.
  if (t_pushed.empty()) return g_level.exchange(level);
  return std::exchange(t_pushed.back(), level);
}

int NotifyGetLevel() { return CurrentLevel(); }

void NotifyPushLevel(int level) { t_pushed.push_back(level); }

void NotifyPopLevel() {
  if (!t_pushed.empty()) t_pushed.pop_back();
}
