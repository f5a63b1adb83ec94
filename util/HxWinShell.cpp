/*
 * Stands in for the Windows shell, registry and window calls, either with a fixed result or with
 * work on the local system. Registry calls join company, product and section into one key path,
 * give up when a part is unusable, and otherwise pass the path to RegKeyTree::User(). A key handle
 * is a heap object holding nothing but such a path, so opening one reads and creates no registry
 * data, and HxRegCloseKey must free it. Folder lookup runs both ways: HxFolderCsidl finds an
 * identifier by asking HxSpecialFolderPath for each candidate.
 */
#include "util/HxWinShell.h"
#include "util/HxOsPath.h"

#include "platform/reg/RegKeyTree.h"
#include "util/HxEncoding.h"
#include "util/HxXmlFile.h"
#include "util/HxWideText.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// The file is neither written nor read by these four, so its content and position stay as they
// were.
int HxRegSaveKey(HxRegHandle, const char16_t*, CFile*) { return 0; }
int HxRegSaveTree(HxRegHandle, CFile*) { return 0; }
int HxRegRestoreKey(HxRegHandle, const char16_t*, CFile*) { return 0; }
int HxRegRestoreTree(HxRegHandle, CFile*) { return 0; }
// The tree removals are those of the per-user registry below.
int HxRegRemoveTree(HxRegHandle parent, const char16_t* subKey) { return HxRegDeleteTree(parent, subKey); }
// The result is 1 for an open key even when it had no subkeys, because HxRegDeleteSubKeys reports
// nothing back.
int HxRegRemoveSubkeys(HxRegHandle key) {
  if (!key) return 0;
  HxRegDeleteSubKeys(key);
  return 1;
}
int HxSetClassesValue(const char16_t*, const char16_t*, const char16_t*) { return 0; }

// The message is appended, so a caller can gather the reports of several calls in one string.
int HxRegisterFileType(const char16_t*, const char16_t*, int, const char16_t*, int, std::u16string& report) {
  report += u"File types are not registered on this system.\r\n";
  return 0;
}

// No file type is ever registered here, so there is nothing to remove and the call counts as done.
int HxUnregisterFileType(const char16_t*, const char16_t*) { return 1; }
int HxSetBrowserEmulation(int) { return 0; }

void* HxFindWindowByTitle(const char16_t*) { return nullptr; }
int HxIsForegroundOtherProcess() { return -1; }
void HxPumpMessages(int) {}
void HxPumpMessages1000() {}

// Blocks the calling thread for the whole time and handles no messages meanwhile; zero or a
// negative time returns at once.
void HxWaitPumping(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int HxSleepPumping(int milliseconds) {
  HxWaitPumping(milliseconds);
  return 1;
}

// No match is -1, because 0 would name the first entry of the list.
int HxComboFindString(void*, const char16_t*, int) { return -1; }
int HxListFindString(void*, const char16_t*, int) { return -1; }

namespace {

bool Present(const char16_t* part) { return part && *part; }

// A path below a key: no empty, "." or ".." parts and no leading separator, so
// that it never reaches outside the key it is relative to.
bool SoundSubPath(std::u16string_view path) {
  if (path.empty() || path.front() == u'\\' || path.front() == u'/') return false;
  // Checks the parts between backslashes one by one: "a\..\b" fails at its second part, and "a\"
  // fails because its last part is empty.
  size_t start = 0;
  for (;;) {
    size_t end = path.find(u'\\', start);
    std::u16string_view part = path.substr(start, end == std::u16string_view::npos ? path.npos : end - start);
    if (part.empty() || part == u"." || part == u"..") return false;
    if (end == std::u16string_view::npos) return true;
    start = end + 1;
  }
}

// Present must run first, since a string_view cannot be built from a null pointer. One part may
// span several levels, such as "Reports\Daily".
bool SoundPart(const char16_t* part) { return Present(part) && SoundSubPath(part); }

// "Software\<company>\<product>\<section>", or empty when a part is missing or
// would climb out of its key: a call that names no section never reaches the
// product, the company or "Software" itself.
std::u16string SectionKey(const char16_t* company, const char16_t* product, const char16_t* section) {
  if (!SoundPart(company) || !SoundPart(product) || !SoundPart(section)) return {};
  return u"Software\\" + std::u16string(company) + u"\\" + product + u"\\" + section;
}

// The object behind an HxRegHandle. Calls look the key up by path each time, so the handle
// outlives a deletion of its key.
struct AppKey {
  std::u16string path;
};

}  // namespace

int HxRegReadString(const char16_t* company, const char16_t* product, const char16_t* section, const char16_t* name,
                    std::u16string& out, const char16_t* defaultText) {
  // Set before any check, so out holds the default, or nothing for a null default, on every path
  // that returns 0.
  out = defaultText ? defaultText : u"";
  const std::u16string key = SectionKey(company, product, section);
  if (!name || key.empty()) return 0;
  auto v = RegKeyTree::User().GetValue(key, name);
  if (!v) return 0;
  out = *v;
  return 1;
}

int HxRegWriteString(const char16_t* company, const char16_t* product, const char16_t* section, const char16_t* name,
                     const char16_t* text) {
  const std::u16string key = SectionKey(company, product, section);
  if (!name || key.empty()) return 0;
  // A null text stores an empty value; it does not delete the name.
  return RegKeyTree::User().SetValue(key, name, text ? text : u"") ? 1 : 0;
}

int HxRegWriteInt(const char16_t* company, const char16_t* product, const char16_t* section, const char16_t* name,
                  int value) {
  // Numbers are kept as decimal text, so -5 is stored as "-5" and HxRegReadString reads it back as
  // a string.
  return HxRegWriteString(company, product, section, name, HxU16FromAscii(std::to_string(value)).c_str());
}

int HxRegDeleteSubKey(const char16_t* company, const char16_t* product, const char16_t* section, const char16_t* subKey) {
  const std::u16string key = SectionKey(company, product, section);
  if (key.empty() || !SoundPart(subKey)) return 0;
  RegKeyTree::User().DeleteKey(key + u"\\" + subKey);
  // The 1 means that the arguments were accepted; it does not tell whether the key existed.
  return 1;
}

int HxRegDeleteSection(const char16_t* company, const char16_t* product, const char16_t* section) {
  const std::u16string key = SectionKey(company, product, section);
  if (key.empty()) return 0;
  RegKeyTree::User().DeleteKey(key);
  return 1;
}

HxRegHandle HxOpenAppKey(const char16_t* company, const char16_t* product) {
  if (!SoundPart(company) || !SoundPart(product)) return nullptr;
  return new AppKey{u"Software\\" + std::u16string(company) + u"\\" + product};
}

HxRegHandle HxOpenAppSectionKey(const char16_t* company, const char16_t* product, const char16_t* section) {
  // Checked before HxOpenAppKey allocates, so a refused section leaves no handle to free.
  if (!SoundPart(section)) return nullptr;
  auto* key = static_cast<AppKey*>(HxOpenAppKey(company, product));
  if (key) key->path += u"\\" + std::u16string(section);
  return key;
}

// The handle must come from one of the two open calls, as the cast from void* checks nothing. Null
// is accepted, because deleting null does nothing.
void HxRegCloseKey(HxRegHandle key) { delete static_cast<AppKey*>(key); }

std::u16string HxRegKeyPath(HxRegHandle key) { return key ? static_cast<AppKey*>(key)->path : std::u16string(); }

int HxRegDeleteTree(HxRegHandle root, const char16_t* path) {
  if (!Present(path) || !SoundSubPath(path)) return 0;
  std::u16string full = root ? HxRegKeyPath(root) + u"\\" + path : std::u16string(path);
  return RegKeyTree::User().DeleteKey(full) ? 1 : 0;
}

void HxRegDeleteSubKeys(HxRegHandle key) {
  if (!key) return;
  RegKeyTree& tree = RegKeyTree::User();
  const std::u16string& path = static_cast<AppKey*>(key)->path;
  // The values must be fetched before DeleteKey, which takes the key's own values along with its
  // subkeys; the loop then writes them back.
  auto own = tree.Values(path);
  tree.DeleteKey(path);
  for (auto& [name, value] : own) tree.SetValue(path, name, value);
}

int HxCreateShortcut(const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*, int,
                     const char16_t*) {
  return 0;
}
int HxCreateDesktopShortcut(const char16_t*, const char16_t*) { return 0; }
int HxDeleteDesktopShortcut(const char16_t*) { return 0; }

int HxRegisterServer(const char16_t* libraryPath, int unregister, std::u16string* errorText) {
  if (errorText) errorText->clear();
  if (!libraryPath || !*libraryPath) return 0;
  // RTLD_NOW resolves the library's symbols at load time, so an unresolved function is reported
  // here through dlerror and not in the middle of the entry call.
  void* module = dlopen(HxOsPath(libraryPath).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    if (errorText) *errorText = HxU16FromUtf8(dlerror());
    return 0;
  }
  using EntryPoint = HRESULT (*)();
  auto entry = reinterpret_cast<EntryPoint>(dlsym(module, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
  if (!entry) {
    if (errorText) *errorText = u"No Entry point";
    dlclose(module);
    return 0;
  }
  HRESULT hr = entry();
  dlclose(module);
  // Any non-negative HRESULT is a success, so S_FALSE (1) counts as well as S_OK (0).
  if (hr >= 0) return 1;
  if (errorText) *errorText = u"call failedt";
  return 0;
}

std::u16string HxSpecialFolderPath(int csidl) {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  std::string h = home;
  // An unset or empty variable gives the fallback below HOME: with HOME=/home/u and no
  // XDG_CONFIG_HOME, 0x1A yields /home/u/.config. The joined temporary lives until the return
  // expression ends, so it is copied in time.
  auto xdg = [&](const char* variable, const char* fallback) {
    const char* v = std::getenv(variable);
    return std::string(v && *v ? v : (h + fallback).c_str());
  };
  std::string path;
  switch (csidl) {
    case 0x00: case 0x10: path = h + "/Desktop"; break;                     // desktop, desktop folder
    case 0x05: path = h + "/Documents"; break;                               // personal
    case 0x0D: path = h + "/Music"; break;
    case 0x0E: path = h + "/Videos"; break;
    case 0x27: path = h + "/Pictures"; break;
    case 0x1A: path = xdg("XDG_CONFIG_HOME", "/.config"); break;             // application data
    case 0x1C: path = xdg("XDG_DATA_HOME", "/.local/share"); break;          // local application data
    case 0x28: path = h; break;                                              // profile
    default: return {};
  }
  return HxU16FromUtf8(path);
}

int HxFolderCsidl(const char16_t* folder) {
  // The order decides which identifier wins for a shared path: 0 and 16 both mean the desktop
  // folder, and 0 is answered.
  static const int table[] = {0,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 5,  13, 14, 16, 17,
                              18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                              34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 45, 46, 47, 48};
  if (!folder || !*folder) return -1;
  auto norm = [](std::u16string s) {
    for (char16_t& c : s)
      if (c == u'\\') c = u'/';
    if (s.empty() || s.back() != u'/') s.push_back(u'/');
    return s;
  };
  std::u16string wanted = norm(folder);
  for (int id : table) {
    std::u16string p = HxSpecialFolderPath(id);
    // The empty test is needed because norm turns an empty path into "/", and an identifier
    // without a folder would then match the root.
    if (!p.empty() && HxEqualsNoCase(norm(p), wanted)) return id;
  }
  return -1;
}
