/*
 * Finds resource bytes by name and type and hands them out raw, as memory files, strings, text or
 * packed bitmaps. A lookup goes through the module tables from the newest to the oldest and then
 * through the program's own table, which the mutex guards. HxLoadResourceFile adds the "-CPZ"
 * fallback and the inflating, and the save, text and bitmap loaders build on it; HxLockResource
 * and HxResourceFile give the stored bytes as they are. Returned pointers lead into the tables, so
 * a library must stay loaded while its bytes are in use.
 */
#include "util/HxResource.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "util/HxCompress.h"
#include "util/HxEncoding.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"
#include "util/HxOsPath.h"

namespace {

// Guards the vector of own entries, whose elements may move when a later registration grows it.
// Lookups therefore copy the data pointer and size out under the lock instead of returning an
// entry.
std::mutex g_ownLock;
std::vector<HxResourceEntry>& OwnEntries() {
  static std::vector<HxResourceEntry> entries;
  return entries;
}

// Integer IDs are small numbers in pointer form, so reading them as text would crash. When either
// side is one, the pointer values are compared: ID 5 equals ID 5 but not the text "5".
bool SameId(const char16_t* a, const char16_t* b) {
  if (HxIsIntResource(a) || HxIsIntResource(b)) return a == b;
  return HxEqualsNoCase(HxView(a), HxView(b));
}

// The first match in a table wins, so within one table an earlier duplicate hides a later one, the
// reverse of the order among modules.
const HxResourceEntry* FindIn(const HxResourceEntry* e, size_t n, const char16_t* name, const char16_t* type) {
  for (size_t i = 0; i < n; ++i)
    if (SameId(e[i].name, name) && SameId(e[i].type, type)) return &e[i];
  return nullptr;
}

constexpr uint64_t kMaxInflated = 256ull << 20;

}  // namespace

// Copies the entries, but not what their name, type and data pointers lead to; those must outlive
// the lookups.
void HxRegisterResources(const HxResourceEntry* entries, size_t count) {
  std::lock_guard<std::mutex> lock(g_ownLock);
  OwnEntries().insert(OwnEntries().end(), entries, entries + count);
}

HxResModuleList& HxResModules() {
  static HxResModuleList list;
  return list;
}

// Gives 1 on success, not an index as Add does. The handle is kept beside the module so that
// FreeAll can close it; a library without the export, or whose export returns null, is closed at
// once and leaves the list unchanged.
int HxResModuleList::AddLibrary(const char16_t* path) {
  if (!path || !*path) return 0;
  std::string os = HxOsPath(path);
  void* h = os.empty() ? nullptr : ::dlopen(os.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) return 0;
  auto get = reinterpret_cast<const HxResModule* (*)()>(::dlsym(h, "HxResourceModule"));
  const HxResModule* m = get ? get() : nullptr;
  if (!m) {
    ::dlclose(h);
    return 0;
  }
  m_libraries.push_back(h);
  m_modules.push_back(m);
  return 1;
}

int HxResModuleList::Add(const HxResModule* module) {
  m_modules.push_back(module);
  return static_cast<int>(m_modules.size()) - 1;
}

// Drops the module pointers before closing the libraries, because the tables they lead to lie
// inside those libraries. Libraries are closed in the reverse order of loading.
void HxResModuleList::FreeAll() {
  m_modules.clear();
  while (!m_libraries.empty()) {
    ::dlclose(m_libraries.back());
    m_libraries.pop_back();
  }
}

const HxResModule* HxResModuleList::GetAt(int index) const {
  return index >= 0 && index < GetCount() ? m_modules[static_cast<size_t>(index)] : nullptr;
}

const BYTE* HxResModuleList::LockResource(const char16_t* name, const char16_t* type, size_t* size) const {
  for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it) {
    if (!*it) continue;
    if (const HxResourceEntry* e = FindIn((*it)->entries, (*it)->count, name, type)) {
      if (size) *size = e->size;
      return e->data;
    }
  }
  std::lock_guard<std::mutex> lock(g_ownLock);
  if (const HxResourceEntry* e = FindIn(OwnEntries().data(), OwnEntries().size(), name, type)) {
    if (size) *size = e->size;
    return e->data;
  }
  return nullptr;
}

int HxResModuleList::LoadString(unsigned id, char16_t* buffer, int length) const {
  if (!buffer || length <= 0) return 0;
  buffer[0] = 0;
  size_t size = 0;
  const BYTE* data = LockResource(HxMakeIntResource(id), HxMakeIntResource(HxRtString), &size);
  if (!data || size < 2) return 0;
  // Sizes are in bytes and the stored text needs no terminator, so one unit of the buffer is kept
  // for it. With size 10 and length 4, min(5, 3) copies 3 units and the zero goes to buffer[3].
  size_t units = std::min<size_t>(size / 2, static_cast<size_t>(length - 1));
  std::memcpy(buffer, data, units * 2);
  buffer[units] = 0;
  return 1;
}

std::u16string HxResModuleList::LoadString(unsigned id) const {
  std::vector<char16_t> buf(8192);
  return LoadString(id, buf.data(), 8192) ? std::u16string(buf.data()) : std::u16string();
}

std::u16string HxResModuleList::TextOrString(const char16_t* textOrId) const {
  // Null also passes the integer test, so it must be caught first or it would be looked up as
  // string 0.
  if (!textOrId) return {};
  if (HxIsIntResource(textOrId)) return LoadString(static_cast<unsigned>(reinterpret_cast<uintptr_t>(textOrId)));
  return textOrId;
}

int HxIsCompressedResType(const char16_t* type) {
  if (!type || HxIsIntResource(type)) return 0;
  std::u16string_view t = HxView(type);
  return t.size() > 4 && HxEndsWithNoCase(t, u"-CPZ") ? 1 : 0;
}

HxMemFile* HxLoadResourceFile(const HxResModuleList& list, const char16_t* name, const char16_t* type) {
  size_t size = 0;
  const BYTE* data = list.LockResource(name, type, &size);
  bool compressed = HxIsCompressedResType(type);
  std::u16string cpz;
  // The exact type is tried first, then the same type with "-CPZ" added: a request for "HTML" also
  // finds "HTML-CPZ". Integer types have no text to extend, and a type that already ends in the
  // suffix isn't extended twice.
  if (!data && !compressed && type && !HxIsIntResource(type)) {
    cpz = std::u16string(type) + u"-CPZ";
    data = list.LockResource(name, cpz.c_str(), &size);
    compressed = data != nullptr;
  }
  if (!data) return nullptr;
  BYTE* bytes = const_cast<BYTE*>(data);
  if (compressed) {
    HxMemFile src(bytes, static_cast<unsigned>(size), 0, FALSE);
    auto out = std::make_unique<HxMemFile>(TRUE);
    int rc = 0;
    if (HxDecompressFile(out.get(), &src, nullptr, &rc, kMaxInflated) > 0) {
      // Inflating leaves the position at the end of the output, so it is rewound for the caller to
      // read from the start.
      out->SeekToBegin();
      return out.release();
    }
  }
  // The bytes stay in the table: the memory file neither copies nor frees them.
  return new HxMemFile(bytes, static_cast<unsigned>(size), 0, FALSE);
}

int HxSaveResourceToFile(const HxResModuleList& list, const char16_t* name, const char16_t* type, const char16_t* path) {
  const std::unique_ptr<HxMemFile> res(HxLoadResourceFile(list, name, type));
  if (!res) return 0;
  const std::unique_ptr<CFile> out(HxOpenWriteFile(path));
  if (!out) return 0;
  int ok = 1;
  try {
    out->Write(res->GetBufferPtr(), static_cast<unsigned>(res->GetLength()));
    // Closing inside the try makes an error reported at close count as a failed save too.
    out->Close();
  } catch (const CFileException&) {
    ok = 0;
  }
  return ok;
}

std::u16string HxLoadResourceText(const HxResModuleList& list, const char16_t* name, const char16_t* type) {
  const std::unique_ptr<HxMemFile> res(HxLoadResourceFile(list, name, type));
  if (!res) return {};
  std::string_view bytes(reinterpret_cast<const char*>(res->GetBufferPtr()), res->GetLength());
  // A UTF-8 byte order mark selects UTF-8 and is cut off; text without one is taken as the OEM
  // code page.
  std::u16string text = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? HxToWString(bytes.substr(3), HX_CP_UTF8)
                                                              : HxToWString(bytes, HX_CP_OEMCP);
  return text;
}

BYTE* HxLoadResourceDib(const HxResModuleList& list, const char16_t* name, const char16_t* type) {
  const std::unique_ptr<HxMemFile> res(HxLoadResourceFile(list, name, type));
  if (!res) return nullptr;
  BYTE* dib = nullptr;
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  if (res->Read(&fh, sizeof fh) == sizeof fh && fh.bfType == 0x4D42 && res->Read(&ih, sizeof ih) == sizeof ih &&
      ih.biSize == 40 && ih.biCompression == 0 && ih.biWidth > 0 && ih.biBitCount > 0 && ih.biBitCount <= 32) {
    // Rows are padded to 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes. The
    // 64-bit type holds even the largest product, width 2^31 - 1 at 32 bits times height 2^31.
    uint64_t stride = ((static_cast<uint64_t>(ih.biWidth) * ih.biBitCount + 31) / 32) * 4;
    // A negative height marks rows stored top down. It is widened before negation because -2^31
    // has no positive counterpart in 32 bits; the header keeps its sign.
    uint64_t height = static_cast<uint64_t>(ih.biHeight < 0 ? -static_cast<int64_t>(ih.biHeight) : ih.biHeight);
    uint64_t pixels = stride * height;
    // Zero means a full palette at these depths, so 8 bits give 256 colours and 1024 palette
    // bytes. The count is written into the header that goes out, so the block describes itself.
    if (ih.biClrUsed == 0 && ih.biBitCount <= 8) ih.biClrUsed = 1u << ih.biBitCount;
    uint64_t palette = 4ull * ih.biClrUsed;
    // Nothing larger than the resource itself can be in it.
    if (ih.biClrUsed <= 256 && pixels + palette <= res->GetLength()) {
      dib = static_cast<BYTE*>(std::malloc(40 + palette + pixels));
      if (dib) {
        std::memcpy(dib, &ih, 40);
        bool ok = res->Read(dib + 40, static_cast<unsigned>(palette)) == palette;
        // Pixels may start further on than the end of the palette; an offset of 0 means they
        // follow it directly.
        if (ok && fh.bfOffBits) res->Seek(fh.bfOffBits, CFile::begin);
        uint64_t got = 0;
        while (ok && got < pixels) {
          unsigned n = res->Read(dib + 40 + palette + got, static_cast<unsigned>(std::min<uint64_t>(pixels - got, 262144)));
          if (n == 0) break;
          got += n;
        }
        if (!ok || got < pixels) {
          std::free(dib);
          dib = nullptr;
        }
      }
    }
  }
  return dib;
}

const BYTE* HxLockResource(const char16_t* name, const char16_t* type, size_t* size, const HxResModuleList* module) {
  // The size is zeroed first so that a failed lookup leaves 0. A null name or type would otherwise
  // be compared as the integer ID 0.
  if (size) *size = 0;
  if (!name || !type) return nullptr;
  return (module ? *module : HxResModules()).LockResource(name, type, size);
}

HxMemFile* HxResourceFile(const char16_t* name, const char16_t* type, const HxResModuleList* module) {
  size_t size = 0;
  const BYTE* data = HxLockResource(name, type, &size, module);
  // A memory file counts in 32 bits; a larger table entry is not a resource of ours.
  if (!data || size > 0xFFFFFFFFu) return nullptr;
  return new HxMemFile(const_cast<BYTE*>(data), static_cast<unsigned>(size), 0, FALSE);
}

std::u16string HxLoadString(unsigned id, const HxResModuleList* module) {
  std::vector<char16_t> buffer(16383);
  const HxResModuleList& list = module ? *module : HxResModules();
  return list.LoadString(id, buffer.data(), static_cast<int>(buffer.size())) ? std::u16string(buffer.data())
                                                                             : std::u16string();
}

std::u16string HxResText(const char16_t* textOrId) {
  if (!textOrId) return {};
  if (HxIsIntResource(textOrId)) return HxLoadString(static_cast<unsigned>(reinterpret_cast<uintptr_t>(textOrId)));
  return textOrId;
}
