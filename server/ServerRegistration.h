// Registration of the server's classes and type library in the registry of
// this system (platform/reg), under "Software\Classes" as a Windows server
// registers under HKEY_CLASSES_ROOT: the class identifier with its ProgID,
// in-process server path and threading model "Apartment", the ProgID with its
// class identifier, and the type library "KvtSv1" 7.0.
#pragma once

#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

class RegKeyTree;

struct ServerClassInfo {
  const char16_t* progId;
  const char16_t* clsid;
};

// The classes this server makes, in registration order.
const std::vector<ServerClassInfo>& ServerClasses();
// The type library's identifier.
extern const char16_t kServerTypeLibId[];

constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

// Writes the entries for the module at `modulePath`: S_OK, or the code of the
// step that failed (the classes are not written when the type library fails).
HRESULT ServerRegister(RegKeyTree& tree, const std::u16string& modulePath);
// Removes every entry ServerRegister writes.
HRESULT ServerUnregister(RegKeyTree& tree);
