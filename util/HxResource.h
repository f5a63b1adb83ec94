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

#include "platform/gdi/GdiTypes.h"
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
constexpr unsigned HxRtBitmap = 2;  // bitmap entries: a packed DIB, or a whole BMP file ("BM" first)
constexpr unsigned HxRtString = 6;  // string entries: name = string ID, data = UTF-16 text

// Handles of user-interface resources. A server has no screen, cursors, menus,
// accelerator keys or icons: their loaders always answer null.
using HCURSOR = void*;
using HMENU = void*;
using HACCEL = void*;
using HICON = void*;

class HxImageList;  // util/gdi/HxResourceGdi.h
using HIMAGELIST = HxImageList*;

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

  // The bitmap and image-list loaders are the drawing half of the resources:
  // they live in util/gdi (kvt_util_gdi), which a user of them links.
  // The bitmap resource of that ID (see HxBitmapFromDib); null when it is
  // missing or bad. The caller deletes it.
  HBITMAP LoadBitmap(unsigned id) const;
  // Loads into *bitmap, which must be null (an empty bitmap object); 1 or 0.
  int LoadBitmap(unsigned id, HBITMAP* bitmap) const;
  // Always null: there are no cursors, menus, accelerator tables or icons.
  HCURSOR LoadCursor(unsigned id) const;
  HMENU LoadMenu(unsigned id) const;
  HACCEL LoadAccelerators(unsigned id) const;
  HICON LoadIcon(unsigned id) const;
  // Creates the list with the image width, the bitmap's height and flags after
  // the bitmap's depth (ILC_MASK unless the mask colour is CLR_NONE), then adds
  // the bitmap; 0 when the bitmap is missing or the list can't be made.
  int LoadImageList(unsigned bitmapId, HxImageList& list, int cx, COLORREF mask) const;
  // The same into a new list the caller deletes; null on failure.
  HIMAGELIST LoadImageList(unsigned bitmapId, int cx, COLORREF mask) const;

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
