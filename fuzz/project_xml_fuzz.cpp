// libFuzzer harness of the XML project description reader (the project's
// element hooks and the folder-tree elements): any document ends with a
// result, and what it read writes again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "util/HxMemFile.h"
#include "util/HxXmlWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), true);
  (void)installed;
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtMgr project(nullptr, 1);
  if (!project.ReadXmlFromFile(&file, static_cast<int>(size), nullptr)) return 0;
  HxMemFile out;
  HxXmlWriter writer;
  writer.SetFile(&out);
  project.WriteXmlBody(&writer, 0, nullptr);
  return 0;
}
