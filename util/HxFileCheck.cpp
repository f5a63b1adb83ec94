// The positioning check made before a file is laid out to a known size.
#include <algorithm>
#include <string>

#include "util/HxFile.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"

int HxFileCheckSeekRange(CFile* file, uint64_t size) {
  if (!file) return 0;
  constexpr uint64_t kStep = 0x40000000;
  constexpr uint64_t kFailed = ~0ull;
  int ok = 1;
  try {
    uint64_t at = file->Seek(0, CFile::begin);
    while (ok && at != kFailed && at < size) {
      const uint64_t step = std::min(kStep, size - at);
      const uint64_t next = file->Seek(static_cast<int64_t>(step), CFile::current);
      // A file object that swallows the exception answers an impossible position.
      if (next == kFailed || next != at + step) ok = 0;
      at = next;
    }
    if (at == kFailed) ok = 0;
  } catch (const CFileException&) {
    ok = 0;
  }
  if (!ok)
    HxLogPrintA((u"HxFileCheckSeekRange: " + file->GetFilePath() + u" cannot reach " +
                 HxU16FromUtf8(std::to_string(size)) + u" bytes").c_str());
  try {
    file->Seek(0, CFile::begin);
  } catch (const CFileException&) {
    ok = 0;
  }
  return ok;
}
