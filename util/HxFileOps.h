// File-system queries and changes: existence (with a per-drive answer cache),
// folders, times, move, delete (optionally to the user's trash, the
// recycle bin of this system), free names and sorted listings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

// A directory entry as the listings report it (the fields of WIN32_FIND_DATAW).
struct HxFindData {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime{};
  FILETIME ftLastAccessTime{};
  FILETIME ftLastWriteTime{};
  uint64_t nFileSize = 0;
  std::u16string cFileName;
};

constexpr DWORD HxAttrReadOnly = 0x01;
constexpr DWORD HxAttrHidden = 0x02;
constexpr DWORD HxAttrDirectory = 0x10;
constexpr DWORD HxAttrNormal = 0x80;

int HxDriveReady(const char16_t* path);
int HxPathExists(const char16_t* path);
int HxFileExists(const char16_t* path);
int HxIsDirectory(const char16_t* path);
int HxFindFileData(const char16_t* path, HxFindData* out);
int HxGetFileWriteTime(const char16_t* path, uint64_t* time);
int HxIsFileNewer(const char16_t* path, const FILETIME* time);
int HxIsFileNewer(const char16_t* path, FILETIME time);
int HxGetFileTime(const char16_t* path, FILETIME* creation, FILETIME* access, FILETIME* write);
int HxSetFileTime(const char16_t* path, const FILETIME* creation, const FILETIME* access, const FILETIME* write);

int HxMoveFile(const char16_t* from, const char16_t* to);
// Moves at the next restart are a Windows facility: always 0 here.
int HxMoveFileAtReboot(const char16_t* from, const char16_t* to);
// Flags: 0x1000 clears read-only first; 0 plain delete (1); otherwise to the
// trash (1), or with exactly 2 a plain delete when that fails (2); 0 on failure.
int HxDeleteFile(const char16_t* path, int flags);
int HxCreateDirectory(const char16_t* path);
int HxCreateFolderTree(const char16_t* path);
int HxDeleteFolderTree(const char16_t* folder);

// A name that does not exist at the moment of the test (nothing is created).
std::u16string HxUniqueFileName(const char16_t* folder, const char16_t* prefix, const char16_t* extension);
std::u16string HxUniqueTempFileName(const char16_t* prefix, const char16_t* extension);
int HxTimestampFileName(std::u16string& out, const char16_t* folder, const char16_t* extension);

// Entries matching a folder + wildcard pattern (* and ?, case-insensitive),
// sorted by UTF-16 units; "." and ".." never.
int HxListFiles(const char16_t* pattern, std::vector<std::u16string>& out, int includeFolders);
int HxListFilesTree(const char16_t* pattern, std::vector<std::u16string>& out, int depth);
// The raw entries of a folder + wildcard pattern (files and folders).
std::vector<HxFindData> HxFindEntries(const std::u16string& pattern);
// Wildcard match of a name (* and ?), without regard to ASCII case.
bool HxWildcardMatch(std::u16string_view pattern, std::u16string_view name);
FILETIME HxUnixToFileTime(int64_t seconds, long nanoseconds);

// Files under folder (recursively) whose relative path (prefix + name, the
// prefix growing by a folder name and a backslash per level) matches the whole
// regular expression; each level's files sorted, after those of its subfolders.
int HxFindMatchingFiles(const char16_t* folder, const char16_t* prefix, const char16_t* pattern,
                        std::vector<std::u16string>& out);
