// Numbered backup names: roads.dat with number 3 is roads$3.dat
// ("%s%s%s$%u%s"). Also the replacement of files another process may hold
// open, done directly: on this system an open file can be renamed and removed.
#pragma once

#include <string>
#include <vector>

#include "util/HxArray.h"
#include "util/HxFileOps.h"

// Mode 0: the numbered variant with the number; mode 1: that variant when it
// exists, else the first existing one above it (below the next free number),
// else the plain path. Number 0 gives the path unchanged.
std::u16string& HxNumberedFileName(std::u16string& result, const char16_t* path, int number, int mode);
int HxParseFileNumber(const char16_t* path);
std::u16string& HxStripFileNumber(std::u16string& result, const char16_t* path);
// The numbered variants of the path, oldest first (then by name).
int HxListNumberedFiles(const char16_t* path, std::vector<HxFindData>& out);
int HxNextFileNumber(const char16_t* path);
int HxCompareFindData(const HxFindData& a, const HxFindData& b);

// Mode bits: 1 puts the staged new version (path + "-") in place after the
// file is removed; 2 first renames the file to its next numbered variant.
// The command line, when given, is run afterwards without a shell.
int HxReplaceScript(const CStringArray& paths, int mode, const char16_t* commandLine);
int HxDeleteLockedFile(const char16_t* path);
int HxReplaceLockedFile(const char16_t* path, const char16_t* commandLine, int backup);
int HxDeleteLockedFiles(const CStringArray& paths);
int HxReplaceLockedFiles(const CStringArray& paths, const char16_t* commandLine, int backup);
