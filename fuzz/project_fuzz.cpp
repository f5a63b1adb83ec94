// libFuzzer harness of the binary project reader (project header, sections,
// folder-tree records, member tables): any input ends with a result, and a
// project it reads writes again and reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "util/HxMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), true);
  (void)installed;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtMgr project(nullptr, 1);
  int error = 0;
  if (!project.ReadFile(&file, &error, nullptr)) return 0;
  HxMemFile out;
  if (!project._Write(&out, &error, nullptr, -1)) return 0;
  out.SeekToBegin();
  KvtMgr again(nullptr, 1);
  if (!again.ReadFile(&out, &error, nullptr)) std::abort();
  return 0;
}
