/*
 * Answers a host's class-factory, unload and registration calls, starting the module before the
 * real work. Class requests are matched against the ServerClasses table, and the factory handed
 * back receives ServerLock as its callback. Objects and locks move two atomic counters, whose sum
 * decides the unload answer.
 */
#include "server/ServerEntryPoints.h"

#include <atomic>

#include "platform/com/OleClassFactory.h"
#include "platform/reg/RegKeyTree.h"
#include "server/ServerModule.h"
#include "server/ServerRegistration.h"

namespace {
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};
}  // namespace

void ServerObjectCreated() { g_objects.fetch_add(1); }
void ServerObjectDestroyed() { g_objects.fetch_sub(1); }
void ServerLock(bool lock) { g_locks.fetch_add(lock ? 1 : -1); }
long ServerLiveCount() { return g_objects.load() + g_locks.load(); }

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const char16_t* clsid, const char16_t* iid,
                                                                 void** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  ServerModule::StartOnce();
  for (const ServerClassInfo& info : ServerClasses()) {
    if (!OleSameId(clsid, info.clsid)) continue;
    // Tested only once the class matches, so an unlisted class yields CLASS_E_CLASSNOTAVAILABLE
    // whatever the interface; either refusal leaves *factory null.
    if (!OleSameId(iid, kIidIClassFactory) && !OleSameId(iid, kIidIUnknown)) return E_NOINTERFACE;
    *factory = NewDispatchClassFactory(info.progId, &ServerLock);
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  ServerModule::StartOnce();
  // One live object plus one lock gives 2, hence S_FALSE.
  return ServerLiveCount() == 0 ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  // Start fills in the path that ModulePath returns; before it, that path is empty.
  ServerModule::StartOnce();
  return ServerRegister(RegKeyTree::User(), ServerModule::ModulePath());
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  ServerModule::StartOnce();
  return ServerUnregister(RegKeyTree::User());
}

}  // extern "C"
