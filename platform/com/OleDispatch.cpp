/*
 * Keeps a process-wide map from case-folded ProgID to factory function and makes objects from it.
 * Registration, removal and lookup fold the key the same way and share one mutex, which is
 * released before a factory runs.
 */
#include "platform/com/OleDispatch.h"

#include <map>
#include <mutex>

#include "platform/win/WinAsciiCase.h"

namespace {

constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

std::u16string FoldCase(const std::u16string& s) {
  std::u16string out(s);
  WinAsciiMakeLower(out);
  return out;
}

struct ClassTable {
  std::mutex mutex;
  std::map<std::u16string, DispatchFactory> factories;
};

// Built on the first call, so a registration made during another source file's static
// initialization finds the table ready.
ClassTable& Classes() {
  static ClassTable table;
  return table;
}

}  // namespace

void RegisterDispatchClass(const std::u16string& progId, DispatchFactory factory) {
  ClassTable& t = Classes();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (factory)
    t.factories[FoldCase(progId)] = factory;
  else
    t.factories.erase(FoldCase(progId));
}

void UnregisterDispatchClass(const std::u16string& progId) { RegisterDispatchClass(progId, nullptr); }

IDispatch* CreateDispatchObject(const std::u16string& progId, HRESULT* hr) {
  DispatchFactory factory = nullptr;
  {
    ClassTable& t = Classes();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.factories.find(FoldCase(progId));
    if (it != t.factories.end()) factory = it->second;
  }
  // Runs outside the lock: std::mutex is not recursive, so a factory that itself registers or
  // creates classes would deadlock under it.
  IDispatch* object = factory ? factory() : nullptr;
  if (hr) *hr = object ? S_OK : (factory ? E_OUTOFMEMORY : REGDB_E_CLASSNOTREG);
  return object;
}
