// The module's exported entry points (C linkage, as hosts look them up with
// dlsym), and the count of live objects and server locks that decides
// whether the module may be unloaded. The first call of an entry point
// starts the module once.
#pragma once

#include "platform/win/WinTypes.h"

// Automation objects count themselves from construction to final release;
// hosts that keep the module loaded take a server lock.
void ServerObjectCreated();
void ServerObjectDestroyed();
void ServerLock(bool lock);
long ServerLiveCount();

extern "C" {
// The class factory of a class this module makes (class identifier as the
// registry spells it): S_OK with one reference in *factory,
// CLASS_E_CLASSNOTAVAILABLE for another class, E_NOINTERFACE unless `iid` is
// IClassFactory or IUnknown, E_POINTER for a null `factory`.
HRESULT DllGetClassObject(const char16_t* clsid, const char16_t* iid, void** factory);
// S_OK when no object lives and no lock is held, else S_FALSE.
HRESULT DllCanUnloadNow();
// Registers the type library and the classes for this module (platform/reg,
// the per-user registry): S_OK, SELFREG_E_TYPELIB or SELFREG_E_CLASS.
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}
