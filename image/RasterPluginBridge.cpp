// The plug-in bridges: tables of entry points filled by the binders, and
// the calls through them with a DIB the bridge allocates.
#include "image/RasterPluginBridge.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "image/RasterDesc.h"
#include "image/RasterPluginAbi.h"
#include "util/HxConf.h"
#include "util/HxModule.h"
#include "util/HxOsPath.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {

using EcwInfoFn = int (*)(const char*, void*, int*, int*, int*);
using EcwLoadFn = int (*)(const char*, void*, unsigned char*, int, int, int, int, KvtPluginProgress, void*);
using EcwLoadExFn = int (*)(const char*, int*, double, unsigned char*, int, int, int, int, KvtPluginProgress, void*);
using EcwSaveFn = int (*)(const char*, const unsigned char*, int, int, int, int, const void*, KvtPluginProgress,
                          void*);
using EcwVersionFn = void (*)(unsigned*, unsigned*);
using SidInfoFn = int (*)(const char*, int*, int*, int*, double*);
using SidReadFn = int (*)(const char*, int*, double, unsigned char*, int, int, int, int, double*, KvtPluginProgress,
                          void*);
using SidVersionFn = unsigned long long (*)();
using FileVersionFn = void (*)(int*);

// The handle alone tells whether the plug-in is open. The file name and the version entry have a
// meaning only while it is set, so ClosePlugin resets all three together.
struct PluginModule {
  void* handle = nullptr;
  std::u16string file;
  FileVersionFn fileVersion = nullptr;
};

struct EcwTable {
  PluginModule module;
  EcwInfoFn info = nullptr;
  EcwLoadFn load = nullptr;
  EcwLoadExFn loadEx = nullptr;
  EcwSaveFn save = nullptr;
  EcwVersionFn version = nullptr;
};

struct SidTable {
  PluginModule module;
  SidInfoFn info = nullptr, j2kInfo = nullptr;
  SidReadFn read = nullptr, j2kRead = nullptr;
  SidVersionFn version = nullptr;
};

// Calls hold the lock shared; binding and unbinding take it alone, so a
// plug-in is never closed under a running call.
std::shared_mutex g_lock;
// The index follows the key order in EcwBind. Saving uses index 0 alone, while reading pixels
// tries index 1 first.
EcwTable g_ecw[2];  // "Ecw", then "Ecw7"
SidTable g_sid;

constexpr const char16_t* kSection = u"RasterPlugins";
constexpr double kMaxSide = 1000000;  // as the stored images allow

// The code pointer is optional; a caller that passes null learns of a failure only from the null
// image.
void SetCode(int* code, int value) {
  if (code) *code = value;
}

bool EmptyPath(const char16_t* path) { return !path || !*path; }

template <class Fn>
Fn Symbol(void* handle, const char* name) {
  // dlsym gives null for a name the library lacks, so every entry must be tested before it is
  // called.
  return reinterpret_cast<Fn>(::dlsym(handle, name));
}

bool OpenPlugin(PluginModule& module, const char16_t* key) {
  // An open plug-in is kept as it is: binding twice neither opens a second handle nor reads the
  // configuration again. A changed name takes effect only after an unbind.
  if (module.handle) return true;
  const std::u16string name = HxConfGetString(kSection, key, u"");
  if (name.empty()) return false;
  module.handle = HxOpenModule(name);
  if (!module.handle) return false;
  module.file = name;
  module.fileVersion = Symbol<FileVersionFn>(module.handle, "KvtPluginFileVersion");
  return true;
}

void ClosePlugin(PluginModule& module) {
  if (module.handle) ::dlclose(module.handle);
  // The version entry points into the library just closed, so it has to go as well. The rest of
  // the table is the caller's to clear, as both unbinders do.
  module = PluginModule();
}

// The percentage a plug-in reports, handed to the caller's progress object.
int ReportPercent(void* context, int percent) {
  // The context is the progress pointer handed over as the last argument of the read and save
  // calls. The call comes while g_lock is held shared, so a progress step must not bind or unbind:
  // that would wait for a lock its own thread holds.
  auto* progress = static_cast<HxProgress*>(context);
  return progress ? progress->Step(percent, 100) : 0;
}

// A new DIB of the size for a plug-in to fill (8 bits with a grey ramp, or
// 24 bits); null for another depth or without memory.
bool NewPluginDib(int width, int height, int bits, RASTERDESC& d) {
  if (bits != 8 && bits != 24) return false;
  return RasterCreateImageMem(&d, width, height, bits) == RASTER_OK;
}

// The size of a region read: the rectangle's pixels at the scale.
bool RegionSize(const RECT& rect, double scale, int& width, int& height) {
  // Written as a negated comparison so that a scale that is not a number fails too. Right and
  // bottom belong to the rectangle, so right equal to left is still one pixel wide.
  if (!(scale > 0) || !std::isfinite(scale) || rect.right < rect.left || rect.bottom < rect.top) return false;
  // Columns 10 to 20 are 11 pixels; at scale 0.5 that is 5.5, rounded up to 6. The subtraction is
  // done in double because the difference of two extreme int coordinates could overflow.
  const double w = std::ceil((static_cast<double>(rect.right) - rect.left + 1) * scale);
  const double h = std::ceil((static_cast<double>(rect.bottom) - rect.top + 1) * scale);
  // The limits are tested before the casts, since converting a double beyond the range of int is
  // undefined.
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
  width = static_cast<int>(w), height = static_cast<int>(h);
  return true;
}

// The rectangle as the plug-in takes it, the size of the read (a region's
// pixels at the scale) and the DIB for it: 0, or the code of the failure.
int PrepareRead(const RECT* rect, double scale, int bits, int rectValues[4], int& width, int& height,
                RASTERDESC& d) {
  // With a rectangle the image size from the header query is replaced by the size of the region.
  // Without one, width and height pass through unchanged and the scale plays no part.
  if (rect) {
    rectValues[0] = rect->left, rectValues[1] = rect->top, rectValues[2] = rect->right, rectValues[3] = rect->bottom;
    if (!RegionSize(*rect, scale, width, height)) return -3;
  }
  // An empty size, a depth other than 8 or 24 bits and a failed allocation all end in the same
  // code.
  if (width < 1 || height < 1 || !NewPluginDib(width, height, bits, d)) return -4;
  return 0;
}

// The ECW table that reads pixels: the second plug-in when it can, else the first.
const EcwTable* EcwReader(bool region) {
  // Info is required in either case because EcwRead asks for the size and depth before it can
  // allocate. A table without the entry for this kind of read is passed over, so regions and whole
  // images may come from different plug-ins.
  for (int i : {1, 0}) {
    const EcwTable& t = g_ecw[i];
    if (t.info && (region ? t.loadEx != nullptr : t.load != nullptr)) return &t;
  }
  return nullptr;
}

BITMAPINFOHEADER* EcwRead(const char16_t* path, void* geoRef, RECT* rect, double scale, int* code,
                          HxProgress* progress) {
  // Tested before the table, so an empty path answers -1 whether or not a plug-in is bound.
  // SidRead has the opposite order.
  if (EmptyPath(path)) return SetCode(code, -1), nullptr;
  // Held until the function returns, so the table pointer and the entries taken from it stay valid
  // through both plug-in calls.
  std::shared_lock lock(g_lock);
  const EcwTable* t = EcwReader(rect != nullptr);
  if (!t) return SetCode(code, -9), nullptr;
  const std::string os = HxOsPath(path);
  int width = 0, height = 0, bits = 0;
  const int info = t->info(os.c_str(), geoRef, &width, &height, &bits);
  // Only 1 counts as success here. A negative answer goes to the caller unchanged; 0 or any other
  // positive value becomes -3, so a failure is not reported as 0.
  if (info != 1) return SetCode(code, info < 0 ? info : -3), nullptr;
  int rectValues[4] = {};
  RASTERDESC d;
  const int made = PrepareRead(rect, scale, bits, rectValues, width, height, d);
  if (made) return SetCode(code, made), nullptr;
  // The region entry takes the rectangle and the scale, the whole-image entry the geoRef pointer.
  // Both fill the rows of the DIB made above, using its row size in bytes.
  const int result =
      rect ? t->loadEx(os.c_str(), rectValues, scale, d.lpBits, static_cast<int>(d.nRowBytes), width, height, bits,
                       &ReportPercent, progress)
           : t->load(os.c_str(), geoRef, d.lpBits, static_cast<int>(d.nRowBytes), width, height, bits,
                     &ReportPercent, progress);
  if (result != 0) {
    RasterFreeImage(&d);
    return SetCode(code, result), nullptr;
  }
  // The plug-in receives the four values through a pointer it may write to, so they are copied
  // back. On failure the caller's rectangle keeps its old values.
  if (rect) *rect = RECT{rectValues[0], rectValues[1], rectValues[2], rectValues[3]};
  SetCode(code, 0);
  return d.lpHeader;
}

// The ending of the path, not the content of the file, chooses between the two pairs of entries in
// the MrSID plug-in.
bool IsJp2(const char16_t* path) { return HxEndsWithNoCase(path, u".jp2"); }

BITMAPINFOHEADER* SidRead(const char16_t* path, _FRECT* mapRect, RECT* rect, double scale, int* code,
                          HxProgress* progress) {
  std::shared_lock lock(g_lock);
  // The null test has to stand here because the path itself is checked only after the entries,
  // which gives -1 priority over -2.
  const bool jp2 = path && IsJp2(path);
  const SidInfoFn info = jp2 ? g_sid.j2kInfo : g_sid.info;
  const SidReadFn read = jp2 ? g_sid.j2kRead : g_sid.read;
  if (!info || !read) return SetCode(code, -1), nullptr;
  if (EmptyPath(path)) return SetCode(code, -2), nullptr;
  const std::string os = HxOsPath(path);
  int width = 0, height = 0, bits = 0;
  double map[4] = {};
  // These entries answer 0 for success, unlike the ECW info entry, which answers 1.
  if (info(os.c_str(), &width, &height, &bits, map) != 0) return SetCode(code, -3), nullptr;
  int rectValues[4] = {};
  RASTERDESC d;
  const int made = PrepareRead(rect, scale, bits, rectValues, width, height, d);
  if (made) return SetCode(code, made), nullptr;
  // A null rectangle with scale 1.0 asks for the whole image. The plug-in's own failure value is
  // not passed on; any non-zero answer becomes -5.
  if (read(os.c_str(), rect ? rectValues : nullptr, rect ? scale : 1.0, d.lpBits, static_cast<int>(d.nRowBytes),
           width, height, bits, map, &ReportPercent, progress) != 0) {
    RasterFreeImage(&d);
    return SetCode(code, -5), nullptr;
  }
  if (rect) *rect = RECT{rectValues[0], rectValues[1], rectValues[2], rectValues[3]};
  // The map values were filled by the info call and offered again to the read, so they are copied
  // out only once both have succeeded.
  if (mapRect) *mapRect = _FRECT(map[0], map[1], map[2], map[3]);
  SetCode(code, 0);
  return d.lpHeader;
}

std::u16string FileVersionText(const PluginModule& module) {
  int v[4] = {};
  if (module.fileVersion) module.fileVersion(v);
  std::u16string text;
  for (int i = 0; i < 4; ++i) {
    if (i) text += u'.';
    for (char c : std::to_string(v[i])) text += static_cast<char16_t>(c);
  }
  return text;
}

void DescribePlugin(const PluginModule& module, const char16_t* title, std::u16string* name, std::u16string* file,
                    std::u16string* version) {
  // Each output may be null. The title is given even when nothing is bound; the file and version
  // are then empty strings.
  if (name) *name = title;
  if (file) *file = module.file;
  if (version) *version = module.handle ? FileVersionText(module) : std::u16string();
}

uint64_t EcwVersionText(int index, const char16_t* title, std::u16string* name, std::u16string* file,
                        std::u16string* version) {
  std::shared_lock lock(g_lock);
  const EcwTable& t = g_ecw[index];
  DescribePlugin(t.module, title, name, file, version);
  unsigned high = 0, low = 0;
  if (t.version) t.version(&high, &low);
  // The cast comes before the shift, which would otherwise push a 32-bit value out entirely. High
  // 5 and low 2 give 21474836482.
  return (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace

BITMAPINFOHEADER* EcwLoadImage(const char16_t* path, void* geoRef, int* code, HxProgress* progress) {
  return EcwRead(path, geoRef, nullptr, 1.0, code, progress);
}

// A null rect makes EcwRead take the whole-image path, and the scale is then ignored.
BITMAPINFOHEADER* EcwLoadRegion(const char16_t* path, RECT* rect, double scale, int* code, HxProgress* progress) {
  return EcwRead(path, nullptr, rect, scale, code, progress);
}

BITMAPINFOHEADER* EcwLoadRegionFull(const char16_t* path, RECT* rect, int* code, HxProgress* progress) {
  return EcwLoadRegion(path, rect, 1.0, code, progress);
}

int EcwSaveImage(const char16_t* path, const BITMAPINFOHEADER* dib, const void* params, HxProgress* progress) {
  std::shared_lock lock(g_lock);
  const EcwSaveFn save = g_ecw[0].save;
  // A plug-in that cannot save is reported before the arguments are looked at, so -1 here means
  // that the saver exists and the path or DIB was refused.
  if (!save) return -9;
  RASTERDESC d;
  if (EmptyPath(path) || !dib || dib->biBitCount != 24 || RasterDescFromDib(dib, &d) != RASTER_OK) return -1;
  // A top-down DIB has a negative height, so the plug-in is given the absolute value.
  return save(HxOsPath(path).c_str(), d.lpBits, static_cast<int>(d.nRowBytes), dib->biWidth, std::abs(dib->biHeight),
              24, params, &ReportPercent, progress);
}

int EcwLoadHeader(const char16_t* path, void* geoRef, BITMAPINFOHEADER* header) {
  if (EmptyPath(path) || !header) return 0;
  std::shared_lock lock(g_lock);
  // The order is the reverse of EcwReader's: the first plug-in describes the image if it can. A
  // header is given for any depth, though EcwRead accepts only 8 and 24 bits.
  const EcwInfoFn info = g_ecw[0].info ? g_ecw[0].info : g_ecw[1].info;
  if (!info) return 0;
  int width = 0, height = 0, bits = 0;
  if (info(HxOsPath(path).c_str(), geoRef, &width, &height, &bits) != 1 || width < 1 || height < 1) return 0;
  DibInitHeader(header, width, height, bits, bits == 8 ? 256u : 0u);
  return 1;
}

BITMAPINFOHEADER* MrSidLoadImage(const char16_t* path, _FRECT* mapRect, int* code, HxProgress* progress) {
  return SidRead(path, mapRect, nullptr, 1.0, code, progress);
}

int MrSidLoadInfo(const char16_t* path, BITMAPINFOHEADER* header, _FRECT* mapRect) {
  if (EmptyPath(path) || !header) return 0;
  std::shared_lock lock(g_lock);
  // Only the info entry is needed here, so a header can be had from a plug-in whose read entry is
  // absent.
  const SidInfoFn info = IsJp2(path) ? g_sid.j2kInfo : g_sid.info;
  if (!info) return 0;
  int width = 0, height = 0, bits = 0;
  double map[4] = {};
  if (info(HxOsPath(path).c_str(), &width, &height, &bits, map) != 0 || width < 1 || height < 1) return 0;
  DibInitHeader(header, width, height, bits, bits == 8 ? 256u : 0u);
  if (mapRect) *mapRect = _FRECT(map[0], map[1], map[2], map[3]);
  return 1;
}

BITMAPINFOHEADER* MrSidLoadRegion(const char16_t* path, RECT* rect, double scale, int* code, HxProgress* progress) {
  return SidRead(path, nullptr, rect, scale, code, progress);
}

BITMAPINFOHEADER* MrSidLoadRegionFull(const char16_t* path, RECT* rect, int* code, HxProgress* progress) {
  return MrSidLoadRegion(path, rect, 1.0, code, progress);
}

int EcwBind() {
  std::unique_lock lock(g_lock);
  const char16_t* keys[2] = {u"Ecw", u"Ecw7"};
  bool loaded = false;
  for (int i = 0; i < 2; ++i) {
    EcwTable& t = g_ecw[i];
    if (!OpenPlugin(t.module, keys[i])) continue;
    // Set for any library that opens, even one with no known entry; such a library stays open
    // until EcwUnbind.
    loaded = true;
    void* h = t.module.handle;
    t.info = Symbol<EcwInfoFn>(h, "EcwLoadInfo");
    t.load = Symbol<EcwLoadFn>(h, "EcwLoad");
    t.loadEx = Symbol<EcwLoadExFn>(h, "EcwLoadEx");
    t.version = Symbol<EcwVersionFn>(h, "EcwGetLibVersion");
    t.save = i == 0 ? Symbol<EcwSaveFn>(h, "EcwSave") : nullptr;
  }
  if (!loaded) return 0;
  int result = 0;
  // With all entries found in both plug-ins the result is 3. A plug-in short of an entry adds
  // nothing to it, yet its table stays filled and EcwReader can still use what is there.
  if (g_ecw[0].save && g_ecw[0].load && g_ecw[0].info) result |= 1;
  if (g_ecw[1].info && g_ecw[1].load && g_ecw[1].loadEx) result |= 2;
  return result;
}

int MrSidBind() {
  std::unique_lock lock(g_lock);
  if (!OpenPlugin(g_sid.module, u"MrSID")) return 0;
  void* h = g_sid.module.handle;
  g_sid.read = Symbol<SidReadFn>(h, "MrSIDRead");
  g_sid.info = Symbol<SidInfoFn>(h, "MrSIDReadInfo");
  g_sid.j2kRead = Symbol<SidReadFn>(h, "J2KRead");
  g_sid.j2kInfo = Symbol<SidInfoFn>(h, "J2KReadInfo");
  g_sid.version = Symbol<SidVersionFn>(h, "MrSIDGetLibVersion");
  // The J2K and version entries are optional and do not affect the answer.
  return g_sid.read && g_sid.info ? 1 : 0;
}

void EcwUnbind() {
  // Waits until the running calls have released their shared locks.
  std::unique_lock lock(g_lock);
  for (EcwTable& t : g_ecw) {
    ClosePlugin(t.module);
    // The entries point into the closed library; left in place, they would pass the null tests and
    // be called.
    t = EcwTable();
  }
}

void MrSidUnbind() {
  std::unique_lock lock(g_lock);
  ClosePlugin(g_sid.module);
  g_sid = SidTable();
}

int EcwCanSave() {
  std::shared_lock lock(g_lock);
  return g_ecw[0].save ? 1 : 0;
}

uint64_t EcwGetVersionText(std::u16string* name, std::u16string* file, std::u16string* version) {
  return EcwVersionText(0, u"ECW Decompressor/Compressor", name, file, version);
}

uint64_t Ecw7GetVersionText(std::u16string* name, std::u16string* file, std::u16string* version) {
  return EcwVersionText(1, u"ECW Decompressor7", name, file, version);
}

uint64_t MrSidGetVersionText(std::u16string* name, std::u16string* file, std::u16string* version) {
  std::shared_lock lock(g_lock);
  DescribePlugin(g_sid.module, u"MrSID Decompressor", name, file, version);
  // The plug-in's number is returned as it stands, or 0 when the entry is absent.
  return g_sid.version ? static_cast<uint64_t>(g_sid.version()) : 0;
}
