// Objects called by member name, as automation clients (pages, scripts) call
// the server's classes: a reference-counted interface, member lookup without
// regard to case, invocation with the arguments in call order, and the class
// factories found by ProgID.
#pragma once

#include <string>
#include <vector>

#include "platform/com/OleVariant.h"
#include "platform/win/WinTypes.h"

using DISPID = LONG;

enum : WORD {
  DISPATCH_METHOD = 0x1,
  DISPATCH_PROPERTYGET = 0x2,
  DISPATCH_PROPERTYPUT = 0x4,
  DISPATCH_PROPERTYPUTREF = 0x8,
};

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;

struct IUnknown {
  virtual ULONG AddRef() = 0;
  // Deletes the object when the count reaches 0; answers the new count.
  virtual ULONG Release() = 0;

protected:
  virtual ~IUnknown() = default;
};

struct IDispatch : IUnknown {
  // The id of one member, names compared without regard to case
  // (DISP_E_UNKNOWNNAME when there is none).
  virtual HRESULT GetIDOfName(const std::u16string& name, DISPID* id) = 0;
  // Calls member `id` as `flags` says with `args` in call order (the first
  // argument first; a property put has the new value last). `result` may be
  // null; on failure `error`, when given, receives a message for the caller.
  virtual HRESULT Invoke(DISPID id, WORD flags, std::vector<VARIANT>& args, VARIANT* result,
                         std::u16string* error) = 0;
};

// A factory makes one new object with a reference count of 1.
using DispatchFactory = IDispatch* (*)();

// Registers `factory` under `progId` (compared without regard to case);
// a second registration of one ProgID replaces the first.
void RegisterDispatchClass(const std::u16string& progId, DispatchFactory factory);
void UnregisterDispatchClass(const std::u16string& progId);
// A new object of the class registered under `progId`, or null
// (REGDB_E_CLASSNOTREG) in *hr when given.
IDispatch* CreateDispatchObject(const std::u16string& progId, HRESULT* hr = nullptr);
