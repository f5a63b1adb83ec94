// The temporary folder ($TMPDIR, else /tmp) and new temporary files made with
// mkstemp, so that no two callers ever get the same name.
#pragma once

#include <string>

// The temporary folder with a trailing "/".
std::u16string HxTempFolder();
// Creates a new empty file "<folder><prefix>XXXXXX<extension>" and returns its
// path; empty when none could be made. An empty folder means the temporary folder.
std::u16string HxMakeTempFile(const std::u16string& prefix, const std::u16string& extension,
                              const std::u16string& folder = {});
