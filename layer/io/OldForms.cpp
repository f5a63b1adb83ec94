// KvtLayer: the chain of readers of older layer images (version 6, then the
// legacy-header forms 5 and 4). Nothing writes these forms.
#include "layer/io/FileIo.h"

#include "layer/io/LayerFiles.h"
#include "util/HxFileBase.h"

// Puts the file back where it was when the read fails, so the caller can try another form from the
// same position. A failing seek is swallowed, as the result is 0 already.
int KvtLayerOldIo::ReadVersion6Restoring(KvtLayer& layer, CFile* file, int* error, HxProgress* progress, int flags) {
  if (!file) return 0;
  const uint64_t at = file->GetPosition();
  const int result = KvtLayerOldIo::ReadVersion6(layer, file, error, progress, flags);
  if (!result) {
    try {
      file->Seek(static_cast<int64_t>(at), CFile::begin);
    } catch (const CFileException&) {
    }
  }
  return result;
}

int ReadOldEmbedded(KvtLayer& layer, CFile* file, int* error, HxProgress* progress, int flags) {
  if (!file) return 0;
  const uint64_t at = file->GetPosition();
  int result = KvtLayerOldIo::ReadVersion5(layer, file, error, progress, flags);
  if (!result) {
    try {
      file->Seek(static_cast<int64_t>(at), CFile::begin);
    } catch (const CFileException&) {
      // Without the rewind the version 4 reader would start in the middle of the image, so the
      // attempt ends here.
      return 0;
    }
    result = KvtLayerOldIo::ReadVersion4(layer, file, error, progress, flags);
  }
  if (result) layer.SetLoadTime(KvtBase::NowAsOleDate());
  return result;
}
