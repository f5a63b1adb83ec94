// What the path helpers ask of the operating system, in the Windows grammar of
// stored paths: the root of a path, the absolute form against the current
// folder, the running program's file and environment expansion. Turning a
// stored path into a Linux path is HxOsPath's (util/HxOsPath.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of a path's root: "C:" (with the separator after it when there
// is one), "\\server\share" (likewise), a single leading separator, or 0 for a
// relative path. Both separators are accepted.
size_t HxPathRootLength(std::u16string_view path);

// The absolute form of a path: a relative path is taken against the current
// folder, "." and ".." are resolved, runs of separators collapse. A drive or
// share is kept ("C:x" counts as "C:\x": there is no current folder per
// drive); the result uses "\" after a Windows root and "/" after a Linux one.
// Empty for an empty path.
std::u16string HxFullPathName(std::u16string_view path);

// The running program's executable (/proc/self/exe).
std::u16string HxHostExecutable();

// %NAME% replaced by the environment variable NAME (exact name first, then
// without regard to case); unknown names are left as written. Returns 0 when
// the result would reach maxUnits units.
int HxExpandEnvText(std::u16string_view text, std::u16string& out, size_t maxUnits = 65000);
