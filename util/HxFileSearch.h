// Finding a stored file again: a stored path that no longer exists as written
// is combined with the location of the referring document (its folder, its
// drive and every run of folder names of both paths), then with the search
// folders. Shortcut files are a Windows facility: they never have a target here.
#pragma once

#include <string>

#include "util/HxArray.h"

// The path under which the file exists, or the stored name (mode 256: the
// single candidate).
std::u16string HxSearchFile(const char16_t* name, const char16_t* base);
int HxSearchFileIn(const char16_t* name, const char16_t* base, std::u16string& out);

// Bits: 1 stored folder under the base folder, 2 stored folder on the base
// drive, 4 bare name in the base folder, 8 folder-run recombination; 0 no
// search; exactly 256 only the first candidate. Set at start-up.
void HxSetSearchMode(int flags);
int HxGetSearchMode();
int HxSearchModeIsExact();
void HxAddSearchFolder(const char16_t* path);
void HxSetSearchFolders(const CStringArray& folders);
int HxGetSearchFolders(CStringArray& out);

int HxReadShortcut(const char16_t* shortcut, std::u16string& target, std::u16string& arguments);
int HxResolveShortcut(const char16_t* path, std::u16string& target, std::u16string& arguments);
