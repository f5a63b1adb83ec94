// KvtLayer: reading version-6 layer images (older block header, int32-step
// coordinates).
#include "layer/KvtLayerFileIo.h"

int KvtLayer::ReadVersion6(CFile* file, int* error, HxProgress* progress, int flags) {
  int older = 0;
  const int result = ReadVersion5(file, &older, progress, flags);
  SetLayerError(error, result ? 0 : KvtErrUnsupported);
  return result;
}
