// The temporary folder ($TMPDIR, else /tmp) and new temporary files made with
// mkstemp, so that no two callers ever get the same name.
#pragma once

#include <string>
#include <string_view>

// The temporary folder with a trailing "/".
std::u16string HxTempFolder();
// Creates a new empty file "<folder><prefix>XXXXXX<extension>" and returns its
// path; empty when none could be made. An empty folder means the temporary folder.
std::u16string HxMakeTempFile(const std::u16string& prefix, const std::u16string& extension,
                              const std::u16string& folder = {});

// The temporary files this system writes beside a file it replaces (the new
// content, before it is renamed over the file) are named
// ".kvtsave-<random><extension>": the random part six or more letters and
// digits, the extension the target's (writers choose a form by it) or ".tmp".
// A hidden name of the system's own, so that what a process killed during a
// save leaves can be told from every other file beside it.
inline constexpr char kHxSaveTempPrefix[] = ".kvtsave-";
inline constexpr char kHxSaveTempSuffix[] = ".tmp";
// Whether a file's name (without its folder) is such a name.
bool HxIsSaveTempName(std::string_view name);
// Creates a new, empty file of such a name in `folder`, ending in
// `extension` (with its dot; empty: none), and returns its path in the
// caller's form of the folder; empty when none could be made.
std::u16string HxMakeSaveTempFile(const std::u16string& folder, const std::u16string& extension);
