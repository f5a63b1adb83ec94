// libFuzzer harness of the image catalogue's XML form: any text ends with a
// result, and what it reads writes again and reads back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "util/HxMemFile.h"
#include "util/HxXmlFile.h"
#include "util/HxXmlWriter.h"
#include "wide/KvtWai.h"

namespace {

std::string Written(KvtWai& wai) {
  HxMemFile out;
  HxXmlWriter writer;
  writer.SetFile(&out);
  wai.WriteXmlBody(&writer, 0, nullptr);
  return std::string(HxXmlMemBytes(out));
}

void Read(KvtWai& wai, std::string bytes) {
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  wai.ReadXmlFromFile(&file, static_cast<int>(bytes.size()), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), true);
  (void)installed;
  if (size == 0) return 0;
  KvtWai wai;
  Read(wai, std::string(reinterpret_cast<const char*>(data), size));
  const std::string first = Written(wai);
  KvtWai back;
  Read(back, first);
  Written(back);
  return 0;
}
