// libFuzzer harness of the binary project reader (project header, sections,
// folder-tree records, member tables): any input ends with a result, read
// from memory and from a file on disk (through the reader's view of a file,
// every layer's vertices shown through a view of the file however few), and
// a project it reads writes again and reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "layer/io/FileBlocks.h"
#include "project/KvtMgr.h"
#include "project/KvtProjectServices.h"
#include "util/HxFile.h"
#include "util/HxMemFile.h"
#include "project/io/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed =
      (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), KvtLayerSetViewMinBytes(0), true);
  (void)installed;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  {
    const std::string path = (kvtfuzz::TempDir() / "input.kvt").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));
    HxFile onDisk(HxFile::typePlain);
    const std::u16string name(path.begin(), path.end());
    if (onDisk.Open(name.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) {
      KvtMgr fromDisk(nullptr, 1);
      int diskError = 0;
      fromDisk.ReadFile(&onDisk, &diskError, nullptr);
    }
  }
  KvtMgr project(nullptr, 1);
  int error = 0;
  if (!project.ReadFile(&file, &error, nullptr)) return 0;
  HxMemFile out;
  if (!KvtPrjWrite(project, &out, &error, nullptr, -1)) return 0;
  out.SeekToBegin();
  KvtMgr again(nullptr, 1);
  if (!again.ReadFile(&out, &error, nullptr)) std::abort();
  return 0;
}
