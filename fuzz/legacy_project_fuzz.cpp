// libFuzzer harness of the readers of the older project files: the read
// entry (protected files under a fixed password, version 6 images, the
// version 5 and 4 layouts), the version 5 and version 4 readers on their
// own, and the version 6 body with the section mask of a network stub. Any
// input ends with a result; the deciphered copy of a protected file stays in
// the harness's private temporary folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "util/HxMemFile.h"
#include "project/io/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), true);
  (void)installed;
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 4);
  if (in.mode < 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(in.data), in.size);
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  KvtMgr project(nullptr, 1);
  project.SetPassword(u"Secret1", 0);
  int error = 0;
  switch (in.mode) {
    case 0: project.ReadFile(&file, &error, nullptr); break;
    case 1: KvtPrjReadOldProject(project, &file, &error, nullptr); break;
    case 2: KvtPrjReadV4Project(project, &file, &error, nullptr, -1); break;
    default: KvtPrjReadLegacyBody(project, &file, &error, nullptr, 0); break;
  }
  return 0;
}
