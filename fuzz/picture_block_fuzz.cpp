// libFuzzer harness of the picture block readers (the current form with its
// fallbacks to the 1140-, 740- and 96-byte forms, the deferred reader, the
// older readers called directly, held contents nested inside): any input
// ends with a result, and a picture it reads writes again and reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "print/KvtPicture.h"
#include "util/HxMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), true);
  (void)installed;
  if (size < 1) return 0;
  const int mode = data[0] % 4;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtPicture picture;
  int error = 0;
  int ok = 0;
  switch (mode) {
    case 0: ok = picture.ReadBlock(&file, &error, nullptr, u""); break;
    case 1: ok = picture.ReadBlockInfo(&file); break;
    case 2: ok = picture.ReadBlock740(&file, &error, nullptr); break;
    default: ok = picture.ReadBlock96(&file, &error, nullptr); break;
  }
  if (!ok) return 0;
  HxMemFile out;
  if (!picture.WriteBlock(&out, &error, nullptr)) return 0;
  out.SeekToBegin();
  KvtPicture again;
  again.ReadBlock(&out, &error, nullptr, u"");
  if (again.GetType() != picture.GetType() && picture.GetType() != kPicViewport) std::abort();
  return 0;
}
