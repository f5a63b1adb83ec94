// Resources compiled into the program: tables of (name, type) -> bytes, found
// without regard to case. The program's own table is filled at start-up by the
// subsystems that own resources (HxRegisterResources); modules added to the
// list (tables of plug-ins loaded with dlopen, or tables given directly) are
// searched first, the last added first. Types ending in "-CPZ" hold zlib
// streams. An integer ID is passed as a name pointer of value 1..0xFFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxMemFile.h"

struct HxResourceEntry {
  const char16_t* name;  // text, or an integer ID as HxMakeIntResource gives
  const char16_t* type;  // text, or an integer type ID
  const BYTE* data;
  size_t size;
};

// A module's resources: a table that outlives every lookup.
struct HxResModule {
  const HxResourceEntry* entries;
  size_t count;
};

// Integer resource IDs and types as name pointers.
inline const char16_t* HxMakeIntResource(unsigned id) {
  return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(id & 0xFFFF));
}
inline bool HxIsIntResource(const char16_t* p) { return reinterpret_cast<uintptr_t>(p) <= 0xFFFF; }
constexpr unsigned HxRtString = 6;  // string entries: name = string ID, data = UTF-16 text

// Adds a table to the program's own resources (start-up, before lookups).
void HxRegisterResources(const HxResourceEntry* entries, size_t count);

class HxResModuleList {
public:
  HxResModuleList() = default;
  ~HxResModuleList() { FreeAll(); }
  HxResModuleList(const HxResModuleList&) = delete;
  HxResModuleList& operator=(const HxResModuleList&) = delete;

  // Loads a shared object that exports "HxResourceModule" (a function
  // returning const HxResModule*); 0 when it cannot be loaded.
  int AddLibrary(const char16_t* path);
  int Add(const HxResModule* module);
  void FreeAll();
  int GetCount() const { return static_cast<int>(m_modules.size()); }
  const HxResModule* GetAt(int index) const;

  // The bytes of the first module in search order that has the resource.
  const BYTE* LockResource(const char16_t* name, const char16_t* type, size_t* size) const;
  int LoadString(unsigned id, char16_t* buffer, int length) const;
  std::u16string LoadString(unsigned id) const;
  std::u16string TextOrString(const char16_t* textOrId) const;

private:
  std::vector<const HxResModule*> m_modules;
  std::vector<void*> m_libraries;
};

// The process-wide list.
HxResModuleList& HxResModules();

HxMemFile* HxLoadResourceFile(const HxResModuleList& list, const char16_t* name, const char16_t* type);
int HxSaveResourceToFile(const HxResModuleList& list, const char16_t* name, const char16_t* type, const char16_t* path);
std::u16string HxLoadResourceText(const HxResModuleList& list, const char16_t* name, const char16_t* type);
// A packed DIB (header, palette, pixels) in a C-heap block, or null.
BYTE* HxLoadResourceDib(const HxResModuleList& list, const char16_t* name, const char16_t* type);
int HxIsCompressedResType(const char16_t* type);

// ---- Resources of a module (null: the process-wide list) ----
// The resource bytes (the table keeps them), or null when there is none.
const BYTE* HxLockResource(const char16_t* name, const char16_t* type, size_t* size,
                           const HxResModuleList* module = nullptr);
// A new memory file over the resource bytes, neither copied nor growing; null when missing.
HxMemFile* HxResourceFile(const char16_t* name, const char16_t* type, const HxResModuleList* module = nullptr);
// The resource string (up to 16,383 characters); empty when missing.
std::u16string HxLoadString(unsigned id, const HxResModuleList* module = nullptr);
// The text itself when the value is a text pointer, else the resource string of that ID.
std::u16string HxResText(const char16_t* textOrId);
