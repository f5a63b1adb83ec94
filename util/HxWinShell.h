// The Windows shell, registry and window helpers, answered as this system
// allows: the application's registry area lives in the per-user registry file,
// server registration calls the library's entry point through dlopen, special
// folders follow XDG; windows, message queues, shell links, file-type
// registration and registry dumps do not exist and give their fallback results.
#pragma once

#include "platform/win/WinTypes.h"
#include "util/HxFileBase.h"

#include <string>

// ---- Registry dumps, file types, browser emulation (no system registry: 0) ----
// The tree removals work on the per-user registry (HxRegDeleteTree,
// HxRegDeleteSubKeys below).
using HxRegHandle = void*;
int HxRegSaveKey(HxRegHandle parent, const char16_t* subKey, CFile* file);
int HxRegSaveTree(HxRegHandle key, CFile* file);
int HxRegRestoreKey(HxRegHandle parent, const char16_t* subKey, CFile* file);
int HxRegRestoreTree(HxRegHandle key, CFile* file);
int HxRegRemoveTree(HxRegHandle parent, const char16_t* subKey);
int HxRegRemoveSubkeys(HxRegHandle key);
int HxSetClassesValue(const char16_t* subKey, const char16_t* value, const char16_t* valueName);
int HxRegisterFileType(const char16_t* progId, const char16_t* extension, int iconIndex, const char16_t* programPath,
                       int flags, std::u16string& report);
int HxUnregisterFileType(const char16_t* progId, const char16_t* extension);
int HxSetBrowserEmulation(int mode);

// ---- Windows and message pumps (a server has neither) ----
void* HxFindWindowByTitle(const char16_t* title);
int HxIsForegroundOtherProcess();
void HxPumpMessages(int limit);
void HxPumpMessages1000();
void HxWaitPumping(int milliseconds);  // sleeps
int HxSleepPumping(int milliseconds);  // sleeps, 1
int HxComboFindString(void* comboBox, const char16_t* text, int exact);
int HxListFindString(void* listBox, const char16_t* text, int exact);

// ---- The application's registry area: "Software\<company>\<product>\<section>" ----
// Every part must be given and stay inside its key (no empty, "." or ".." parts):
// otherwise the call answers 0 and touches nothing, so a missing section never
// reads, writes or deletes the keys above it.
int HxRegReadString(const char16_t* company, const char16_t* product, const char16_t* section, const char16_t* name,
                    std::u16string& out, const char16_t* defaultText);
int HxRegWriteString(const char16_t* company, const char16_t* product, const char16_t* section, const char16_t* name,
                     const char16_t* text);
int HxRegWriteInt(const char16_t* company, const char16_t* product, const char16_t* section, const char16_t* name,
                  int value);
int HxRegDeleteSubKey(const char16_t* company, const char16_t* product, const char16_t* section, const char16_t* subKey);
int HxRegDeleteSection(const char16_t* company, const char16_t* product, const char16_t* section);

// Key handles into the per-user registry file. A handle names a key path; the
// key needs no values to be opened. Close every handle with HxRegCloseKey.
// "Software\<company>\<product>", or null when company or product is missing.
HxRegHandle HxOpenAppKey(const char16_t* company, const char16_t* product);
// "Software\<company>\<product>\<section>", or null when a part is missing.
HxRegHandle HxOpenAppSectionKey(const char16_t* company, const char16_t* product, const char16_t* section);
void HxRegCloseKey(HxRegHandle key);
// The key path of a handle (empty for null).
std::u16string HxRegKeyPath(HxRegHandle key);
// Removes the key at path below root (null: the top of the per-user tree) with
// everything under it; 1 when removed (a missing key counts as removed).
int HxRegDeleteTree(HxRegHandle root, const char16_t* path);
// Removes every key below the open key; the key's own values stay.
void HxRegDeleteSubKeys(HxRegHandle key);

// ---- Shortcuts (no shell links here: 0) ----
int HxCreateShortcut(const char16_t* target, const char16_t* linkFile, const char16_t* description,
                     const char16_t* arguments, const char16_t* iconPath, int iconIndex, const char16_t* workingFolder);
int HxCreateDesktopShortcut(const char16_t* target, const char16_t* name);
int HxDeleteDesktopShortcut(const char16_t* name);

// Loads the library and calls "DllRegisterServer" (or "DllUnregisterServer").
int HxRegisterServer(const char16_t* libraryPath, int unregister, std::u16string* errorText);
// The identifier of the first special folder whose path equals the folder (XDG
// folders for the desktop, documents, pictures, music, videos, application data
// and the profile); -1 when none.
int HxFolderCsidl(const char16_t* folder);
// The path of a special folder, empty when it has none here.
std::u16string HxSpecialFolderPath(int csidl);
