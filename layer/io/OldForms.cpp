// KvtLayer: the chain of readers of older layer images (version 6, then the
// legacy-header forms 5 and 4). Nothing writes these forms.
#include "layer/io/FileIo.h"

#include "util/HxFileBase.h"

int KvtLayer::ReadVersion6Restoring(CFile* file, int* error, HxProgress* progress, int flags) {
  if (!file) return 0;
  const uint64_t at = file->GetPosition();
  const int result = ReadVersion6(file, error, progress, flags);
  if (!result) {
    try {
      file->Seek(static_cast<int64_t>(at), CFile::begin);
    } catch (const CFileException&) {
    }
  }
  return result;
}

int KvtLayer::ReadOldEmbedded(CFile* file, int* error, HxProgress* progress, int flags) {
  if (!file) return 0;
  const uint64_t at = file->GetPosition();
  int result = ReadVersion5(file, error, progress, flags);
  if (!result) {
    try {
      file->Seek(static_cast<int64_t>(at), CFile::begin);
    } catch (const CFileException&) {
      return 0;
    }
    result = ReadVersion4(file, error, progress, flags);
  }
  if (result) SetLoadTime(NowAsOleDate());
  return result;
}
