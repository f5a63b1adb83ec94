// The operating-system side of paths. The engine keeps paths in their stored
// Windows form (drive letters, UNC shares, "\" or "/"); only here are they
// turned into Linux paths: "\\?\" and "\\?\UNC\" prefixes are dropped, a
// drive letter or a UNC share is replaced by the folder the drive map gives
// it, "\" becomes "/", and a component that is not found as written is looked
// up without regard to case, one component at a time. A path without drive or
// share (relative, or a Linux path beginning with "/") is used as it is.
//
// The drive map is set once at start-up from the settings; keys are "C:" or
// "\\server\share" (case ignored), values are Linux folders.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

using WinDriveMap = std::vector<std::pair<std::u16string, std::u16string>>;

void WinSetDriveMap(WinDriveMap map);
WinDriveMap WinGetDriveMap();

// The Linux path (UTF-8) of a stored path; 0 when the path is empty or names a
// drive or share that the map does not know.
int WinPathToNative(std::u16string_view path, std::string& native);
// Same, empty on failure.
std::string WinNativePath(std::u16string_view path);

// A Linux path (UTF-8) as an engine path. Linux paths are valid engine paths:
// "/" is a separator of the Windows grammar too.
std::u16string WinPathFromNative(std::string_view native);

// Equality of two path texts as the Windows file system sees it: each UTF-16
// unit upper-cased on its own, surrogate halves compared as they are.
bool WinPathEqualNoCase(std::u16string_view a, std::u16string_view b);
char16_t WinPathUpper(char16_t c);

// The length of a path's root: "C:" (with the separator after it when there
// is one), "\\server\share" (likewise), a single leading separator, or 0 for a
// relative path. Both separators are accepted.
size_t WinPathRootLength(std::u16string_view path);

// The absolute form of a path in the Windows grammar: a relative path is taken
// against the current folder, "." and ".." are resolved, runs of separators
// collapse. A path with a drive letter or share keeps it ("C:x" counts as
// "C:\x": there is no current folder per drive). Returns empty for an empty
// path.
std::u16string WinGetFullPathName(std::u16string_view path);

// The temporary folder ($TMPDIR, else /tmp) with a trailing "/".
std::u16string WinGetTempPath();

// Creates a new empty file with a unique name (mkstemps, O_EXCL) in the
// folder: prefix + six random characters + extension. The engine path of the
// file is put in path. Returns 1, or 0 when the file could not be made.
int WinCreateTempFile(std::u16string_view folder, std::u16string_view prefix, std::u16string_view extension,
                      std::u16string& path);

// The running program's executable (/proc/self/exe) as an engine path.
std::u16string WinGetModuleFileName();

// %NAME% replaced by the environment variable NAME (exact name first, then
// without regard to case); unknown names are left as written. Returns 0 when
// the result would reach maxUnits units.
int WinExpandEnvironmentStrings(std::u16string_view text, std::u16string& out, size_t maxUnits = 65000);
