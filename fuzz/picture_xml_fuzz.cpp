// libFuzzer harness of the picture's XML form: any text ends with a result,
// and what it reads writes again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "print/KvtPicture.h"
#include "util/HxMemFile.h"
#include "util/HxXmlWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), true);
  (void)installed;
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtPicture picture;
  picture.ReadXmlFromFile(&file, static_cast<int>(bytes.size()), nullptr);
  HxMemFile out;
  HxXmlWriter writer;
  writer.SetFile(&out);
  picture.WriteXmlBody(&writer, 0, nullptr);
  return 0;
}
