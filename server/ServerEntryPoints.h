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
// S_OK when no object lives and no lock is held, else S_FALSE.
HRESULT DllCanUnloadNow();
// Registers the type library and the classes for this module (platform/reg,
// the per-user registry): S_OK, SELFREG_E_TYPELIB or SELFREG_E_CLASS.
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}
