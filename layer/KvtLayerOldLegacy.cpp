// KvtLayer: reading the layer images that begin with the 496-byte legacy
// header (versions 5 and 4).
#include "layer/KvtLayerFileIo.h"

int KvtLayer::ReadVersion5(CFile* file, int* error, HxProgress* progress, int flags) {
  return ReadVersion4(file, error, progress, flags);
}

int KvtLayer::ReadVersion4(CFile*, int* error, HxProgress*, int) {
  SetLayerError(error, KvtErrUnsupported);
  return 0;
}
