// Class factories as in-process servers hand them out: a host asks the
// module for the factory of a class identifier, then asks the factory for
// objects. Identifiers are the registry's text form ("{...}"), compared
// without regard to case.
#pragma once

#include <string>

#include "platform/com/OleDispatch.h"

// The standard identifiers of the interfaces this layer hands out.
extern const char16_t kIidIUnknown[];
extern const char16_t kIidIDispatch[];
extern const char16_t kIidIClassFactory[];

constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);

struct IClassFactory : IUnknown {
  // A new object of the factory's class as interface `iid` (IUnknown or
  // IDispatch) in *object: S_OK, CLASS_E_NOAGGREGATION when `outer` is given,
  // E_NOINTERFACE for another interface, E_POINTER for a null `object`, or
  // the class's own failure.
  virtual HRESULT CreateInstance(IUnknown* outer, const char16_t* iid, void** object) = 0;
  // Keeps the server loaded (or lets it go again).
  virtual HRESULT LockServer(BOOL lock) = 0;
};

// True when the identifiers name the same interface or class.
bool OleSameId(const char16_t* a, const char16_t* b);

// A factory of the class registered under `progId` with RegisterDispatchClass,
// with one reference for the caller; `lockServer` is called by LockServer.
IClassFactory* NewDispatchClassFactory(const std::u16string& progId, void (*lockServer)(bool lock));
