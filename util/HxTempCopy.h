// Copying an object through a file: it is written into a new temporary file
// and read back from it, and once more through a growing memory file when
// that gives no copy.
#pragma once

#include <functional>
#include <string>

#include "util/HxFileBase.h"

// `copy` writes the object into the file it is given, reads the copy back from
// the file's start and answers whether a copy was made. It runs first on a new
// temporary file, which is deleted afterwards; the memory stand-in that
// HxOpenTempWriteFile answers when no file could be made counts as no
// temporary file. When there was none or its copy failed, the retry is logged
// ("<who>(<title>)(<path>) failed & retry." or "<who>(<title>) OpenTemp(<path>)
// failed & retry.") and `copy` runs on a memory file; a failure there is logged
// as "<who>(<title>) failed [HxMemFile]" and answered with FALSE.
BOOL HxCopyThroughTempFile(const char16_t* who, const std::u16string& title,
                           const std::function<BOOL(CFile*)>& copy);
