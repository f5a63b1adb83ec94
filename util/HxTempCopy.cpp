#include "util/HxTempCopy.h"

#include <memory>

#include "util/HxFileOps.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"

BOOL HxCopyThroughTempFile(const char16_t* who, const std::u16string& title,
                           const std::function<BOOL(CFile*)>& copy) {
  std::u16string tempPath;
  std::unique_ptr<CFile> file(HxOpenTempWriteFile(tempPath));
  // A file without a path is the opener's own memory stand-in: no temporary
  // file could be made.
  if (file && tempPath.empty()) file.reset();
  if (file) {
    const BOOL copied = copy(file.get());
    try {
      file->Close();
    } catch (const CFileException&) {
    }
    file.reset();
    HxDeleteFile(tempPath.c_str(), 0);
    if (copied) return TRUE;
    HxLogPrint(u"%s(%s)(%s) failed & retry.", who, title.c_str(), tempPath.c_str());
  } else {
    HxLogPrint(u"%s(%s) OpenTemp(%s) failed & retry.", who, title.c_str(), tempPath.c_str());
  }
  HxMemFile memory;
  if (copy(&memory)) return TRUE;
  HxLogPrint(u"%s(%s) failed [HxMemFile]", who, title.c_str());
  return FALSE;
}
