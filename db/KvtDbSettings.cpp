#include "db/KvtDbSettings.h"

#include <atomic>
#include <forward_list>
#include <mutex>

#include "util/HxConf.h"

namespace {

// Every set of settings ever read, newest first. A set is never changed or
// freed once published, so a reference a reader holds stays valid and
// constant while another thread reloads; readers pay one atomic load.
struct SettingsStore {
  std::mutex lock;  // serialises reloads
  std::forward_list<KvtDbSettings> kept;
  std::atomic<const KvtDbSettings*> current{nullptr};
};

SettingsStore& Store() {
  static SettingsStore store;
  return store;
}

KvtDbSettings Read() {
  KvtDbSettings s;
  s.noTimeStampDb = HxConfGetInt(u"KvtSystem", u"NoTimeStampDb", 0);
  s.noTimeStampDbEx = HxConfGetInt(u"KvtSystem", u"NoTimeStampDbEx", 1);
  s.linkIndexMode = HxConfGetInt(u"KvtSystem", u"DbLinkIndexMode", 0);
  return s;
}

// Reads the settings and makes them the current set (lock held).
const KvtDbSettings* Publish(SettingsStore& store) {
  store.kept.push_front(Read());
  const KvtDbSettings* fresh = &store.kept.front();
  store.current.store(fresh, std::memory_order_release);
  return fresh;
}

}  // namespace

const KvtDbSettings& KvtDbGetSettings() {
  SettingsStore& store = Store();
  const KvtDbSettings* s = store.current.load(std::memory_order_acquire);
  if (s) return *s;
  std::lock_guard<std::mutex> guard(store.lock);
  s = store.current.load(std::memory_order_acquire);
  return s ? *s : *Publish(store);
}

void KvtDbReloadSettings() {
  SettingsStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  Publish(store);
}
