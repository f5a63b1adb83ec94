// Opening files with Windows-style access, sharing and creation rules over
// POSIX descriptors. Sharing is kept with open-file-description locks on four
// bytes far beyond any data (read access, write access, deny read, deny
// write), so it holds between threads and processes and vanishes with the
// holder: a file left behind by a crashed holder blocks nobody.
#pragma once

#include <string>

enum : unsigned {
  HxOsAccessRead = 1,
  HxOsAccessWrite = 2,
  HxOsDenyRead = 1,
  HxOsDenyWrite = 2,
};

enum HxOsCreate { HxOsOpenExisting = 0, HxOsOpenAlways = 1, HxOsCreateAlways = 2 };

// Win32 error codes used by the file layer.
enum : long {
  HxErrFileNotFound = 2,
  HxErrPathNotFound = 3,
  HxErrTooManyOpenFiles = 4,
  HxErrAccessDenied = 5,
  HxErrInvalidHandle = 6,
  HxErrSharingViolation = 32,
  HxErrLockViolation = 33,
  HxErrHandleEof = 38,
  HxErrFileExists = 80,
  HxErrDiskFull = 112,
  HxErrGeneric = 31,
};

// Returns a descriptor or -1 with *winError set. CreateAlways truncates only
// after the sharing test has passed.
int HxOsOpen(const std::string& osPath, unsigned access, unsigned deny, HxOsCreate create, long* winError);
// Opens the entry `name` (one name, as written: no case-insensitive lookup)
// of the system folder `osFolder` with openat: a symbolic link in its place is
// never followed, and only a regular file is opened. With `exclusive` a new
// file is created or nothing is opened.
int HxOsOpenNoFollow(const std::string& osFolder, const std::string& name, unsigned access, unsigned deny,
                     HxOsCreate create, bool exclusive, long* winError);
long HxOsErrorFromErrno(int err);
// The system's text for a Win32 error code of the file layer.
std::u16string HxOsErrorText(long winError);
